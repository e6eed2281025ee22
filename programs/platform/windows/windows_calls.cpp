#include "platform/windows/windows_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>

#include "platform/wide_text.h"

namespace {

struct ErrorMeaning {
    DWORD windows;
    int posix;
};

// The errors a conversion meets, as the same words Linux uses for them.
constexpr ErrorMeaning ERROR_MEANINGS[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},              // a pipe whose reader has gone, as Windows says it
    {ERROR_PIPE_NOT_CONNECTED, EPIPE},   // the same, as wine says it
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
};

// In English, as every other word of the programs is, so that no line mixes two
// languages; in the user's language only where the system has no English text.
std::string systemMessage(DWORD error) {
    constexpr DWORD FLAGS = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t* text = nullptr;
    DWORD length = 0;
    for (DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
        length = ::FormatMessageW(FLAGS, nullptr, error, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length != 0 && text != nullptr) break;
    }
    if (length == 0 || text == nullptr) return "Windows error " + std::to_string(error);
    std::wstring message(text, length);
    ::LocalFree(text);
    // The system's messages end in ".\r\n"; the program's reasons end in neither.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.' ||
                                message.back() == L' ')) {
        message.pop_back();
    }
    return narrowText(message);
}

}  // namespace

std::wstring widePath(const std::string& path) {
    std::u16string wide = wideFromUtf8(path);
    // wchar_t has 16 bits on Windows, so each UTF-16 unit is copied unchanged and surrogate pairs
    // survive.
    return std::wstring(wide.begin(), wide.end());
}

std::string narrowText(const std::wstring& text) {
    return utf8FromWide(std::u16string(text.begin(), text.end()));
}

int errnoOfWindowsError(DWORD error) {
    for (const ErrorMeaning& meaning : ERROR_MEANINGS) {
        if (meaning.windows == error) return meaning.posix;
    }
    // No entry in the table maps to 0, so 0 can stand for "no match".
    return 0;
}

PauseFn sharingPause = ::Sleep;

bool isSharingError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

PlatformError windowsError(const std::string& name, DWORD error) {
    if (isSharingError(error)) return PlatformError(name, OPEN_ELSEWHERE);
    if (int posix = errnoOfWindowsError(error); posix != 0) return PlatformError(name, posix);
    return PlatformError(name, systemMessage(error));
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

int descriptorOf(HANDLE handle, int flags, const std::string& name) {
    // _O_BINARY keeps the runtime from turning "\n" into "\r\n" on writing.
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        throw PlatformError(name, EMFILE);
    }
    return fd;
}
