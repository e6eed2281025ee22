#pragma once
// The command line: kavrin [OPTION]... SOURCE [TARGET...]
//
// Options are known anywhere before "--" (programs/options); the other words keep their
// order. The first of them is the whole source, blanks included; the words after it,
// joined with single blanks, are the target. With --each every word is a source with its
// default target.
#include <optional>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "converter/file_names.h"

#include "options/option_table.h"

// How every conversion of the run is made, as the options say.
struct Options {
    bool force = false;   // replace an existing target without asking
    bool quiet = false;   // no banner, no "Converting" line, no progress and no effect notes
    bool each = false;    // every word is a source
    bool strict = false;  // a damaged module is refused, not converted
    bool adapt = false;   // the pitches and volumes a tracker reaches, in the same events
    std::optional<PositionSlice> positions;  // --positions FIRST-LAST: only these are written
};

struct CommandLine {
    enum class Request { Usage, Help, Version, Convert, Wrong };
    Request request = Request::Usage;
    Options options;
    std::vector<FileNames> conversions;    // Convert: one, or with --each one per word
    std::vector<std::string> targetWords;  // Convert without --each: the target before joining
    std::string fault;                     // Wrong: what is wrong with the line
};

// The words after the program's name, as the shell passed them.
CommandLine parseCommandLine(const std::vector<std::string>& words);

// kavrin's options, in the order --help lists them.
std::span<const OptionSpec<Options>> kavrinOptions();

// The lines of --help after the usage text.
std::vector<std::string> kavrinHelpLines();
