// The folder and the last component of a path, for the programs and frlayout alike.
#include "patchers/common/paths.h"

#include <cstring>

#include "platform/platform.h"

namespace {

size_t lastSeparator(const std::string& path) {
    const char separators[] = {'/', platform::kPathSeparator, '\0'};
    return path.find_last_of(separators);
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t last = lastSeparator(path);
    if (last == std::string::npos) return ".";
    const bool root = last == 0 || (last == 2 && path[1] == ':');
    return path.substr(0, root ? last + 1 : last);
}

void folderOf(const char* path, char* folder) {
    const std::string found = folderOf(std::string(path));
    memcpy(folder, found.c_str(), found.size() + 1);
}

std::string baseName(const std::string& path) {
    const size_t last = lastSeparator(path);
    return last == std::string::npos ? path : path.substr(last + 1);
}
