// Files and folders made durable, and a folder swapped in whole, on Linux.
#include "platform/durable_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Builds the message from errno as it stands, so callers must call it straight after the failing
// call, before anything else can change errno.
std::string because(const std::string& what) {
    return what + ": " + strerror(errno);
}

// Loops because write may put out fewer bytes than asked; EINTR is retried, and an error or a
// write of zero bytes ends it with false.
bool writeAll(int descriptor, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t count = ::write(descriptor, bytes + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

}  // namespace

bool writeNewFileDurably(const std::string& path, const std::string& text, std::string& error) {
    // O_EXCL makes this fail when the path already exists, so an existing file is never
    // overwritten; the 0644 mode is further narrowed by the umask.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        error = because("cannot create " + path);
        return false;
    }
    const bool written = writeAll(descriptor, text.data(), text.size()) && fsync(descriptor) == 0;
    if (!written) error = because("cannot write " + path);
    // A failing close is reported only when writing had succeeded, so the first error message is
    // the one kept.
    if (close(descriptor) != 0 && written) {
        error = because("cannot write " + path);
        return false;
    }
    return written;
}

// Opens read-only, which fsync accepts, so a folder can be synced as well as a file.
bool syncToDisk(const std::string& path, std::string& error) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && fsync(descriptor) == 0;
    if (!synced) error = because("cannot sync " + path);
    if (descriptor >= 0) close(descriptor);
    return synced;
}

bool copyFileDurably(const std::string& from, const std::string& to, std::string& error) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        error = because("cannot read " + from);
        return false;
    }
    const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool copied = target >= 0;
    char bytes[65536];
    // When the target could not be created, copied starts false and the loop and the fsync are
    // skipped.
    while (copied) {
        const ssize_t count = read(source, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        // A read of zero is the end of the source and counts as success; a negative count other
        // than EINTR is a failure.
        if (count <= 0) {
            copied = count == 0;
            break;
        }
        copied = writeAll(target, bytes, static_cast<size_t>(count));
    }
    copied = copied && fsync(target) == 0;
    if (!copied) error = because("cannot copy " + from + " to " + to);
    if (target >= 0) close(target);
    close(source);
    return copied;
}

std::string makeUniqueFolder(const std::string& prefix) {
    std::string pattern = prefix + "XXXXXX";
    // mkdtemp replaces the six X characters in place; an empty string means no folder was made.
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

bool putFolderInPlace(const std::string& fresh, const std::string& target, bool targetExists, std::string& error) {
    // RENAME_EXCHANGE swaps the two folders at once, leaving the old one at the fresh path;
    // RENAME_NOREPLACE fails if something already sits at the target.
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), targetExists ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0) return true;
    error = because("cannot put the new folder in the place of " + target);
    return false;
}

unsigned newFolderPermissions() {
    // The umask can only be read by setting it, so it is set to 0 and put back; a mask of 022
    // gives 0755.
    const mode_t mask = umask(0);
    umask(mask);
    return 0777 & ~mask;
}

}  // namespace platform
