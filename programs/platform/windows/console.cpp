// The console on Windows. Text is UTF-8 inside; a console gets it through the wide call,
// so that names in any alphabet show, while a file or a pipe gets the bytes as they are
// (the same plain log as on Linux, with "\n" line ends). The progress line's row is read
// and set through the console's cursor calls.
#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <vector>

#include "platform/command_words.h"
#include "platform/platform_error.h"
#include "platform/wide_text.h"
#include "platform/windows/windows_calls.h"


namespace {

constexpr std::size_t INPUT_CHUNK = 4096;
constexpr DWORD CONSOLE_CHUNK = 1024;  // UTF-16 units per console read or write
constexpr char END_OF_INPUT = '\x1a';  // Ctrl-Z typed at the start of a console line

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

int writeToConsole(HANDLE handle, std::string_view text) {
    std::wstring wide = widePath(std::string(text));
    const wchar_t* next = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD written = 0;
        DWORD count = static_cast<DWORD>(std::min<std::size_t>(left, CONSOLE_CHUNK));
        if (!::WriteConsoleW(handle, next, count, &written, nullptr) || written == 0) {
            int error = errnoOfWindowsError(::GetLastError());
            return error != 0 ? error : EIO;
        }
        next += written;
        left -= written;
    }
    return 0;
}

// One piece of standard input as UTF-8; empty at its end.
std::string readInput(bool fromConsole) {
    HANDLE handle = handleOf(STANDARD_INPUT);
    if (fromConsole) {
        wchar_t units[CONSOLE_CHUNK];
        for (;;) {
            DWORD count = 0;
            if (!::ReadConsoleW(handle, units, CONSOLE_CHUNK, &count, nullptr)) {
                throw windowsError(STANDARD_INPUT_NAME, ::GetLastError());
            }
            // Ctrl-C ends a read with nothing; the console's handler ends the program.
            if (count == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) continue;
            std::string text = narrowText(std::wstring(units, count));
            if (!text.empty() && text.front() == END_OF_INPUT) return std::string();
            return text;
        }
    }
    char chunk[INPUT_CHUNK];
    DWORD count = 0;
    if (!::ReadFile(handle, chunk, sizeof chunk, &count, nullptr)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return std::string();
        throw windowsError(STANDARD_INPUT_NAME, error);
    }
    return std::string(chunk, count);
}

void stripCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

namespace {

std::vector<std::string> namesInFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(widePath(folder + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(narrowText(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

}  // namespace

// The command line as the system holds it, in UTF-16: split and its wildcards expanded as
// a Windows program does (platform/command_words.h), since cmd leaves both to the program.
void useUtf8Arguments(int& argc, char**& argv) {
    static std::vector<std::string> words;
    static std::vector<char*> pointers;
    const wchar_t* line = ::GetCommandLineW();
    if (line == nullptr) return;  // the C runtime's own then, for what it is worth
    words = expandedArguments(splitWindowsCommandLine(narrowText(line)), namesInFolder);
    pointers.clear();
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(words.size());
    argv = pointers.data();
}

bool isTerminal(int fd) { return isConsole(handleOf(fd)); }

std::size_t terminalColumns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(handleOf(fd), &info)) return 0;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

int writeAll(int fd, std::string_view text) {
    HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    if (isConsole(handle)) return writeToConsole(handle, text);
    while (!text.empty()) {
        DWORD written = 0;
        DWORD count = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (!::WriteFile(handle, text.data(), count, &written, nullptr)) {
            int error = errnoOfWindowsError(::GetLastError());
            return error != 0 ? error : EIO;
        }
        if (written == 0) return ENOSPC;
        text.remove_prefix(written);
    }
    return 0;
}

void guardStandardStreams() {
    for (int fd = STANDARD_INPUT; fd <= STANDARD_ERROR; ++fd) {
        if (handleOf(fd) == INVALID_HANDLE_VALUE) {
            // Taken by NUL, read-only for standard output so that writing to it still fails.
            int opened = ::_wopen(L"NUL", fd == STANDARD_OUTPUT ? _O_RDONLY : _O_RDWR);
            if (opened >= 0 && opened != fd) {
                ::_dup2(opened, fd);
                ::_close(opened);
            }
        }
        // Whatever writes through the C runtime writes bytes, never "\r\n" for "\n".
        ::_setmode(fd, _O_BINARY);
    }
}

Console::Console()
    : outputIsTerminal_(isConsole(handleOf(STANDARD_OUTPUT))), inputIsTerminal_(isConsole(handleOf(STANDARD_INPUT))) {}

void Console::write(std::string_view text) {
    if (int error = writeAll(STANDARD_OUTPUT, text); error != 0) throw PlatformError(STANDARD_OUTPUT_NAME, error);
}

void Console::writeLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    write(line);
}

// The seed's console model on the real screen buffer: the line goes on the cursor's row,
// or, where that is the buffer's last row, one line end scrolls the text up and the line
// goes on the row above.
void Console::placeLine() {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!::GetConsoleScreenBufferInfo(handleOf(STANDARD_OUTPUT), &screen)) {
        throw windowsError(STANDARD_OUTPUT_NAME, ::GetLastError());
    }
    lineRow_ = screen.dwCursorPosition.Y;
    if (lineRow_ >= screen.dwSize.Y - 1) {
        write("\n");
        lineRow_ = screen.dwSize.Y - 2;
    }
}

void Console::drawLine(std::string_view text) {
    COORD start{0, static_cast<SHORT>(lineRow_)};
    if (!::SetConsoleCursorPosition(handleOf(STANDARD_OUTPUT), start)) {
        throw windowsError(STANDARD_OUTPUT_NAME, ::GetLastError());
    }
    writeLine(text);
}

std::string Console::readInput() { return ::readInput(inputIsTerminal_); }

// The console's and most Windows files' "\r\n".
void Console::trimLineEnd(std::string& line) { stripCarriageReturn(line); }

void endOfBrokenPipe() {
    // Windows has no SIGPIPE: the program ends quietly with the status a POSIX shell gives
    // a program that SIGPIPE ended (128 + 13), so that scripts read both builds alike.
    constexpr UINT ENDED_BY_BROKEN_PIPE = 141;
    ::ExitProcess(ENDED_BY_BROKEN_PIPE);
}
