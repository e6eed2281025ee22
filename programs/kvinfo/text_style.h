#pragma once
// Emphasis for a terminal, and none anywhere else, so that output sent to a file or a
// pipe is plain text that diffs cleanly.
#include <string>
#include <string_view>

class TextStyle {
public:
    // Colours only when standard output is a terminal and NO_COLOR is not set.
    static TextStyle forStandardOutput();
    static TextStyle plain() { return TextStyle(false); }

    std::string heading(std::string_view text) const { return wrap("\033[1m", text); }
    std::string warning(std::string_view text) const { return wrap("\033[33m", text); }
    std::string dim(std::string_view text) const { return wrap("\033[2m", text); }

private:
    explicit TextStyle(bool colour) : colour_(colour) {}
    std::string wrap(std::string_view start, std::string_view text) const;

    bool colour_;
};
