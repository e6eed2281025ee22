// programs/converter: the kavrin program: its command line (this file), file names, target
// checks, progress line, messages and the driver.

#include "converter/command_line.h"

#include <iterator>

#include "modin/mod_header.h"
#include "options/option_table.h"

namespace {

constexpr char BLANK = ' ';
constexpr const char* NO_MODULE_NAMED = "no module named";

// Ids that tie a table entry to what the reader hands back. POSITIONS is the one parseCommandLine
// looks for by id; the others reach Options through the member pointer in their entry.
enum Option { FORCE, QUIET, STRICT, POSITIONS, ADAPT, EACH };

// One table serves both the parser and --help, so an entry added here shows up in both. An entry
// with a member pointer sets that field of Options. --positions has none, because its two numbers
// need converting to a PositionSlice first. Its error text spells out the limit 127, so it must
// change together with ORDER_TABLE_SIZE.
constexpr OptionSpec<Options> OPTIONS[] = {
    {{FORCE, "force", 'f', "",
      "replace an existing target without asking, a write-protected\n"
      "one too (the new file keeps the protection)"},
     &Options::force},
    {{QUIET, "quiet", 'q', "",
      "no banner, no Converting line, no progress and no effect\n"
      "notes; errors and warnings still go to standard error"},
     &Options::quiet},
    {{STRICT, "strict", 0, "",
      "refuse a damaged module (patterns or sample data the file\n"
      "lacks, a loop running past its sample's end) instead of\n"
      "converting it with a warning"},
     &Options::strict},
    {{POSITIONS, "positions", 0, "FIRST-LAST",
      "write only song positions FIRST to LAST (from 0) of the\n"
      "order list: one song of several, or what a tracker plays",
      {.form = ValueForm::Range, .low = 0, .high = ORDER_TABLE_SIZE - 1,
       .wrong = "{option}: {quoted} is not FIRST-LAST, two song positions from 0 to 127 with FIRST not after LAST"}}},
    {{ADAPT, "adapt", 0, "",
      "write the pitches and volumes a tracker reaches at each row\n"
      "(finetune, slides at the row's speed, tone portamento toward\n"
      "the channel's own note) into the same events; the notes then\n"
      "name only what still differs"},
     &Options::adapt},
    {{EACH, "each", 0, "",
      "convert every FILE to its default target, then count them;\n"
      "a target this run has written is never written again"},
     &Options::each},
    {HELP_SPELLING},
    {VERSION_SPELLING},
};

// Passed for the table's options and for the "--" entry alike, so that their descriptions line up.
constexpr std::size_t HELP_COLUMN = 17;

// The leading empty string sets this text off from the usage lines the driver prints before it.
// The platform branches start in the middle of a sentence: both continue "joined with single" from
// the shared line above, so a change to that line has to fit both.
constexpr const char* HELP_BEFORE_OPTIONS[] = {
    "",
    "Usage: kavrin [OPTION]... SOURCE [TARGET]",
    "  or:  kavrin [OPTION]... --each FILE...",
    "Options may stand anywhere before \"--\". The source is the whole first word",
    "that is no option, blanks included; the words after it, joined with single",
#ifdef _WIN32
    "blanks, are the target. Only a name's last part (after the last \"\\\" or",
    "\"/\", or a drive's \"C:\") gets the default extensions, so a target lands",
    "beside its source. A target that ends in \"\\\" or \"/\", or that names a",
    "folder once its extension is added (sub gives sub.kv), receives the default",
    "target inside it. * and ? in a name match the files of its folder.",
#else
    "blanks, are the target. Only a name's last part (after the last \"/\") gets",
    "the default extensions, so a target lands beside its source. Names are found",
    "without regard to letter case. A target that ends in \"/\", or that names a",
    "folder once its extension is added (sub gives sub.kv), receives the default",
    "target inside it.",
#endif
    "",
};

constexpr const char* END_OF_OPTIONS_HELP = "end of the options: a name beginning with \"-\" may follow";

constexpr const char* HELP_AFTER_OPTIONS[] = {
    "",
    "The KV file is written beside the target and takes its place only when",
    "complete: a failure or an interrupt leaves an existing target as it was.",
    "A target that holds a MOD module, or is a folder, device, FIFO or socket",
    "(also through a symbolic link), is never replaced; a link to a file is",
    "written through.",
    "",
    "Exit status: 0 converted (also an overwrite declined), 1 not converted,",
    "128+N ended by signal N (141: standard output's reader has gone).",
};

// Expects the last line of the text to end in a newline too. "a\nb\n" gives "a" and "b": after the
// second newline start equals the size and the loop ends, adding no empty line.
void appendLines(std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
}

// True for an empty word as well. Callers test this before withoutLeadingBlanks, whose substr
// would throw on a word with nothing but blanks.
bool isBlankOnly(const std::string& word) { return word.find_first_not_of(BLANK) == std::string::npos; }

// Only blanks go: a tab at the start is part of the name.
std::string withoutLeadingBlanks(const std::string& word) { return word.substr(word.find_first_not_of(BLANK)); }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& words) {
    // The request starts as Usage, so a return that sets nothing else asks for the usage text.
    CommandLine line;
    OptionWords read = readOptions(kavrinOptions(), words, line.options);
    switch (read.asked) {
        case OptionWords::Asked::Help: line.request = CommandLine::Request::Help; return line;
        case OptionWords::Asked::Version: line.request = CommandLine::Request::Version; return line;
        case OptionWords::Asked::Run: break;
    }
    // Looked at only after help and version, which therefore win over a fault reported along with
    // them.
    if (!read.fault.empty()) {
        line.request = CommandLine::Request::Wrong;
        line.fault = read.fault;
        return line;
    }
    // If the list holds several ranges, the last one stands.
    for (const GivenOption& option : read.options) {
        if (option.id == POSITIONS) {
            line.options.positions = PositionSlice{static_cast<int>(option.number), static_cast<int>(option.second)};
        }
    }
    const std::vector<std::string>& operands = read.operands;

    if (line.options.each) {
        // The empty target asks for the default one. targetWords stays empty here, which tells the
        // driver that no target was typed.
        for (const std::string& word : operands) {
            if (!isBlankOnly(word)) line.conversions.push_back(fileNamesFor(withoutLeadingBlanks(word), ""));
        }
        // Also reached when every word was blank, as from an empty variable in quotes.
        if (line.conversions.empty()) {
            line.request = CommandLine::Request::Wrong;
            line.fault = "--each: no FILE to convert";
            return line;
        }
        line.request = CommandLine::Request::Convert;
        return line;
    }

    // Words of blanks alone are what a joined line would have lost as leading blanks.
    std::size_t next = 0;
    while (next < operands.size() && isBlankOnly(operands[next])) ++next;
    // Without options the request is still Usage, which ends in success; "--force" alone becomes
    // Wrong and ends in failure.
    if (next == operands.size()) {
        // The usage text answers a bare "kavrin"; options that would act on a module say
        // so when there is none, so that a make rule with an empty variable fails.
        if (!read.options.empty()) {
            line.request = CommandLine::Request::Wrong;
            line.fault = NO_MODULE_NAMED;
        }
        return line;
    }
    // Blanks inside or after the name stay, since they may belong to it.
    std::string source = withoutLeadingBlanks(operands[next]);
    std::string target;
    for (std::size_t i = next + 1; i < operands.size(); ++i) {
        // The words a, b, c give source "a" and target "b c". The separator is skipped before the
        // first target word, and an empty word between two others leaves two blanks. With no
        // further words the target stays empty.
        if (i > next + 1) target += BLANK;
        target += operands[i];
        // Kept apart as well, because the joined string no longer shows where one word ended; the
        // driver hands them to the target check.
        line.targetWords.push_back(operands[i]);
    }
    line.conversions.push_back(fileNamesFor(source, target));
    line.request = CommandLine::Request::Convert;
    return line;
}

// The span points into the constant table, so it stays valid for the whole run.
std::span<const OptionSpec<Options>> kavrinOptions() { return OPTIONS; }

std::vector<std::string> kavrinHelpLines() {
    std::vector<std::string> lines(std::begin(HELP_BEFORE_OPTIONS), std::end(HELP_BEFORE_OPTIONS));
    appendLines(lines, optionHelp(kavrinOptions(), HELP_COLUMN));
    // "--" is not in the table, so its entry is added by hand after the options; the 0 means no
    // short letter, as it does there.
    appendLines(lines, optionHelpEntry(0, "--", END_OF_OPTIONS_HELP, HELP_COLUMN));
    lines.insert(lines.end(), std::begin(HELP_AFTER_OPTIONS), std::end(HELP_AFTER_OPTIONS));
    return lines;
}
