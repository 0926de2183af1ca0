// The French Velmora image's video output: the words that choose it, read and written over a small
// interface that the program gives its image file and a test gives memory.
#pragma once

#include <cstdint>

// Where the words are read and written: the image, by offset from its start.
class ImageWords {
public:
    virtual ~ImageWords() = default;
    // The little-endian word at `offset`; false when it cannot be read.
    virtual bool readWord(uint64_t offset, uint32_t& word) = 0;
    // Writes `word` little-endian at `offset`; false when it cannot be written.
    virtual bool writeWord(uint64_t offset, uint32_t word) = 0;
};

enum class VideoMode { Mode480i, Mode480p };

// Switches the image to the other mode: 480p when the first site holds the game's own 480i word,
// 480i otherwise; the sites are written in order. `written` is the mode put in place. False when a
// read or a write fails (the sites before it are then written already).
bool toggleVideoMode(ImageWords& image, VideoMode& written);
