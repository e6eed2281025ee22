#pragma once
// A Windows program gets its command line as one text, and splits it and expands its
// wildcards itself: cmd passes "*.mod" on as it was typed. The rules here are the C
// runtime's and those of Windows programs that expand wildcards, in plain code that every
// system builds and tests; windows/console.cpp hands them the line and a folder's names.
//
// Splitting: blanks and tabs separate words outside double quotes; a quote starts or ends
// a quoted part and is dropped; 2n backslashes before a quote give n backslashes (the
// quote then quotes), 2n+1 give n and a literal quote; other backslashes are themselves;
// "" inside quotes is a literal quote. The first word, the program's name, ends at the
// first blank outside quotes and knows no backslash rule.
//
// Expanding: a word with "*" or "?" in its last part, no quote anywhere in it and no "-"
// at its start, standing before any "--", becomes the names in its folder that match that
// part without regard to letter case, sorted by name, each with the folder as typed; "*"
// matches any run of characters, "?" one, and a pattern ending in ".*" also matches a name
// without an extension ("*.*" is every name). A word that matches nothing stays as typed,
// so that the program's message names it. "." and ".." are never matched.
#include <string>
#include <string_view>
#include <vector>

struct CommandWord {
    std::string text;
    bool quoted = false;  // some part of it stood in double quotes
};

std::vector<CommandWord> splitWindowsCommandLine(std::string_view line);

bool matchesWildcard(std::string_view pattern, std::string_view name);

// The names in a folder ("" for the current one, else as typed with its separator: "sub\",
// "C:"), in any order; none for a folder that cannot be read.
using FolderNames = std::vector<std::string> (*)(const std::string& folder);

// The program's arguments: the first word, then every other word or what it expands to.
std::vector<std::string> expandedArguments(const std::vector<CommandWord>& words, FolderNames namesIn);
