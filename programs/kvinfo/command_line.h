#pragma once
// kvinfo's command line: options anywhere before "--", then one or more files.
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr const char* USAGE =
    "usage: kvinfo [--json] FILE.KV...          check KV files and summarise them\n"
    "       kvinfo --pattern N FILE.KV...      show pattern N as a grid\n"
    "       kvinfo --dump FILE.KV...           the whole file as text, for diffs\n"
    "       kvinfo --mod [--json] [--fail-on heard|any|none] FILE.MOD...\n"
    "                                          list what converting would drop\n"
    "       kvinfo --mod --adapt FILE.MOD...   ... what kavrin --adapt still changes\n"
    "       kvinfo --help | --version          (-h, -V)\n"
    "Options may stand anywhere before \"--\"; --pattern=N is --pattern N.\n";

struct Request {
    enum class Mode { Summary, Pattern, Dump, Mod, Help, Version };
    // What makes --mod end with status 2: a change that is heard, any change (slight
    // shifts too), or nothing. Any, by default, is what the status has always meant.
    enum class FailOn { Heard, Any, None };
    Mode mode = Mode::Summary;
    FailOn failOn = FailOn::Any;
    int pattern = 0;
    bool json = false;
    bool adapt = false;  // --mod: the report of kavrin --adapt's conversion
    std::vector<std::string> files;
};

// The request, or the reason the arguments (argv without the program name) are none of
// the forms of USAGE.
std::optional<std::string> parseCommandLine(std::span<char* const> arguments, Request& request);
