#pragma once
// The command line of kavrin, kvinfo and kvplay, read the GNU way from one table per
// program: a row holds an option's spellings, the value it takes, its text in --help and,
// for a switch, the setting it turns on. An option is known anywhere before the word "--":
// "--force", "-f", grouped short ones ("-fq"), and a value after "=" or in the next word
// ("--rate=8000", "--rate 8000", "-o OUT", "-oOUT"). Every other word is an operand, in
// the order given; a word that begins with "-" and is no option is an error, except "-"
// alone, the usual name of a standard stream. After "--" every word is an operand.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The forms an option's value takes. The reader checks a value against its row's form
// and bounds, so that a program receives it read (GivenOption's number and second) or a
// fault in the row's own words.
enum class ValueForm : std::uint8_t {
    None,         // a switch
    Text,         // any word but the empty one
    Number,       // decimal digits, `low` to `high` ("0008000" is 8000)
    Range,        // "A-B": two numbers of `low` to `high`, A not after B
    NumberAndRow, // "A" or "A:B": A of `low` to `high`, B of 0 to `rowHigh` (0 when left out)
    Thousandths,  // a plain decimal, "2.5", ".5", "2.", in thousandths: up to `high` whole,
                  // exactly ("86400.0" is taken, "86400.001" is not); digits past the
                  // third decimal are dropped
    Choice,       // one of the words of the value's name, "heard|any|none": its index
};

// What a value must be, and what the reader says when it is not.
struct ValueRule {
    ValueForm form = ValueForm::None;
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::int64_t rowHigh = 0;
    // The fault for a value of another form: "{option}" stands for the option as it was
    // named, "{value}" for the value as the console shows it, "{quoted}" for the value in
    // single quotes.
    std::string_view wrong{};
    // The fault for the option given again; empty: the last one given counts.
    std::string_view twice{};
};

// What the reader and --help need of a row.
struct OptionSpelling {
    int id;                      // the program's own number for it
    std::string_view longName;   // "force", given as --force
    char shortName;              // 'f', given as -f; 0 for none
    std::string_view valueName;  // "OUT.WAV": it takes the next word, or the text after "="
                                 // (or after -o); empty: it takes none
    std::string_view help;       // its text in --help, lines joined by '\n'
    ValueRule value{};           // what its value must be (a form other than None when it takes one)
    int group = 0;               // options of one group other than 0 exclude each other
                                 // ("only one of --pattern, --dump and --mod"); the same one
                                 // given twice is no conflict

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
    std::string value;       // for an option with a value, as given
    std::string spelling;    // as it was named: "--rate" or "-o"
    std::int64_t number = 0; // the value read by its form: the number, a range's first, the
                             // choice's index, the thousandths
    std::int64_t second = 0; // a range's last, the row after ":"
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
// before it answers instead. Then, when every word is spelled right, each option's value
// is read by its row, in the order given, up to the first wrong one or the first option
// of a group another of which was given; with no fault, every switch given is turned on
// in `settings`.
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

// --help or --version, which answer before anything else, as the request's mode
// (Request::Mode::Help or ::Version); true when one of them was asked.
template <class Request>
bool answersFirst(const OptionWords& read, Request& request) {
    switch (read.asked) {
        case OptionWords::Asked::Help: request.mode = Request::Mode::Help; return true;
        case OptionWords::Asked::Version: request.mode = Request::Mode::Version; return true;
        case OptionWords::Asked::Run: break;
    }
    return false;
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

// "PROGRAM: fault" and "Try 'PROGRAM --help'." on standard error.
void reportUsageFault(std::string_view fault);
