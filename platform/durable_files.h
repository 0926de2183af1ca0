// Files and folders made durable, and a folder swapped in whole: what the maintainer's tool needs
// to replace a folder of files so that a reader sees the old one or the new one (POSIX only).
#pragma once

#include <string>

namespace platform {

// Each fails with a sentence in `error` that names the path and the system's reason.

// Writes `text` to the new file `path` (one of that name fails) and syncs it to disk.
bool writeNewFileDurably(const std::string& path, const std::string& text, std::string& error);
// Copies the file `from` to the new file `to`, synced to disk.
bool copyFileDurably(const std::string& from, const std::string& to, std::string& error);
// Syncs the file or folder at `path` to disk.
bool syncToDisk(const std::string& path, std::string& error);
// Makes a new, empty folder named `prefix` and six characters of its own; empty when it cannot.
std::string makeUniqueFolder(const std::string& prefix);
// Puts the folder `fresh` in the place of `target` in one step: swapped with it when `target`
// exists (`fresh` then names the old folder), else renamed, never over a folder that appeared since.
bool putFolderInPlace(const std::string& fresh, const std::string& target, bool targetExists, std::string& error);
// The permissions a new folder gets here: 0777 without the process's umask.
unsigned newFolderPermissions();

}  // namespace platform
