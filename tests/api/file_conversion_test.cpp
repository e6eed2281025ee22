// kavrin_convert_file: the programs' safe writing for tools. Each target the output
// policy refuses is refused before anything is written; a source that does not convert
// has no target looked at; a replaced file keeps its permissions; and whatever happens,
// nothing but the target is left in the folder.
#include <kavrin/kavrin_files.h>

#include <gtest/gtest.h>

#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "modbuild/mod_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs file conversions in fresh temporary folders and checks the status, the message and what is
// on disk afterwards. The first test keeps a good source and varies what stands at the target. The
// second varies the source while the target stays a folder, so the message shows which of the two
// was examined. Both take a folder listing before the call and compare it afterwards, which
// catches leftover files as well as lost ones. The last test goes through the C++ call instead,
// for links, permissions and a slice of the song.
Bytes demoModule() {
    std::ifstream in(KAVRIN_DEMO_MODULE, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The length is in words of two bytes: 32768 words make 65536 bytes, two more than the 65534 that
// the "refused" case expects the message to name.
Bytes longSample() {
    ModBuilder mod;
    mod.orders({0});
    mod.sample(1, {.lengthWords = 32768});
    return mod.build();
}

// Gives the permission bits alone, since the mask 07777 drops the file type that st_mode also
// carries. stat follows links, so a link would report the mode of the file it leads to. A failed
// stat gives 0, which no expected mode here equals.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

struct TargetCase {
    const char* name;
    // Returns void because gtest's ASSERT_ macros, used in several of these callbacks, leave the
    // enclosing function with a plain return.
    std::function<void(const TempFolder&)> setUp;  // makes "target" (or not)
    int replace;
    kavrin_status status;
    const char* reason;  // in the message, after the target's name
};

// The output policy's table, through the C call: SONG.MOD is the demo module.
TEST(FileConversion, TheOutputPolicysTable) {
    // The in-memory conversion of the same module serves twice: as the bytes a successful call
    // must write, and as the existing KV file in the cases that need one. The callbacks hold it by
    // reference, so it has to outlive the loop below.
    Bytes kv = kavrin::convert(demoModule()).kv;
    auto text = [](const TempFolder& f) { f.write("target", std::string("notes\n")); };
    const TargetCase cases[] = {
        {"a new file", [](const TempFolder&) {}, 0, KAVRIN_OK, ""},
        {"a KV file, not replaced unless asked", [&](const TempFolder& f) { f.write("target", kv); }, 0,
         KAVRIN_TARGET_REFUSED, "exists, and is replaced only when asked to"},
        {"a KV file, replaced", [&](const TempFolder& f) { f.write("target", kv); }, 1, KAVRIN_OK, ""},
        {"some other file, replaced", text, 1, KAVRIN_OK, ""},
        {"a MOD module", [](const TempFolder& f) { f.write("target", demoModule()); }, 1, KAVRIN_TARGET_REFUSED,
         "is a MOD module, not replaced by KV data"},
        {"a folder", [](const TempFolder& f) { f.makeFolder("target"); }, 1, KAVRIN_TARGET_REFUSED, ""},
        {"a FIFO", [](const TempFolder& f) { ASSERT_EQ(::mkfifo((f / "target").c_str(), 0600), 0); }, 1,
         KAVRIN_TARGET_REFUSED, "is not a regular file"},
        {"a socket",
         [](const TempFolder& f) {
             // Binding a Unix socket to a path creates the socket's entry in the folder, and
             // closing the descriptor does not remove it, so the entry is still there when the
             // conversion runs.
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::string path = f / "target";
             // sun_path is a short fixed array and copy() adds no terminator. Requiring a strictly
             // smaller size leaves at least one of the zero bytes set by the initialisation above
             // to end the path.
             ASSERT_LT(path.size(), sizeof address.sun_path);
             path.copy(address.sun_path, path.size());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         1, KAVRIN_TARGET_REFUSED, "is not a regular file"},
        {"a link to a device", [](const TempFolder& f) { ASSERT_EQ(::symlink("/dev/null", (f / "target").c_str()), 0); },
         1, KAVRIN_TARGET_REFUSED, "is not a regular file"},
        {"a link to nothing", [](const TempFolder& f) { ASSERT_EQ(::symlink("gone", (f / "target").c_str()), 0); }, 1,
         KAVRIN_TARGET_REFUSED, "a symbolic link to a file that does not exist"},
        {"a link to the source", [](const TempFolder& f) { ASSERT_EQ(::symlink("SONG.MOD", (f / "target").c_str()), 0); },
         1, KAVRIN_TARGET_REFUSED, "is a MOD module"},
        {"in a folder that does not exist", [](const TempFolder&) {}, 1, KAVRIN_WRITE_FAILED, ""},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("SONG.MOD", demoModule());
        c.setUp(folder);
        // This one case is recognised by its name, so the text here and the name in the table must
        // stay identical. Its target lies under "none", which is never created.
        std::string target = folder / (std::string(c.name) == "in a folder that does not exist" ? "none/target" : "target");
        std::vector<std::string> before = folder.listing();
        struct stat link {};
        // lstat looks at the entry itself, not at what a link leads to. Links, folders, FIFOs,
        // sockets and absent targets therefore all count as not regular, and old contents are read
        // only from a real file.
        bool regular = ::lstat(target.c_str(), &link) == 0 && S_ISREG(link.st_mode);
        Bytes old = regular ? folder.readBytes("target") : Bytes{};
        std::vector<std::string> after = before;
        // Only a success with no earlier file adds an entry; a replacement leaves the listing as
        // it was. Appending keeps the expected order, because "SONG.MOD" sorts before "target" in
        // byte order.
        if (c.status == KAVRIN_OK && !regular) after.push_back("target");
        kavrin_conversion* conversion = nullptr;
        kavrin_status status =
            kavrin_convert_file((folder / "SONG.MOD").c_str(), target.c_str(), nullptr, c.replace, &conversion);
        // Fatal, because the checks below choose their branch by the expected status and would
        // mislead if the call had ended otherwise.
        ASSERT_EQ(status, c.status) << kavrin_last_error();
        EXPECT_EQ(folder.listing(), after);
        if (c.status == KAVRIN_OK) {
            ASSERT_NE(conversion, nullptr);
            EXPECT_TRUE(folder.readBytes("target") == kv);
            EXPECT_GT(kavrin_conversion_note_count(conversion), 0u);  // the demo's vibrato
            // The caller owns the conversion after a success. In the other branch the pointer must
            // still be null, so there is nothing to free.
            kavrin_conversion_free(conversion);
        } else {
            EXPECT_EQ(conversion, nullptr);
            std::string message = kavrin_last_error();
            // rfind with position 0 can match only at the very start, so this tests that the
            // message begins with the target's path.
            EXPECT_EQ(message.rfind(target + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            // A refusal must leave an existing file byte for byte as it was, as with the MOD
            // module, or the KV file when replacing was not asked for.
            if (regular) {
                EXPECT_TRUE(folder.readBytes("target") == old);
            }
        }
    }
}

// A source that does not convert is said of the source, and no target is looked at.
TEST(FileConversion, ASourceThatDoesNotConvertTouchesNoTarget) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> setUp;  // makes SONG.MOD (or not)
        kavrin_options options;
        kavrin_status status;
        const char* reason;
    };
    kavrin_options strict = KAVRIN_OPTIONS_INIT;
    strict.strict = 1;
    kavrin_options beyond = KAVRIN_OPTIONS_INIT;
    beyond.positions_first = 100;
    beyond.positions_last = 101;
    Bytes cut = demoModule();
    // Only the end is cut off, so the file still begins as a module does, and the expected
    // complaint is about damage instead of "not a MOD module".
    cut.resize(cut.size() - 100);
    const Case cases[] = {
        {"missing", [](const TempFolder&) {}, KAVRIN_OPTIONS_INIT, KAVRIN_READ_FAILED, "no such file"},
        {"a folder", [](const TempFolder& f) { f.makeFolder("SONG.MOD"); }, KAVRIN_OPTIONS_INIT, KAVRIN_READ_FAILED,
         "is a folder"},
        {"a FIFO", [](const TempFolder& f) { ASSERT_EQ(::mkfifo((f / "SONG.MOD").c_str(), 0600), 0); },
         KAVRIN_OPTIONS_INIT, KAVRIN_READ_FAILED, "is not a regular file"},
        {"no module", [](const TempFolder& f) { f.write("SONG.MOD", std::string(3000, 'x')); }, KAVRIN_OPTIONS_INIT,
         KAVRIN_NOT_A_MODULE, "not a MOD module"},
        {"refused", [](const TempFolder& f) { f.write("SONG.MOD", longSample()); }, KAVRIN_OPTIONS_INIT,
         KAVRIN_REFUSED, "65534"},
        {"damaged, strict", [&](const TempFolder& f) { f.write("SONG.MOD", cut); }, strict, KAVRIN_REFUSED,
         "damaged, not converted"},
        {"positions the song lacks", [](const TempFolder& f) { f.write("SONG.MOD", demoModule()); }, beyond,
         KAVRIN_REFUSED, "positions 100-101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        c.setUp(folder);
        // The target named is a folder: had it been looked at, it would be refused as one.
        folder.makeFolder("target");
        std::vector<std::string> before = folder.listing();
        kavrin_conversion* conversion = nullptr;
        std::string source = folder / "SONG.MOD";
        EXPECT_EQ(kavrin_convert_file(source.c_str(), (folder / "target").c_str(), &c.options, 1, &conversion),
                  c.status);
        std::string message = kavrin_last_error();
        // The message must begin with the source's path; a message about the target would begin
        // with the other path and fail here.
        EXPECT_EQ(message.rfind(source + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(folder.listing(), before);
    }
    kavrin_conversion* conversion = nullptr;
    EXPECT_EQ(kavrin_convert_file(nullptr, "x", nullptr, 0, &conversion), KAVRIN_INVALID_ARGUMENT);
    kavrin_options bad = KAVRIN_OPTIONS_INIT;
    // The range runs backwards, 5 to 2, which is an invalid argument whatever the song holds.
    // Positions 100-101 above are in order, and that case expects a refusal instead.
    bad.positions_first = 5;
    bad.positions_last = 2;
    TempFolder folder;
    folder.write("SONG.MOD", demoModule());
    EXPECT_EQ(kavrin_convert_file((folder / "SONG.MOD").c_str(), (folder / "out").c_str(), &bad, 0, &conversion),
              KAVRIN_INVALID_ARGUMENT);
    EXPECT_FALSE(folder.exists("out"));
}

// A replaced file keeps its permissions; a link to a file is written through and stays.
TEST(FileConversion, AReplacedFileKeepsItsPermissionsAndALinkStays) {
    TempFolder folder;
    folder.write("SONG.MOD", demoModule());
    folder.write("real.kv", std::string("old"));
    // The mode is set explicitly so that the later comparison with 0640 does not depend on the
    // umask under which the file was created.
    ASSERT_EQ(::chmod((folder / "real.kv").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real.kv", (folder / "link.kv").c_str()), 0);
    kavrin::Conversion done = kavrin::convertFile(folder / "SONG.MOD", folder / "link.kv", {}, true);
    ASSERT_TRUE(done) << done.reason;
    // The bytes went to the file, so the returned conversion is expected to carry none, while its
    // notes are still there for the caller.
    EXPECT_TRUE(done.kv.empty());
    EXPECT_FALSE(done.notes.empty());
    EXPECT_TRUE(folder.readBytes("real.kv") == kavrin::convert(demoModule()).kv);
    EXPECT_EQ(modeOf(folder / "real.kv"), 0640u);
    // readlink writes no terminator. The zeroed buffer, with one byte held back from the size
    // passed, makes the result a proper string for the comparison.
    char end[64] = {};
    ASSERT_GT(::readlink((folder / "link.kv").c_str(), end, sizeof end - 1), 0);
    EXPECT_STREQ(end, "real.kv");
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"SONG.MOD", "link.kv", "real.kv"}));

    kavrin::ConvertOptions slice;
    // Both ends are included, so 0 to 0 is one position, and the file read back must have exactly
    // one order.
    slice.positionsFirst = 0;
    slice.positionsLast = 0;
    kavrin::Conversion sliced = kavrin::convertFile(folder / "SONG.MOD", folder / "one.kv", slice);
    ASSERT_TRUE(sliced) << sliced.reason;
    kavrin::KvRead read = kavrin::readKv(folder.readBytes("one.kv"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read.song->orders.size(), 1u);
}

}  // namespace
