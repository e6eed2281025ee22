#include "platform/staged_file.h"

#include <cerrno>
#include <fcntl.h>
#if defined(__linux__)
#include <sys/random.h>
#endif
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/console.h"
#include "platform/path_names.h"
#include "platform/platform_error.h"
#include "platform/shown_name.h"
#include "platform/signal_cleanup.h"

namespace {

constexpr mode_t NEW_FILE_MODE = 0666;  // narrowed by the user's umask
constexpr mode_t PERMISSION_BITS = 0777;  // a replaced file's, without its set-id bits
constexpr mode_t OWNER_BITS = 0700;
constexpr mode_t GROUP_BITS = 0070;
constexpr mode_t OTHER_BITS = 0007;
constexpr int GROUP_SHIFT = 3;  // from the bits of others to those of the group
constexpr const char* TEMPORARY_PREFIX = ".kavrin-";
constexpr int NAME_ATTEMPTS = 100;
constexpr const char* NOT_WRITTEN = ": not written";

std::string signalMessageStart(const std::string& name) {
    return std::string(programName()) + ": " + shownName(name) + NOT_WRITTEN;
}

#ifdef O_TMPFILE
bool unnamedUnsupported(int error) {
    // EISDIR and EINVAL: a kernel or file system that does not know O_TMPFILE.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}
#endif

}  // namespace

std::string randomTemporaryName(const std::string& path) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[6] = {};
#if defined(__linux__)
    bool random = ::getrandom(noise, sizeof noise, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof noise);
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    ::arc4random_buf(noise, sizeof noise);  // never fails
    bool random = true;
#else
    bool random = false;
#endif
    if (!random) {
        static unsigned counter = 0;
        unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        for (unsigned char& byte : noise) byte = static_cast<unsigned char>(mix >>= 5);
    }
    std::string name = insideFolderNamed(folderOf(path), TEMPORARY_PREFIX);
    for (unsigned char byte : noise) name += LETTERS[byte % (sizeof LETTERS - 1)];
    return name;
}

namespace {

// A file that replaces another keeps the old one's permissions, and its owner and group
// where this process may give them (root; or a group it belongs to), as writing into the
// old file would have: a private 0600 file must not become readable by everyone. Until
// then it is its owner's alone, so that no one else can open it in the meantime. Where
// the old group cannot be kept, the new file's group gets no more than everyone else.
// Set-id bits are never taken over. None of it is a reason to fail the conversion.
struct Replaced {
    bool regular = false;
    struct stat old {};
};

Replaced replacedAt(const std::string& path) {
    Replaced replaced;
    replaced.regular = ::lstat(path.c_str(), &replaced.old) == 0 && S_ISREG(replaced.old.st_mode);
    return replaced;
}

mode_t creationMode(const Replaced& replaced) {
    return replaced.regular ? (replaced.old.st_mode & OWNER_BITS) : NEW_FILE_MODE;
}

void takeOver(int fd, const Replaced& replaced, const StagingCalls& calls) {
    if (!replaced.regular) return;
    const struct stat& old = replaced.old;
    bool groupKept = ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    mode_t mode = old.st_mode & PERMISSION_BITS;
    if (!groupKept) mode = (mode & ~GROUP_BITS) | static_cast<mode_t>((mode & OTHER_BITS) << GROUP_SHIFT);
    (void)calls.changeMode(fd, mode);
}

}  // namespace

StagedFile StagedFile::create(const std::string& path, const std::string& name, Naming naming,
                              StagingCalls calls) {
    StagedFile staged(path, name, calls);
    Replaced replaced = replacedAt(path);
#ifdef O_TMPFILE  // Linux only; elsewhere every staged file is named, as the tests force here
    // Without the descriptor folder the unnamed file could be written but never named.
    if (naming == Naming::Unnamed && ::access(calls.descriptorFolder, X_OK) == 0) {
        int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode(replaced));
        if (fd >= 0) {
            takeOver(fd, replaced, calls);
            staged.file_ = FileHandle(fd, name);
            staged.unnamed_ = true;
            armSignalCleanup(signalMessageStart(name), "");
            return staged;
        }
        if (!unnamedUnsupported(errno)) throw PlatformError(name, errno);
    }
#else
    (void)naming;
#endif
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string candidate = calls.temporaryName(path);
        SignalHold hold;  // the name is registered for removal before a signal can see it
        int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, creationMode(replaced));
        if (fd >= 0) {
            takeOver(fd, replaced, calls);
            staged.file_ = FileHandle(fd, name);
            staged.temporaryPath_ = candidate;
            armSignalCleanup(signalMessageStart(name), candidate);
            return staged;
        }
        if (errno != EEXIST) throw PlatformError(name, errno);
    }
    throw PlatformError(name, EEXIST);
}


void StagedFile::discard() noexcept {
    bool staged = file_.fd() >= 0 || !temporaryPath_.empty();
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    file_ = FileHandle();
    if (staged) disarmSignalCleanup();
}

// Links the unnamed file into the folder under a temporary name; rename() needs one.
void StagedFile::giveName() {
#ifdef O_TMPFILE
    std::string descriptorPath = std::string(calls_.descriptorFolder) + "/" + std::to_string(file_.fd());
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string candidate = calls_.temporaryName(path_);
        int linked = ::linkat(AT_FDCWD, descriptorPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc the descriptor itself is linked, which needs CAP_DAC_READ_SEARCH.
        if (linked != 0 && errno == ENOENT) {
            linked = ::linkat(file_.fd(), "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
        }
        if (linked == 0) {
            temporaryPath_ = candidate;
            armSignalCleanup(signalMessageStart(name_), candidate);
            return;
        }
        if (errno != EEXIST) throw PlatformError(name_, errno);
    }
    throw PlatformError(name_, EEXIST);
#endif
}

void StagedFile::commit() {
    try {
        SignalHold hold;  // from here the file is either complete in place or gone
        if (unnamed_) giveName();
        file_.close(calls_.close);
        if (calls_.rename(temporaryPath_.c_str(), path_.c_str()) != 0) throw PlatformError(name_, errno);
        temporaryPath_.clear();
        disarmSignalCleanup();
    } catch (...) {
        discard();
        throw;
    }
}
