// Files on POSIX systems: descriptors, advisory locks for Windows-like sharing, library paths.
#include "platform/platform.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

FileError errorOf(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return FileError::Missing;
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
        return FileError::Busy;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileError::Denied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // a file-size limit refuses the write as a full disk would
        return FileError::NoSpace;
    case EISDIR:
    case ENXIO:  // a pipe with no reader, a device without its hardware
        return FileError::NotAFile;
    case EEXIST:
        return FileError::Exists;
    default:
        return FileError::Other;
    }
}

int descriptorOf(FileHandle file) {
    return static_cast<int>(file.value);
}

FileError failOpen(int descriptor, FileError error, FileHandle& file) {
    close(descriptor);
    file = kNoFile;
    return error;
}

}  // namespace

FileError openFile(const char* path, FileAccess access, FileCreation creation, FileSharing sharing, bool sequential,
                   FileHandle& file) {
    file = kNoFile;
    // Never O_TRUNC here: a file held by another opener must not be emptied before the lock says
    // so. O_NONBLOCK: opening a pipe or a device must not wait; regular files ignore the flag.
    int flags = O_CLOEXEC | O_NONBLOCK | (access == FileAccess::Read ? O_RDONLY : O_WRONLY);
    if (creation != FileCreation::OpenExisting) flags |= O_CREAT;
    if (creation == FileCreation::New) flags |= O_EXCL;
    int descriptor;
    do {
        descriptor = open(path, flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return errorOf(errno);
    struct stat info;
    if (fstat(descriptor, &info) != 0) return failOpen(descriptor, errorOf(errno), file);
    if (!S_ISREG(info.st_mode)) return failOpen(descriptor, FileError::NotAFile, file);
    const int lock = access == FileAccess::Read && sharing == FileSharing::Shared ? LOCK_SH : LOCK_EX;
    if (flock(descriptor, lock | LOCK_NB) != 0 && sharing == FileSharing::Exclusive) {
        return failOpen(descriptor, FileError::Busy, file);
    }
    // A file already empty is left alone: ext4 takes any truncation to zero for a file rewritten in
    // place and writes the whole file out when it is closed (auto_da_alloc), which would hold up
    // the close of a new temporary image for seconds.
    if (creation == FileCreation::Truncate && (fstat(descriptor, &info) != 0 || info.st_size != 0) &&
        ftruncate(descriptor, 0) != 0) {
        return failOpen(descriptor, errorOf(errno), file);
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    if (sequential) posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    file = FileHandle{descriptor};
    return FileError::None;
}

void closeFile(FileHandle& file) {
    if (file != kNoFile) close(descriptorOf(file));  // the lock goes with the descriptor
    file = kNoFile;
}

bool fileSize(FileHandle file, uint64_t& size) {
    struct stat info;
    if (fstat(descriptorOf(file), &info) != 0) return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool seekFile(FileHandle file, uint64_t position) {
    if (position > static_cast<uint64_t>(INT64_MAX)) return false;
    return lseek(descriptorOf(file), static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool seekFileEnd(FileHandle file) {
    return lseek(descriptorOf(file), 0, SEEK_END) >= 0;
}

void adviseWillRead(FileHandle file, uint64_t offset, uint64_t length) {
    posix_fadvise(descriptorOf(file), static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

FileError readFile(FileHandle file, void* buffer, uint32_t size) {
    char* bytes = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t got = read(descriptorOf(file), bytes + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errorOf(errno);
        if (got == 0) return FileError::Other;  // the file ends first
        done += static_cast<uint32_t>(got);
    }
    return FileError::None;
}

FileError writeFile(FileHandle file, const void* buffer, uint32_t size) {
    const char* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t put = write(descriptorOf(file), bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errorOf(errno);
        if (put == 0) return FileError::Other;
        done += static_cast<uint32_t>(put);
    }
    return FileError::None;
}

bool setFileEnd(FileHandle file) {
    const off_t position = lseek(descriptorOf(file), 0, SEEK_CUR);
    return position >= 0 && ftruncate(descriptorOf(file), position) == 0;
}

namespace {

// Copies `count` bytes from `at` in `from` to the position of `to`, inside the kernel (which may
// share blocks itself), and moves `at` past them.
RangeCopy copyInKernel(int from, off_t& at, int to, uint64_t count, FileError& error) {
    for (uint64_t left = count; left > 0;) {
        // A piece at a time, well under the 2 GiB that one call copies at most.
        const size_t piece = static_cast<size_t>(left < 1073741824u ? left : 1073741824u);
        const ssize_t copied = copy_file_range(from, &at, to, nullptr, piece, 0);
        if (copied < 0 && errno == EINTR) continue;
        // Nothing copied before the range's end: the source is shorter than it said, or the file
        // system stopped short; the caller's own reads tell which.
        if (copied == 0) return RangeCopy::Refused;
        if (copied < 0) {
            switch (errno) {
            case EXDEV:       // two volumes (or, before Linux 5.3, two files of any kind)
            case ENOSYS:      // a kernel older than 4.5
            case EOPNOTSUPP:  // a file system that copies no range (and ENOTSUP, the same number)
            case EINVAL:      // a range or a file the call will not take
            case EOVERFLOW:   // a range past what the call's offsets hold
            case EBADF:       // a file opened in a way the call cannot use (appending)
            case ETXTBSY:     // a swap file
                return RangeCopy::Refused;
            default:
                error = errorOf(errno);
                return RangeCopy::Failed;
            }
        }
        left -= static_cast<uint64_t>(copied);
    }
    return RangeCopy::Copied;
}

// Has the file system share `count` bytes (whole blocks, from a block boundary in both files) from
// `at` in `from` at `position` in `to`, and moves both past them; false where it will not (ext4,
// two volumes...), with the positions unmoved: the caller copies the same bytes there instead.
bool shareBlocks(int from, off_t& at, int to, off_t position, uint64_t count) {
    struct file_clone_range range;
    range.src_fd = from;
    range.src_offset = static_cast<uint64_t>(at);
    range.src_length = count;
    range.dest_offset = static_cast<uint64_t>(position);
    if (ioctl(to, FICLONERANGE, &range) != 0) return false;
    // The clone leaves the position where it was: the next bytes go after the shared ones.
    const off_t after = position + static_cast<off_t>(count);
    if (lseek(to, after, SEEK_SET) != after) return false;
    at += static_cast<off_t>(count);
    return true;
}

}  // namespace

uint64_t fileSystemBlock(FileHandle file) {
    struct statvfs volume;
    return fstatvfs(descriptorOf(file), &volume) == 0 ? static_cast<uint64_t>(volume.f_frsize) : 0;
}

RangeCopy copyFileRange(FileHandle from, uint64_t offset, FileHandle to, uint64_t count, FileError& error) {
    error = FileError::None;
    if (offset > static_cast<uint64_t>(INT64_MAX) || count > static_cast<uint64_t>(INT64_MAX) - offset) {
        return RangeCopy::Refused;
    }
    // Blocks are shared only between the same places within a block in both files: a range that
    // starts as far past a boundary in both is copied up to the next one, the whole blocks after it
    // are shared where the file system can, and a part block at the end is copied. The clone is
    // asked for by itself, so that the caller learns whether the blocks are shared.
    off_t at = static_cast<off_t>(offset);
    const off_t written = lseek(descriptorOf(to), 0, SEEK_CUR);
    const uint64_t block = fileSystemBlock(to);
    if (written < 0 || block == 0 || offset % block != static_cast<uint64_t>(written) % block) {
        return copyInKernel(descriptorOf(from), at, descriptorOf(to), count, error);
    }
    const uint64_t head = offset % block == 0 ? 0 : block - offset % block;
    if (head >= count) return copyInKernel(descriptorOf(from), at, descriptorOf(to), count, error);
    RangeCopy copied = copyInKernel(descriptorOf(from), at, descriptorOf(to), head, error);
    if (copied != RangeCopy::Copied) return copied;
    const uint64_t body = (count - head) / block * block;
    const off_t bodyAt = written + static_cast<off_t>(head);
    const bool shared = body > 0 && shareBlocks(descriptorOf(from), at, descriptorOf(to), bodyAt, body);
    copied = copyInKernel(descriptorOf(from), at, descriptorOf(to), count - head - (shared ? body : 0), error);
    return copied == RangeCopy::Copied && shared ? RangeCopy::Shared : copied;
}

bool appendHole(FileHandle file, uint64_t count) {
    const off_t end = lseek(descriptorOf(file), 0, SEEK_CUR);
    if (end < 0 || count > static_cast<uint64_t>(INT64_MAX - end)) return false;
    const off_t lengthened = end + static_cast<off_t>(count);
    if (ftruncate(descriptorOf(file), lengthened) != 0) return false;
    if (lseek(descriptorOf(file), lengthened, SEEK_SET) == lengthened) return true;
    // The file keeps its length when the position cannot follow it.
    const int restored = ftruncate(descriptorOf(file), end);
    (void)restored;
    return false;
}

FileError removeFile(const char* path) {
    return unlink(path) == 0 ? FileError::None : errorOf(errno);
}

bool makeDirectory(const char* path) {
    return mkdir(path, 0777) == 0;
}

bool freeSpace(const char* folder, uint64_t& bytes) {
    struct statvfs volume;
    if (statvfs(folder, &volume) != 0) return false;
    bytes = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
    return true;
}

}  // namespace platform
