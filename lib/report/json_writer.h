#pragma once
// Writes one JSON document, indented by two spaces a level, for build tools and scripts.
// Strings are UTF-8 text: valid UTF-8 is written as its characters, with JSON's escapes
// only for the quote, the backslash and control characters; a byte sequence that is not
// UTF-8 becomes U+FFFD (one for each maximal part of a sequence, as Python and browsers
// decode it), so that any title or file name gives valid JSON that reads back as text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool isUtf8(std::string_view text);

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    // An array of numbers or strings written on one line.
    void beginInlineArray();
    void endArray();
    // The name of the next member of the open object.
    void key(std::string_view name);

    void value(std::int64_t number);
    void value(int number) { value(static_cast<std::int64_t>(number)); }
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(bool flag);
    void null();
    // A key and its value, the form most members take.
    template <typename T>
    void field(std::string_view name, T item) {
        key(name);
        value(item);
    }
    // A name read from a file or a command line (a title, a sample's name, a file name):
    // as text, and where its bytes are not UTF-8 also `<key>Bytes`, the exact bytes in
    // hexadecimal, so that a tool can still find the file or match the name.
    void nameField(std::string_view key, std::string_view name);
    // A number given as its text, e.g. a fixed-point figure ("8.160").
    void number(std::string_view text);

    // The document with its final line end.
    std::string text() const { return out_ + "\n"; }

private:
    void beforeValue();
    void appendString(std::string_view text);
    void open(char bracket, bool inlined);
    void close(char bracket);

    std::string out_;
    struct Level {
        int count = 0;  // members or elements written so far
        bool inlined = false;
    };
    std::vector<Level> levels_;
    bool afterKey_ = false;
};
