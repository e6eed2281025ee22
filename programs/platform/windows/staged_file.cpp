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

void makeVisible(HANDLE handle, const std::string& name) {
    FILE_BASIC_INFO basic{};  // times of 0 are left as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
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

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      temporaryPath_(std::exchange(other.temporaryPath_, std::string())),
      calls_(other.calls_),
      file_(std::move(other.file_)),
      unnamed_(other.unnamed_) {}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
    bool staged = file_.fd() >= 0 || !temporaryPath_.empty();
    file_ = FileHandle();  // closed first: a file still open is only marked for deletion
    if (!temporaryPath_.empty()) ::DeleteFileW(widePath(temporaryPath_).c_str());
    temporaryPath_.clear();
    if (staged) disarmSignalCleanup();
}

void StagedFile::giveName() {}  // every staged file has its name from the start here

void StagedFile::commit() {
    try {
        SignalHold hold;  // from here the file is either complete in place or gone
        HANDLE handle = handleOf(file_.fd());
        if (!staged_calls::flush(handle)) throw windowsError(name_, ::GetLastError());
        makeVisible(handle, name_);
        file_.close(calls_.close);
        if (!staged_calls::move(widePath(temporaryPath_).c_str(), widePath(path_).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            throw windowsError(name_, ::GetLastError());
        }
        temporaryPath_.clear();
        disarmSignalCleanup();
    } catch (...) {
        discard();
        throw;
    }
}
