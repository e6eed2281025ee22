// POSIX terminals: termios for the keys, the cursor by its escape sequences.
#include "platform/play_terminal.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"

struct PlayTerminal::Saved {
    termios modes{};
};

namespace {

constexpr const char* HIDE_CURSOR = "\x1b[?25l";
constexpr const char* SHOW_CURSOR = "\x1b[?25h";
constexpr int ESCAPE_WAIT_MS = 30;  // the rest of an arrow key's sequence arrives with it

int readByte(int timeoutMs) {
    pollfd input{STANDARD_INPUT, POLLIN, 0};
    if (::poll(&input, 1, timeoutMs) <= 0) return -1;  // none, or a signal
    unsigned char byte = 0;
    if (::read(STANDARD_INPUT, &byte, 1) != 1) return -2;  // the input has ended
    return byte;
}

// A program started in the background (kvplay -p tune.mod &) would be stopped by the
// terminal the moment it changed the terminal's modes or read from it: it plays without
// keys instead.
bool inForeground() { return ::tcgetpgrp(STANDARD_INPUT) == ::getpgrp(); }

}  // namespace

PlayTerminal::PlayTerminal() {
    if (isTerminal(STANDARD_INPUT) && inForeground()) {
        saved_ = new Saved;
        if (::tcgetattr(STANDARD_INPUT, &saved_->modes) == 0) {
            termios raw = saved_->modes;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            readsKeys_ = ::tcsetattr(STANDARD_INPUT, TCSANOW, &raw) == 0;
        }
    }
    if (isTerminal(STANDARD_OUTPUT)) {
        hidesCursor_ = writeAll(STANDARD_OUTPUT, HIDE_CURSOR) == 0;
    }
}

PlayTerminal::~PlayTerminal() {
    restore();
    delete saved_;
}

void PlayTerminal::restore() {
    if (restored_) return;
    restored_ = true;
    if (readsKeys_) ::tcsetattr(STANDARD_INPUT, TCSANOW, &saved_->modes);
    if (hidesCursor_) writeAll(STANDARD_OUTPUT, SHOW_CURSOR);
    readsKeys_ = false;
}

PlayKey PlayTerminal::next(int timeoutMs) {
    if (!readsKeys_) return PlayKey::None;
    int byte = readByte(timeoutMs);
    if (byte == -2) {
        readsKeys_ = false;  // a terminal that has gone: play on without keys
        restore();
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
