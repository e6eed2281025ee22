/*
 * Builds the document in one string as the calls arrive, with a stack of the open brackets that
 * decides commas, line breaks and indentation. Values, opening brackets and keys go through
 * beforeValue, which writes the separator due before them; key then sets afterKey_, so that the
 * value it names follows on the same line. The caller keeps the order: a begin is matched by its
 * end, and a key is followed by one value. Strings pass through appendString, which relies on
 * utf8Step to tell valid sequences from broken ones.
 */
#include "report/json_writer.h"

#include "report/text_format.h"

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    // The count rises even for the first item, which gets no comma; close reads it to tell an
    // empty bracket from a filled one.
    if (level.count++ > 0) out_ += level.inlined ? ", " : ",";
    if (level.inlined) return;
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
}

void JsonWriter::open(char bracket, bool inlined) {
    beforeValue();
    out_ += bracket;
    // Pushed only after beforeValue, so that the bracket counts as an item of its parent and is
    // indented at the parent's depth.
    levels_.push_back({0, inlined});
}

void JsonWriter::close(char bracket) {
    // Needs an open level. It is popped before the indent is worked out, so the closing bracket
    // lines up with the line that opened it; an empty object stays "{}".
    Level level = levels_.back();
    levels_.pop_back();
    if (level.count > 0 && !level.inlined) {
        out_ += '\n';
        out_.append(2 * levels_.size(), ' ');
    }
    out_ += bracket;
}

void JsonWriter::beginObject() { open('{', false); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('[', false); }
void JsonWriter::beginInlineArray() { open('[', true); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
    beforeValue();
    appendString(name);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    out_ += std::to_string(number);
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    appendString(text);
}

namespace {

// How many bytes of a UTF-8 sequence starting at `at` are well formed: its whole length
// when it is valid, else the length of its longest valid start (at least 1), which becomes
// one U+FFFD.
struct Utf8Step {
    std::size_t length;
    bool valid;
};

// `at` must lie inside the text. For E2 82 41 the lead asks for three bytes, 82 fits and 41 does
// not, so the result is {2, false} and 41 is read afresh as a character.
Utf8Step utf8Step(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte; later ones are 80..BF
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) return {k, false};
        unsigned char next = byte(at + k);
        bool inRange = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!inRange) return {k, false};
    }
    return {length, true};
}

constexpr const char* REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

}  // namespace

bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        Utf8Step step = utf8Step(text, at);
        if (!step.valid) return false;
        at += step.length;
    }
    return true;
}

void JsonWriter::appendString(std::string_view text) {
    out_ += '"';
    // Plain printable ASCII, which keys and most values are all of, goes out a run at a time.
    auto plain = [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t run = at;
        while (run < text.size() && plain(text[run])) ++run;
        if (run != at) {
            out_.append(text.substr(at, run - at));
            at = run;
            continue;
        }
        char c = text[at];
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += c;
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            out_ += format("\\u%04x", static_cast<unsigned>(byte));
            ++at;
        } else {
            Utf8Step step = utf8Step(text, at);
            if (step.valid) out_.append(text.substr(at, step.length));
            else out_ += REPLACEMENT_CHARACTER;
            // The length is at least 1 even for a broken sequence, so the loop always advances.
            at += step.length;
        }
    }
    out_ += '"';
}

void JsonWriter::nameField(std::string_view key, std::string_view name) {
    field(key, name);
    if (isUtf8(name)) return;
    std::string hex;
    // Through unsigned char first: a negative char would otherwise widen to eight hex digits
    // instead of two.
    for (char c : name) hex += format("%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    field(std::string(key) + "Bytes", std::string_view(hex));
}

void JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

// Written unquoted and unescaped, so the text must already be a valid JSON number.
void JsonWriter::number(std::string_view text) {
    beforeValue();
    out_ += text;
}
