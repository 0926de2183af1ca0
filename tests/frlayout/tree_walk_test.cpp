// The bounds the disc readers' one walk holds everything it reads and lists to, on an image in
// memory whose last sector is a partial one.
#include "frlayout/disc/tree_reading.h"

#include <gtest/gtest.h>

#include "tests/support/memory_image.h"

namespace {

constexpr uint64_t kSector = 2048;

TEST(TreeWalk, ReadsAndFilesEndAtTheImagesLastByteAndNoFurther) {
    const uint64_t size = 10 * kSector + 100;  // sectors 0 to 9 whole, then 100 bytes of sector 10
    struct Case {
        const char* what;
        bool file;  // a file listed, else bytes read
        uint64_t sector;
        uint64_t bytes;
        std::string told;  // empty when it must pass
    };
    const Case cases[] = {
        {"the last whole sector", false, 9, kSector, ""},
        {"the partial sector's bytes", false, 10, 100, ""},
        {"one byte past them", false, 10, 101, "its UDF folder a lies at sector 10, past the image's end at sector 10"},
        {"a sector past the end", false, 11, 1, "its UDF folder a lies at sector 11, past the image's end at sector 10"},
        {"a file up to the last byte", true, 9, kSector + 100, ""},
        {"a file one byte longer", true, 9, kSector + 101,
         "its file a reaches to byte 20581, past the image's end at byte 20580: the image is truncated"},
        {"an empty file anywhere", true, 1u << 31, 0, ""},
        {"a file beyond 32-bit sectors", true, uint64_t{1} << 32, 1, "its file a reaches to byte"},
    };
    for (const Case& c : cases) {
        MemorySource image(size);
        TreeReading reading;
        TreeWalk walk(image, reading);
        Bytes buffer(c.bytes);
        const bool passed = c.file ? walk.addFile("a", c.sector, c.bytes)
                                   : walk.readAt(c.sector, buffer.data(), static_cast<uint32_t>(c.bytes), "UDF folder a");
        EXPECT_EQ(passed, c.told.empty()) << c.what << ": " << reading.why;
        EXPECT_EQ(reading.why.substr(0, c.told.size()), c.told) << c.what;
        if (c.file && passed) {
            EXPECT_EQ(reading.files.size(), 1u) << c.what;
        }
    }
}

}  // namespace
