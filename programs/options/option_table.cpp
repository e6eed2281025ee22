#include "options/option_table.h"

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
    std::string_view name = body.substr(0, separator);
    const OptionSpelling* option = findLong(table, name);
    std::string spelling = std::string(LONG_START) + std::string(name);
    if (option == nullptr) return "unknown option " + quotedWord(separator == std::string_view::npos ? word : spelling);
    GivenOption given{option->id, "", spelling};
    if (separator != std::string_view::npos) {
        if (!option->takesValue()) return "option " + quotedWord(spelling) + " takes no value";
        given.value = std::string(body.substr(separator + 1));
    } else if (option->takesValue()) {
        if (k + 1 >= words.size()) return "option " + quotedWord(spelling) + " needs a value";
        given.value = words[++k];
    }
    result.options.push_back(std::move(given));
    return "";
}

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

}  // namespace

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
        if (optionsEnded || word.size() < 2 || word[0] != SHORT_START) {
            result.operands.push_back(word);
            continue;
        }
        if (word == END_OF_OPTIONS) {
            optionsEnded = true;
            continue;
        }
        std::string fault = word.starts_with(LONG_START) ? readLong(table, words, k, result)
                                                         : readShort(table, words, k, result);
        if (!fault.empty()) {
            result.fault = std::move(fault);
            break;
        }
    }
    if (result.has(HELP_OPTION)) {
        result.asked = OptionWords::Asked::Help;
    } else if (result.has(VERSION_OPTION)) {
        result.asked = OptionWords::Asked::Version;
    }
    return result;
}

std::string optionHelpEntry(char shortName, std::string_view spelled, std::string_view help, std::size_t column) {
    std::string entry = "  ";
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
            if (note.id == option.id) help += '\n' + std::string(note.text);
        }
        text += optionHelpEntry(option.shortName, spelled, help, column);
    }
    return text;
}

std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t maximum) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at every digit, so that no spelling can overflow; leading zeros add nothing.
        if (value > maximum) return std::nullopt;
    }
    return value;
}

void reportUsageFault(std::string_view fault) {
    reportError("", fault);
    reportText("Try '" + std::string(programName()) + " --help'.");
}
