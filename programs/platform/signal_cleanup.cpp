#include "platform/signal_cleanup.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int CLEANED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Room for the longest path Linux takes and a name's worth of message.
char pathToRemove_[PATH_MAX + 1];
char messageStart_[PATH_MAX + 64];
volatile std::sig_atomic_t armed_ = 0;
// The one thread's holds: the mask before the outermost one, restored when it ends.
int holdDepth_ = 0;
sigset_t maskBeforeHold_;

const char* reasonOf(int signalNumber) {
    switch (signalNumber) {
        case SIGINT: return ", interrupted\n";
        case SIGTERM: return ", terminated\n";
        case SIGHUP: return ", the terminal hung up\n";
        default: return "\n";
    }
}

void writeError(const char* text) {
    // Nothing can be done about a failure here; the exit status still tells.
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void cleanUpAndDie(int signalNumber) {
    if (armed_ != 0) {
        if (pathToRemove_[0] != '\0') ::unlink(pathToRemove_);
        writeError(messageStart_);
        writeError(reasonOf(signalNumber));
    }
    // SA_RESETHAND has put the default action back; the signal, blocked while its handler
    // runs, is let through so that the process ends of it.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::raise(signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void copyBounded(char* to, std::size_t room, const std::string& from) {
    std::size_t count = from.size() < room ? from.size() : room - 1;
    std::memcpy(to, from.data(), count);
    to[count] = '\0';
}

sigset_t cleanedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : CLEANED_SIGNALS) sigaddset(&set, signalNumber);
    return set;
}

}  // namespace

void installSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = cleanUpAndDie;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    action.sa_mask = cleanedSignals();  // one handler at a time
    for (int signalNumber : CLEANED_SIGNALS) {
        struct sigaction previous {};
        ::sigaction(signalNumber, nullptr, &previous);
        // A signal the shell had us ignore (nohup, a background job) stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void armSignalCleanup(const std::string& messageStart, const std::string& pathToRemove) {
    SignalHold hold;
    copyBounded(messageStart_, sizeof messageStart_, messageStart);
    copyBounded(pathToRemove_, sizeof pathToRemove_, pathToRemove);
    armed_ = 1;
}

void disarmSignalCleanup() {
    SignalHold hold;
    armed_ = 0;
    pathToRemove_[0] = '\0';
}

SignalHold::SignalHold() {
    if (holdDepth_++ > 0) return;
    sigset_t set = cleanedSignals();
    ::sigprocmask(SIG_BLOCK, &set, &maskBeforeHold_);
}

SignalHold::~SignalHold() {
    if (--holdDepth_ == 0) ::sigprocmask(SIG_SETMASK, &maskBeforeHold_, nullptr);
}
