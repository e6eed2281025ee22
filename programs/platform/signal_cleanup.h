#pragma once
// SIGINT, SIGTERM and SIGHUP end the program as they always do (a shell sees 128 + the
// signal's number), but first the name of a half-written file is removed and the user
// told that the target was not written. Everything the handler needs is set up ahead of
// time in static storage, since it may only make async-signal-safe calls.
//
// On Windows the same holds for Ctrl-C, Ctrl-Break and a closed console window, seen by
// a console control handler (which runs on a thread of its own); the program then ends
// with the status Windows gives a program stopped by Ctrl-C (0xC000013A).
#include <string>

void installSignalCleanup();

// While a target is being written: the message's start ("kavrin: OUT.KV: not written")
// and the path of a temporary file to remove, empty when the file has no name yet.
void armSignalCleanup(const std::string& messageStart, const std::string& pathToRemove);
void disarmSignalCleanup();

// Holds the three signals (on Windows the console's stop events) back for as long as it
// lives, so that a file is never half renamed or half registered when one arrives; a
// signal held back is handled afterwards. Holds may nest: the outermost one lets go.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};
