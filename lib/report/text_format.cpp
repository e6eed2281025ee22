/*
 * Turns counts, raw names and long text into terminal output; wrapHeading builds on wrapText.
 */
#include "report/text_format.h"

#include <algorithm>

std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string printableName(std::string_view raw) {
    std::string text;
    for (char c : raw) {
        // Bytes after the first 0 are ignored, even printable ones.
        if (c == '\0') break;
        auto byte = static_cast<unsigned char>(c);
        text += (byte >= 0x20 && byte < 0x7F) ? c : '.';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string wrapText(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out;
    std::string line;
    std::size_t at = 0;
    bool lineHasWord = false;
    // The spaces before a word stay as they are (they may align a column), except at a
    // break, where the next line starts at the indent.
    while (at < text.size()) {
        std::size_t wordStart = text.find_first_not_of(' ', at);
        if (wordStart == std::string_view::npos) break;
        // Without a further space, find gives npos, which min turns into the end of the text.
        std::size_t wordEnd = std::min(text.find(' ', wordStart), text.size());
        std::string_view gap = text.substr(at, wordStart - at);
        std::string_view word = text.substr(wordStart, wordEnd - wordStart);
        // With width 10 and indent 2, "aaaa bbbb cccc" breaks before "cccc", as 9 + 1 + 4 is over
        // 10. The flag prevents a break before the first word, which would leave an empty line.
        if (lineHasWord && line.size() + gap.size() + word.size() > width) {
            out += line + "\n";
            line.assign(indent, ' ');
        } else {
            line += gap;
        }
        line += word;
        lineHasWord = true;
        at = wordEnd;
    }
    out += line + "\n";
    return out;
}

std::string wrapHeading(std::string_view text) {
    std::string lines = wrapText(text, 2);
    // wrapText ends even empty text with a line end, so there is always one to remove.
    lines.pop_back();
    return lines;
}
