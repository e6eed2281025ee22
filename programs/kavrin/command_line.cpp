// programs/kavrin: the kavrin program: its command line (this file), file names, target
// checks, progress line, messages and the driver.

#include "kavrin/command_line.h"

#include "modin/mod_header.h"
#include "options/option_table.h"

namespace {

constexpr char BLANK = ' ';
constexpr const char* NO_MODULE_NAMED = "no module named";

enum Option { FORCE, QUIET, EACH, STRICT, POSITIONS, ADAPT, HELP, VERSION };

constexpr OptionSpec OPTIONS[] = {
    {FORCE, "force", 'f', false},
    {QUIET, "quiet", 'q', false},
    {EACH, "each", 0, false},
    {STRICT, "strict", 0, false},
    {POSITIONS, "positions", 0, true},
    {ADAPT, "adapt", 0, false},
    {HELP, "help", 'h', false},
    {VERSION, "version", 'V', false},
};

// "FIRST-LAST", two song positions of 0 to 127 (the most a KV order list holds).
std::optional<PositionSlice> positionSlice(const std::string& text) {
    std::size_t dash = text.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::optional<std::int64_t> first = wholeNumber(text.substr(0, dash), ORDER_TABLE_SIZE - 1);
    std::optional<std::int64_t> last = wholeNumber(text.substr(dash + 1), ORDER_TABLE_SIZE - 1);
    if (!first || !last) return std::nullopt;
    PositionSlice slice{static_cast<int>(*first), static_cast<int>(*last)};
    if (!isPositionSlice(slice)) return std::nullopt;
    return slice;
}

bool isBlankOnly(const std::string& word) { return word.find_first_not_of(BLANK) == std::string::npos; }

// Only blanks go: a tab at the start is part of the name.
std::string withoutLeadingBlanks(const std::string& word) { return word.substr(word.find_first_not_of(BLANK)); }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& words) {
    CommandLine line;
    OptionWords read = readOptionWords(OPTIONS, words);
    // Read left to right up to a wrong word: --help or --version before it still answer,
    // --help before all.
    if (read.has(HELP)) {
        line.request = CommandLine::Request::Help;
        return line;
    }
    if (read.has(VERSION)) {
        line.request = CommandLine::Request::Version;
        return line;
    }
    if (!read.fault.empty()) {
        line.request = CommandLine::Request::Wrong;
        line.fault = read.fault;
        return line;
    }
    line.force = read.has(FORCE);
    line.quiet = read.has(QUIET);
    line.each = read.has(EACH);
    line.strict = read.has(STRICT);
    line.adapt = read.has(ADAPT);
    for (const GivenOption& option : read.options) {
        if (option.id != POSITIONS) continue;
        line.positions = positionSlice(option.value);
        if (!line.positions) {
            line.request = CommandLine::Request::Wrong;
            line.fault = option.spelling + ": '" + option.value +
                         "' is not FIRST-LAST, two song positions from 0 to 127 with FIRST not after LAST";
            return line;
        }
    }
    const std::vector<std::string>& operands = read.operands;

    if (line.each) {
        for (const std::string& word : operands) {
            if (!isBlankOnly(word)) line.conversions.push_back(fileNamesFor(withoutLeadingBlanks(word), ""));
        }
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
    if (next == operands.size()) {
        // The usage text answers a bare "kavrin"; options that would act on a module say
        // so when there is none, so that a make rule with an empty variable fails.
        if (!read.options.empty()) {
            line.request = CommandLine::Request::Wrong;
            line.fault = NO_MODULE_NAMED;
        }
        return line;
    }
    std::string source = withoutLeadingBlanks(operands[next]);
    std::string target;
    for (std::size_t i = next + 1; i < operands.size(); ++i) {
        if (i > next + 1) target += BLANK;
        target += operands[i];
        line.targetWords.push_back(operands[i]);
    }
    line.conversions.push_back(fileNamesFor(source, target));
    line.request = CommandLine::Request::Convert;
    return line;
}
