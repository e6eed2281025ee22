#pragma once
// Names are UTF-8 inside the programs; Windows takes and gives them as UTF-16. A Windows
// file name may hold a lone surrogate (a name no Unicode text can spell, but one that a
// program can create), so the conversion is the one that keeps every 16-bit sequence:
// a lone surrogate becomes the three bytes UTF-8 would give its number, and back. Valid
// text converts exactly as UTF-8 says; a byte that starts no valid sequence becomes
// U+FFFD, as Windows' own conversion makes it.
#include <string>
#include <string_view>

std::u16string wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::u16string_view text);
