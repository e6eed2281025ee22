// The files of a conversion on Windows: names in UTF-8 handed to the wide-character
// calls, descriptors of the C runtime in binary mode over the file handles, so that no
// byte of a KV or WAV file is ever translated.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <utility>

#include "platform/device_names.h"
#include "platform/platform_error.h"
#include "platform/windows/windows_calls.h"

namespace {

// Other programs may go on reading, writing, renaming or deleting a file while it is open here.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isAbsent(DWORD error) {
    // An invalid name (a "<" in it, say) names no file either; creating it says why.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || error == ERROR_DIRECTORY;
}

FileStatus statusOfHandle(HANDLE handle, const std::string& name) {
    BY_HANDLE_FILE_INFORMATION info{};
    FileStatus status;
    status.exists = true;
    if (::GetFileType(handle) != FILE_TYPE_DISK) return status;  // a console, a pipe, a device
    if (!::GetFileInformationByHandle(handle, &info)) throw windowsError(name, ::GetLastError());
    status.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.isRegular = !status.isDirectory && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    status.writeProtected = status.isRegular && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    // ReFS numbers its files with 128 bits, of which the 64-bit index holds only a part:
    // two files there may share an index. The full id where the system gives it.
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        status.device = id.VolumeSerialNumber;
        std::uint64_t halves[2] = {};
        static_assert(sizeof halves == sizeof id.FileId.Identifier);
        std::memcpy(halves, id.FileId.Identifier, sizeof halves);
        status.inode = halves[0];
        status.inodeHigh = halves[1];
    } else {
        status.device = info.dwVolumeSerialNumber;
        status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return status;
}

// A file another program holds without sharing it (the game, a virus scanner) is tried
// again for about a second before the user is told.
FileHandle openChecked(const std::string& path, const std::string& name) {
    std::wstring wide = widePath(path);
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0;; ++attempt) {
        handle = ::CreateFileW(wide.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (handle != INVALID_HANDLE_VALUE || !isSharingError(::GetLastError()) || attempt >= SHARING_ATTEMPTS) break;
        sharingPause(SHARING_PAUSE_MS);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        // A folder cannot be opened as a file; say so as Linux does.
        if (error == ERROR_ACCESS_DENIED && statPath(path, name).isDirectory) throw PlatformError(name, EISDIR);
        throw windowsError(name, error);
    }
    return FileHandle(descriptorOf(handle, _O_RDONLY, name), name);
}

}  // namespace

std::string resolvePath(const std::string& typed) { return typed; }

// Answers with an empty status where statPath() would throw, so a caller cannot tell a closed
// descriptor from one that could not be examined.
FileStatus descriptorStatus(int fd) {
    auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return FileStatus{};
    try {
        // The name can stay empty, as the error that would carry it is caught below.
        return statusOfHandle(handle, std::string());
    } catch (const PlatformError&) {
        return FileStatus{};
    }
}

FileStatus statPath(const std::string& path, const std::string& name) {
    if (isWindowsDeviceName(path)) {
        FileStatus device;
        device.exists = true;
        return device;
    }
    // No access asked for: only the attributes are read, even of a file another program
    // holds open. Backup semantics open folders too; links are followed, as stat() does.
    HANDLE handle = ::CreateFileW(widePath(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        // Only these errors count as "not there". Others, such as a refused access, are thrown, so
        // that a file that cannot be examined is not taken for a missing one.
        if (isAbsent(error)) return FileStatus{};
        throw windowsError(name, error);
    }
    // The handle has no owner here and statusOfHandle() may throw, so both ways out close it.
    try {
        FileStatus status = statusOfHandle(handle, name);
        ::CloseHandle(handle);
        return status;
    } catch (...) {
        ::CloseHandle(handle);
        throw;
    }
}

bool isSymbolicLink(const std::string& path) {
    WIN32_FIND_DATAW found{};
    // The search reports the entry itself and does not follow it, so a link whose target is gone
    // is still seen as a link.
    HANDLE search = ::FindFirstFileW(widePath(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    // The reserved field holds the reparse tag only when the attribute is set, hence the order of
    // the tests. Junctions count as links; reparse points with other tags do not.
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// Opening without the flag for reparse points follows the links, so the handle is that of the
// final target, which must exist.
std::string linkEnd(const std::string& path, const std::string& name) {
    HANDLE handle = ::CreateFileW(widePath(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw windowsError(name, ::GetLastError());
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                               FILE_NAME_NORMALIZED);
    // A result that fits returns its length without the closing null; one that does not returns
    // the size needed with it. A return of 300 makes the buffer 300 units long, and the second
    // call then returns 299.
    if (length >= resolved.size()) {
        resolved.resize(length);
        length = ::GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                             FILE_NAME_NORMALIZED);
    }
    // Taken before CloseHandle(), which may change the last error.
    DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (length == 0 || length >= resolved.size()) throw windowsError(name, error);
    resolved.resize(length);
    return narrowText(resolved);
}

// The descriptor must be open for writing: the flush fails on a read-only handle, such as one from
// openForReading().
void syncToDisk(int fd, const std::string& name) {
    if (!::FlushFileBuffers(handleOf(fd))) throw windowsError(name, ::GetLastError());
}

void closeDescriptor(int fd) noexcept { ::_close(fd); }

FileStatus FileHandle::status() const { return statusOfHandle(handleOf(fd_), name_); }

void FileHandle::close(int (*closeCall)(int fd)) {
    // Given up before the call, so that the destructor does not close the number again after a
    // failure, and a second close() does nothing.
    int fd = std::exchange(fd_, -1);
    if (fd >= 0 && closeCall(fd) != 0) throw PlatformError(name_, errno);
}

FileHandle openForReading(const std::string& path, const std::string& name) { return openChecked(path, name); }

FileHandle openRegularFile(const std::string& path, const std::string& name) {
    // A device name is never opened: reading CON would wait for the keyboard.
    if (isWindowsDeviceName(path)) throw PlatformError(name, NOT_REGULAR_FILE);
    FileHandle file = openChecked(path, name);
    // Asked of the open handle, not of the path, so that the file checked is the file returned
    // even if the name changes hands in between.
    if (!file.status().isRegular) throw PlatformError(name, NOT_REGULAR_FILE);
    return file;
}

std::size_t readSome(const FileHandle& file, std::uint8_t* into, std::size_t count) {
    constexpr std::size_t LARGEST_READ = std::size_t{1} << 30;  // what a DWORD count surely holds
    DWORD got = 0;
    if (!::ReadFile(handleOf(file.fd()), into, static_cast<DWORD>(std::min(count, LARGEST_READ)), &got, nullptr)) {
        throw windowsError(file.name(), ::GetLastError());
    }
    return got;
}
