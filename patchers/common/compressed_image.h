// A player's image kept compressed (CHD), read as the plain image it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "chd/chd_reader.h"
#include "patchers/common/image_access.h"
#include "platform/platform.h"

// What a run needs of a compressed image beyond its reads: why the last one failed, and the whole
// disc written out front to back for a decoder that needs a plain image as its source.
class CompressedImage : public ImageSource {
public:
    // Why the image, or its last read, was refused; Refusal::None while every read succeeded.
    virtual const chd::Problem& problem() const = 0;
    // Appends the whole disc to `sink`, first byte to last, then checks the data's SHA-1;
    // `progress` hears the bytes done after each piece. False with problem() (Stopped when the
    // sink refused a piece).
    virtual bool writeWhole(ImageSink& sink, const std::function<void(uint64_t done)>& progress) = 0;
};

// Opens the CHD at `path`: null with `error` when the file cannot be opened, or with `problem` when
// it is no CHD this reader takes (problem.refusal is then not None).
std::unique_ptr<CompressedImage> openChdImage(const char* path, platform::FileError& error, chd::Problem& problem);
