#pragma once
// Small text helpers: printf-style formatting, counted nouns, names made safe for a
// terminal, and lines wrapped to the 80 columns of a terminal.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

inline constexpr std::size_t TERMINAL_WIDTH = 80;

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    int length = std::snprintf(nullptr, 0, pattern, args...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, args...);
    text.pop_back();
    return text;
}

// "1 cell", "3 cells", "0 cells".
std::string counted(std::int64_t count, std::string_view one, std::string_view many);

// A name read from a file (a title, a sample name) as text: up to its first 0 byte, each
// byte outside printable ASCII as '.', so that no byte of a file reaches the terminal as
// a control sequence.
std::string printableName(std::string_view raw);

// `text` broken at spaces into lines of at most `width` columns, every line after the
// first indented by `indent` spaces; each line ends in '\n'. A word longer than a line
// stands alone on its line.
std::string wrapText(std::string_view text, std::size_t indent, std::size_t width = TERMINAL_WIDTH);

// A heading that names a file, whose name may be of any length: wrapped like wrapText
// with an indent of 2, without the final line end, so that emphasis can go around it.
std::string wrapHeading(std::string_view text);
