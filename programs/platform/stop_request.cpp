/*
 * Turns the first stop signal into a recorded number that the program polls, so that work ends
 * where the program chooses; endStopped() then lets the same signal end the process by its default
 * action.
 */
#include "platform/stop_request.h"

#include <csignal>
#include <cstdlib>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler and read by the program, hence a type that a signal cannot catch half
// written.
volatile std::sig_atomic_t stopSignal = 0;

void askToStop(int signalNumber) { stopSignal = signalNumber; }

}  // namespace

void installStopRequests() {
    struct sigaction action {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND);  // a second signal ends the program at once
    for (int signalNumber : STOP_SIGNALS) {
        struct sigaction previous {};
        ::sigaction(signalNumber, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;  // nohup, a background job
        ::sigaction(signalNumber, &action, nullptr);
    }
}

int stopRequested() { return stopSignal; }

const char* stopReason(int stop) {
    switch (stop) {
        case SIGINT: return "interrupted";
        case SIGTERM: return "terminated";
        case SIGHUP: return "the terminal hung up";
        default: return "stopped";
    }
}

void endStopped(int stop) {
    // The default action must be back first: askToStop() would only record the raised signal and
    // return.
    std::signal(stop, SIG_DFL);
    std::raise(stop);
    std::_Exit(128 + stop);  // not reached: the default action ends the program
}
