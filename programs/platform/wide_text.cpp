/*
 * Converts between UTF-8 and UTF-16 one code point at a time; bad bytes become U+FFFD rather than
 * an error. Going wide, decodeOne() takes a sequence off the front of the text, and a value from
 * U+10000 up is split into a surrogate pair. Going back, a pair is joined before appendUtf8()
 * writes it. A surrogate without its partner passes both ways as a three-byte sequence.
 */
#include "platform/wide_text.h"

#include <cstdint>

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr char32_t SURROGATE_FIRST = 0xD800;
constexpr char32_t LOW_SURROGATE_FIRST = 0xDC00;
constexpr char32_t SURROGATE_LAST = 0xDFFF;
constexpr char32_t SUPPLEMENTARY_FIRST = 0x10000;
constexpr char32_t CODE_POINT_LAST = 0x10FFFF;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One sequence from the front of `text`: its code point and length, or U+FFFD and 1.
// Overlong forms and values past U+10FFFF are refused; surrogates are let through, so
// that a lone one read back from a name converts back to itself.
char32_t decodeOne(std::string_view text, std::size_t& length) {
    // The text must not be empty: its first byte is read unchecked.
    auto lead = static_cast<unsigned char>(text[0]);
    // The length stays 1 on every refusal, so that the caller drops one byte and tries again at
    // the next: E2 82 41 gives U+FFFD, U+FFFD and "A".
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t count = 0;
    char32_t value = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 2, value = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, value = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, value = lead & 0x07u, least = SUPPLEMENTARY_FIRST;
    } else {
        return REPLACEMENT;
    }
    if (text.size() < count) return REPLACEMENT;
    for (std::size_t i = 1; i < count; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (!isContinuation(byte)) return REPLACEMENT;
        value = (value << 6) | (byte & 0x3Fu);
    }
    // C0 80 would give 0, below the 0x80 where two bytes begin to be needed, and is refused as
    // overlong.
    if (value < least || value > CODE_POINT_LAST) return REPLACEMENT;
    length = count;
    return value;
}

// Picks the shortest form, the only one decodeOne() accepts: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < SUPPLEMENTARY_FIRST) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

bool isHighSurrogate(char32_t unit) { return unit >= SURROGATE_FIRST && unit < LOW_SURROGATE_FIRST; }
bool isLowSurrogate(char32_t unit) { return unit >= LOW_SURROGATE_FIRST && unit <= SURROGATE_LAST; }

}  // namespace

std::u16string wideFromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input, as no sequence gives more units than it has bytes.
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = 0;
        char32_t value = decodeOne(text, length);
        text.remove_prefix(length);
        if (value >= SUPPLEMENTARY_FIRST) {
            // The 20 bits left are split in halves: U+1F600 leaves 0xF600, whose upper bits 0x3D
            // and lower bits 0x200 give D83D DE00.
            value -= SUPPLEMENTARY_FIRST;
            out += static_cast<char16_t>(SURROGATE_FIRST + (value >> 10));
            out += static_cast<char16_t>(LOW_SURROGATE_FIRST + (value & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
    }
    return out;
}

std::string utf8FromWide(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            char32_t low = text[++i];
            unit = SUPPLEMENTARY_FIRST + ((unit - SURROGATE_FIRST) << 10) + (low - LOW_SURROGATE_FIRST);
        }
        appendUtf8(out, unit);
    }
    return out;
}
