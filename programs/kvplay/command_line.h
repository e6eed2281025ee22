#pragma once
// kvplay's command line: FILE [-o OUT.WAV | -o -] [--seconds N] [--rate HZ] [--mono].
#include <cstdint>
#include <optional>
#include <string>

struct PlayRequest {
    enum class Mode { Render, Help, Version } mode = Mode::Render;
    std::string input;
    std::string output;            // "-" for standard output
    std::int64_t milliseconds = -1;  // --seconds, -1: the whole song
    std::int32_t rate = 44100;
    bool mono = false;
    bool adapt = false;  // a module converted as kavrin --adapt converts it
};

inline constexpr const char* STANDARD_OUTPUT_ARGUMENT = "-";

// Returns the reason when the command line is not one kvplay takes.
std::optional<std::string> parseCommandLine(int argc, char** argv, PlayRequest& request);

// The WAV file's name when -o is not given: the input's with its extension replaced by
// ".wav", or ".WAV" when the name has no lower-case letter.
std::string defaultOutputName(const std::string& input);

// Whether the file's name ends in ".kv", in any case.
bool namedLikeKv(const std::string& input);
