#pragma once
// Writes one JSON document, indented by two spaces a level, for build tools and scripts.
// Strings are written as bytes: printable ASCII as it is, every other byte as \u00XX (the
// byte read as Latin-1), so that any title or sample name gives valid JSON.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
