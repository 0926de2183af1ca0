// The folder and the last component of the paths the programs and frlayout are given.
#include "patchers/common/paths.h"

#include <gtest/gtest.h>

#include "patchers/common/path_text.h"

namespace {

TEST(Paths, AFolderLosesItsLastSeparatorButARootKeepsIt) {
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
    };
    const Case cases[] = {
        {"/jeux/elvane/game.iso", "/jeux/elvane", "game.iso"},
        {"/game.iso", "/", "game.iso"},
        {"game.iso", ".", "game.iso"},
        {"sub/game.iso", "sub", "game.iso"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folderOf(std::string(c.path)), c.folder) << c.path;
        EXPECT_EQ(baseName(c.path), c.base) << c.path;
        char folder[kPathBufferSize];
        folderOf(c.path, folder);
        EXPECT_STREQ(folder, c.folder) << c.path;
    }
}

}  // namespace
