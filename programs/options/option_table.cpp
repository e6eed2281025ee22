/*
 * Reads a program's command line by a table of options and writes the help text from the same
 * table. Reading has two passes: the first splits the words into options and operands and stops at
 * the first fault, the second checks groups, repeats and values in the order given. The second
 * pass is left out when help or the version was asked for, or when the first found a fault. Faults
 * travel as text, with an empty string for none, and the word readers move the caller's index on
 * when they take a value from the next word.
 */
#include "options/option_table.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/console.h"
#include "platform/shown_name.h"

namespace {

constexpr std::string_view END_OF_OPTIONS = "--";
constexpr std::string_view LONG_START = "--";
constexpr char SHORT_START = '-';
constexpr char VALUE_SEPARATOR = '=';
constexpr std::string_view SHORT_ENTRY_GAP = "    ";  // where "-f, " stands for an option with a short name

// In single quotes, or quoted as a shell would quote it where the word holds control
// bytes, which would otherwise reach the terminal.
std::string quotedWord(std::string_view word) {
    std::string shown = shownName(word);
    return shown == word ? "'" + shown + "'" : shown;
}

const OptionSpelling* findLong(std::span<const OptionSpelling> table, std::string_view name) {
    for (const OptionSpelling& option : table) {
        if (option.longName == name) return &option;
    }
    return nullptr;
}

// A short name of 0 marks an option that has none; the test keeps a zero byte in a word from
// matching such a row.
const OptionSpelling* findShort(std::span<const OptionSpelling> table, char name) {
    for (const OptionSpelling& option : table) {
        if (option.shortName != 0 && option.shortName == name) return &option;
    }
    return nullptr;
}

// Reads the option word at words[k] (and its value word, if it takes one); returns the
// fault, or empty.
std::string readLong(std::span<const OptionSpelling> table, std::span<const std::string> words, std::size_t& k,
                     OptionWords& result) {
    std::string_view word = words[k];
    std::string_view body = word.substr(LONG_START.size());
    std::size_t separator = body.find(VALUE_SEPARATOR);
    // Only the first '=' divides the word, so "--name=a=b" has the value "a=b". Without one,
    // `separator` is npos and substr takes the whole body.
    std::string_view name = body.substr(0, separator);
    const OptionSpelling* option = findLong(table, name);
    std::string spelling = std::string(LONG_START) + std::string(name);
    // Names the option without its value: "--nosuch=1" is reported as '--nosuch'.
    if (option == nullptr) return "unknown option " + quotedWord(separator == std::string_view::npos ? word : spelling);
    GivenOption given{option->id, "", spelling};
    if (separator != std::string_view::npos) {
        if (!option->takesValue()) return "option " + quotedWord(spelling) + " takes no value";
        // "--name=" counts as a value given, though an empty one; readValue decides later whether
        // the form allows it.
        given.value = std::string(body.substr(separator + 1));
    } else if (option->takesValue()) {
        if (k + 1 >= words.size()) return "option " + quotedWord(spelling) + " needs a value";
        // The next word is the value whatever it looks like, even "--" or another option. Moving
        // `k`, which is the caller's loop index, keeps it from being read a second time.
        given.value = words[++k];
    }
    result.options.push_back(std::move(given));
    return "";
}

// Walks a group of letters. Those without a value are stored one by one; the first that takes a
// value claims the rest of the word, or the next word if nothing is left, and ends the group. If
// only 'o' takes a value, "-vofile" gives v, then o with "file". Letters stored before an unknown
// one stay in the result, so a help letter ahead of it still counts.
std::string readShort(std::span<const OptionSpelling> table, std::span<const std::string> words, std::size_t& k,
                      OptionWords& result) {
    std::string_view word = words[k];
    for (std::size_t at = 1; at < word.size(); ++at) {
        const OptionSpelling* option = findShort(table, word[at]);
        // A word that starts with an unknown letter is named whole ("-tune.mod"), one
        // inside a group by its letter ("-fx" names '-x').
        if (option == nullptr) {
            return "unknown option " + quotedWord(at == 1 ? std::string(word) : std::string(1, SHORT_START) + word[at]);
        }
        GivenOption given{option->id, "", std::string(1, SHORT_START) + word[at]};
        if (option->takesValue()) {
            if (at + 1 < word.size()) {
                // An '=' is not special after a short name: "-o=x" has the value "=x".
                given.value = std::string(word.substr(at + 1));
            } else if (k + 1 < words.size()) {
                given.value = words[++k];
            } else {
                return "option " + quotedWord(given.spelling) + " needs a value";
            }
            result.options.push_back(std::move(given));
            return "";
        }
        result.options.push_back(std::move(given));
    }
    return "";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A count written in decimal digits only, leading zeros allowed ("0008000" is 8000); none
// for anything else or for a value above `maximum`.
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t maximum) {
    // Without this an empty text would pass through the loop and come out as 0.
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        // `value` is at most `maximum` before each step, so the product fits as long as `maximum`
        // stays below about a tenth of the 64-bit range.
        value = value * 10 + (c - '0');
        // Checked at every digit, so that no spelling can overflow; leading zeros add nothing.
        if (value > maximum) return std::nullopt;
    }
    return value;
}

// wholeNumber has already applied `high`. It accepts no sign, so "-5" is refused whatever `low`
// is.
std::optional<std::int64_t> numberFrom(std::string_view text, std::int64_t low, std::int64_t high) {
    std::optional<std::int64_t> value = wholeNumber(text, high);
    if (!value || *value < low) return std::nullopt;
    return value;
}

// The value's thousandths: whole digits, then decimals after a point, one of the two at
// least. Digits past the third decimal count only toward "more than `high`".
std::optional<std::int64_t> thousandthsFrom(std::string_view text, std::int64_t high) {
    constexpr std::int64_t PER_WHOLE = 1000;
    std::size_t point = text.find('.');
    std::string_view wholeText = text.substr(0, point);
    std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (wholeText.empty() && decimals.empty()) return std::nullopt;  // "" or "."
    std::int64_t whole = 0;
    if (!wholeText.empty()) {
        std::optional<std::int64_t> given = wholeNumber(wholeText, high);
        if (!given) return std::nullopt;
        whole = *given;
    }
    std::int64_t thousandths = whole * PER_WHOLE;
    // The scale goes 100, 10, 1 and then 0, so digits past the third add nothing: "1.25" is 1000 +
    // 200 + 50 = 1250, and "1.2345" is 1234. The loop still visits them, to refuse what is not a
    // digit and to note a fraction.
    std::int64_t scale = PER_WHOLE / 10;
    bool fraction = false;
    for (char c : decimals) {
        if (!isDigit(c)) return std::nullopt;
        fraction = fraction || c != '0';
        thousandths += (c - '0') * scale;
        scale /= 10;
    }
    // The thousandths alone cannot show this case: with a `high` of 2, "2.0001" also comes to 2000
    // but is more than 2, while "2.000" is allowed.
    if (whole == high && fraction) return std::nullopt;
    return thousandths;
}

// The index of `word` among the words of `names` ("heard|any|none").
std::optional<std::int64_t> choiceFrom(std::string_view word, std::string_view names) {
    constexpr char CHOICE_SEPARATOR = '|';
    std::int64_t index = 0;
    for (std::size_t start = 0;; ++index) {
        // For "any" in "heard|any|none" the first piece is 0 to 5, the next starts at 6 and
        // matches with index 1. The last piece has no separator after it, and substr cuts the
        // oversized count to what is there. The index is the option's number, so reordering the
        // names changes what callers receive.
        std::size_t end = names.find(CHOICE_SEPARATOR, start);
        if (names.substr(start, end - start) == word) return index;
        if (end == std::string_view::npos) return std::nullopt;
        start = end + 1;
    }
}

// Reads the value of `given` by `rule` into its number and second; false when it is none
// of the form.
bool readValue(const ValueRule& rule, std::string_view names, GivenOption& given) {
    std::string_view text = given.value;
    switch (rule.form) {
        case ValueForm::None: return true;
        case ValueForm::Text: return !text.empty();
        case ValueForm::Number: {
            std::optional<std::int64_t> number = numberFrom(text, rule.low, rule.high);
            if (!number) return false;
            given.number = *number;
            return true;
        }
        case ValueForm::Range: {
            // Both ends are required and may be equal: "5-12" and "7-7" pass, "5", "5-" and "12-5"
            // do not.
            std::size_t dash = text.find('-');
            if (dash == std::string_view::npos) return false;
            std::optional<std::int64_t> first = numberFrom(text.substr(0, dash), rule.low, rule.high);
            std::optional<std::int64_t> last = numberFrom(text.substr(dash + 1), rule.low, rule.high);
            if (!first || !last || *first > *last) return false;
            given.number = *first;
            given.second = *last;
            return true;
        }
        case ValueForm::NumberAndRow: {
            std::size_t colon = text.find(':');
            std::optional<std::int64_t> number = numberFrom(text.substr(0, colon), rule.low, rule.high);
            if (!number) return false;
            // The row may be left out but not left empty: "5" means row 0, "5:12" means row 12,
            // and "5:" is refused because its row text is empty. `low` and `high` bind only the
            // number before the colon; the row has its own limit.
            std::optional<std::int64_t> row = 0;
            if (colon != std::string_view::npos) row = numberFrom(text.substr(colon + 1), 0, rule.rowHigh);
            if (!row) return false;
            given.number = *number;
            given.second = *row;
            return true;
        }
        case ValueForm::Thousandths: {
            // Only the upper limit is applied to this form; with no sign accepted, the smallest
            // value is 0.
            std::optional<std::int64_t> thousandths = thousandthsFrom(text, rule.high);
            if (!thousandths) return false;
            given.number = *thousandths;
            return true;
        }
        case ValueForm::Choice: {
            std::optional<std::int64_t> index = choiceFrom(text, names);
            if (!index) return false;
            given.number = *index;
            return true;
        }
    }
    return false;
}

// The row's words with "{option}", "{value}" and "{quoted}" filled in.
std::string faultText(std::string_view words, const GivenOption& given) {
    const std::pair<std::string_view, std::string> fills[] = {
        {"{option}", given.spelling},
        {"{value}", shownName(given.value)},
        {"{quoted}", quotedWord(given.value)},
    };
    std::string text;
    // Goes through the words once and never looks again at what it has filled in, so a value that
    // itself contains "{option}" is shown as typed. A brace that starts none of the markers is
    // copied like other characters.
    for (std::size_t at = 0; at < words.size();) {
        bool filled = false;
        for (const auto& [marker, fill] : fills) {
            if (words.substr(at, marker.size()) == marker) {
                text += fill;
                at += marker.size();
                filled = true;
                break;
            }
        }
        if (!filled) text += words[at++];
    }
    return text;
}

// "only one of --pattern, --dump and --mod": the group's options in the table's order.
std::string groupFault(std::span<const OptionSpelling> table, int group) {
    std::vector<std::string> names;
    for (const OptionSpelling& option : table) {
        // Long names are listed even where the user typed the short ones.
        if (option.group == group) names.push_back(std::string(LONG_START) + std::string(option.longName));
    }
    std::string text = "only one of ";
    for (std::size_t k = 0; k < names.size(); ++k) {
        // With three names, the second is joined by a comma and the third by "and"; with two,
        // "and" alone is used.
        if (k > 0) text += k + 1 == names.size() ? " and " : ", ";
        text += names[k];
    }
    return text;
}

// Returns a reference into the table, which must therefore not be empty and must outlive the use
// of the row.
const OptionSpelling& rowOf(std::span<const OptionSpelling> table, int id) {
    for (const OptionSpelling& option : table) {
        if (option.id == id) return option;
    }
    return table.front();  // every id given comes from the table
}

// The values of the options given, in their order; the first fault, or empty.
std::string readValues(std::span<const OptionSpelling> table, OptionWords& result) {
    std::vector<std::pair<int, int>> groupsTaken;  // group, the id that took it
    std::vector<int> seen;
    for (GivenOption& given : result.options) {
        const OptionSpelling& option = rowOf(table, given.id);
        // Group 0 means no group. Otherwise the first option seen takes the group, and only a
        // different option clashes with it; repeating the same one is left to the check below.
        if (option.group != 0) {
            auto taken = std::find_if(groupsTaken.begin(), groupsTaken.end(),
                                      [&](const auto& entry) { return entry.first == option.group; });
            if (taken == groupsTaken.end()) {
                groupsTaken.emplace_back(option.group, option.id);
            } else if (taken->second != option.id) {
                return groupFault(table, option.group);
            }
        }
        // An empty `twice` allows repeats, and then each occurrence keeps its own entry and has
        // its value read.
        if (!option.value.twice.empty() && std::find(seen.begin(), seen.end(), option.id) != seen.end()) {
            return std::string(option.value.twice);
        }
        seen.push_back(option.id);
        if (!readValue(option.value, option.valueName, given)) return faultText(option.value.wrong, given);
    }
    return "";
}

}  // namespace

// Also answers after a fault, for the options stored before reading stopped.
bool OptionWords::has(int id) const {
    for (const GivenOption& option : options) {
        if (option.id == id) return true;
    }
    return false;
}

OptionWords readOptionWords(std::span<const OptionSpelling> table, std::span<const std::string> words) {
    OptionWords result;
    bool optionsEnded = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        // A lone "-" is too short to be an option and becomes an operand, as does an empty word.
        if (optionsEnded || word.size() < 2 || word[0] != SHORT_START) {
            result.operands.push_back(word);
            continue;
        }
        // Has to come before the test for a long option, which "--" would also pass with an empty
        // name. A second "--" is an operand, since the options have ended by then.
        if (word == END_OF_OPTIONS) {
            optionsEnded = true;
            continue;
        }
        std::string fault = word.starts_with(LONG_START) ? readLong(table, words, k, result)
                                                         : readShort(table, words, k, result);
        if (!fault.empty()) {
            result.fault = std::move(fault);
            // Words after the fault are not read: with an unknown option first, a later --help
            // goes unseen and the fault stands.
            break;
        }
    }
    // Help goes before the version, and both before a fault. `fault` is not cleared here, so a
    // caller has to look at `asked` first. Values have not been checked in either case and their
    // numbers are not filled in.
    if (result.has(HELP_OPTION)) {
        result.asked = OptionWords::Asked::Help;
    } else if (result.has(VERSION_OPTION)) {
        result.asked = OptionWords::Asked::Version;
    } else if (result.fault.empty()) {
        result.fault = readValues(table, result);
    }
    return result;
}

std::string optionHelpEntry(char shortName, std::string_view spelled, std::string_view help, std::size_t column) {
    std::string entry = "  ";
    // The gap is as wide as "-f, ", so long names line up with or without a short one.
    entry += shortName != 0 ? std::string(1, SHORT_START) + shortName + ", " : std::string(SHORT_ENTRY_GAP);
    entry += spelled;
    // At least two blanks between the spelling and its text.
    if (entry.size() + 2 > column) {
        entry += '\n';
        entry += std::string(column, ' ');
    } else {
        entry += std::string(column - entry.size(), ' ');
    }
    for (char c : help) {
        entry += c;
        // Continuation lines within the help are indented to the column too, so the texts in the
        // table carry no indentation of their own.
        if (c == '\n') entry += std::string(column, ' ');
    }
    entry += '\n';
    return entry;
}

std::string optionHelp(std::span<const OptionSpelling> table, std::size_t column, std::span<const OptionNote> notes) {
    std::string text;
    for (const OptionSpelling& option : table) {
        std::string spelled = std::string(LONG_START) + std::string(option.longName);
        if (option.takesValue()) spelled += ' ' + std::string(option.valueName);
        std::string help(option.help);
        for (const OptionNote& note : notes) {
            // Added before the entry is laid out, so each note starts a line of its own and gets
            // the same indentation. Several notes for one option follow in the order of `notes`.
            if (note.id == option.id) help += '\n' + std::string(note.text);
        }
        text += optionHelpEntry(option.shortName, spelled, help, column);
    }
    return text;
}

// Passes the fault on as it stands and adds no quoting; the readers above have already quoted the
// user's words in it.
void reportUsageFault(std::string_view fault) {
    reportError("", fault);
    reportText("Try '" + std::string(programName()) + " --help'.");
}
