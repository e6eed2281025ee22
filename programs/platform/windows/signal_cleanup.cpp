// Ctrl-C, Ctrl-Break and a closed console window on Windows: a console control handler,
// which the system runs on a thread of its own while the program goes on. It takes the
// same lock as every SignalHold, so it waits while a file is being registered or moved
// into place, then removes the half-written file, says so and ends the program.
#include "platform/signal_cleanup.h"

#include <mutex>

#include "platform/console.h"
#include "platform/windows/windows_calls.h"

namespace {

// What Windows itself gives a console program that Ctrl-C ended.
constexpr UINT STOPPED_BY_CONTROL_C = 0xC000013A;

std::recursive_mutex& holdLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool armed_ = false;
std::wstring pathToRemove_;
std::string messageStart_;

const char* reasonOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: return ", interrupted\n";
        case CTRL_CLOSE_EVENT: return ", the console window was closed\n";
        default: return ", terminated\n";
    }
}

BOOL WINAPI stopHandler(DWORD event) {
    holdLock().lock();  // never let go: the program ends here
    if (armed_) {
        if (!pathToRemove_.empty()) {
            ::SetFileAttributesW(pathToRemove_.c_str(), FILE_ATTRIBUTE_NORMAL);  // made read-only like its target
            ::DeleteFileW(pathToRemove_.c_str());
        }
        writeAll(STANDARD_ERROR, messageStart_ + reasonOf(event));
    }
    ::ExitProcess(STOPPED_BY_CONTROL_C);
    return TRUE;
}

}  // namespace

void installSignalCleanup() {
    static bool installed = false;
    if (!installed) installed = ::SetConsoleCtrlHandler(stopHandler, TRUE) != 0;
}

void armSignalCleanup(const std::string& messageStart, const std::string& pathToRemove) {
    SignalHold hold;
    messageStart_ = messageStart;
    pathToRemove_ = widePath(pathToRemove);
    armed_ = true;
}

void disarmSignalCleanup() {
    SignalHold hold;
    armed_ = false;
    pathToRemove_.clear();
}

SignalHold::SignalHold() { holdLock().lock(); }

SignalHold::~SignalHold() { holdLock().unlock(); }
