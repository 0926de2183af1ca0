// modetoggle: switches the French Velmora disc image between 480p and 480i video output.
#include <cstdint>
#include <cstring>

#include "kestrin/console.h"
#include "kestrin/error.h"
#include "kestrin/filebin.h"
#include "kestrin/string.h"
#include "modetoggle/video_mode.h"
#include "patchers/velmora/velmora_game.h"
#include "platform/platform.h"

namespace {

// The French image: its size, and the boot path of its game executable at the place the US image
// has it, as the game's description gives them.
constexpr uint64_t kImageSize = kVelmoraFrenchImageSize;
constexpr uint64_t kBootPathOffset = kVelmoraReleases[US].bootPathOffset;
const char* const kBootPath = kVelmoraReleases[US].bootPath;
const uint32_t kBootPathLength = static_cast<uint32_t>(strlen(kBootPath)) + 1;  // with its zero byte

// The dialogue, in Latin-1 as the console translation expects it.
const char kBanner[] = "\n**** Patcheur pour mettre Velmora en 480p ****\n\n\n";
const char kNotFound[] = "Impossible de trouver le fichier ISO FR de Velmora.\n";
const char kSuccess[] = "\nLe fichier iso a \xE9t\xE9 modifi\xE9 avec succ\xE8s\n\n";
const char kCurrentMode[] = "Mode actuel : ";
const char k480p[] = "480p";
const char k480i[] = "480i (par d\xE9" "faut)";
const char kClosing[] = "\n\nAppuyez sur n'importe quelle touche pour quitter le programme.";

void waitForKey() {
    platform::readConsoleChar();
}

enum class Search { Found, NotFound, Stopped };

// Walks the .iso files below the current directory until one has the size and boot path of the
// French image. Candidates that do not are passed over without a word.
Search findImage(Kestrin::FileBin& iso) {
    for (;;) {
        if (!iso.findNext("iso", Kestrin::RelativeToStart, nullptr)) return Search::NotFound;
        if (iso.fileSize() != kImageSize) {
            if (!Kestrin::checkError()) return Search::Stopped;
            continue;
        }
        iso.read(kBootPathOffset, kBootPathLength);
        if (!Kestrin::checkError()) return Search::Stopped;
        if (iso.getString(0, 0) == kBootPath) return Search::Found;
    }
}

// The image file under the switch: each read or write that fails has its message out at once.
class FileWords final : public ImageWords {
public:
    explicit FileWords(Kestrin::FileBin& iso) : iso_(iso) {}
    bool readWord(uint64_t offset, uint32_t& word) override {
        iso_.read(offset, 4);
        if (!Kestrin::checkError()) return false;
        word = iso_.getU32(0);
        return true;
    }
    bool writeWord(uint64_t offset, uint32_t word) override {
        iso_.setU32(word, 0);
        iso_.write(offset, 0, 4);
        return Kestrin::checkError();
    }

private:
    Kestrin::FileBin& iso_;
};

}  // namespace

int main() {
    if (platform::restartInOwnTerminal()) return 0;
    Kestrin::FileBin iso;
    Kestrin::print(kBanner);

    const Search search = findImage(iso);
    if (search == Search::NotFound) {
        Kestrin::print(kNotFound);
        waitForKey();
        return 0;
    }
    if (search == Search::Stopped) return 0;
    Kestrin::print(Kestrin::emptyString + "ISO FR d\xE9tect\xE9 : " + iso.getFileName().getPath() + "\n");

    FileWords words(iso);
    VideoMode written = VideoMode::Mode480i;
    if (!toggleVideoMode(words, written)) return 0;
    const bool to480p = written == VideoMode::Mode480p;

    Kestrin::print(kSuccess);
    Kestrin::print(kCurrentMode);
    Kestrin::print(to480p ? k480p : k480i);
    Kestrin::print(kClosing);
    waitForKey();
    return 0;
}
