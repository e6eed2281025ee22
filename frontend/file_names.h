#pragma once
// The command line: "kavrin sourcename<.ext> <targetname.ext>", one argument text split at
// its first blank, with ".MOD" and ".KV" as the default extensions.
#include <optional>
#include <string>

class Console;

struct FileNames {
    std::string source;  // upper case, as the console shows them
    std::string target;
    // The same names as the user typed them, with added extensions in lower case unless
    // the name they are added to has no lower-case letter. A case-sensitive file system
    // creates a new target in this spelling.
    std::string typedSource;
    std::string typedTarget;
};

// No value when the text holds nothing but blanks: the caller prints the usage text.
std::optional<FileNames> parseCommandLine(const std::string& argumentText);

void printUsage(Console& console);

// a..z to A..Z, nothing else.
std::string toUpperAscii(std::string text);
