#pragma once
// Every signal whose default action ends the program (INT, TERM, HUP, QUIT, XFSZ, XCPU,
// ALRM, USR1, USR2, the real-time ones and the rest of that kind) still ends it as it
// always does (a shell sees 128 + the signal's number), but first the name of a
// half-written file is removed and the user told that the target was not written.
// Everything the handler needs is set up ahead of time in static storage, since it may
// only make async-signal-safe calls.
//
// On Windows the same holds for every console event (Ctrl-C, Ctrl-Break, a closed console
// window, the user logging off, the system shutting down), seen by a console control
// handler (which runs on a thread of its own); the program then ends with the status
// Windows gives a program stopped by Ctrl-C (0xC000013A).
#include <string>

void installSignalCleanup();

// While a target is being written: the message's start ("kavrin: OUT.KV: not written")
// and the path of a temporary file to remove, empty when the file has no name yet.
void armSignalCleanup(const std::string& messageStart, const std::string& pathToRemove);
void disarmSignalCleanup();

// Holds those signals (on Windows the console's events) back for as long as it
// lives, so that a file is never half renamed or half registered when one arrives; a
// signal held back is handled afterwards. Holds may nest: the outermost one lets go.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};
