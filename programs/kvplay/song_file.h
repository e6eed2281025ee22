#pragma once
// The file kvplay plays, read and loaded once for the WAV render and for --play alike:
// a KV file through the strict reader, or a module converted in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bounded_read.h"
#include "render/renderer.h"
#include "render/song.h"

struct SongFile {
    FileBytes bytes;  // the file as read
    SongLoad load;
    std::string problem;  // why it cannot be played, after the file's name; empty when it can
};

// Throws PlatformError when the file cannot be read. `adapt`: a module is converted as
// kavrin --adapt converts it, and a KV file, which plays as it stands, is refused.
SongFile readSongFile(const std::string& path, bool adapt);

// One note for each song position passed over because the file lacks its pattern.
std::vector<std::string> skippedNotes(const Song& song, const SongLength& length);
