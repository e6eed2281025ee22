#pragma once
// The terminal while kvplay plays: keys read one at a time as they are typed, without
// echo or line editing, and the cursor hidden under the screen line. Everything is put
// back as it was when the object ends, however the program leaves (a quit key, the end
// of the song, a stop signal it answers, an error thrown through it). Ctrl-C stays a
// signal (on Windows the console's Ctrl-C event). On POSIX systems Ctrl-Z hands the
// terminal back as it was while the program is stopped, and the keys are taken again once
// it is in the foreground; in the background none is read. Without a terminal on
// standard input no key is read; without one on standard output the cursor is left alone.
#include <cstdint>

enum class PlayKey { None, Pause, Left, Right, Up, Down, Quit, Switch, Other };

class PlayTerminal {
public:
    PlayTerminal();
    ~PlayTerminal();
    PlayTerminal(const PlayTerminal&) = delete;
    PlayTerminal& operator=(const PlayTerminal&) = delete;

    bool readsKeys() const { return readsKeys_; }
    // The next key typed, waiting up to `timeoutMs` for one; None when none came (or a
    // signal arrived).
    PlayKey next(int timeoutMs);
    // Puts the terminal back now (the destructor does nothing more).
    void restore();

private:
    bool readsKeys_ = false;
    bool hidesCursor_ = false;
    bool restored_ = false;
    struct Saved;
    Saved* saved_ = nullptr;
};
