/*
 * Puts an escape sequence before the text and a reset after it, or returns the text unchanged
 * without colour; an empty NO_COLOR counts as unset.
 */
#include "kvinfo/text_style.h"

#include <cstdlib>

#include "platform/console.h"

TextStyle TextStyle::forStandardOutput() {
    const char* noColour = std::getenv("NO_COLOR");
    bool wanted = isTerminal(STANDARD_OUTPUT) && (noColour == nullptr || *noColour == '\0');
    return TextStyle(wanted);
}

std::string TextStyle::wrap(std::string_view start, std::string_view text) const {
    if (!colour_) return std::string(text);
    std::string out(start);
    out += text;
    out += "\033[0m";
    return out;
}
