#include "kavrin/command_line.h"

#include <string_view>

namespace {

constexpr char BLANK = ' ';
constexpr std::string_view OPTION_START = "--";
constexpr std::string_view END_OF_OPTIONS = "--";

bool isBlankOnly(const std::string& word) { return word.find_first_not_of(BLANK) == std::string::npos; }

// Only blanks go: a tab at the start is part of the name.
std::string withoutLeadingBlanks(const std::string& word) { return word.substr(word.find_first_not_of(BLANK)); }

// Reads one leading option word into `line`; false when the word is not one we know.
bool takeOption(std::string_view word, CommandLine& line) {
    if (word == "--help") {
        line.request = CommandLine::Request::Help;
    } else if (word == "--version") {
        if (line.request != CommandLine::Request::Help) line.request = CommandLine::Request::Version;
    } else if (word == "--force") {
        line.force = true;
    } else if (word == "--quiet") {
        line.quiet = true;
    } else if (word == "--each") {
        line.each = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& words) {
    CommandLine line;
    std::size_t next = 0;
    for (; next < words.size(); ++next) {
        const std::string& word = words[next];
        if (word == END_OF_OPTIONS) {
            ++next;
            break;
        }
        if (!word.starts_with(OPTION_START)) break;
        if (!takeOption(word, line)) {
            line.request = CommandLine::Request::Wrong;
            line.wrongWord = word;
            line.wrongReason = "unknown option";
            return line;
        }
    }
    if (line.request == CommandLine::Request::Help || line.request == CommandLine::Request::Version) return line;

    if (line.each) {
        for (; next < words.size(); ++next) {
            if (!isBlankOnly(words[next])) line.conversions.push_back(fileNamesFor(withoutLeadingBlanks(words[next]), ""));
        }
        if (line.conversions.empty()) {
            line.request = CommandLine::Request::Wrong;
            line.wrongWord = "--each";
            line.wrongReason = "no FILE to convert";
            return line;
        }
        line.request = CommandLine::Request::Convert;
        return line;
    }

    // Words of blanks alone are what a joined line would have lost as leading blanks.
    while (next < words.size() && isBlankOnly(words[next])) ++next;
    if (next == words.size()) return line;  // the usage text
    std::string source = withoutLeadingBlanks(words[next]);
    std::string target;
    for (std::size_t i = next + 1; i < words.size(); ++i) {
        if (i > next + 1) target += BLANK;
        target += words[i];
        line.targetWords.push_back(words[i]);
    }
    line.conversions.push_back(fileNamesFor(source, target));
    line.request = CommandLine::Request::Convert;
    return line;
}
