// The Windows console: its input mode for the keys, its cursor information for the cursor.
#include "platform/play_terminal.h"

#include "platform/windows/windows_calls.h"

// Holds what the console looked like before the constructor turned off line input and echo and hid
// the cursor. restore() puts back only the settings whose change succeeded, and next() reads keys
// only while the changed input mode is in force.
struct PlayTerminal::Saved {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    DWORD inputMode = 0;
    CONSOLE_CURSOR_INFO cursor{};
};

PlayTerminal::PlayTerminal() : saved_(new Saved) {
    saved_->input = ::GetStdHandle(STD_INPUT_HANDLE);
    saved_->output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // Fails when the input is a pipe or a file; the mode is then left alone.
    if (::GetConsoleMode(saved_->input, &saved_->inputMode)) {
        // Ctrl-C stays the console's event (ENABLE_PROCESSED_INPUT).
        DWORD keys = saved_->inputMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
        readsKeys_ = ::SetConsoleMode(saved_->input, keys) != 0;
    }
    if (::GetConsoleCursorInfo(saved_->output, &saved_->cursor)) {
        CONSOLE_CURSOR_INFO hidden = saved_->cursor;
        hidden.bVisible = FALSE;
        hidesCursor_ = ::SetConsoleCursorInfo(saved_->output, &hidden) != 0;
    }
}

PlayTerminal::~PlayTerminal() {
    restore();
    delete saved_;
}

void PlayTerminal::restore() {
    // The destructor calls this again after an explicit restore(); the second call must not
    // overwrite a mode set since.
    if (restored_) return;
    restored_ = true;
    if (readsKeys_) ::SetConsoleMode(saved_->input, saved_->inputMode);
    if (hidesCursor_) ::SetConsoleCursorInfo(saved_->output, &saved_->cursor);
    // From here next() returns None and leaves the input, back in its old mode, unread.
    readsKeys_ = false;
}

PlayKey PlayTerminal::next(int timeoutMs) {
    if (!readsKeys_) return PlayKey::None;
    // A timeoutMs of -1 becomes INFINITE in the cast. Any input event ends the wait, so a key
    // release or a mouse move gives None before the time is up.
    if (::WaitForSingleObject(saved_->input, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return PlayKey::None;
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!::ReadConsoleInputW(saved_->input, &record, 1, &read) || read == 0) return PlayKey::None;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return PlayKey::None;
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
        case VK_SPACE: return PlayKey::Pause;
        case VK_LEFT: return PlayKey::Left;
        case VK_RIGHT: return PlayKey::Right;
        case VK_UP: return PlayKey::Up;
        case VK_DOWN: return PlayKey::Down;
        // Virtual key codes of letters are the capitals, with or without Shift, so "q" quits too.
        case 'Q': return PlayKey::Quit;
        case 'B': return PlayKey::Switch;
        // A modifier sends a key-down of its own, which would otherwise count as Other.
        case VK_SHIFT: case VK_CONTROL: case VK_MENU: return PlayKey::None;
        default: return PlayKey::Other;
    }
}
