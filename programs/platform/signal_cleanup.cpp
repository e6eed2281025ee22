#include "platform/signal_cleanup.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// Every signal whose default action ends the process, with what the user is told. A
// signal the program was started with ignored (nohup, a background job) or that something
// else already handles (a sanitizer's crash report) is left as it is.
struct CleanedSignal {
    int number;
    const char* reason;  // the end of the message, after "not written"
};

constexpr CleanedSignal CLEANED_SIGNALS[] = {
    {SIGHUP, ", the terminal hung up\n"},
    {SIGINT, ", interrupted\n"},
    {SIGQUIT, ", quit\n"},
    {SIGTERM, ", terminated\n"},
    {SIGUSR1, ", user signal 1\n"},
    {SIGUSR2, ", user signal 2\n"},
    {SIGALRM, ", alarm clock\n"},
    {SIGVTALRM, ", virtual timer expired\n"},
    {SIGPROF, ", profiling timer expired\n"},
    {SIGXCPU, ", CPU time limit exceeded\n"},
    {SIGXFSZ, ", file size limit exceeded\n"},
    {SIGIO, ", I/O possible\n"},
#ifdef SIGPWR
    {SIGPWR, ", power failure\n"},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, ", stack fault\n"},
#endif
    {SIGABRT, ", aborted\n"},
    {SIGSEGV, ", segmentation fault\n"},
    {SIGBUS, ", bus error\n"},
    {SIGILL, ", illegal instruction\n"},
    {SIGFPE, ", floating point exception\n"},
    {SIGTRAP, ", trace trap\n"},
    {SIGSYS, ", bad system call\n"},
};
constexpr const char* REAL_TIME_REASON = ", real-time signal\n";

// Room for the longest path Linux takes and a name's worth of message.
char pathToRemove_[PATH_MAX + 1];
char messageStart_[PATH_MAX + 64];
volatile std::sig_atomic_t armed_ = 0;
// The one thread's holds: the mask before the outermost one, restored when it ends.
int holdDepth_ = 0;
sigset_t maskBeforeHold_;

const char* reasonOf(int signalNumber) {
    for (const CleanedSignal& cleaned : CLEANED_SIGNALS) {
        if (cleaned.number == signalNumber) return cleaned.reason;
    }
    return REAL_TIME_REASON;
}

// The signals the handler was installed for: those of the table and the real-time ones
// (whose numbers the C library fixes only when the program runs).
sigset_t handled_;
bool handledMade_ = false;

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
    if (handledMade_) return handled_;
    sigset_t set;
    sigemptyset(&set);
    for (const CleanedSignal& cleaned : CLEANED_SIGNALS) sigaddset(&set, cleaned.number);
    return set;
}

void cleanUpOn(int signalNumber, const struct sigaction& action) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) != 0) return;
    // Ignored by the caller's wish (nohup, a background job), or handled by something
    // that was there first (a sanitizer reporting a crash): left so.
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) return;
    if (::sigaction(signalNumber, &action, nullptr) == 0) sigaddset(&handled_, signalNumber);
}

}  // namespace

void installSignalCleanup() {
    if (handledMade_) return;
    struct sigaction action {};
    action.sa_handler = cleanUpAndDie;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    // One handler at a time, across every signal it may be installed for.
    sigfillset(&action.sa_mask);
    sigemptyset(&handled_);
    for (const CleanedSignal& cleaned : CLEANED_SIGNALS) cleanUpOn(cleaned.number, action);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) cleanUpOn(signalNumber, action);
#endif
    handledMade_ = true;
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
