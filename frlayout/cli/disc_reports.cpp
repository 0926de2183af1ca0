// What frlayout's commands tell of the images they are given: recognition, listing, CRC32.
#include "frlayout/cli/disc_reports.h"

#include <cinttypes>
#include <cstdio>

#include "frlayout/cli/terminal_progress.h"
#include "patchers/common/format_text.h"

// Both images are identified before returning, so when both are unreadable both errors are
// printed.
bool identifyPair(const Title& title, const std::string& usPath, const std::string& europeanPath) {
    ImageIdentity identities[2];
    const std::string paths[2] = {usPath, europeanPath};
    bool recognised = true;
    for (int i = 0; i < 2; ++i) {
        std::string error;
        if (!identifyImage(paths[i], identities[i], error)) {
            fprintf(stderr, "frlayout: %s\n", error.c_str());
            recognised = false;
        }
    }
    if (!recognised) return false;
    for (int i = 0; i < 2; ++i) {
        // Titles are compared by address: the identity has to point at this very title.
        if (identities[i].title != &title) {
            fprintf(stderr, "frlayout: %s is a %s image; frlayout %s takes %s images\n", paths[i].c_str(),
                    identities[i].title->displayName, title.name, title.displayName);
            return false;
        }
    }
    // The swapped order is checked before the same-release case, so a European image given first
    // and a US image given second get the swap message.
    if (identities[0].release == European && identities[1].release == US) {
        fprintf(stderr, "frlayout: the images are swapped: %s is the European image and %s the US one; give the US image first\n",
                usPath.c_str(), europeanPath.c_str());
        return false;
    }
    // Two images of the same release are refused, and the message names that release.
    if (identities[0].release == identities[1].release) {
        fprintf(stderr, "frlayout: %s and %s are both %s images; give a US image, then a European one\n", usPath.c_str(),
                europeanPath.c_str(), releaseName(identities[0].release));
        return false;
    }
    return true;
}

bool readListing(const std::string& path, const char* role, DiscListing& listing) {
    std::string error;
    if (!readDiscFiles(path, listing, error)) {
        fprintf(stderr, "frlayout: %s\n", error.c_str());
        return false;
    }
    // role tells the user which of the given images the line is about.
    printf("%s image %s: %s file system, %zu files\n", role, path.c_str(), fileSystemName(listing.kind), listing.files.size());
    return true;
}

bool checkCrc32(const Title& title, Release release, const std::string& path, uint32_t& crc, std::vector<std::string>& warnings) {
    std::string error;
    bool read = false;
    {
        // The progress object is scoped so it is gone before the result is printed. The callback
        // always returns true, so the reading is never cancelled from here.
        TerminalProgress progress("Reading " + path + " for its CRC32: ");
        read = imageFileCrc32(path, crc, error, [&](double share) {
            progress.share(share);
            return true;
        });
    }
    if (!read) {
        fprintf(stderr, "frlayout: %s\n", error.c_str());
        return false;
    }
    // The CRC is compared with the published one for this release of the title.
    const uint32_t published = title.game->signatures[release].crc32;
    printf("CRC32 of %s: %08" PRIX32 "%s\n", path.c_str(), crc, crc == published ? ", the published one" : "");
    // A mismatch is only a warning: the function still returns true, and the caller decides what
    // follows.
    if (crc != published) {
        warnings.push_back(formatText("the CRC32 of %s is %08" PRIX32 ", not %08" PRIX32 ", the published one of the %s %s disc: "
                                      "this disc is another revision, and tables made from it fit only deltas made for it",
                                      path.c_str(), crc, published, releaseName(release), title.displayName));
    }
    return true;
}

// This gives the verdict after an image's file system could not be read: a CRC that differs points
// to a damaged dump, and a published CRC means the dump is fine but still unreadable.
void tellDamagedDump(const Title& title, Release release, const std::string& path) {
    uint32_t crc = 0;
    // The revision warnings are not wanted here; checkCrc32 still prints its CRC line.
    std::vector<std::string> unused;
    // When the image cannot be read, checkCrc32 has already printed why.
    if (!checkCrc32(title, release, path, crc, unused)) return;
    const uint32_t published = title.game->signatures[release].crc32;
    if (crc != published) {
        fprintf(stderr, "frlayout: the CRC32 of %s is %08" PRIX32 ", not %08" PRIX32 ", the published one of the %s %s disc: "
                "this dump is probably damaged; dump the disc again\n",
                path.c_str(), crc, published, releaseName(release), title.displayName);
        return;
    }
    // This is reached only when the CRC matches the published one.
    fprintf(stderr, "frlayout: %s is the published %s %s dump (CRC32 %08" PRIX32 "), yet its file system cannot be read as "
            "said above\n", path.c_str(), releaseName(release), title.displayName, crc);
}
