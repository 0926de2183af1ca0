// The folder and the last component of a path, for the programs and frlayout alike.
#pragma once

#include <string>

// The folder of `path`: without its last separator, but a root keeps its own ("/" for "/x.iso",
// "D:\" for "D:\x.iso"); "." for a bare name. Separators are '/' and the system's own.
std::string folderOf(const std::string& path);
// The same into `folder`, which has room for `path` and its terminator, and for "." (the patchers'
// buffers).
void folderOf(const char* path, char* folder);
// What follows the last separator; the whole path when it holds none.
std::string baseName(const std::string& path);
