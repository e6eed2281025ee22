#include "platform/shown_name.h"

#include <algorithm>

namespace {

// A tab moves the cursor only along its own line, and names hold it as it stands.
bool isControl(char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// The signs a shell takes bare in a word, beside letters and digits. Fewer on Windows:
// cmd splits at "," and "=" and escapes with "^", PowerShell reads "@" and "+" at a
// word's start; a backslash there is a folder's.
#ifdef _WIN32
constexpr std::string_view BARE_SIGNS = "-_./\\:";
#else
constexpr std::string_view BARE_SIGNS = "-_./+,:=@%^";
#endif

bool isPlainInShell(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return BARE_SIGNS.find(c) != std::string_view::npos;
}

// The C escape a shell's $'...' knows for the byte, else three octal digits.
std::string escapedControl(char c) {
    switch (c) {
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\v': return "\\v";
        case '\f': return "\\f";
        case '\r': return "\\r";
        default: break;
    }
    auto byte = static_cast<unsigned char>(c);
    std::string octal = "\\";
    octal += static_cast<char>('0' + ((byte >> 6) & 7));
    octal += static_cast<char>('0' + ((byte >> 3) & 7));
    octal += static_cast<char>('0' + (byte & 7));
    return octal;
}

// Runs of ordinary bytes in single quotes, each control byte as $'\n' between them, a
// single quote as '\''.
std::string quoted(std::string_view name) {
    std::string out = "'";
    bool segmentEmpty = true;
    for (char c : name) {
        if (isControl(c)) {
            out += "'$'" + escapedControl(c) + "''";
            segmentEmpty = true;
        } else if (c == '\'') {
            out += "'\\''";
            segmentEmpty = true;
        } else {
            out += c;
            segmentEmpty = false;
        }
    }
    // A name that ends in an escape needs no empty quotes after it: the quote just
    // opened is dropped instead of closed.
    if (segmentEmpty && out.size() > 1) {
        out.pop_back();
    } else {
        out += '\'';
    }
    return out;
}

}  // namespace

std::string shownName(std::string_view name) {
    if (std::none_of(name.begin(), name.end(), isControl)) return std::string(name);
    return quoted(name);
}

std::string shellWord(std::string_view name) {
    if (!name.empty() && std::all_of(name.begin(), name.end(), isPlainInShell)) return std::string(name);
#ifdef _WIN32
    // cmd and PowerShell both take a name in double quotes, which no Windows name holds
    // (nor a control byte). A "%" (and in PowerShell "$" or "`") is still expanded
    // between them: no quoting serves both shells for such a name.
    return "\"" + std::string(name) + "\"";
#else
    // A tab between single quotes is one the shell keeps.
    return quoted(name);
#endif
}
