#pragma once
// The command line of kavrin, kvinfo and kvplay, read the GNU way from a plain table of
// each program's options. An option is known anywhere before the word "--": "--force",
// "-f", grouped short ones ("-fq"), and a value after "=" or in the next word
// ("--rate=8000", "--rate 8000", "-o OUT", "-oOUT"). Every other word is an operand, in
// the order given; a word that begins with "-" and is no option is an error, except "-"
// alone, the usual name of a standard stream. After "--" every word is an operand.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OptionSpec {
    int id;                     // the program's own number for it
    std::string_view longName;  // "force", given as --force
    char shortName;             // 'f', given as -f; 0 for none
    bool takesValue;            // the next word, or the text after "=" (or after -o)
};

struct GivenOption {
    int id = 0;
    std::string value;     // for an option with a value
    std::string spelling;  // as it was named: "--rate" or "-o"
};

struct OptionWords {
    std::vector<GivenOption> options;   // in the order given, up to the first fault
    std::vector<std::string> operands;  // the other words, in order
    std::string fault;                  // empty, or why the line is wrong: "unknown option '-x'"

    bool has(int id) const;
};

OptionWords readOptionWords(std::span<const OptionSpec> table, std::span<const std::string> words);

// A count written in decimal digits only, leading zeros allowed ("0008000" is 8000); none
// for anything else or for a value above `maximum`.
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t maximum);

// "PROGRAM: fault" and "Try 'PROGRAM --help'." on standard error.
void reportUsageFault(std::string_view fault);
