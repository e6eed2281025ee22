// The staged file on Windows: a new hidden file beside the target, written, flushed to
// the disk, made visible, closed and moved over the target with MoveFileExW (replace
// existing, write-through). Windows has no unnamed files, so the file always has its
// temporary name; a failure removes it, and so does the console's stop handler.
#include "platform/staged_file.h"

#include <cerrno>
#include <fcntl.h>
#include <utility>

#include "platform/console.h"
#include "platform/path_names.h"
#include "platform/platform_error.h"
#include "platform/shown_name.h"
#include "platform/signal_cleanup.h"
#include "platform/windows/staged_calls.h"

#include <bcrypt.h>  // after windows.h, whose types it takes

namespace staged_calls {

FlushFn flush = ::FlushFileBuffers;
MoveFn move = ::MoveFileExW;

}  // namespace staged_calls

namespace {

constexpr const char* TEMPORARY_PREFIX = ".kavrin-";
constexpr int NAME_ATTEMPTS = 100;
constexpr const char* NOT_WRITTEN = ": not written";

std::string signalMessageStart(const std::string& name) {
    return std::string(programName()) + ": " + shownName(name) + NOT_WRITTEN;
}

// The target's folder as the path names it, with its separator: "" for the current
// folder, "C:" for the current folder of drive C.
std::string folderPrefix(const std::string& path) { return path.substr(0, baseStart(path)); }

// Shown, and read-only where the file it replaces was: the user's protection stays.
void makeVisible(HANDLE handle, const std::string& name, bool readOnly) {
    FILE_BASIC_INFO basic{};  // times of 0 are left as they are
    basic.FileAttributes = readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        throw windowsError(name, ::GetLastError());
    }
}

}  // namespace

std::string randomTemporaryName(const std::string& path) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";  // names ignore case here
    unsigned char noise[6] = {};
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, noise, sizeof noise, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        static unsigned counter = 0;
        unsigned mix = (static_cast<unsigned>(::GetCurrentProcessId()) * 2654435761u) ^
                       (static_cast<unsigned>(::GetTickCount64()) + ++counter);
        for (unsigned char& byte : noise) byte = static_cast<unsigned char>(mix >>= 5);
    }
    std::string name = folderPrefix(path) + TEMPORARY_PREFIX;
    for (unsigned char byte : noise) name += LETTERS[byte % (sizeof LETTERS - 1)];
    return name;
}

namespace {

// The game, a player or a virus scanner may hold the target open for a moment: the move
// is tried again for about a second before the user is told. (Windows says "access
// denied" of a move over a file held open, as well as of one the user may not replace.)
bool moveRetryingWhileShared(const std::wstring& from, const std::wstring& to) {
    for (int attempt = 0;; ++attempt) {
        if (staged_calls::move(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        DWORD error = ::GetLastError();
        bool shared = isSharingError(error) || error == ERROR_ACCESS_DENIED;
        if (!shared || attempt >= SHARING_ATTEMPTS) {
            ::SetLastError(error);
            return false;
        }
        sharingPause(SHARING_PAUSE_MS);
    }
}

}  // namespace

StagedFile StagedFile::create(const std::string& path, const std::string& name, Naming, StagingCalls calls) {
    StagedFile staged(path, name, calls);
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string candidate = calls.temporaryName(path);
        SignalHold hold;  // the name is registered for removal before a stop can see it
        // Shared for deleting, so that the stop handler can remove it while it is open.
        HANDLE handle = ::CreateFileW(widePath(candidate).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            staged.temporaryPath_ = candidate;
            armSignalCleanup(signalMessageStart(name), candidate);
            staged.file_ = FileHandle(descriptorOf(handle, _O_WRONLY, name), name);
            return staged;
        }
        DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) throw windowsError(name, error);
    }
    throw PlatformError(name, EEXIST);
}


void StagedFile::discard() noexcept {
    bool staged = file_.fd() >= 0 || !temporaryPath_.empty();
    file_ = FileHandle();  // closed first: a file still open is only marked for deletion
    if (!temporaryPath_.empty()) {
        std::wstring temporary = widePath(temporaryPath_);
        // Made read-only like the target it was to replace, it could not be deleted as it is.
        ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(temporary.c_str());
    }
    temporaryPath_.clear();
    if (staged) disarmSignalCleanup();
}

void StagedFile::giveName() {}  // every staged file has its name from the start here

void StagedFile::commit() {
    try {
        SignalHold hold;  // from here the file is either complete in place or gone
        HANDLE handle = handleOf(file_.fd());
        if (!staged_calls::flush(handle)) throw windowsError(name_, ::GetLastError());
        std::wstring target = widePath(path_);
        // A read-only target (the user said --force) cannot be moved over: its attribute
        // is taken off for the move, and given back to it if the move fails.
        DWORD targetAttributes = ::GetFileAttributesW(target.c_str());
        bool readOnly = targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        makeVisible(handle, name_, readOnly);
        file_.close(calls_.close);
        if (readOnly) ::SetFileAttributesW(target.c_str(), targetAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        if (!moveRetryingWhileShared(widePath(temporaryPath_), target)) {
            DWORD error = ::GetLastError();
            if (readOnly) ::SetFileAttributesW(target.c_str(), targetAttributes);
            throw windowsError(name_, error);
        }
        temporaryPath_.clear();
        disarmSignalCleanup();
    } catch (...) {
        discard();
        throw;
    }
}
