#pragma once
// kvinfo's command line: options anywhere before "--", then one or more files.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "options/option_table.h"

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
// the forms --help shows.
std::optional<std::string> parseCommandLine(std::span<char* const> arguments, Request& request);

// kvinfo's options, in the order --help lists them.
std::span<const OptionSpec<Request>> kvinfoOptions();

// What --help writes: the forms of the command line, then the options.
std::string kvinfoHelp();
