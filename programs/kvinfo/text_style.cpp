/*
 * Decides between escape sequences and plain text on each call; an empty NO_COLOR counts as not
 * set.
 */
#include "kvinfo/text_style.h"

#include <cstdlib>

#include "platform/console.h"

TextStyle styleForStandardOutput() {
    const char* noColour = std::getenv("NO_COLOR");
    bool wanted = isTerminal(STANDARD_OUTPUT) && (noColour == nullptr || *noColour == '\0');
    if (!wanted) return TextStyle::plain();
    return TextStyle::marked("\033[1m", "\033[33m", "\033[2m", "\033[0m");
}
