#include "platform/bounded_read.h"

#include <cerrno>
#include <fcntl.h>

#include "platform/device_names.h"
#include "platform/files.h"
#include "platform/platform_error.h"
#include "platform/windows/windows_calls.h"

InputFile readBoundedFile(const std::string& path, std::int64_t limit, std::int64_t keep) {
    // A device name is never opened: CON would wait for the keyboard.
    if (isWindowsDeviceName(path)) throw PlatformError(path, NOT_REGULAR_FILE);
    std::wstring wide = widePath(path);
    HANDLE handle = INVALID_HANDLE_VALUE;
    // A file another program holds without sharing it is tried again for about a second.
    for (int attempt = 0;; ++attempt) {
        handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || !isSharingError(::GetLastError()) || attempt >= SHARING_ATTEMPTS) break;
        sharingPause(SHARING_PAUSE_MS);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED && statPath(path, path).isDirectory) throw PlatformError(path, IS_A_FOLDER);
        // A name no Windows file can have (a wildcard that matched nothing, "*.xm") names none.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
            throw PlatformError(path, NO_SUCH_FILE);
        }
        throw windowsError(path, error);
    }
    FileHandle file(descriptorOf(handle, _O_RDONLY, path), path);
    if (::GetFileType(handle) != FILE_TYPE_DISK) throw PlatformError(path, NOT_REGULAR_FILE);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) throw windowsError(path, ::GetLastError());
    return readToLimit(file, size.QuadPart, limit, keep);
}
