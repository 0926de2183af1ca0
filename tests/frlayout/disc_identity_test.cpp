// Telling which release of which game an image is, and why an image is none, on images in memory.
#include "frlayout/tables/disc_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/memory_image.h"

namespace {

const ReleaseSignature& signatureOf(const char* game, Release release) {
    return findTitle(game)->game->signatures[release];
}

// An image of `size` bytes holding the release's boot path and, unless left out, its marker.
MemorySource imageOf(const ReleaseSignature& release, uint64_t size, bool marker = true) {
    MemorySource image(size);
    image.stamp(release.bootPathOffset, Bytes(release.bootPath, release.bootPath + strlen(release.bootPath) + 1));
    if (marker && release.markerLength) image.stamp(release.markerOffset, Bytes(release.marker, release.marker + release.markerLength));
    return image;
}

TEST(DiscIdentity, EachReleaseIsTheOneOfItsSizeAndEveryOtherImageIsToldWhyNot) {
    const ReleaseSignature& elvaneUs = signatureOf("elvane", US);
    const ReleaseSignature& velmoraUs = signatureOf("velmora", US);
    const ReleaseSignature& velmoraEu = signatureOf("velmora", European);
    struct Case {
        const char* what;
        MemorySource image;
        const char* game;  // null when refused
        Release release;
        std::string told;
    };
    Case cases[] = {
        {"Elvane US", imageOf(elvaneUs, elvaneUs.imageSize), "elvane", US, ""},
        {"Elvane European", imageOf(signatureOf("elvane", European), signatureOf("elvane", European).imageSize), "elvane", European, ""},
        {"Velmora US", imageOf(velmoraUs, velmoraUs.imageSize), "velmora", US, ""},
        {"Velmora European", imageOf(velmoraEu, velmoraEu.imageSize), "velmora", European, ""},
        // The size decides first: a stray boot path of another game elsewhere changes nothing.
        {"Velmora US with Elvane's boot path too",
         imageOf(velmoraUs, velmoraUs.imageSize).stamp(elvaneUs.bootPathOffset, Bytes(elvaneUs.bootPath, elvaneUs.bootPath + 22)),
         "velmora", US, ""},
        {"an Elvane US image cut short", imageOf(elvaneUs, 1000000000), nullptr, US,
         "cut.iso is a truncated Elvane US image: 1000000000 bytes of " + std::to_string(elvaneUs.imageSize)},
        {"a Velmora European image one byte too long", imageOf(velmoraEu, velmoraEu.imageSize + 1), nullptr, US,
         "cut.iso holds the boot path of the Velmora European release, but is " + std::to_string(velmoraEu.imageSize + 1) +
             " bytes long, not " + std::to_string(velmoraEu.imageSize)},
        {"an Elvane US image without its marker", imageOf(elvaneUs, elvaneUs.imageSize, false), nullptr, US,
         "cut.iso holds the boot path of the Elvane US release, but not its marker"},
        {"zeros of the Elvane US size", MemorySource(elvaneUs.imageSize), nullptr, US,
         "cut.iso is no Elvane or Velmora disc image: no boot path of their releases lies in its place"},
    };
    for (Case& c : cases) {
        ImageIdentity identity{};
        std::string error;
        const bool identified = identifyImage(c.image, "cut.iso", identity, error);
        if (!c.game) {
            EXPECT_FALSE(identified) << c.what;
            EXPECT_EQ(error, c.told) << c.what;
            continue;
        }
        ASSERT_TRUE(identified) << c.what << ": " << error;
        EXPECT_STREQ(identity.title->name, c.game) << c.what;
        EXPECT_EQ(identity.release, c.release) << c.what;
    }
}

}  // namespace
