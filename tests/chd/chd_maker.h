// Small CHDs for the CHD reader's tests, made by Debian's chdman in a temporary folder, and the
// inputs they are made from.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chd/chd_reader.h"

namespace chdtest {

using Bytes = std::vector<unsigned char>;

inline const char* chdmanPath() { return "/usr/bin/chdman"; }
inline bool haveChdman() { return access(chdmanPath(), X_OK) == 0; }

// A folder under /tmp removed with everything in it when this goes.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/chd_test_XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~TempFolder() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs chdman with `arguments` in `folder`; false, with its output in `error`, when it fails.
inline bool runChdman(const TempFolder& folder, const std::string& arguments, std::string& error) {
    std::string command = "cd '" + folder.path() + "' && " + chdmanPath() + " " + arguments + " > log.txt 2>&1";
    if (std::system(command.c_str()) == 0) return true;
    Bytes log = readFile(folder.file("log.txt"));
    error = "chdman " + arguments + " failed: " + std::string(log.begin(), log.end());
    return false;
}

// Bytes that compress in different ways in turn, so chdman picks different codecs per hunk: text,
// little-endian counters, noise, zeros, and a repeat of an earlier stretch (a copy of a hunk).
inline Bytes variedContent(size_t size, uint32_t seed) {
    Bytes bytes;
    bytes.reserve(size);
    std::mt19937 random(seed);
    const std::string text = "Le renard brun saute par-dessus le chien paresseux. Sector text, line ";
    for (size_t stretch = 0; bytes.size() < size; ++stretch) {
        size_t end = std::min(size, bytes.size() + 12288 + random() % 8192);
        switch (stretch % 5) {
            case 0:
                for (uint32_t line = 0; bytes.size() < end; ++line)
                    for (char c : text + std::to_string(line) + "\n") bytes.push_back(static_cast<unsigned char>(c));
                break;
            case 1:
                for (uint32_t n = 0; bytes.size() < end; ++n)
                    for (int i = 0; i < 4; ++i)
                        bytes.push_back(static_cast<unsigned char>((n * 2654435761u) >> (8 * i)));
                break;
            case 2:
                while (bytes.size() < end) bytes.push_back(static_cast<unsigned char>(random()));
                break;
            case 3:
                bytes.resize(end, 0);
                break;
            default:
                // 16 KiB back: every whole hunk of 2 to 16 KiB in here equals an earlier one.
                while (bytes.size() < end) {
                    unsigned char earlier = bytes[bytes.size() - 16384];
                    bytes.push_back(earlier);
                }
        }
    }
    bytes.resize(size);
    return bytes;
}

// A DVD CHD of `iso` (a whole number of 2048-byte sectors): made plain, given the "DVD " tag, then
// copied with `codecs` ("none", "huff", "lzma,zlib,huff,flac"...). Empty, with `error`, on failure.
inline Bytes makeDvdChd(const Bytes& iso, const std::string& codecs, uint32_t hunkBytes, std::string& error) {
    TempFolder folder;
    if (!writeFile(folder.file("in.iso"), iso) || !writeFile(folder.file("one"), Bytes{0})) {
        error = "cannot write the inputs";
        return {};
    }
    if (!runChdman(folder, "createraw -i in.iso -o plain.chd -hs " + std::to_string(hunkBytes) + " -us 2048 -c none",
                   error) ||
        !runChdman(folder, "addmeta -i plain.chd --tag \"DVD \" --valuefile one", error) ||
        !runChdman(folder, "copy -i plain.chd -o out.chd -c " + codecs, error))
        return {};
    return readFile(folder.file("out.chd"));
}

// A CHD made by `create` ("createraw -hs 4096 -us 2048" or "createhd -ss 2048") from `image`.
inline Bytes makePlainChd(const Bytes& image, const std::string& create, const std::string& codecs,
                          std::string& error) {
    TempFolder folder;
    if (!writeFile(folder.file("in.img"), image)) {
        error = "cannot write the input";
        return {};
    }
    if (!runChdman(folder, create + " -i in.img -o out.chd -c " + codecs, error)) return {};
    return readFile(folder.file("out.chd"));
}

// A CD CHD of one track of `trackType` ("MODE1/2048", "MODE1/2352"...) holding `track`.
inline Bytes makeCdChd(const Bytes& track, const std::string& trackType, const std::string& codecs,
                       std::string& error) {
    TempFolder folder;
    std::string cue = "FILE \"track.bin\" BINARY\n  TRACK 01 " + trackType + "\n    INDEX 01 00:00:00\n";
    if (!writeFile(folder.file("track.bin"), track) ||
        !writeFile(folder.file("disc.cue"), Bytes(cue.begin(), cue.end()))) {
        error = "cannot write the inputs";
        return {};
    }
    if (!runChdman(folder, "createcd -i disc.cue -o out.chd -c " + codecs, error)) return {};
    return readFile(folder.file("out.chd"));
}

// Raw 2352-byte MODE1 frames around `sectors` (sync, header with the frame's address, the user
// bytes, then stand-in error-correction bytes) as a MODE1/2352 track holds them.
inline Bytes rawFramesAround(const Bytes& sectors) {
    Bytes frames;
    std::mt19937 random(7);
    for (size_t sector = 0; sector * 2048 < sectors.size(); ++sector) {
        static const unsigned char sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        frames.insert(frames.end(), sync, sync + 12);
        size_t address = sector + 150;
        frames.push_back(static_cast<unsigned char>(address / 4500));
        frames.push_back(static_cast<unsigned char>(address / 75 % 60));
        frames.push_back(static_cast<unsigned char>(address % 75));
        frames.push_back(1);
        frames.insert(frames.end(), sectors.begin() + sector * 2048, sectors.begin() + (sector + 1) * 2048);
        for (int i = 0; i < 288; ++i) frames.push_back(static_cast<unsigned char>(random()));
    }
    return frames;
}

// A CHD held in memory, as Disc::open takes its file.
class MemorySource : public chd::ByteSource {
public:
    explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    bool readAt(uint64_t offset, void* buffer, size_t count) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        std::memcpy(buffer, bytes_.data() + offset, count);
        return true;
    }

private:
    Bytes bytes_;
};

inline std::unique_ptr<chd::Disc> openDisc(const Bytes& chd, chd::Problem& problem) {
    return chd::Disc::open(std::make_unique<MemorySource>(chd), problem);
}

// The whole disc through readAll with `workers` threads; empty, with `problem`, when it fails.
inline Bytes readWhole(chd::Disc& disc, unsigned workers, chd::Problem& problem) {
    Bytes all;
    bool read = disc.readAll(
        [&](const unsigned char* data, size_t count) {
            all.insert(all.end(), data, data + count);
            return true;
        },
        workers, problem);
    return read ? all : Bytes{};
}

}  // namespace chdtest
