// Directory listing and the current directory through the Windows file-system calls.
#include "platform/platform.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

// What tells a folder apart from every other: the serial number of its volume and its file index,
// which a junction or a link back to it shares with it.
uint64_t identityOf(const std::string& path) {
    // Access 0 with backup semantics opens a folder only to read its information, and any failure
    // gives 0, the value for an unknown identity.
    const HANDLE folder = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(folder, &information) != 0;
    CloseHandle(folder);
    if (!known) return 0;
    const uint64_t index = static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    // The volume serial is multiplied by a fixed constant before the XOR, so the same file index
    // on two volumes gives different identities.
    const uint64_t identity = index ^ (static_cast<uint64_t>(information.dwVolumeSerialNumber) * 0x9E3779B97F4A7C15ull);
    // A result of 0 becomes 1, so that 0 only ever means unknown.
    return identity ? identity : 1;
}

// Allocated by openListing and freed by closeListing; a Listing holds its address as an integer.
struct WindowsListing {
    HANDLE handle;
    std::string folder;  // with its separator, for the identity of each subfolder
};

void fill(const WIN32_FIND_DATAA& found, const std::string& folder, DirEntry& entry) {
    // The name is cut to fit, and the last byte is always the terminator.
    strncpy(entry.name, found.cFileName, sizeof entry.name - 1);
    entry.name[sizeof entry.name - 1] = '\0';
    entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool dots = strcmp(entry.name, ".") == 0 || strcmp(entry.name, "..") == 0;
    // Plain files and the "." and ".." entries get 0; each other subfolder costs an open and a
    // close of its own handle.
    entry.identity = entry.isDirectory && !dots ? identityOf(folder + found.cFileName) : 0;
}

}  // namespace

Listing openListing(const char* folder, DirEntry& first) {
    std::string base = folder;
    // "C:\x" and "C:\x\" both give the pattern "C:\x\*".
    if (base.empty() || base.back() != '\\') base += '\\';
    WIN32_FIND_DATAA found;
    const HANDLE handle = FindFirstFileA((base + "*").c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) return kNoListing;
    auto* listing = new WindowsListing{handle, base};
    // FindFirstFileA has found the first entry already, so nextEntry goes on from the second.
    fill(found, listing->folder, first);
    return Listing{reinterpret_cast<intptr_t>(listing)};
}

bool nextEntry(Listing listing, DirEntry& entry) {
    auto* open = reinterpret_cast<WindowsListing*>(listing.value);
    WIN32_FIND_DATAA found;
    if (!FindNextFileA(open->handle, &found)) return false;
    fill(found, open->folder, entry);
    return true;
}

void closeListing(Listing listing) {
    // A failed openListing can be closed without a check.
    if (listing == kNoListing) return;
    auto* open = reinterpret_cast<WindowsListing*>(listing.value);
    FindClose(open->handle);
    delete open;
}

uint64_t folderIdentity(const char* folder) {
    return identityOf(folder);
}

bool getCurrentDirectory(char* buffer, size_t size) {
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), buffer);
    // When the buffer is too small, GetCurrentDirectoryA returns the size it needs, which is at
    // least `size`, so this rules out a cut path.
    return length != 0 && length < size;
}

bool setCurrentDirectory(const char* path) {
    return SetCurrentDirectoryA(path) != 0;
}

}  // namespace platform
