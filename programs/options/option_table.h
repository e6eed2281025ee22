#pragma once
// The command line of kavrin, kvinfo and kvplay, read the GNU way from one table per
// program: a row holds an option's spellings, the value it takes, its text in --help and,
// for a switch, the setting it turns on. An option is known anywhere before the word "--":
// "--force", "-f", grouped short ones ("-fq"), and a value after "=" or in the next word
// ("--rate=8000", "--rate 8000", "-o OUT", "-oOUT"). Every other word is an operand, in
// the order given; a word that begins with "-" and is no option is an error, except "-"
// alone, the usual name of a standard stream. After "--" every word is an operand.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the reader and --help need of a row.
struct OptionSpelling {
    int id;                      // the program's own number for it
    std::string_view longName;   // "force", given as --force
    char shortName;              // 'f', given as -f; 0 for none
    std::string_view valueName;  // "OUT.WAV": it takes the next word, or the text after "="
                                 // (or after -o); empty: it takes none
    std::string_view help;       // its text in --help, lines joined by '\n'

    bool takesValue() const { return !valueName.empty(); }
};

// A row of a program's table. A switch names the setting it turns on; an option with a
// value, or one that picks what the program does, leaves it null and the program reads it.
template <class Settings>
struct OptionSpec {
    OptionSpelling spelling;
    bool Settings::*turnsOn = nullptr;
};

// The two rows every program ends its table with, answered before anything else.
inline constexpr int HELP_OPTION = -1;
inline constexpr int VERSION_OPTION = -2;
inline constexpr OptionSpelling HELP_SPELLING{HELP_OPTION, "help", 'h', "", "show this text and stop"};
inline constexpr OptionSpelling VERSION_SPELLING{VERSION_OPTION, "version", 'V', "", "show the version and stop"};

struct GivenOption {
    int id = 0;
    std::string value;     // for an option with a value
    std::string spelling;  // as it was named: "--rate" or "-o"
};

struct OptionWords {
    enum class Asked { Run, Help, Version };
    Asked asked = Asked::Run;           // --help or --version anywhere before a fault
    std::vector<GivenOption> options;   // in the order given, up to the first fault
    std::vector<std::string> operands;  // the other words, in order
    std::string fault;                  // empty, or why the line is wrong: "unknown option '-x'"

    bool has(int id) const;
};

template <class Settings>
std::vector<OptionSpelling> spellingsOf(std::span<const OptionSpec<Settings>> table) {
    std::vector<OptionSpelling> spellings;
    for (const OptionSpec<Settings>& row : table) spellings.push_back(row.spelling);
    return spellings;
}

// The words, read left to right up to a wrong one. --help, then --version, anywhere
// before it answers instead; otherwise, with no fault, every switch given is turned on in
// `settings`.
OptionWords readOptionWords(std::span<const OptionSpelling> table, std::span<const std::string> words);

template <class Settings>
OptionWords readOptions(std::span<const OptionSpec<Settings>> table, std::span<const std::string> words,
                        Settings& settings) {
    OptionWords read = readOptionWords(spellingsOf(table), words);
    if (read.asked != OptionWords::Asked::Run || !read.fault.empty()) return read;
    for (const GivenOption& given : read.options) {
        for (const OptionSpec<Settings>& row : table) {
            if (row.spelling.id == given.id && row.turnsOn != nullptr) settings.*row.turnsOn = true;
        }
    }
    return read;
}

// One entry of the option list in --help: "  -f, --force    replace ...", its text from
// `column` on, each further line of it indented as far; a spelling too long for that
// stands on a line of its own.
std::string optionHelpEntry(char shortName, std::string_view spelled, std::string_view help, std::size_t column);

// A line added below an option's text, such as what this build lacks.
struct OptionNote {
    int id;
    std::string_view text;
};

// The table's option list, one entry per row in the table's order, each line ended by '\n'.
std::string optionHelp(std::span<const OptionSpelling> table, std::size_t column,
                       std::span<const OptionNote> notes = {});

template <class Settings>
std::string optionHelp(std::span<const OptionSpec<Settings>> table, std::size_t column,
                       std::span<const OptionNote> notes = {}) {
    return optionHelp(spellingsOf(table), column, notes);
}

// A count written in decimal digits only, leading zeros allowed ("0008000" is 8000); none
// for anything else or for a value above `maximum`.
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t maximum);

// "PROGRAM: fault" and "Try 'PROGRAM --help'." on standard error.
void reportUsageFault(std::string_view fault);
