/*
 * Finds, examines and opens files through POSIX calls. A typed path is first matched to the
 * spelling on disk, and the result is what the stat and open calls are meant to get. Whether a
 * file is looked at by path or by descriptor, one conversion turns the system's record into a
 * FileStatus, so the results can be compared with each other. Opened descriptors pass at once into
 * a FileHandle, which closes them even when a later check throws.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/ascii_case.h"
#include "platform/platform_error.h"

namespace {

bool inGroup(gid_t group) {
    if (::getegid() == group) return true;
    gid_t groups[NGROUPS_MAX];
    // A failed call gives -1, so the loop is skipped and the group counts as not held.
    int count = ::getgroups(NGROUPS_MAX, groups);
    for (int k = 0; k < count; ++k) {
        if (groups[k] == group) return true;
    }
    return false;
}

// The permission bits that apply to this user, as the kernel picks them: the owner's, else
// the group's, else everyone else's. Root may write anything, so for root the bits alone
// tell whether the file is meant to be written at all.
bool writeProtected(const struct stat& info) {
    constexpr mode_t ANY_WRITE = S_IWUSR | S_IWGRP | S_IWOTH;
    if (!S_ISREG(info.st_mode)) return false;
    uid_t user = ::geteuid();
    if (user == 0) return (info.st_mode & ANY_WRITE) == 0;
    // The first class that fits decides alone: with mode 0464 the owner is refused, although the
    // group's bits would allow writing.
    if (info.st_uid == user) return (info.st_mode & S_IWUSR) == 0;
    if (inGroup(info.st_gid)) return (info.st_mode & S_IWGRP) == 0;
    return (info.st_mode & S_IWOTH) == 0;
}

FileStatus statusOf(const struct stat& info) {
    FileStatus status;
    status.exists = true;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.isRegular = S_ISREG(info.st_mode);
    status.writeProtected = writeProtected(info);
    status.size = info.st_size;
    status.device = info.st_dev;
    status.inode = info.st_ino;
    return status;
}

// lstat() looks at the link itself, so a link whose target is missing still keeps its typed
// spelling.
bool pathExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The first entry of `directory` in byte order that matches `component` ignoring case.
std::string findIgnoringCase(const std::string& directory, const std::string& component) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return component;
    std::string best;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        // readdir() promises no order, so the smallest match is kept: for SONG.KV, "Song.kv" wins
        // over "song.kv" wherever each turns up.
        if (equalIgnoringAsciiCase(component, entry->d_name) && (!found || best > entry->d_name)) {
            best = entry->d_name;
            found = true;
        }
    }
    ::closedir(dir);
    return found ? best : component;
}

FileHandle openChecked(const std::string& path, const std::string& name, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw PlatformError(name, errno);
    return FileHandle(fd, name);
}

}  // namespace

std::string resolvePath(const std::string& typed) {
    std::string resolved;
    std::size_t start = 0;
    // The <= lets a path ending in a slash, or an empty one, take a last round with an empty
    // component, which leaves by the break.
    while (start <= typed.size()) {
        std::size_t slash = typed.find('/', start);
        std::size_t end = (slash == std::string::npos) ? typed.size() : slash;
        std::string component = typed.substr(start, end - start);
        bool special = component.empty() || component == "." || component == "..";
        // `resolved` already holds the corrected folders with their slash, so typing music/a.kv
        // where only Music exists searches "Music/" for a.kv.
        if (!special && !pathExists(resolved + component)) {
            component = findIgnoringCase(resolved, component);
        }
        resolved += component;
        if (slash == std::string::npos) break;
        resolved += '/';
        start = slash + 1;
    }
    return resolved;
}

FileStatus statPath(const std::string& path, const std::string& name) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileStatus{};
        throw PlatformError(name, errno);
    }
    return statusOf(info);
}

FileStatus descriptorStatus(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return FileStatus{};
    return statusOf(info);
}

bool isSymbolicLink(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string linkEnd(const std::string& path, const std::string& name) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) throw PlatformError(name, errno);
    // realpath() allocated this buffer with malloc(), so it is copied and then released with
    // free().
    std::string end(resolved);
    std::free(resolved);
    return end;
}

void syncToDisk(int fd, const std::string& name) {
    if (::fsync(fd) != 0) throw PlatformError(name, errno);
}

void closeDescriptor(int fd) noexcept { ::close(fd); }

FileStatus FileHandle::status() const {
    struct stat info;
    if (::fstat(fd_, &info) != 0) throw PlatformError(name_, errno);
    return statusOf(info);
}

void FileHandle::close(int (*closeCall)(int fd)) {
    // The handle gives up the descriptor before closing it, so neither a second call nor the
    // destructor closes that number again, even after a throw.
    int fd = std::exchange(fd_, -1);
    // The descriptor is gone after close() whatever it returns, so no retry on EINTR.
    if (fd >= 0 && closeCall(fd) != 0 && errno != EINTR) throw PlatformError(name_, errno);
}

FileHandle openForReading(const std::string& path, const std::string& name) {
    return openChecked(path, name, O_RDONLY);
}

FileHandle openRegularFile(const std::string& path, const std::string& name) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    FileHandle file = openChecked(path, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    // The check asks the open descriptor, not the path, so a file swapped in meanwhile cannot slip
    // past it.
    if (!file.status().isRegular) throw PlatformError(name, NOT_REGULAR_FILE);
    int flags = ::fcntl(file.fd(), F_GETFL);
    // Only O_NONBLOCK is cleared, the other status flags being written back as read.
    if (flags < 0 || ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw PlatformError(name, errno);
    return file;
}

std::size_t readSome(const FileHandle& file, std::uint8_t* into, std::size_t count) {
    for (;;) {
        ssize_t got = ::read(file.fd(), into, count);
        // Fewer bytes than asked for is a normal result; readFileStart() therefore calls again
        // until it has enough or gets 0.
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw PlatformError(file.name(), errno);
    }
}
