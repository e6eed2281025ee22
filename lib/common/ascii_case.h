#pragma once
// lib/common: what every stage shares: errors, byte order, byte streams, progress.
//
// Letter case as the program's names know it: only a..z and A..Z have a case. Bytes of
// other alphabets and encodings are never changed, whatever the locale says.
#include <string>
#include <string_view>

constexpr char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string toUpperAscii(std::string text) {
    for (char& c : text) c = toUpperAscii(c);
    return text;
}

inline std::string toLowerAscii(std::string text) {
    for (char& c : text) c = toLowerAscii(c);
    return text;
}

constexpr bool hasLowerAscii(std::string_view text) {
    for (char c : text) {
        if (c >= 'a' && c <= 'z') return true;
    }
    return false;
}

constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toUpperAscii(a[i]) != toUpperAscii(b[i])) return false;
    }
    return true;
}
