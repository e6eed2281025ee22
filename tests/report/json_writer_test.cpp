// The JSON writer's strings: printable ASCII as it stands, JSON's escapes for the quote,
// the backslash and control characters, UTF-8 as its characters, and U+FFFD for each
// maximal part of a sequence that is not UTF-8, wherever in the text each falls.
#include <gtest/gtest.h>

#include <string>

#include "report/json_writer.h"

namespace {

std::string written(const std::string& text) {
    JsonWriter json;
    json.value(text);
    std::string out = json.text();
    return out.substr(0, out.size() - 1);  // without the document's line end
}

TEST(JsonWriter, StringsAreEscapedWhereverTheSpecialBytesFall) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain words 0-9 ~!", R"("plain words 0-9 ~!")"},
        {"\"", R"("\"")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b\\", R"("a\\b\\")"},
        {std::string("\x01x\x1F", 3), R"("\u0001x\u001f")"},
        {std::string("tab\there\x7F", 9), R"("tab\u0009here\u007f")"},
        {std::string("nul\0end", 7), R"("nul\u0000end")"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {"a\x80z", "\"a" + fffd + "z\""},
        {"\xC3", "\"" + fffd + "\""},
        {"\xC0\xAF", "\"" + fffd + fffd + "\""},
        {"\xE2\x82z", "\"" + fffd + "z\""},
        {"x\xFF\"\x01\xC3\xA9y", "\"x" + fffd + "\\\"\\u0001\xC3\xA9y\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(c.text), c.expected) << "for " << c.text.size() << " bytes";
    }
}

}  // namespace
