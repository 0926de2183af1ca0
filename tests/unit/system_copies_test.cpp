// The temporary image's ranges copied by the system, their fallback when it refuses, and zero runs left as holes.
#include "patchers/common/rebuild.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/memory_image.h"
#include "tests/support/scratch_folder.h"

namespace {

using platform::FileError;
using platform::FileHandle;
using platform::RangeCopy;

Bytes pattern(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + (i >> 11) + 1);
    return bytes;
}

int systemCopies = 0;  // ranges the copiers below handed to the system and it copied whole

RangeCopy systemCopy(FileHandle from, uint64_t offset, FileHandle to, uint64_t count, FileError& error) {
    const RangeCopy result = platform::copyFileRange(from, offset, to, count, error);
    if (result == RangeCopy::Copied || result == RangeCopy::Shared) ++systemCopies;
    return result;
}
RangeCopy refused(FileHandle, uint64_t, FileHandle, uint64_t, FileError& error) {
    error = FileError::None;
    return RangeCopy::Refused;
}
// A kernel that stops halfway through a range and then refuses: half of it is already in the file.
RangeCopy refusedHalfway(FileHandle from, uint64_t offset, FileHandle to, uint64_t count, FileError& error) {
    platform::copyFileRange(from, offset, to, count / 2, error);
    return RangeCopy::Refused;
}
RangeCopy diskFull(FileHandle, uint64_t, FileHandle, uint64_t, FileError& error) {
    error = FileError::NoSpace;
    return RangeCopy::Failed;
}

// A range across a chunk boundary, zeros, a short unaligned range and a sound run of two streams:
// the bytes are the same whoever copies them, and a copy that fails as a write fails the rebuild.
TEST(SystemCopies, RangesLandTheSameWhetherTheSystemCopiesThemOrRefuses) {
    Bytes source = pattern(kCopyChunk + 12 * kSectorSize);
    const uint32_t soundRun = 8 * kSectorSize;  // streams at sectors 0 and 3 of the run
    source[soundRun] = 'S', source[soundRun + 1] = 'S', source[soundRun + 2] = 'h', source[soundRun + 3] = 'd';
    source[soundRun + 3 * kSectorSize] = 'S', source[soundRun + 3 * kSectorSize + 1] = 'S';
    source[soundRun + 3 * kSectorSize + 2] = 'h', source[soundRun + 3 * kSectorSize + 3] = 'd';
    const int32_t streams[] = {0, 4 * kSectorSize};
    const SoundOffsetTable sounds{streams, 2, 6 * kSectorSize};

    Bytes expected(source.begin() + kSectorSize, source.begin() + kSectorSize + kCopyChunk + kSectorSize);
    expected.resize(expected.size() + 10000, 0);
    expected.insert(expected.end(), source.begin() + 1, source.begin() + 5001);
    // The first slot is a sector longer than its stream: it takes the next one's first sector too.
    expected.insert(expected.end(), source.begin() + soundRun, source.begin() + soundRun + 4 * kSectorSize);
    expected.insert(expected.end(), source.begin() + soundRun + 3 * kSectorSize,
                    source.begin() + soundRun + 5 * kSectorSize);

    struct Case {
        const char* what;
        RangeCopier copier;
        bool fromMemory;       // a source that is not a plain file (as a compressed image is not)
        bool systemCopied;     // the system copied ranges
        bool fails;
    };
    const Case cases[] = {
        {"the system copies", systemCopy, false, true, false},
        {"the system refuses", refused, false, false, false},
        {"the system stops halfway and refuses", refusedHalfway, false, false, false},
        {"a source that is no plain file", systemCopy, true, false, false},
        {"the disk is full", diskFull, false, false, true},
    };
    for (const Case& test : cases) {
        ScratchFolder folder;
        folder.write("game.iso", source);
        FileImageSource file(folder.file("game.iso").c_str());
        MemorySource memory(source);
        ASSERT_TRUE(file.isOpen());
        systemCopies = 0;
        bool done = false;
        RebuildFailure failure;
        {
            FileImageSink sink(folder.file("game_temp.iso").c_str(), test.copier);
            ASSERT_TRUE(sink.isOpen());
            RebuildContext context{test.fromMemory ? static_cast<ImageSource&>(memory) : file, sink, 1, 1};
            done = copyImageRange(kSectorSize, kCopyChunk + kSectorSize, context) && writeZeros(10000, context) &&
                   copyImageRange(1, 5000, context) && copySoundRun(soundRun, soundRun, sounds, context);
            failure = context.failure;
        }
        if (test.fails) {
            EXPECT_FALSE(done) << test.what;
            EXPECT_EQ(failure, RebuildFailure::WriteTarget) << test.what;
            continue;
        }
        ASSERT_TRUE(done) << test.what;
        EXPECT_EQ(systemCopies > 0, test.systemCopied) << test.what;
        EXPECT_TRUE(folder.read("game_temp.iso") == expected) << test.what;
    }
}

// Zero runs between bytes and at the end: the file is as long as they say, reads them as zeros,
// and takes no room for them.
TEST(SystemCopies, ZeroRunsAreHolesThatReadAsZeros) {
    ScratchFolder folder;
    MemorySource source(pattern(4096));
    const uint32_t run = 32 * 1048576;
    {
        FileImageSink sink(folder.file("game_temp.iso").c_str());
        RebuildContext context{source, sink, 1, 1};
        ASSERT_EQ(copyImageRange(0, 4096, context), 1);
        ASSERT_EQ(writeZeros(run, context), 1);
        ASSERT_EQ(copyImageRange(0, 100, context), 1);
        ASSERT_EQ(writeZeros(run, context), 1);
        EXPECT_EQ(context.written, 4096u + run + 100 + run);
    }
    const Bytes written = folder.read("game_temp.iso");
    Bytes expected = pattern(4096);
    expected.resize(expected.size() + run, 0);
    expected.insert(expected.end(), expected.begin(), expected.begin() + 100);
    expected.resize(expected.size() + run, 0);
    EXPECT_TRUE(written == expected) << "length " << written.size() << " against " << expected.size();
    struct stat info;
    ASSERT_EQ(stat(folder.file("game_temp.iso").c_str(), &info), 0);
    EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, 1048576u) << "the zero runs were written";
}

// An interrupted run's temporary image takes neither a range nor a hole.
TEST(SystemCopies, AStoppedSinkTakesNoRangeAndNoHole) {
    MemorySource source(pattern(8192));
    MemorySink memory;
    StoppableSink stopped(memory, [] { return true; });
    RebuildContext context{source, stopped, 1, 1};
    EXPECT_EQ(copyImageRange(0, 4096, context), 0);
    EXPECT_EQ(context.failure, RebuildFailure::WriteTarget);
    EXPECT_EQ(writeZeros(4096, context), 0);
    EXPECT_EQ(memory.bytes.size(), 0u);
    EXPECT_EQ(context.written, 0u);
}

}  // namespace
