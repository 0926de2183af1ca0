// The mode toggler's switch on an image in memory, against the words the modetoggle fixture knows.
#include "modetoggle/video_mode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The sites as the fixture of the full-size scenarios writes them (offset, 480i word, 480p word):
// a model of the image made apart from the game's description.
std::vector<std::tuple<uint64_t, uint32_t, uint32_t>> fixtureSites() {
    std::ifstream in(std::string(FRTOOLS_SOURCE_DIR) + "/tests/fixtures/modetoggle.py");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t start = text.find("SITES = [");
    const size_t end = text.find(']', start);
    if (start == std::string::npos || end == std::string::npos) return {};
    const std::string sites = text.substr(start, end - start);
    std::vector<std::tuple<uint64_t, uint32_t, uint32_t>> found;
    const std::regex site(R"(\((0x[0-9A-Fa-f]+),\s*(0x[0-9A-Fa-f]+),\s*(0x[0-9A-Fa-f]+)\))");
    for (auto match = std::sregex_iterator(sites.begin(), sites.end(), site); match != std::sregex_iterator(); ++match) {
        found.emplace_back(std::stoull((*match)[1], nullptr, 16), static_cast<uint32_t>(std::stoul((*match)[2], nullptr, 16)),
                           static_cast<uint32_t>(std::stoul((*match)[3], nullptr, 16)));
    }
    return found;
}

// The start of an image in memory, read and written as the program reads and writes its file.
class MemoryWords final : public ImageWords {
public:
    explicit MemoryWords(Bytes& bytes) : bytes_(bytes) {}
    bool readWord(uint64_t offset, uint32_t& word) override {
        if (offset + 4 > bytes_.size()) return false;
        word = 0;
        for (int i = 3; i >= 0; --i) word = word << 8 | bytes_[offset + i];
        return true;
    }
    bool writeWord(uint64_t offset, uint32_t word) override {
        if (offset + 4 > bytes_.size()) return false;
        for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<unsigned char>(word >> (8 * i));
        return true;
    }

private:
    Bytes& bytes_;
};

void put(Bytes& bytes, uint64_t offset, uint32_t word) {
    MemoryWords(bytes).writeWord(offset, word);
}

// A 480i image switches to 480p and back: exactly the fixture's four words change, to the other
// mode's, and the second switch gives the image back byte for byte.
TEST(VideoMode, TogglingWritesTheOtherModesWordsAtTheSitesAndNothingElse) {
    const auto sites = fixtureSites();
    ASSERT_EQ(sites.size(), 4u) << "the fixture's sites could not be read";
    // The executable's code around the sites is not zero, so that a stray write shows.
    Bytes in480i(0x410000);
    for (size_t i = 0; i < in480i.size(); ++i) in480i[i] = static_cast<unsigned char>(i * 7 + 3);
    Bytes in480p = in480i;
    for (const auto& [offset, word480i, word480p] : sites) {
        put(in480i, offset, word480i);
        put(in480p, offset, word480p);
    }
    Bytes image = in480i;
    MemoryWords words(image);
    VideoMode written = VideoMode::Mode480i;
    ASSERT_TRUE(toggleVideoMode(words, written));
    EXPECT_EQ(written, VideoMode::Mode480p);
    EXPECT_TRUE(image == in480p) << "the 480p image is not the fixture's";
    ASSERT_TRUE(toggleVideoMode(words, written));
    EXPECT_EQ(written, VideoMode::Mode480i);
    EXPECT_TRUE(image == in480i) << "the image did not come back to 480i";
}

}  // namespace
