// The delta making's parts behind their seams: which images each delta lies between, what the
// encoder requires of a delta before it believes it, which old files count as a game's deltas, and
// the comparison of a decoded stream with its target.
#include "frlayout/deltas/delta_making.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "frlayout/support/image_compare.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kShippableHeader("\xD6\xC3\xC4\x00\x01\x01\x04", 7);  // DJW, window checksums
const std::string kLzmaHeader("\xD6\xC3\xC4\x00\x01\x02\x04", 7);

std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Plays the delta tool: a delta names its source and its target, and decodes only against that
// source (as window checksums make the real tool stop), to the target's bytes.
class FakeDeltaTool final : public DeltaTool {
public:
    std::string header = kShippableHeader;
    bool encodeFails = false;
    std::string decodedTail;  // added to what a decode gives
    std::map<std::string, std::pair<std::string, std::string>> made;  // delta name: source, target

    Outcome encode(const std::string& source, const std::string& target, const std::string& deltaPath,
                   const std::function<void(double)>& share) override {
        if (encodeFails) return Outcome::failed("it ended with exit status 1");
        share(1);
        made[deltaPath.substr(deltaPath.rfind('/') + 1)] = {source, target};
        writeFile(deltaPath, header + "\n" + source + "\n" + target);
        return Outcome::done();
    }
    Outcome decode(const std::string& source, const std::string& deltaPath, const std::function<void(const char*, size_t)>& take,
                   const std::function<void()>& tick) override {
        tick();
        const std::string delta = contentsOf(deltaPath);
        const size_t first = delta.find('\n'), second = delta.find('\n', first + 1);
        if (delta.substr(first + 1, second - first - 1) != source) return Outcome::failed("it said: target window checksum mismatch");
        const std::string bytes = contentsOf(delta.substr(second + 1)) + decodedTail;
        take(bytes.data(), bytes.size());
        return Outcome::done();
    }
};

class SilentProgress final : public DeltaProgress {
public:
    void step(const std::string&) override {}
    void share(double) override {}
};

struct Images {
    ScratchFolder folder;
    DeltaImages paths;
    Images() {
        paths = {folder.file("us.iso"), folder.file("eu.iso"), folder.file("rebuilt.iso"), folder.file("french.iso")};
        for (const std::string* path : {&paths.us, &paths.european, &paths.rebuiltEuropean, &paths.french}) {
            writeFile(*path, "the bytes of " + path->substr(path->rfind('/') + 1));
        }
        std::filesystem::create_directory(folder.file("deltas"));
    }
};

TEST(DeltaMaking, EachDeltaIsMadeBetweenTheImagesItsPatcherRunDecodes) {
    struct Case {
        const char* game;
        std::vector<std::vector<std::string>> deltas;  // name, source, target, in the order made
    };
    // A European run decodes from the image it rebuilt itself, never from the player's image.
    const Case cases[] = {
        {"elvane", {{"EV1_Patch_US-FR_1.0.xdelta", "us.iso", "french.iso"}, {"EV1_Patch_EU-FR_1.0.xdelta", "rebuilt.iso", "french.iso"}}},
        {"velmora", {{"VL1_Patch_v1.xdelta", "us.iso", "french.iso"}, {"VL1_Prepatch.xdelta", "rebuilt.iso", "us.iso"}}},
    };
    for (const Case& c : cases) {
        Images images;
        FakeDeltaTool tool;
        SilentProgress progress;
        std::vector<StepTime> steps;
        StepClock clock(progress, steps);
        DeltaEncoder encoder(tool, images.paths, images.folder.file("deltas"), clock);
        const std::vector<DeltaJob> jobs = deltaJobs(*findTitle(c.game)->game, "1.0");
        ASSERT_EQ(jobs.size(), c.deltas.size()) << c.game;
        for (size_t i = 0; i < jobs.size(); ++i) {
            MadeDelta made{};
            const Outcome outcome = encoder.make(jobs[i], made);
            EXPECT_TRUE(outcome.ok()) << c.game << " " << jobs[i].name << ": " << outcome.message;
            EXPECT_EQ(jobs[i].name, c.deltas[i][0]) << c.game;
            const auto& [source, target] = tool.made[jobs[i].name];
            EXPECT_EQ(source, images.folder.file(c.deltas[i][1])) << c.game << " " << jobs[i].name;
            EXPECT_EQ(target, images.folder.file(c.deltas[i][2])) << c.game << " " << jobs[i].name;
            EXPECT_EQ(made.bytes, std::filesystem::file_size(images.folder.file("deltas/" + jobs[i].name))) << jobs[i].name;
        }
    }
}

TEST(DeltaMaking, ADeltaIsBelievedOnlyWhenShippableAndDecodedBackToItsTarget) {
    struct Case {
        const char* what;
        void (*spoil)(FakeDeltaTool&);
        OutcomeKind kind;
        const char* said;
    };
    const Case cases[] = {
        {"a sound delta", [](FakeDeltaTool&) {}, OutcomeKind::Done, ""},
        {"LZMA, which the players' decoder lacks", [](FakeDeltaTool& tool) { tool.header = kLzmaHeader; }, OutcomeKind::Refused,
         "cannot be shipped"},
        {"no delta at all", [](FakeDeltaTool& tool) { tool.header = "plain text"; }, OutcomeKind::Refused, "no VCDIFF header"},
        {"a decode that gives more than the target", [](FakeDeltaTool& tool) { tool.decodedTail = "!"; }, OutcomeKind::Failed,
         "does not turn the rebuilt European image into the French image"},
        {"a tool that fails", [](FakeDeltaTool& tool) { tool.encodeFails = true; }, OutcomeKind::Failed, "could not make"},
    };
    for (const Case& c : cases) {
        Images images;
        FakeDeltaTool tool;
        c.spoil(tool);
        SilentProgress progress;
        std::vector<StepTime> steps;
        StepClock clock(progress, steps);
        DeltaEncoder encoder(tool, images.paths, images.folder.file("deltas"), clock);
        MadeDelta made{};
        const Outcome outcome = encoder.make({"EV1_Patch_EU-FR_1.0.xdelta", DeltaImage::RebuiltEuropean, DeltaImage::French}, made);
        EXPECT_EQ(outcome.kind, c.kind) << c.what << ": " << outcome.message;
        EXPECT_NE(outcome.message.find(c.said), std::string::npos) << c.what << ": " << outcome.message;
    }
}

TEST(DeltaMaking, OnlyFilesThePatcherCouldTakeForItsDeltasCountAsTheGames) {
    struct Case {
        const char* game;
        const char* file;
        bool ofGame;
    };
    const Case cases[] = {
        {"elvane", "EV1_Patch_US-FR_0.9.xdelta", true},       {"elvane", "EV1_Patch_EU-FR_beta.XDELTA", true},
        {"elvane", "EV1_Patch_US-FR_0.9.xdelta.bak", false},  {"elvane", "VL1_Patch_v1.xdelta", false},
        {"elvane", "xdelta3", false},                         {"velmora", "VL1_Prepatch.xdelta", true},
        {"velmora", "vl1_patch_V1.XDELTA", true},             {"velmora", "VL1_Patch_v2.xdelta", false},
        {"velmora", "EV1_Patch_US-FR_1.0.xdelta", false},     {"velmora", "xdelta.exe", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isDeltaOfGame(*findTitle(c.game)->game, c.file), c.ofGame) << c.game << " " << c.file;
}

TEST(StreamComparison, TellsWhereAStreamFirstLeavesTheFile) {
    std::string file(200000, '\0');
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 + i / 251);
    std::string changed = file;
    changed[131073] ^= 1;
    struct Case {
        const char* what;
        std::string stream;
        size_t piece;
        std::string difference;
    };
    const Case cases[] = {
        {"the same bytes in one piece", file, file.size(), ""},
        {"the same bytes in odd pieces", file, 4099, ""},
        {"a byte changed", changed, 65536, "from byte 131073 on"},
        {"a byte changed, in small pieces", changed, 1000, "from byte 131073 on"},
        {"a short stream", file.substr(0, 150000), 4096, "ends at byte 150000, short of the 200000 bytes"},
        {"a long stream", file + "tail", 65536, "is 200004 bytes long, longer than the 200000 bytes"},
        {"nothing", "", 1, "ends at byte 0"},
    };
    ScratchFolder folder;
    writeFile(folder.file("expected"), file);
    for (const Case& c : cases) {
        StreamComparison comparison;
        std::string error;
        ASSERT_TRUE(comparison.open(folder.file("expected"), error)) << error;
        for (size_t at = 0; at < c.stream.size(); at += c.piece) comparison.take(c.stream.data() + at, std::min(c.piece, c.stream.size() - at));
        EXPECT_EQ(comparison.equal(), c.difference.empty()) << c.what;
        EXPECT_NE(comparison.difference().find(c.difference), std::string::npos) << c.what << ": " << comparison.difference();
    }
}

}  // namespace
