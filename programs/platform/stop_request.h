#pragma once
// For a program that stops its own work at a safe point (kvplay between blocks of a
// render): SIGINT, SIGTERM and SIGHUP only ask for a stop, which the program sees with
// stopRequested() and answers by dropping its staged file; a second signal ends it at
// once. Signals the shell had ignored stay ignored. On Windows, Ctrl-C, Ctrl-Break and a
// closed console window ask the same (for a closed window the system waits a few
// seconds for the program to end).
void installStopRequests();

// 0 until a stop was asked for, then what asked (a signal number on POSIX systems).
int stopRequested();

// What the stop was, for "kvplay: OUT.WAV: not written, interrupted".
const char* stopReason(int stop);

// Ends the program as the stop would have: of the signal itself (a shell sees 128 + its
// number), or on Windows with the status of a program stopped by Ctrl-C.
[[noreturn]] void endStopped(int stop);
