// The platform layer's plain code, the same on every system: the Windows device names a
// target can never be, and the UTF-8 <-> UTF-16 conversion of names, which must give
// back every name exactly (letters of other alphabets, blanks, lone surrogates); and the
// breaking of long messages on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/device_names.h"
#include "platform/files.h"
#include "platform/wide_text.h"

namespace {

struct NameCase {
    const char* path;
    bool device;
};

TEST(DeviceNames, ReservedNamesInAnyFolderCaseAndExtensionAreDevices) {
    const std::vector<NameCase> cases = {
        {"CON", true},         {"con", true},          {"NUL", true},         {"nul.kv", true},
        {"Nul.tar.gz", true},  {"PRN", true},          {"AUX.wav", true},     {"COM1", true},
        {"com9.KV", true},     {"LPT1", true},         {"lpt0", true},        {"COM\xC2\xB9", true},
        {"LPT\xC2\xB3.txt", true}, {"NUL ", true},     {"NUL .kv", true},     {"CON.", true},
        {"NUL:", true},        {"C:NUL", true},        {"mods\\con.kv", true}, {"mods/Aux", true},
        {"C:\\games\\lpt2.kv", true}, {"\\\\.\\NUL", true}, {"\\\\.\\pipe\\kv", true},
        {"//./COM12", true},   {"\\\\.\\PhysicalDrive0", true},
        // Names that only look alike are files.
        {"CONSOLE", false},    {"NULL.kv", false},     {"COM", false},        {"COM10", false},
        {"LPT", false},        {"COMA", false},        {"xCON", false},       {"nul-song.kv", false},
        {"CON\\tune.kv", false}, {"tune.con", false},  {"\\\\?\\C:\\tune.kv", false},
        {"\\\\server\\share\\tune.kv", false},         {"", false},           {"TUNE.KV", false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(isWindowsDeviceName(c.path), c.device) << c.path;
    }
}

TEST(WideText, NamesRoundTripThroughUtf16) {
    const std::vector<std::string> names = {
        "tune.mod",
        "my tune  with blanks .mod",
        "Démo ünï.mod",                   // Latin letters with accents
        "Мелодия.mod",                    // Cyrillic
        "曲 名.kv",                        // CJK with a blank
        "\xF0\x9F\x8E\xB5 song.kv",       // U+1F3B5, a surrogate pair in UTF-16
        "\xEF\xBF\xBD.kv",                // U+FFFD itself
        "",
    };
    for (const std::string& name : names) {
        EXPECT_EQ(utf8FromWide(wideFromUtf8(name)), name) << name;
    }
}

TEST(WideText, ConvertsAsUtf8Says) {
    EXPECT_EQ(wideFromUtf8("A\xC3\xA9\xE2\x82\xAC"), (std::u16string{u'A', 0xE9, 0x20AC}));
    EXPECT_EQ(wideFromUtf8("\xF0\x9F\x8E\xB5"), (std::u16string{0xD83C, 0xDFB5}));
    EXPECT_EQ(utf8FromWide(std::u16string{0xD83C, 0xDFB5}), "\xF0\x9F\x8E\xB5");
}

TEST(WideText, LoneSurrogatesOfWindowsNamesSurviveTheRoundTrip) {
    // Windows lets a program create names that are no valid UTF-16; they must still open.
    const std::vector<std::u16string> names = {
        {u'a', 0xD800, u'b'}, {0xDFFF}, {0xDC00, 0xD800}, {u'x', 0xD83C}, {0xDFB5, 0xD83C, 0xDFB5},
    };
    for (const std::u16string& name : names) {
        EXPECT_EQ(wideFromUtf8(utf8FromWide(name)), name);
    }
}

TEST(WideText, BytesThatStartNoSequenceBecomeTheReplacementCharacter) {
    struct Case {
        const char* bytes;
        std::u16string wide;
    };
    const std::vector<Case> cases = {
        {"\xFF", {0xFFFD}},                          // never a UTF-8 byte
        {"a\x80z", {u'a', 0xFFFD, u'z'}},            // a continuation byte alone
        {"\xC3", {0xFFFD}},                          // a sequence cut short
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // an overlong "/": never a separator
        {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},  // the same, three bytes long
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wideFromUtf8(c.bytes), c.wide) << c.bytes;
    }
}

// The messages on a terminal: broken at blanks to fit, continued two blanks in.
TEST(WrappedLines, FitTheWidthAndBreakOnlyAtBlanks) {
    struct Case {
        const char* text;
        std::size_t columns;
        const char* lines;
    };
    const std::vector<Case> cases = {
        {"kavrin: a.mod: short", 80, "kavrin: a.mod: short\n"},
        {"one two three four", 9, "one two\n  three\n  four\n"},
        {"one two three", 7, "one two\n  three\n"},                  // a line of exactly the width
        {"a extraordinarily b", 6, "a\n  extraordinarily\n  b\n"},  // a long word stays whole
        {"caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu", 10, "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0\n  vu\n"},  // characters, not bytes
        {"two  blanks", 80, "two  blanks\n"},
        // A name in shell quotes stays whole, its blanks as they are; an apostrophe in
        // a word quotes nothing.
        {"see 'a long  name.mod' now", 12, "see\n  'a long  name.mod'\n  now\n"},
        {"the sample's volume is taken", 12, "the sample's\n  volume is\n  taken\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(wrappedLines(c.text, c.columns), c.lines) << c.text;
    // Nothing breaks inside the first bytes: the program's and the file's names.
    EXPECT_EQ(wrappedLines("kavrin: my  long tune.mod: is empty", 10, 26),
              "kavrin: my  long tune.mod:\n  is empty\n");
}

}  // namespace

// Two names are one file only when both the device (the volume on Windows) and the whole
// file id agree, and an id of 0, which a system gives where it has none, is no one's.
TEST(FileIdentity, TheDeviceAndTheWholeIdTellFilesApartAndAnIdOf0IsNoOnes) {
    struct Case {
        const char* what;
        FileStatus other;
        bool same;
    };
    FileStatus file;
    file.exists = true;
    file.device = 2049;
    file.inode = 1234;
    file.inodeHigh = 0;
    auto with = [&](std::uint64_t device, std::uint64_t inode, std::uint64_t high, bool exists = true) {
        FileStatus status = file;
        status.device = device;
        status.inode = inode;
        status.inodeHigh = high;
        status.exists = exists;
        return status;
    };
    const Case CASES[] = {
        {"the same device and id", with(2049, 1234, 0), true},
        {"another device, the same inode number", with(2050, 1234, 0), false},
        {"the same device, another inode", with(2049, 1235, 0), false},
        {"the same low half, another high half", with(2049, 1234, 7), false},
        {"a file that does not exist", with(2049, 1234, 0, false), false},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(file.sameFileAs(c.other), c.same);
        EXPECT_EQ(c.other.sameFileAs(file), c.same);
    }
    FileStatus unnumbered = with(0, 0, 0);  // two pipes, two consoles
    EXPECT_FALSE(unnumbered.sameFileAs(unnumbered));
    FileStatus highOnly = with(5, 0, 9);
    EXPECT_TRUE(highOnly.sameFileAs(highOnly));
}
