#pragma once
// kvplay --play: the song on the sound device, the screen line while it plays and the
// keys that move it, pause it and switch between the game's version (A, the project's
// model of the engine) and the tracker's (B, where the build has libopenmpt).
#include "kvplay/command_line.h"

// Plays the request's file; returns the exit status. Throws PlatformError for a file or a
// device that fails, OutputInterrupted once a stop signal has been answered (the terminal
// is as it was by then).
int playLive(const PlayRequest& request);
