#pragma once
// SIGINT, SIGTERM and SIGHUP end the program as they always do (a shell sees 128 + the
// signal's number), but first the name of a half-written file is removed and the user
// told that the target was not written. Everything the handler needs is set up ahead of
// time in static storage, since it may only make async-signal-safe calls.
#include <csignal>
#include <string>

void installSignalCleanup();

// While a target is being written: the message's start ("kavrin: OUT.KV: not written")
// and the path of a temporary file to remove, empty when the file has no name yet.
void armSignalCleanup(const std::string& messageStart, const std::string& pathToRemove);
void disarmSignalCleanup();

// Holds the three signals back for as long as it lives, so that a file is never half
// renamed or half registered when one arrives; a signal held back is handled afterwards.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_;  // restored as it was, so that holds may nest
};
