// POSIX terminals: termios for the keys, the cursor by its escape sequences. Ctrl-Z
// (SIGTSTP) gives the shell the terminal as it was; back in the foreground, the keys and
// the hidden cursor are taken again.
#include "platform/play_terminal.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"

struct PlayTerminal::Saved {
    struct sigaction previousSuspend {};
    bool handlesSuspend = false;
};

namespace {

constexpr const char HIDE_CURSOR[] = "\x1b[?25l";
constexpr const char SHOW_CURSOR[] = "\x1b[?25h";
constexpr int ESCAPE_WAIT_MS = 30;  // the rest of an arrow key's sequence arrives with it

// What the suspend handler needs, in static storage: it may only make async-signal-safe
// calls (tcsetattr, write, sigaction, raise).
termios savedModes{};
termios keyModes{};
volatile std::sig_atomic_t keysTaken = 0;    // keyModes are in force
volatile std::sig_atomic_t cursorHidden = 0;

void giveBack() {
    if (keysTaken != 0) ::tcsetattr(STANDARD_INPUT, TCSANOW, &savedModes);
    keysTaken = 0;
    if (cursorHidden != 0) {
        ssize_t written = ::write(STANDARD_OUTPUT, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
        (void)written;
    }
}

void suspend(int signalNumber) {
    int savedErrno = errno;
    giveBack();
    // Stopped as the default action stops, then on from here once continued: PlayTerminal
    // takes the terminal again when it is in the foreground.
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction mine {};
    ::sigaction(signalNumber, &stop, &mine);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
    ::raise(signalNumber);
    ::sigaction(signalNumber, &mine, nullptr);
    errno = savedErrno;
}

int readByte(int timeoutMs) {
    pollfd input{STANDARD_INPUT, POLLIN, 0};
    if (::poll(&input, 1, timeoutMs) <= 0) return -1;  // none, or a signal
    unsigned char byte = 0;
    if (::read(STANDARD_INPUT, &byte, 1) != 1) return -2;  // the input has ended
    return byte;
}

// A program in the background (kvplay -p tune.mod &, or after Ctrl-Z and bg) would be
// stopped by the terminal the moment it changed the terminal's modes or read from it: it
// plays without keys there.
bool inForeground() { return ::tcgetpgrp(STANDARD_INPUT) == ::getpgrp(); }

// Takes the keys and hides the cursor, where the terminal is ours now.
void take() {
    if (keysTaken != 0 || !inForeground()) return;
    keysTaken = ::tcsetattr(STANDARD_INPUT, TCSANOW, &keyModes) == 0;
    if (keysTaken != 0 && cursorHidden != 0) writeAll(STANDARD_OUTPUT, HIDE_CURSOR);
}

}  // namespace

PlayTerminal::PlayTerminal() : saved_(new Saved) {
    if (isTerminal(STANDARD_INPUT) && ::tcgetattr(STANDARD_INPUT, &savedModes) == 0) {
        keyModes = savedModes;
        keyModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keyModes.c_cc[VMIN] = 1;
        keyModes.c_cc[VTIME] = 0;
        readsKeys_ = true;
        // A shell that ignores SIGTSTP (no job control) keeps it ignored.
        struct sigaction handler {};
        handler.sa_handler = suspend;
        sigemptyset(&handler.sa_mask);
        ::sigaction(SIGTSTP, nullptr, &saved_->previousSuspend);
        if (saved_->previousSuspend.sa_handler != SIG_IGN) {
            saved_->handlesSuspend = ::sigaction(SIGTSTP, &handler, nullptr) == 0;
        }
    }
    cursorHidden = isTerminal(STANDARD_OUTPUT) && inForeground() && writeAll(STANDARD_OUTPUT, HIDE_CURSOR) == 0;
    hidesCursor_ = cursorHidden != 0;
    if (readsKeys_ && inForeground()) keysTaken = ::tcsetattr(STANDARD_INPUT, TCSANOW, &keyModes) == 0;
}

PlayTerminal::~PlayTerminal() {
    restore();
    delete saved_;
}

void PlayTerminal::restore() {
    if (restored_) return;
    restored_ = true;
    if (saved_->handlesSuspend) ::sigaction(SIGTSTP, &saved_->previousSuspend, nullptr);
    giveBack();
    cursorHidden = 0;
    readsKeys_ = false;
}

PlayKey PlayTerminal::next(int timeoutMs) {
    if (!readsKeys_) return PlayKey::None;
    take();
    if (keysTaken == 0) {
        // In the background: no key, but the same wait.
        ::poll(nullptr, 0, timeoutMs);
        return PlayKey::None;
    }
    int byte = readByte(timeoutMs);
    if (byte == -2) {
        restore();  // a terminal that has gone: play on without keys
        return PlayKey::None;
    }
    if (byte < 0) return PlayKey::None;
    switch (byte) {
        case ' ': return PlayKey::Pause;
        case 'q': case 'Q': return PlayKey::Quit;
        case 'b': case 'B': return PlayKey::Switch;
        case 0x1b: break;
        default: return PlayKey::Other;
    }
    // ESC [ A..D, or ESC O A..D in the terminal's application mode.
    int second = readByte(ESCAPE_WAIT_MS);
    if (second != '[' && second != 'O') return PlayKey::Other;
    switch (readByte(ESCAPE_WAIT_MS)) {
        case 'A': return PlayKey::Up;
        case 'B': return PlayKey::Down;
        case 'C': return PlayKey::Right;
        case 'D': return PlayKey::Left;
        default: return PlayKey::Other;
    }
}
