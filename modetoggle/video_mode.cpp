// The French Velmora image's video output: the words that choose it, from the game's description.
#include "modetoggle/video_mode.h"

#include "patchers/velmora/velmora_game.h"

bool toggleVideoMode(ImageWords& image, VideoMode& written) {
    uint32_t first = 0;
    if (!image.readWord(kVelmoraVideoModeSites[0].offset, first)) return false;
    written = first == kVelmoraVideoModeSites[0].mode480i ? VideoMode::Mode480p : VideoMode::Mode480i;
    for (const VideoModeSite& site : kVelmoraVideoModeSites) {
        if (!image.writeWord(site.offset, written == VideoMode::Mode480p ? site.mode480p : site.mode480i)) return false;
    }
    return true;
}
