#include "frontend/file_names.h"

#include "platform/console.h"

namespace {

constexpr char BLANK = ' ';
constexpr char EXTENSION_DOT = '.';

bool hasLowerCase(const std::string& text) {
    for (char c : text) {
        if (c >= 'a' && c <= 'z') return true;
    }
    return false;
}

// Appends ".MOD" or ".KV", in lower case when the name has a lower-case letter.
std::string withExtension(const std::string& name, const char* upperExtension) {
    std::string extension = upperExtension;
    if (hasLowerCase(name)) {
        for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return name + extension;
}

}  // namespace

std::string toUpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::optional<FileNames> parseCommandLine(const std::string& argumentText) {
    // Only leading blanks go; tabs and trailing blanks are part of the names.
    std::size_t first = argumentText.find_first_not_of(BLANK);
    if (first == std::string::npos) return std::nullopt;
    std::string text = argumentText.substr(first);

    std::size_t blank = text.find(BLANK);
    std::string source = text.substr(0, blank);
    std::string target = (blank == std::string::npos) ? std::string() : text.substr(blank + 1);

    // Any dot counts, even one in a directory name: "mods.old/tune" gets no ".MOD".
    if (source.find(EXTENSION_DOT) == std::string::npos) source = withExtension(source, ".MOD");
    if (target.empty()) target = withExtension(source.substr(0, source.find(EXTENSION_DOT)), ".KV");
    if (target.find(EXTENSION_DOT) == std::string::npos) target = withExtension(target, ".KV");

    FileNames names;
    names.source = toUpperAscii(source);
    names.target = toUpperAscii(target);
    names.typedSource = std::move(source);
    names.typedTarget = std::move(target);
    return names;
}

void printUsage(Console& console) {
    console.writeLine("Correct syntax: ");
    console.writeLine("KAVRIN sourcename<.ext> <targetname.ext>");
    console.writeLine("If no target name is entered, KV extension is put on source name, if no");
    console.writeLine("extension is on the source name, it assumes an extension of MOD.");
}
