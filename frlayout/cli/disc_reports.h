// What frlayout's commands tell of the images they are given: recognition, listing, CRC32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frlayout/disc/disc_files.h"
#include "frlayout/tables/disc_identity.h"

// Both images recognised, of the game asked for, the US one first; false after saying why not.
bool identifyPair(const Title& title, const std::string& usPath, const std::string& europeanPath);

// The image's listing, with a line saying what it holds; false after saying why not.
bool readListing(const std::string& path, const char* role, DiscListing& listing);

// The CRC32 of the image, with a warning when it is not the published one; false when unreadable.
bool checkCrc32(const Title& title, Release release, const std::string& path, uint32_t& crc, std::vector<std::string>& warnings);

// After a refused reading of a recognised image: a dump whose CRC32 is not the published one is
// probably damaged, and the maintainer should dump the disc again rather than look for a fault here.
void tellDamagedDump(const Title& title, Release release, const std::string& path);
