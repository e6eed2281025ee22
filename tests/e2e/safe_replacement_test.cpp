// The target is replaced only by a complete KV file: written beside it under no name (or a
// hidden one), renamed over it at the very end. A full disk, a signal or a folder that
// changes under the program leaves the old target exactly as it was and nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "modbuild/mod_builder.h"
#include "platform/files.h"
#include "platform/platform_error.h"
#include "platform/signal_cleanup.h"
#include "platform/staged_file.h"
#include "tests/e2e/program_run.h"
#include "tests/support/system_faults.h"

namespace {

using Listing = std::vector<std::string>;

const std::string OLD_TARGET = "an earlier conversion\n";
const std::string CONVERTED = "Converting TUNE.MOD to TUNE.KV\n 100 % complete\n";

// Two samples of 60,000 bytes: a KV file of about 120 KB.
std::vector<std::uint8_t> largeModule() {
    ModBuilder mod;
    mod.orders({0}).patterns(1);
    for (int k : {1, 2}) {
        ModSample sample;
        sample.lengthWords = 30000;
        sample.data = std::vector<std::uint8_t>(60000, static_cast<std::uint8_t>(k));
        mod.sample(k, sample);
    }
    return mod.build();
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, hidden ones too, in byte order.
Listing entriesOf(const std::string& folder) {
    Listing names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

class Umask {
public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// A new target gets what any new file gets, 0666 less the umask; a replaced one keeps
// the old file's permissions (through a symbolic link, those of the file it names), and
// its owner where the program may give it one (as root).
TEST(SafeReplacement, NewTargetGetsTheModeOfANewFileAndAReplacedOneKeepsItsOwn) {
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        Umask umask(mask);
        TempFolder folder;
        folder.write("tune.mod", smallModule());
        folder.write("old.kv", OLD_TARGET);
        ASSERT_EQ(::chmod((folder / "old.kv").c_str(), 0600), 0);
        EXPECT_EQ(runKavrin(folder.path(), {"tune"}).status, 0);
        EXPECT_EQ(modeOf(folder / "tune.kv"), 0666 & ~mask);
        // A replaced file keeps its own: a private file stays private.
        EXPECT_EQ(runKavrin(folder.path(), {"tune", "old"}, "y\n").status, 0);
        EXPECT_EQ(modeOf(folder / "old.kv"), 0600);
    }
    TempFolder folder;
    folder.write("tune.mod", smallModule());
    folder.write("real.kv", OLD_TARGET);
    ASSERT_EQ(::chmod((folder / "real.kv").c_str(), 04751), 0);  // set-user-id is not kept
    ASSERT_EQ(::symlink("real.kv", (folder / "link.kv").c_str()), 0);
    bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((folder / "real.kv").c_str(), 4321, 4321), 0);
    }
    EXPECT_EQ(runKavrin(folder.path(), {"--force", "tune", "link"}).status, 0);
    EXPECT_EQ(folder.read("real.kv").substr(0, 4), "Mus1");
    EXPECT_EQ(modeOf(folder / "real.kv"), 0751);
    struct stat status {};
    ASSERT_EQ(::stat((folder / "real.kv").c_str(), &status), 0);
    if (root) {
        EXPECT_EQ(status.st_uid, 4321u);
    }
}

struct ChangeCase {
    const char* what;
    void (*change)(const TempFolder&);  // done while the question waits
    std::string message;
};

// The same-file check and the refusals look again after the answer: the question may
// wait for hours while the folder changes.
TEST(SafeReplacement, FolderChangingWhileTheQuestionWaitsIsLookedAtAgain) {
    const ChangeCase cases[] = {
        {"target replaced by a hard link to the source",
         [](const TempFolder& f) {
             ::unlink((f / "out.kv").c_str());
             ASSERT_EQ(::link((f / "tune.mod").c_str(), (f / "out.kv").c_str()), 0);
         },
         "kavrin: out.kv: the file is already open as the source\n"},
        {"target replaced by a symbolic link to the source",
         [](const TempFolder& f) {
             ::unlink((f / "out.kv").c_str());
             ASSERT_EQ(::symlink("tune.mod", (f / "out.kv").c_str()), 0);
         },
         "kavrin: out.kv: the file is already open as the source\n"},
        {"target replaced by a FIFO",
         [](const TempFolder& f) {
             ::unlink((f / "out.kv").c_str());
             ::mkfifo((f / "out.kv").c_str(), 0644);
         },
         "kavrin: out.kv: is not a regular file\n"},
        {"target replaced by another module",
         [](const TempFolder& f) { f.write("out.kv", smallModule()); },
         "kavrin: out.kv: is a MOD module, not replaced by KV data\n"},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("tune.mod", smallModule());
        folder.write("out.kv", OLD_TARGET);
        RunningProgram run(folder.path(), {KAVRIN_BINARY, "tune", "out"});
        ASSERT_TRUE(run.waitForOutput(QUESTION, 5000));
        c.change(folder);
        run.type("y\n");
        RunResult result = run.finish();
        EXPECT_EQ(result.out, BANNER + QUESTION + "\n");
        EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(folder.readBytes("tune.mod"), smallModule());
        EXPECT_EQ(folder.listing(), (Listing{"out.kv", "tune.mod"}));
    }
}

// A tmpfs of 64 KiB: the KV file of about 120 KB cannot fit.
TEST(SafeReplacement, FullDiskLeavesTheOldTargetIntactAndNothingBehind) {
    TempFolder folder;
    SmallFileSystem disk(folder / "small");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (it needs root): " << disk.error();
    folder.write("tune.mod", largeModule());
    folder.write("small/tune.kv", OLD_TARGET);
    RunResult run = runKavrin(folder.path(), {"--force", "tune", "small/tune"});
    EXPECT_EQ(run.out, BANNER + "Converting TUNE.MOD to SMALL/TUNE.KV\n");
    EXPECT_EQ(run.err, "kavrin: small/tune.kv: No space left on device\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.read("small/tune.kv"), OLD_TARGET);
    EXPECT_EQ(folder.listing(), (Listing{"small", "small/tune.kv", "tune.mod"}));
    // The same with no old target: none is left, not even an empty one.
    ::unlink((folder / "small/tune.kv").c_str());
    run = runKavrin(folder.path(), {"tune", "small/tune"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.listing(), (Listing{"small", "tune.mod"}));
}

// kavrin with each write of the KV file held back by `delayMs`, so that a test can act
// while the conversion runs; the delay is long enough for a loaded machine.
std::vector<std::string> kavrinWithSlowWrites(int delayMs, const std::vector<std::string>& args) {
    return withSlowWrites("writev", delayMs, KAVRIN_BINARY, args);
}

struct SignalCase {
    int signalNumber;
    std::string reason;
};

// Ctrl-C, kill's default and a closed terminal, as the user is told of each.
const std::vector<SignalCase> STOPPING_SIGNALS = {
    {SIGINT, "interrupted"},
    {SIGTERM, "terminated"},
    {SIGHUP, "the terminal hung up"},
};

// The signals that end a program by default beyond those three, as the user is told
// of each: Ctrl-\ (QUIT), a file size or CPU time limit reached (XFSZ, XCPU), a timer
// (ALRM), a script's own signals (USR1, USR2), a real-time one.
const std::vector<SignalCase> OTHER_ENDING_SIGNALS = {
    {SIGQUIT, "quit"},
    {SIGXFSZ, "file size limit exceeded"},
    {SIGXCPU, "CPU time limit exceeded"},
    {SIGALRM, "alarm clock"},
    {SIGUSR1, "user signal 1"},
    {SIGUSR2, "user signal 2"},
    {SIGVTALRM, "virtual timer expired"},
};

// kavrin converting tune.mod over an old tune.kv in `folder`, ended by each signal while
// it writes: it ends of the signal, says the target was not written, and leaves the old
// target and nothing else, whether the file was staged unnamed or under a hidden name.
void interruptEachConversion(const std::string& folder, const std::vector<SignalCase>& cases) {
    // QUIT, XFSZ and XCPU dump core by default: none in the folder, whose listing is checked.
    rlimit noCore{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(strsignal(c.signalNumber));
        writeFile(folder + "/tune.mod", largeModule());
        writeFile(folder + "/tune.kv", OLD_TARGET);
        RunningProgram run(folder, kavrinWithSlowWrites(300, {"--force", "tune"}));
        ASSERT_TRUE(run.waitForOutput("Converting", 10000));
        pid_t kavrin = childOf(run.pid());
        ASSERT_GT(kavrin, 0);
        ASSERT_EQ(::kill(kavrin, c.signalNumber), 0);
        RunResult result = run.finish();
        EXPECT_EQ(result.status, 128 + c.signalNumber);
        EXPECT_EQ(result.out, BANNER + "Converting TUNE.MOD to TUNE.KV\n");
        EXPECT_NE(result.err.find("kavrin: tune.kv: not written, " + c.reason + "\n"), std::string::npos)
            << result.err;
        EXPECT_EQ(readFile(folder + "/tune.kv"), OLD_TARGET);
        EXPECT_EQ(entriesOf(folder), (Listing{"tune.kv", "tune.mod"}));
    }
}

// Each write of the KV file is held back for a while by strace, and the signal arrives
// during the conversion (before the write, or during it and then handled once the delay
// is over). The program ends of the signal, as a shell expects.
TEST(SafeReplacement, SignalDuringTheConversionLeavesTheOldTargetAndNothingBehind) {
    if (std::string why = whyNoSlowWrites(); !why.empty()) GTEST_SKIP() << why << "; strace slows the writes down";
    TempFolder folder;
    interruptEachConversion(folder.path(), STOPPING_SIGNALS);
}

TEST(SafeReplacement, EverySignalThatEndsTheProgramLeavesTheOldTargetAndNothingBehind) {
    if (std::string why = whyNoSlowWrites(); !why.empty()) GTEST_SKIP() << why << "; strace slows the writes down";
    TempFolder folder;
    interruptEachConversion(folder.path(), OTHER_ENDING_SIGNALS);
}

// The same on a file system that has no unnamed files, where the KV file is written under
// a hidden name until it is complete: every signal removes that name.
TEST(SafeReplacement, OnAFileSystemWithoutUnnamedFilesEverySignalRemovesTheHiddenFile) {
    if (std::string why = whyNoSlowWrites(); !why.empty()) GTEST_SKIP() << why << "; strace slows the writes down";
    TempFolder folder;
    VfatImage vfat(folder / "vfat.img", folder / "vfat");
    if (!vfat.mounted()) GTEST_SKIP() << "no vfat file system to stage in: " << vfat.error();
    std::vector<SignalCase> cases = STOPPING_SIGNALS;
    cases.insert(cases.end(), OTHER_ENDING_SIGNALS.begin(), OTHER_ENDING_SIGNALS.end());
    interruptEachConversion(folder / "vfat", cases);
}

// The name is looked at once more right before the rename: a target that became the
// source while the conversion ran is not replaced.
TEST(SafeReplacement, TargetBecomingTheSourceDuringTheConversionIsNotReplaced) {
    if (std::string why = whyNoSlowWrites(); !why.empty()) GTEST_SKIP() << why << "; strace slows the writes down";
    TempFolder folder;
    folder.write("tune.mod", largeModule());
    folder.write("tune.kv", OLD_TARGET);
    RunningProgram run(folder.path(), kavrinWithSlowWrites(700, {"--force", "tune"}));
    ASSERT_TRUE(run.waitForOutput("Converting", 10000));
    ASSERT_EQ(::unlink((folder / "tune.kv").c_str()), 0);
    ASSERT_EQ(::link((folder / "tune.mod").c_str(), (folder / "tune.kv").c_str()), 0);
    RunResult result = run.finish();
    EXPECT_EQ(result.err, "kavrin: tune.kv: the file is already open as the source\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(folder.readBytes("tune.mod"), largeModule());
    EXPECT_EQ(folder.listing(), (Listing{"tune.kv", "tune.mod"}));
}

// What is looked at as a possible module is opened without waiting: a FIFO put in a
// regular file's place between the look and the open is refused at once.
TEST(SafeReplacement, OpeningAFifoAsARegularFileNeverWaits) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.kv").c_str(), 0644), 0);
    try {
        openRegularFile(folder / "pipe.kv", "PIPE.KV");
        ADD_FAILURE() << "a FIFO was opened as a regular file";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), NOT_REGULAR_FILE);
    }
}

// Where the file system has no unnamed files, the KV file is written under a hidden name
// of its own, which every way out removes.
TEST(SafeReplacement, NamedTemporaryFileIsRemovedOnFailureAndOnASignal) {
    TempFolder folder;
    folder.write("out.kv", OLD_TARGET);
    {
        StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", StagedFile::Naming::Named);
        ASSERT_FALSE(staged.temporaryPath().empty());
        EXPECT_EQ(folder.listing().size(), 2u) << "the temporary file lies beside the target";
        ASSERT_EQ(::write(staged.fd(), "new", 3), 3);
    }
    EXPECT_EQ(folder.listing(), Listing{"out.kv"}) << "dropped without commit";
    EXPECT_EQ(folder.read("out.kv"), OLD_TARGET);

    {
        StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", StagedFile::Naming::Named);
        ASSERT_EQ(::write(staged.fd(), "new", 3), 3);
        staged.commit();
    }
    EXPECT_EQ(folder.listing(), Listing{"out.kv"});
    EXPECT_EQ(folder.read("out.kv"), "new");

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);  // the message is the e2e tests' to check
        installSignalCleanup();
        StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", StagedFile::Naming::Named);
        ::raise(SIGTERM);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(folder.listing(), Listing{"out.kv"});
}

}  // namespace

namespace {

// A signal the caller had the program ignore (nohup, a shell's `trap ''`, a background
// job without job control) stays ignored: kavrin, hung up at the overwrite question, goes
// on and converts once it is answered.
TEST(SafeReplacement, SignalsTheCallerIgnoresStayIgnored) {
    struct IgnoredCase {
        std::vector<std::string> argv;
        int signalNumber;
    };
    const std::string ignoring = "trap '' INT TERM HUP; exec \"$0\" tune";
    const IgnoredCase cases[] = {
        {{"nohup", KAVRIN_BINARY, "tune"}, SIGHUP},
        {{"sh", "-c", ignoring, KAVRIN_BINARY}, SIGINT},
        {{"sh", "-c", ignoring, KAVRIN_BINARY}, SIGTERM},
    };
    for (const IgnoredCase& c : cases) {
        SCOPED_TRACE(c.argv[0] + ", " + strsignal(c.signalNumber));
        TempFolder folder;
        folder.write("tune.mod", smallModule());
        folder.write("tune.kv", OLD_TARGET);
        RunningProgram run(folder.path(), c.argv);
        ASSERT_TRUE(run.waitForOutput(QUESTION, 10000));
        ASSERT_EQ(::kill(run.pid(), c.signalNumber), 0);
        run.type("y\n");
        RunResult result = run.finish();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, BANNER + QUESTION + "\n" + CONVERTED);
        EXPECT_NE(folder.read("tune.kv"), OLD_TARGET);
        EXPECT_EQ(folder.listing(), (Listing{"tune.kv", "tune.mod"}));
    }
}

}  // namespace

namespace {

// A rename the system refuses at the very end (the target is a mount point) is a failure
// like any other: reported, exit status 1, no " 100 % complete", and no temporary file.
TEST(SafeReplacement, RenameRefusedAtTheEndIsReportedAndLeavesNothingBehind) {
    TempFolder folder;
    folder.write("tune.mod", smallModule());
    folder.write("tune.kv", OLD_TARGET);
    folder.write("mounted", "mounted over the target\n");
    BindMount bind(folder / "mounted", folder / "tune.kv");
    if (!bind.mounted()) GTEST_SKIP() << "no bind mount here (" << bind.error() << ")";
    RunResult result = runKavrin(folder.path(), {"--force", "tune"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kavrin: tune.kv: Device or resource busy\n");
    EXPECT_EQ(result.out, BANNER + "Converting TUNE.MOD to TUNE.KV\n");
    EXPECT_EQ(folder.read("tune.kv"), "mounted over the target\n");
    EXPECT_EQ(folder.listing(), (Listing{"mounted", "tune.kv", "tune.mod"}));
}

}  // namespace

namespace {

// After a conversion that failed (a full disk), a Ctrl-C at the next file's overwrite
// question names no target: the failed one is gone, the next not begun.
TEST(SafeReplacement, InterruptAtALaterQuestionNamesNoEarlierTarget) {
    TempFolder folder;
    SmallFileSystem disk(folder / "small");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (it needs root): " << disk.error();
    // 40,000 bytes of sample data: the module fits the 64 KiB disk, its KV file beside it not.
    ModBuilder mod;
    mod.orders({0}).patterns(1);
    ModSample sample;
    sample.lengthWords = 20000;
    sample.data = std::vector<std::uint8_t>(40000, 7);
    mod.sample(1, sample);
    folder.write("small/a.mod", mod.build());
    folder.write("small/b.mod", smallModule());
    folder.write("small/b.kv", OLD_TARGET);
    RunningProgram run(folder.path(), {KAVRIN_BINARY, "--each", "small/a.mod", "small/b.mod"});
    ASSERT_TRUE(run.waitForOutput(QUESTION, 10000));
    ASSERT_EQ(::kill(run.pid(), SIGINT), 0);
    RunResult result = run.finish();
    EXPECT_EQ(result.status, 128 + SIGINT);
    EXPECT_EQ(result.err.find("not written"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("small/a.kv: No space left on device\n"), std::string::npos) << result.err;
    EXPECT_EQ(folder.read("small/b.kv"), OLD_TARGET);
    EXPECT_EQ(folder.listing(), (Listing{"small", "small/a.mod", "small/b.kv", "small/b.mod"}));
}

}  // namespace
