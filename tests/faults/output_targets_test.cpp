// Every program that writes a file follows one rule for what it may replace. One table of
// what lies at the target's name, run against each writer: kavrin with a target, kavrin
// --each (the default target), kvplay -o. Afterwards every entry of the folder is looked
// at: a node is still the same node, a link still the same link, and every file not
// written holds its old bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Listing = std::vector<std::string>;

enum class Writer { Kavrin, KavrinEach, Kvplay };
const char* writerName(Writer w) {
    return w == Writer::Kavrin ? "kavrin" : w == Writer::KavrinEach ? "kavrin --each" : "kvplay -o";
}

Bytes songModule() {
    ModBuilder mod;
    ModSample sample;
    sample.lengthWords = 100;
    sample.volume = 64;
    sample.data.assign(200, 0x40);
    mod.sample(1, sample);
    mod.orders({0});
    mod.cell(0, 0, 1, cellOf(428, 1));
    return mod.build();
}

// Another module, of a kind kavrin does not take: still never replaced.
Bytes eightChannelModule() {
    ModBuilder mod;
    mod.tag("8CHN");
    return mod.build();
}

// The source every writer reads is "out.mod", so that kavrin --each aims at "out.kv" too.
constexpr const char* SOURCE = "out.mod";
constexpr const char* TARGET = "out.kv";
const std::string OLD_TEXT = "an earlier file\n";

struct Folder {
    const TempFolder& temp;
    std::string operator/(const std::string& name) const { return temp / name; }
};

// Why the device rows could not run, empty when they could.
std::string whyNoDevice;

void makeNode(const Folder& f, const std::string& name, mode_t kind) {
    // The null device's numbers: nothing under /dev is ever touched.
    if (::mknod((f / name).c_str(), kind | 0644, makedev(1, 3)) != 0) {
        whyNoDevice = std::string("cannot make a device node here (") + std::strerror(errno) + "); run as root";
    }
}

void makeSocket(const Folder& f, const std::string& name) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = f / name;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);  // the socket's node stays in the folder
}

// What lies at a name: the thing itself, made under `name`.
using Maker = void (*)(const Folder&, const std::string& name);

struct Kind {
    const char* what;
    Maker make;
};

const Kind KINDS[] = {
    {"a regular file", [](const Folder& f, const std::string& n) { f.temp.write(n, OLD_TEXT); }},
    {"an empty file", [](const Folder& f, const std::string& n) { f.temp.write(n, std::string()); }},
    {"a module", [](const Folder& f, const std::string& n) { f.temp.write(n, eightChannelModule()); }},
    {"a KV file", [](const Folder& f, const std::string& n) { f.temp.write(n, convertInMemory(songModule()).kv); }},
    {"a folder", [](const Folder& f, const std::string& n) { f.temp.makeFolder(n); }},
    {"a character device", [](const Folder& f, const std::string& n) { makeNode(f, n, S_IFCHR); }},
    {"a FIFO", [](const Folder& f, const std::string& n) { ASSERT_EQ(::mkfifo((f / n).c_str(), 0644), 0); }},
    {"a socket", [](const Folder& f, const std::string& n) { makeSocket(f, n); }},
};

// What a writer does with the target.
enum class Result { Written, Refused };

struct Expected {
    Result result;
    std::string reason;  // of a refusal, after "PROGRAM: out.kv: "
};

const std::string NOT_REGULAR = "is not a regular file";

// By kind and writer: kavrin writes KV files over anything but a module; kvplay keeps KV
// files too. A folder as kavrin's typed target receives the file inside.
Expected expectedFor(const std::string& kind, Writer writer) {
    bool wav = writer == Writer::Kvplay;
    if (kind == "a regular file" || kind == "an empty file") return {Result::Written, ""};
    if (kind == "a module") {
        return {Result::Refused, wav ? "is a MOD module, not replaced by a WAV file" : "is a MOD module, not replaced by KV data"};
    }
    if (kind == "a KV file") {
        return wav ? Expected{Result::Refused, "is a KV file, not replaced by a WAV file"} : Expected{Result::Written, ""};
    }
    if (kind == "a folder") return {Result::Refused, "Is a directory"};
    return {Result::Refused, NOT_REGULAR};
}

// Every entry by relative path: kind, inode, and a file's bytes or a link's text. Nodes
// are looked at, never opened.
std::map<std::string, std::string> snapshot(const TempFolder& temp) {
    const std::string& folder = temp.path();
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string path = entry.path().string();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        std::string text = std::to_string(info.st_mode & S_IFMT) + " inode " + std::to_string(info.st_ino);
        if (S_ISREG(info.st_mode)) {
            text += " " + temp.read(entry.path().lexically_relative(folder).string());
        } else if (S_ISLNK(info.st_mode)) {
            text += " -> " + fs::read_symlink(entry.path()).string();
        } else if (S_ISCHR(info.st_mode)) {
            text += " device " + std::to_string(info.st_rdev);
        }
        entries[entry.path().lexically_relative(folder).string()] = text;
    }
    return entries;
}

RunResult runWriter(Writer writer, const TempFolder& folder, const std::string& target) {
    switch (writer) {
        case Writer::Kavrin: return runProgram(folder.path(), KAVRIN_BINARY, {"--force", SOURCE, target});
        case Writer::KavrinEach: return runProgram(folder.path(), KAVRIN_BINARY, {"--force", "--each", SOURCE});
        case Writer::Kvplay: break;
    }
    return runProgram(folder.path(), KVPLAY_BINARY, {"--force", SOURCE, "--seconds", "0.1", "-o", target});
}

std::string programOf(Writer writer) { return writer == Writer::Kvplay ? "kvplay" : "kavrin"; }

bool holdsWrittenFile(const std::string& bytes, Writer writer) {
    return bytes.rfind(writer == Writer::Kvplay ? "RIFF" : "Mus1", 0) == 0;
}

// Each kind at the target's name directly, and at the end of a symbolic link there.
TEST(OutputTargets, EveryWriterReplacesOnlyWhatItMayAndLeavesEverythingElseAsItWas) {
    std::string skipped;
    for (Writer writer : {Writer::Kavrin, Writer::KavrinEach, Writer::Kvplay}) {
        for (const Kind& kind : KINDS) {
            for (bool throughLink : {false, true}) {
                // kavrin's own typed target and kvplay's -o that name a folder get the file
                // inside it; that rule has its own tests.
                if (writer != Writer::KavrinEach && std::string(kind.what) == "a folder") continue;
                SCOPED_TRACE(std::string(writerName(writer)) + " onto " + kind.what + (throughLink ? " through a link" : ""));
                TempFolder folder("kavrin-targets-");
                folder.write(SOURCE, songModule());
                Folder f{folder};
                std::string real = throughLink ? "real" : TARGET;
                whyNoDevice.clear();
                kind.make(f, real);
                if (::testing::Test::HasFatalFailure()) return;
                if (!whyNoDevice.empty()) {
                    skipped = whyNoDevice;
                    continue;  // the other rows still run
                }
                if (throughLink) {
                    ASSERT_EQ(::symlink("real", (f / TARGET).c_str()), 0);
                }
                std::map<std::string, std::string> before = snapshot(folder);

                RunResult run = runWriter(writer, folder, TARGET);

                Expected expected = expectedFor(kind.what, writer);
                std::map<std::string, std::string> after = snapshot(folder);
                if (expected.result == Result::Refused) {
                    EXPECT_EQ(run.status, 1);
                    std::string line = run.err.substr(0, run.err.find('\n'));
                    EXPECT_EQ(line, programOf(writer) + ": " + TARGET + ": " + expected.reason);
                    EXPECT_EQ(after, before);
                    continue;
                }
                EXPECT_EQ(run.status, 0) << run.err;
                // The new file stands where the name led; a link stays the same link.
                EXPECT_TRUE(holdsWrittenFile(folder.read(real), writer)) << real;
                before.erase(real);
                after.erase(real);
                EXPECT_EQ(after, before);
            }
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "the rows of a device node did not run: " << skipped;
}

// kavrin's target typed without an extension gets ".kv", but not when the name as typed
// is a device, FIFO or socket (`kavrin tune /dev/null`): that is the file meant, and a new
// "null.kv" beside it would land in /dev. A folder or a plain file keeps the rule.
TEST(OutputTargets, ATargetWithoutExtensionThatNamesADeviceIsRefusedNotGivenAnExtension) {
    std::string skipped;
    for (const Kind& kind : KINDS) {
        bool node = std::string(kind.what) == "a character device" || std::string(kind.what) == "a FIFO" ||
                    std::string(kind.what) == "a socket";
        if (!node && std::string(kind.what) != "a regular file") continue;
        for (bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (throughLink ? " through a link" : ""));
            TempFolder folder("kavrin-targets-");
            folder.write(SOURCE, songModule());
            Folder f{folder};
            whyNoDevice.clear();
            kind.make(f, throughLink ? "real" : "dev");
            if (::testing::Test::HasFatalFailure()) return;
            if (!whyNoDevice.empty()) {
                skipped = whyNoDevice;
                continue;
            }
            if (throughLink) {
                ASSERT_EQ(::symlink("real", (f / "dev").c_str()), 0);
            }
            std::map<std::string, std::string> before = snapshot(folder);
            RunResult run = runProgram(folder.path(), KAVRIN_BINARY, {"--force", SOURCE, "dev"});
            if (node) {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, "kavrin: dev: " + NOT_REGULAR + "\n");
                EXPECT_EQ(snapshot(folder), before);
            } else {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_TRUE(holdsWrittenFile(folder.read("dev.kv"), Writer::Kavrin));
            }
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "the rows of a device node did not run: " << skipped;
}

TEST(OutputTargets, LinkToNothingIsRefusedAndKeptByEveryWriter) {
    for (Writer writer : {Writer::Kavrin, Writer::KavrinEach, Writer::Kvplay}) {
        SCOPED_TRACE(writerName(writer));
        TempFolder folder("kavrin-targets-");
        folder.write(SOURCE, songModule());
        ASSERT_EQ(::symlink("missing", (folder / TARGET).c_str()), 0);
        std::map<std::string, std::string> before = snapshot(folder);
        RunResult run = runWriter(writer, folder, TARGET);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, programOf(writer) + ": out.kv: a symbolic link to a file that does not exist\n");
        EXPECT_EQ(snapshot(folder), before);
    }
}

// The file the shell collects the program's own standard output (or error) in, named
// directly, through a link to it, or through a link to the program's own descriptor: a
// rename over it would lose what was collected before (`{ echo before; kvplay x.mod -o
// /dev/stdout; } >> log.txt`). The test only makes the links; the program is the one that
// would write through them.
TEST(OutputTargets, TheProgramsOwnStandardOutputOrErrorIsNeverReplaced) {
    struct Way {
        const char* what;
        const char* linkTo;  // nullptr: the stream's file is the target itself
    };
    const Way WAYS[] = {
        {"the file itself", nullptr},
        {"a link to the file", "log.txt"},
        {"a link to the program's descriptor", "/proc/self/fd/N"},
        {"a link to the stream's device name", "/dev/STREAM"},
    };
    const std::string PRECIOUS = "precious\n";
    for (Writer writer : {Writer::Kavrin, Writer::KavrinEach, Writer::Kvplay}) {
        for (bool error : {false, true}) {
            for (const Way& way : WAYS) {
                SCOPED_TRACE(std::string(writerName(writer)) + (error ? ", standard error" : ", standard output") +
                             " as " + way.what);
                TempFolder folder("kavrin-targets-");
                folder.write(SOURCE, songModule());
                std::string log = way.linkTo ? "log.txt" : TARGET;
                folder.write(log, PRECIOUS);
                if (way.linkTo) {
                    std::string end = way.linkTo;
                    if (end == "/proc/self/fd/N") end = error ? "/proc/self/fd/2" : "/proc/self/fd/1";
                    if (end == "/dev/STREAM") end = error ? "/dev/stderr" : "/dev/stdout";
                    ASSERT_EQ(::symlink(end.c_str(), (folder / TARGET).c_str()), 0);
                }
                struct stat logBefore {};
                ASSERT_EQ(::stat((folder / log).c_str(), &logBefore), 0);

                std::vector<std::string> command{"sh", "-c", std::string("exec \"$0\" \"$@\" ") + (error ? "2>>" : ">>") + " " + log};
                if (writer == Writer::Kvplay) {
                    command.insert(command.end(), {KVPLAY_BINARY, SOURCE, "--seconds", "0.1", "-o", TARGET});
                } else if (writer == Writer::Kavrin) {
                    command.insert(command.end(), {KAVRIN_BINARY, "--force", SOURCE, TARGET});
                } else {
                    command.insert(command.end(), {KAVRIN_BINARY, "--force", "--each", SOURCE});
                }
                RunResult run = runCommand(folder.path(), command);

                EXPECT_EQ(run.status, 1);
                std::string reason = error ? "is standard error"
                                           : writer == Writer::Kvplay ? "is standard output; use -o - to write there"
                                                                      : "is standard output";
                std::string refusal = programOf(writer) + ": " + TARGET + ": " + reason + "\n";
                std::string collected = folder.read(log);
                // What the stream held is still there, in the same file; the program's own
                // lines may follow it.
                EXPECT_EQ(collected.substr(0, PRECIOUS.size()), PRECIOUS);
                struct stat logAfter {};
                ASSERT_EQ(::stat((folder / log).c_str(), &logAfter), 0);
                EXPECT_EQ(logAfter.st_ino, logBefore.st_ino);
                EXPECT_NE((error ? collected : run.err).find(refusal), std::string::npos)
                    << (error ? collected : run.err);
                EXPECT_FALSE(fs::exists(folder / "real"));
                for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
                    std::string name = entry.path().filename().string();
                    EXPECT_TRUE(name == SOURCE || name == TARGET || name == log) << "left behind: " << name;
                }
            }
        }
    }
}

}  // namespace

namespace {

// The name each writer aims at from out.mod: kavrin's own target and --each's default
// are out.kv, kvplay's default is out.wav beside it.
std::string policyTarget(Writer writer) { return writer == Writer::Kvplay ? "out.wav" : TARGET; }

std::vector<std::string> policyCommand(Writer writer, const std::vector<std::string>& options) {
    std::vector<std::string> words = options;
    if (writer == Writer::KavrinEach) words.push_back("--each");
    words.push_back(SOURCE);
    if (writer == Writer::Kvplay) words.insert(words.end(), {"--seconds", "0.1"});
    return words;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

}  // namespace

// What stands at the target's name, what the user said, and what each writer then does:
// one rule, so kvplay asks (or refuses) where kavrin asks, and the user's write protection
// is lifted by --force alone, which keeps it on the new file. The write-protected rows run
// as root too, whom the system lets write anything: the permission bits decide, not
// whether the file could be opened for writing.
TEST(OutputTargets, AnExistingOrWriteProtectedFileIsReplacedOnlyAsTheUserSays) {
    struct Case {
        const char* what;
        Writer writer;
        std::vector<std::string> options;
        mode_t mode;        // of the old file
        std::string input;  // on standard input, a pipe
        int status;
        std::string firstError;  // the first line on standard error, "" for none
        bool replaced;
    };
    const std::string EXISTS = ": exists; --force replaces it";
    const std::string PROTECTED = ": is write-protected; --force replaces it";
    const Case CASES[] = {
        {"kvplay beside an older WAV", Writer::Kvplay, {}, 0644, "y\n", 1, "kvplay: out.wav" + EXISTS, false},
        {"kvplay --quiet", Writer::Kvplay, {"--quiet"}, 0644, "", 1, "kvplay: out.wav" + EXISTS, false},
        {"kvplay --force", Writer::Kvplay, {"--force"}, 0644, "", 0, "", true},
        {"kavrin answered N", Writer::Kavrin, {}, 0644, "N\n", 0, "", false},
        {"kavrin answered Y", Writer::Kavrin, {}, 0644, "Y\n", 0, "", true},
        {"kavrin, write-protected", Writer::Kavrin, {}, 0444, "Y\n", 1, "kavrin: out.kv" + PROTECTED, false},
        {"kavrin --each, write-protected", Writer::KavrinEach, {}, 0444, "Y\n", 1, "kavrin: out.kv" + PROTECTED, false},
        {"kvplay, write-protected", Writer::Kvplay, {}, 0444, "", 1, "kvplay: out.wav" + PROTECTED, false},
        {"kavrin --quiet, write-protected", Writer::Kavrin, {"--quiet"}, 0400, "Y\n", 1, "kavrin: out.kv" + PROTECTED, false},
        {"kavrin --force, write-protected", Writer::Kavrin, {"--force"}, 0444, "", 0, "", true},
        {"kavrin --each --force, write-protected", Writer::KavrinEach, {"--force"}, 0440, "", 0, "", true},
        {"kvplay --force, write-protected", Writer::Kvplay, {"--force"}, 0444, "", 0, "", true},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        TempFolder folder("kavrin-targets-");
        folder.write(SOURCE, songModule());
        std::string target = policyTarget(c.writer);
        folder.write(target, OLD_TEXT);
        ASSERT_EQ(::chmod((folder / target).c_str(), c.mode), 0);
        RunResult run = runProgram(folder.path(), c.writer == Writer::Kvplay ? KVPLAY_BINARY : KAVRIN_BINARY,
                                   policyCommand(c.writer, c.options), c.input);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstError) << run.err;
        // A protected file is refused before any question.
        if (c.mode == 0444 && !c.replaced) {
            EXPECT_EQ(run.out.find("overwrite"), std::string::npos) << run.out;
        }
        if (c.writer == Writer::KavrinEach && !c.replaced) {
            EXPECT_NE(run.out.find("0 converted, 1 failed"), std::string::npos) << run.out;
        }
        std::string now = folder.read(target);
        EXPECT_EQ(now == OLD_TEXT, !c.replaced);
        if (c.replaced) {
            EXPECT_TRUE(holdsWrittenFile(now, c.writer));
        }
        EXPECT_EQ(modeOf(folder / target), c.mode) << "the old file's protection, or the new one's";
        Listing expected{SOURCE, target};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.listing(), expected);
    }
}

// kvplay asks on a terminal as kavrin does, and the answer decides; --quiet asks nothing.
TEST(OutputTargets, KvplayAsksOnATerminalBeforeAnExistingWavIsReplaced) {
    struct Case {
        std::vector<std::string> options;
        std::string answer;
        bool replaced;
    };
    const Case CASES[] = {{{}, "y\r", true}, {{}, "n\r", false}, {{"--quiet"}, "", false}};
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.answer.empty() ? "--quiet" : c.answer);
        TempFolder folder("kavrin-targets-");
        folder.write(SOURCE, songModule());
        folder.write("out.wav", OLD_TEXT);
        RunResult run = runOnTerminal(folder.path(), KVPLAY_BINARY, policyCommand(Writer::Kvplay, c.options),
                                      c.answer.empty() ? "" : "overwrite(Y/N)?", c.answer);
        EXPECT_EQ(run.out.find("File already exists, do you wish to overwrite(Y/N)?") != std::string::npos,
                  !c.answer.empty()) << run.out;
        EXPECT_EQ(run.status, c.answer.empty() ? 1 : 0) << run.out;
        EXPECT_EQ(folder.read("out.wav") == OLD_TEXT, !c.replaced);
        EXPECT_EQ(folder.listing(), (Listing{SOURCE, "out.wav"}));
    }
}
