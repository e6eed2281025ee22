/*
 * Turns one raw command line into a program's argument list in two passes. The first cuts the text
 * into words and marks those that held a grouping quote, since the finished text no longer shows
 * it. The second keeps or expands each word in order, relying on that mark and on the program's
 * name standing first. Folder names come through a function passed in, and nothing is kept between
 * calls.
 */
#include "platform/command_words.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "platform/path_names.h"

namespace {

constexpr char QUOTE = '"';
constexpr char BACKSLASH = '\\';
constexpr std::string_view END_OF_OPTIONS = "--";
constexpr std::string_view WILDCARDS = "*?";
constexpr char ANY_RUN = '*';
constexpr char ANY_ONE = '?';
constexpr std::string_view ANY_EXTENSION = ".*";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The bytes of the UTF-8 character that starts at `text[at]`: "?" matches one character,
// not one byte of it.
std::size_t characterLength(std::string_view text, std::size_t at) {
    // `at` must lie inside the text. The result is at least 1 and stops at the text's end, so a
    // loop stepping by it moves on even over malformed bytes.
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

// Letter case is folded for single-byte characters only; a longer one must match byte for byte, so
// "é" and "É" differ.
bool sameCharacter(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.size() == 1 ? toLowerAscii(a[0]) == toLowerAscii(b[0]) : a == b;
}

// "*" remembered at its last place; a mismatch after it lets it take one character more.
bool matchesPlainly(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == ANY_RUN) {
            starPattern = ++p;
            starName = n;
            continue;
        }
        std::size_t nameLength = characterLength(name, n);
        if (p < pattern.size()) {
            std::size_t patternLength = characterLength(pattern, p);
            if (pattern[p] == ANY_ONE ||
                sameCharacter(pattern.substr(p, patternLength), name.substr(n, nameLength))) {
                p += patternLength;
                n += nameLength;
                continue;
            }
        }
        // Also reached when the pattern is used up before the name. Retrying the last star is
        // enough, as it can take whatever an earlier one could. With "*ab" and "aab", "b" fails on
        // the second "a", so the star takes the first "a" and "ab" matches from there.
        if (starPattern == std::string_view::npos) return false;
        p = starPattern;
        starName += characterLength(name, starName);
        n = starName;
    }
    while (p < pattern.size() && pattern[p] == ANY_RUN) ++p;
    return p == pattern.size();
}

bool expandable(const CommandWord& word) {
    if (word.quoted || word.text.empty() || word.text[0] == '-') return false;
    std::size_t base = baseStart(word.text, PathStyle::Windows);
    if (word.text.find_first_of(WILDCARDS, base) == std::string::npos) return false;
    // Only the last part is matched; a wildcard in a folder's part leaves the word alone.
    return word.text.find_first_of(WILDCARDS) >= base;
}

// Names that differ only in case are ordered by their bytes, so the result does not depend on the
// folder's own order.
bool byName(const std::string& a, const std::string& b) {
    std::string lowerA = toLowerAscii(a), lowerB = toLowerAscii(b);
    return lowerA != lowerB ? lowerA < lowerB : a < b;
}

}  // namespace

std::vector<CommandWord> splitWindowsCommandLine(std::string_view line) {
    std::vector<CommandWord> words;
    std::size_t at = 0;
    // The program's name: quotes group, backslashes are a folder's.
    CommandWord program;
    bool inQuotes = false;
    while (at < line.size() && (inQuotes || !isBlank(line[at]))) {
        if (line[at] == QUOTE) {
            inQuotes = !inQuotes;
            program.quoted = true;
        } else {
            program.text += line[at];
        }
        ++at;
    }
    // Pushed even when empty, so the result holds at least one word.
    words.push_back(program);
    for (;;) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at >= line.size()) break;
        CommandWord word;
        inQuotes = false;
        while (at < line.size() && (inQuotes || !isBlank(line[at]))) {
            char c = line[at];
            if (c == BACKSLASH) {
                std::size_t count = 0;
                while (at < line.size() && line[at] == BACKSLASH) ++count, ++at;
                // Three backslashes and a quote give one backslash and a literal quote, consumed
                // here; two give one backslash and leave the quote for the next turn to handle as
                // an unescaped one.
                if (at < line.size() && line[at] == QUOTE) {
                    word.text.append(count / 2, BACKSLASH);
                    if (count % 2 == 1) {
                        word.text += QUOTE;
                        ++at;
                    }
                } else {
                    word.text.append(count, BACKSLASH);
                }
                continue;
            }
            if (c == QUOTE) {
                word.quoted = true;
                // The quoted part goes on after the pair. Outside quotes the same pair opens and
                // closes, adding no text, so "" alone gives an empty word.
                if (inQuotes && at + 1 < line.size() && line[at + 1] == QUOTE) {
                    word.text += QUOTE;
                    at += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++at;
                continue;
            }
            word.text += c;
            ++at;
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (matchesPlainly(pattern, name)) return true;
    // The old rule of Windows names: "tune.*" also names "tune", "*.*" every name.
    if (pattern.size() >= ANY_EXTENSION.size() && pattern.substr(pattern.size() - ANY_EXTENSION.size()) == ANY_EXTENSION &&
        name.find('.') == std::string_view::npos) {
        // "tune.*" is cut to "tune", which must still match the whole name: "tunes" fails.
        return matchesPlainly(pattern.substr(0, pattern.size() - ANY_EXTENSION.size()), name);
    }
    return false;
}

std::vector<std::string> expandedArguments(const std::vector<CommandWord>& words, FolderNames namesIn) {
    std::vector<std::string> arguments;
    bool optionsEnded = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const CommandWord& word = words[k];
        if (k == 0 || optionsEnded || !expandable(word)) {
            // A "--" starts with "-", so it is never expandable and gets here; it is passed on
            // itself.
            if (k > 0 && !word.quoted && word.text == END_OF_OPTIONS) optionsEnded = true;
            arguments.push_back(word.text);
            continue;
        }
        std::size_t base = baseStart(word.text, PathStyle::Windows);
        std::string folder = word.text.substr(0, base);
        std::string pattern = word.text.substr(base);
        std::vector<std::string> found;
        for (const std::string& name : namesIn(folder)) {
            if (name == "." || name == "..") continue;
            if (matchesWildcard(pattern, name)) found.push_back(name);
        }
        if (found.empty()) {
            arguments.push_back(word.text);
            continue;
        }
        std::sort(found.begin(), found.end(), byName);
        // Sorting covers one word's matches, so a name matched by two words appears twice.
        for (const std::string& name : found) arguments.push_back(folder + name);
    }
    return arguments;
}
