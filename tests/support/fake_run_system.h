// A patcher run's system played in memory: files in a table, a decoder whose outcome the test
// chooses, interruptions at a chosen moment, and a log of what the run did to the files, in order.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "patchers/common/run_system.h"
#include "tests/support/memory_image.h"

class FakeRunSystem final : public RunSystem {
public:
    // The start directory; every file of the table lies below it.
    std::string start = "/jeux";
    std::map<std::string, Bytes> files;    // full path -> contents
    std::set<std::string> pipes;           // named like files, but no files
    std::set<std::string> unreadable;      // open fails (Denied)
    std::set<std::string> held;            // cannot be removed
    // The CHDs of the table (each also a file of `files`, for the walk), by full path: the disc they
    // hold, or why the reader refuses them; reads from `damagedFrom` on fail as a damaged hunk would.
    struct Chd {
        Bytes disc;
        chd::Problem refusal;
        uint64_t damagedFrom = UINT64_MAX;
    };
    std::map<std::string, Chd> chds;
    bool decoder = true;
    bool folderWritable = true;
    bool canCreateTemporary = true;
    bool knowsFreeSpace = false;
    uint64_t free = 0;
    // What the decoder does at each stage, by its order in the run. Its output appears at the first
    // pause after it starts and grows by a quarter of the expected size at each later pause: Done
    // grows it whole and ends, Failed stops at half and waits to be stopped, Interrupted interrupts
    // the run at its first growth.
    std::vector<StageOutcome> stageOutcomes;
    // The run is interrupted at the append of this number to the temporary image (from 1); 0: never.
    int interruptAtAppend = 0;
    platform::Interruption interruptAs = platform::Interruption::FromConsole;

    // What the run did, in order: "create NAME", "remove NAME", "stage OUTPUT", "key", with the
    // names relative to the start directory.
    std::vector<std::string> log;
    std::vector<DeltaStage> stages;
    // Each stage's source, by its name relative to the start and as its bytes were when it ran (the
    // stages' own paths live only as long as the run).
    std::vector<std::string> stageSourceNames;
    std::vector<Bytes> stageSources;
    std::vector<double> progress;  // the progress line's readings, in order
    int decodersStopped = 0;       // stopDecoder calls while a decoder ran
    int openImages = 0;
    int openImagesAtKey = -1;  // -1: the key was never waited for

    std::string relative(const std::string& path) const {
        return path.rfind(start + "/", 0) == 0 ? path.substr(start.size() + 1) : path;
    }
    // The names of the table's files relative to the start, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& [path, bytes] : files) found.push_back(relative(path));
        return found;
    }

    bool currentDirectory(char* folder, size_t size) override {
        if (start.size() + 1 > size) return false;
        strcpy(folder, start.c_str());
        return true;
    }
    // The table's files in name order, one walk that each call resumes, started again once it is over.
    bool nextFile(char* path, const char* extension) override {
        if (walk_.empty()) {
            for (const auto& [name, bytes] : files) walk_.push_back(name);
            for (const std::string& name : pipes) walk_.push_back(name);
        }
        while (walkAt_ < walk_.size()) {
            const std::string& candidate = walk_[walkAt_++];
            const size_t dot = candidate.rfind('.');
            std::string found = dot == std::string::npos ? "" : candidate.substr(dot + 1);
            for (char& letter : found) letter = static_cast<char>(tolower(letter));
            if (found == extension || strcmp(extension, "*") == 0) {
                strcpy(path, candidate.c_str());
                return true;
            }
        }
        endSearch();
        return false;
    }
    void endSearch() override {
        walk_.clear();
        walkAt_ = 0;
    }

    std::unique_ptr<ImageSource> openImage(const char* path, platform::FileError& error) override {
        error = platform::FileError::None;
        if (pipes.count(path)) error = platform::FileError::NotAFile;
        else if (unreadable.count(path)) error = platform::FileError::Denied;
        else if (!files.count(path)) error = platform::FileError::Missing;
        if (error != platform::FileError::None) return nullptr;
        return std::make_unique<OpenImage>(files[path], openImages);
    }
    std::unique_ptr<CompressedImage> openCompressedImage(const char* path, platform::FileError& error,
                                                         chd::Problem& problem) override {
        const std::unique_ptr<ImageSource> file = openImage(path, error);
        if (!file) return nullptr;
        const auto found = chds.find(path);
        problem = found == chds.end() ? chd::Problem{chd::Refusal::NotChd, -1, "no signature"} : found->second.refusal;
        if (problem.refusal != chd::Refusal::None) return nullptr;
        return std::make_unique<OpenChd>(found->second, openImages);
    }
    std::unique_ptr<ImageSink> createImage(const char* path) override {
        if (!canCreateTemporary) return nullptr;
        log.push_back("create " + relative(path));
        files[path].clear();
        return std::make_unique<Appending>(*this, files[path]);
    }
    platform::FileError createNewFile(const char* path) override {
        if (!folderWritable) return platform::FileError::Denied;
        if (files.count(path)) return platform::FileError::Exists;
        log.push_back("create " + relative(path));
        files[path];
        return platform::FileError::None;
    }
    bool removeFile(const char* path) override {
        if (held.count(path)) return false;
        if (files.erase(path)) log.push_back("remove " + relative(path));
        return true;
    }
    bool fileSize(const char* path, uint64_t& size) override {
        const auto found = files.find(path);
        if (found == files.end()) return false;
        size = found->second.size();
        return true;
    }
    bool freeSpace(const char*, uint64_t& bytes) override {
        bytes = free;
        return knowsFreeSpace;
    }

    bool decoderPresent(const char*) override { return decoder; }
    void startDecoder(const DeltaStage& stage) override {
        stages.push_back(stage);
        stageSourceNames.push_back(relative(stage.source));
        stageSources.push_back(files[stage.source]);
        log.push_back("stage " + relative(stage.output));
        const size_t index = stages.size() - 1;
        decoding_ = {stage.output, stage.expectedSize,
                     index < stageOutcomes.size() ? stageOutcomes[index] : StageOutcome::Done, true, false};
    }
    bool decoderEnded() override { return !decoding_.running; }
    void stopDecoder() override {
        if (decoding_.running) ++decodersStopped;
        decoding_.running = false;
    }
    bool openOutput(const char* path) override { return decoding_.appeared && path == decoding_.output; }
    bool outputSize(uint64_t& size) override {
        const auto found = files.find(decoding_.output);
        if (found == files.end()) return false;
        size = found->second.size();
        return true;
    }
    void closeOutput() override {}
    void pause(unsigned) override { decode(); }
    void showProgress(double percent) override { progress.push_back(percent); }

    void catchInterruptions() override {}
    platform::Interruption interruption() override { return interruption_; }
    void releaseInterruptions() override {}
    void waitForKey() override {
        log.push_back("key");
        openImagesAtKey = openImages;
    }

private:
    // An image open for reading, counted while it is open.
    class OpenImage final : public ImageSource {
    public:
        OpenImage(const Bytes& bytes, int& open) : bytes_(bytes), open_(open) { ++open_; }
        ~OpenImage() override { --open_; }
        uint64_t size() const override { return bytes_.size(); }
        bool read(uint64_t offset, unsigned char* buffer, uint32_t count) override { return bytes_.read(offset, buffer, count); }

    private:
        MemorySource bytes_;
        int& open_;
    };
    // A CHD open for reading: its disc read in pieces of a hunk's size, and written out whole.
    class OpenChd final : public CompressedImage {
    public:
        OpenChd(const Chd& chd, int& open) : chd_(chd), open_(open) { ++open_; }
        ~OpenChd() override { --open_; }
        uint64_t size() const override { return chd_.disc.size(); }
        bool read(uint64_t offset, unsigned char* buffer, uint32_t count) override {
            if (offset > size() || count > size() - offset) return false;
            if (offset + count > chd_.damagedFrom) return damaged();
            memcpy(buffer, chd_.disc.data() + offset, count);
            return true;
        }
        const chd::Problem& problem() const override { return problem_; }
        bool writeWhole(ImageSink& sink, const std::function<void(uint64_t)>& progress) override {
            for (uint64_t done = 0; done < size(); done += kHunk) {
                if (done + kHunk > chd_.damagedFrom) return damaged();
                const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(kHunk, size() - done));
                if (!sink.append(chd_.disc.data() + done, piece)) {
                    problem_ = {chd::Refusal::Stopped, -1, "the sink refused"};
                    return false;
                }
                progress(done + piece);
            }
            return true;
        }

    private:
        static constexpr uint64_t kHunk = 1024;
        bool damaged() {
            problem_ = {chd::Refusal::Damaged, static_cast<int64_t>(chd_.damagedFrom / kHunk), "CRC16"};
            return false;
        }
        const Chd& chd_;
        int& open_;
        chd::Problem problem_;
    };
    // The temporary image, where an interruption may come at a chosen append.
    class Appending final : public ImageSink {
    public:
        Appending(FakeRunSystem& system, Bytes& bytes) : system_(system), bytes_(bytes) {}
        bool append(const unsigned char* data, uint32_t count) override {
            if (++system_.appends_ == system_.interruptAtAppend) system_.interruption_ = system_.interruptAs;
            bytes_.insert(bytes_.end(), data, data + count);
            return true;
        }

    private:
        FakeRunSystem& system_;
        Bytes& bytes_;
    };

    // The decoder at work: one step of its output at each pause.
    struct Decoding {
        std::string output;
        uint64_t expectedSize = 0;
        StageOutcome outcome = StageOutcome::Done;
        bool running = false;
        bool appeared = false;
    };
    void decode() {
        if (!decoding_.running) return;
        if (!decoding_.appeared) {
            files[decoding_.output].clear();
            decoding_.appeared = true;
            return;
        }
        Bytes& output = files[decoding_.output];
        const uint64_t end = decoding_.outcome == StageOutcome::Failed ? decoding_.expectedSize / 2 : decoding_.expectedSize;
        const uint64_t step = std::max<uint64_t>(decoding_.expectedSize / 4, 1);
        output.resize(std::min<uint64_t>(end, output.size() + step), 0x46);
        if (decoding_.outcome == StageOutcome::Interrupted) interruption_ = interruptAs;
        if (decoding_.outcome == StageOutcome::Done && output.size() == end) decoding_.running = false;
    }

    Decoding decoding_;
    std::vector<std::string> walk_;
    size_t walkAt_ = 0;
    int appends_ = 0;
    platform::Interruption interruption_ = platform::Interruption::None;
};
