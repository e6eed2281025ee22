// Stop requests on Windows: the console control handler, on its own thread, only records
// the event. Ctrl-C and Ctrl-Break are then handled; for a closed window, a log-off or a
// shutdown the system ends the program when the handler returns, so the handler waits
// there while the program drops its file and ends itself.
#include "platform/stop_request.h"

#include <atomic>

#include "platform/windows/windows_calls.h"

namespace {

constexpr UINT STOPPED_BY_CONTROL_C = 0xC000013A;  // what Windows gives a program Ctrl-C ended
constexpr DWORD CLOSE_GRACE_MS = 4000;             // the system allows about five seconds

// The event plus one, so that 0 (CTRL_C_EVENT) still reads as a request.
std::atomic<int> stopEvent{0};

BOOL WINAPI askToStop(DWORD event) {
    if (stopEvent.exchange(static_cast<int>(event) + 1) != 0) ::ExitProcess(STOPPED_BY_CONTROL_C);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    ::Sleep(CLOSE_GRACE_MS);
    return FALSE;
}

}  // namespace

void installStopRequests() { ::SetConsoleCtrlHandler(askToStop, TRUE); }

int stopRequested() { return stopEvent.load(); }

const char* stopReason(int stop) {
    switch (static_cast<DWORD>(stop - 1)) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: return "interrupted";
        case CTRL_CLOSE_EVENT: return "the console window was closed";
        default: return "terminated";
    }
}

void endStopped(int) { ::ExitProcess(STOPPED_BY_CONTROL_C); }
