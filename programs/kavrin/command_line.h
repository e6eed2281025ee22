#pragma once
// The command line: kavrin [OPTION]... SOURCE [TARGET...]
//
// The first word that is not an option is the whole source, blanks included; the words
// after it, joined with single blanks, are the target. Options are only leading words
// that begin with "--"; the word "--" ends them, so a file whose name begins with "-"
// can follow it. With --each every word is a source with its default target.
#include <string>
#include <vector>

#include "kavrin/file_names.h"

struct CommandLine {
    enum class Request { Usage, Help, Version, Convert, Wrong };
    Request request = Request::Usage;
    bool force = false;  // replace an existing target without asking
    bool quiet = false;  // no banner, no "Converting" line, no progress, no notes
    bool each = false;   // every word is a source
    std::vector<FileNames> conversions;  // Convert: one, or with --each one per word
    std::vector<std::string> targetWords;  // Convert without --each: the target before joining
    std::string wrongWord;               // Wrong: the word, and why in `wrongReason`
    std::string wrongReason;
};

// The words after the program's name, as the shell passed them.
CommandLine parseCommandLine(const std::vector<std::string>& words);
