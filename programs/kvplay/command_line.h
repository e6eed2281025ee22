#pragma once
// kvplay's command line: FILE [-o OUT.WAV | -o -] [--seconds N] [--rate HZ] [--mono]
// [--force] [--quiet] [--start POSITION[:ROW]], or FILE --play [--tracker] with the same but -o.
#include <cstdint>
#include <optional>
#include <string>

#include "options/option_table.h"
#include "platform/path_names.h"
#include "render/renderer.h"

struct PlayRequest {
    enum class Mode { Render, Help, Version } mode = Mode::Render;
    std::string input;
    std::string output;            // "-" for standard output
    std::int64_t milliseconds = -1;  // --seconds, -1: the whole song
    std::int32_t rate = 44100;
    bool mono = false;
    bool force = false;  // replace an existing WAV file without asking
    bool quiet = false;  // no progress, no question: an existing WAV file is refused
    bool play = false;     // --play: to the sound device, not to a WAV file
    bool tracker = false;  // --tracker: begin with the tracker's version (B)
    StartRow start;        // --start
    std::string startText; // as given, for the messages
    bool adapt = false;  // a module converted as kavrin --adapt converts it
};

inline constexpr const char* STANDARD_OUTPUT_ARGUMENT = "-";

// Returns the reason when the command line is not one kvplay takes.
std::optional<std::string> parseCommandLine(int argc, char** argv, PlayRequest& request);

// kvplay's options, in the order --help lists them.
std::span<const OptionSpec<PlayRequest>> kvplayOptions();

// What --help writes, saying what this build lacks: the sound device, libopenmpt.
std::string kvplayHelp(bool audioOutputBuiltIn, bool trackerBuiltIn);

// The WAV file's name when -o is not given: the input's with its extension replaced by
// ".wav", or ".WAV" when the name has no lower-case letter.
std::string defaultOutputName(const std::string& input, PathStyle style = NATIVE_PATHS);

// Whether the file's name ends in ".kv", in any case.
bool namedLikeKv(const std::string& input);

// Why the song cannot start at --start's row, in words that follow the file's name
// ("--start 5:40: position 5 plays rows 0 to 20"); empty when it can.
std::string startFault(const std::string& startText, StartRow start, const SongLength& length);
