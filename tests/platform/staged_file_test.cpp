// The last steps of a staged file, made to fail through stand-ins for close() and
// rename() and through temporary names a test chooses: every failure is reported, the
// old target stays as it was, nothing is left behind, and a signal that comes later
// names no file that is no longer being written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/platform_error.h"
#include "platform/signal_cleanup.h"
#include "platform/staged_file.h"
#include "tests/support/temp_folder.h"

namespace {

using Listing = std::vector<std::string>;
using Naming = StagedFile::Naming;

const std::string OLD_TARGET = "an earlier conversion\n";

// A close that reports the write error a network file system or a quota shows only
// there; the descriptor is gone all the same, as after a real failed close.
int closeFailing(int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
}

// A rename refused as one over a mount point is.
int renameFailing(const char*, const char*) {
    errno = EBUSY;
    return -1;
}

// The temporary names handed out, in turn, by namesInTurn().
std::vector<std::string> plannedNames;
std::size_t nextPlanned = 0;

std::string namesInTurn(const std::string&) {
    return plannedNames.at(std::min(nextPlanned++, plannedNames.size() - 1));
}

void planNames(const std::vector<std::string>& names) {
    plannedNames = names;
    nextPlanned = 0;
}

std::string naming(Naming naming) { return naming == Naming::Named ? "named" : "unnamed"; }

// A commit whose close or rename fails throws the reason and leaves the folder as it was.
TEST(StagedFileFaults, FailedCloseOrRenameIsReportedAndLeavesTheOldTarget) {
    struct Case {
        const char* what;
        StagingCalls calls;
        const char* reason;
    };
    StagingCalls closeFails;
    closeFails.close = closeFailing;
    StagingCalls renameFails;
    renameFails.rename = renameFailing;
    const Case cases[] = {
        {"close", closeFails, "Input/output error"},
        {"rename", renameFails, "Device or resource busy"},
    };
    for (const Case& test : cases) {
        for (Naming how : {Naming::Named, Naming::Unnamed}) {
            SCOPED_TRACE(std::string(test.what) + " fails, " + naming(how));
            TempFolder folder;
            folder.write("out.kv", OLD_TARGET);
            StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", how, test.calls);
            ASSERT_EQ(::write(staged.fd(), "new", 3), 3);
            try {
                staged.commit();
                ADD_FAILURE() << "a commit whose " << test.what << " failed passed as done";
            } catch (const PlatformError& error) {
                EXPECT_EQ(error.name(), "OUT.KV");
                EXPECT_STREQ(error.what(), test.reason);
            }
            EXPECT_EQ(folder.listing(), Listing{"out.kv"}) << "a temporary file was left behind";
            EXPECT_EQ(folder.read("out.kv"), OLD_TARGET);
        }
    }
}

// Where /proc is missing, an unnamed file could not be named at the end: every file is
// staged under a name from the start, and replaces the target all the same.
TEST(StagedFileFallbacks, WithoutTheDescriptorFolderTheFileIsNamedFromTheStart) {
    TempFolder folder;
    folder.write("out.kv", OLD_TARGET);
    StagingCalls noProc;
    noProc.descriptorFolder = "/nonexistent-proc/self/fd";
    StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", Naming::Unnamed, noProc);
    EXPECT_FALSE(staged.isUnnamed());
    EXPECT_EQ(staged.temporaryPath().rfind(folder / ".kavrin-", 0), 0u) << staged.temporaryPath();
    ASSERT_EQ(::write(staged.fd(), "new", 3), 3);
    staged.commit();
    EXPECT_EQ(folder.listing(), Listing{"out.kv"});
    EXPECT_EQ(folder.read("out.kv"), "new");
}

// A temporary name that is taken, by a file or by a link to one, is passed over: the new
// file is always one that did not exist, and nothing already there is written through.
TEST(StagedFileFaults, TakenTemporaryNamesArePassedOverWithoutTouchingWhatHasThem) {
    TempFolder folder;
    folder.write("out.kv", OLD_TARGET);
    folder.write("elsewhere", "someone else's file\n");
    folder.write(".kavrin-taken", "another run's file\n");
    ASSERT_EQ(::symlink("elsewhere", (folder / ".kavrin-link").c_str()), 0);
    for (Naming how : {Naming::Named, Naming::Unnamed}) {
        SCOPED_TRACE(naming(how));
        planNames({folder / ".kavrin-taken", folder / ".kavrin-link", folder / ".kavrin-free"});
        StagingCalls calls;
        calls.temporaryName = namesInTurn;
        StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", how, calls);
        ASSERT_EQ(::write(staged.fd(), "new", 3), 3);
        staged.commit();
        EXPECT_EQ(folder.read("out.kv"), "new");
        EXPECT_EQ(folder.read(".kavrin-taken"), "another run's file\n");
        EXPECT_EQ(folder.read("elsewhere"), "someone else's file\n");
        EXPECT_EQ(folder.listing(), (Listing{".kavrin-link", ".kavrin-taken", "elsewhere", "out.kv"}));
    }
}

// A folder the file cannot be made in is reported for its own reason, not as a name that
// happened to be taken; only when every name tried is taken is that the reason.
TEST(StagedFileFaults, CreateErrorsAreReportedForTheirOwnReason) {
    TempFolder folder;
    for (Naming how : {Naming::Named, Naming::Unnamed}) {
        SCOPED_TRACE(naming(how));
        try {
            StagedFile::create(folder / "missing/out.kv", "MISSING/OUT.KV", how);
            ADD_FAILURE() << "a file was staged in a folder that does not exist";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.name(), "MISSING/OUT.KV");
            EXPECT_STREQ(error.what(), "No such file or directory");
        }
    }
    folder.write(".kavrin-taken", "another run's file\n");
    planNames({folder / ".kavrin-taken"});
    StagingCalls calls;
    calls.temporaryName = namesInTurn;
    try {
        StagedFile::create(folder / "out.kv", "OUT.KV", Naming::Named, calls);
        ADD_FAILURE() << "a file was staged under a name that was taken";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), "File exists");
    }
    EXPECT_EQ(folder.listing(), Listing{".kavrin-taken"});
}

// What a child process that installed the signal cleanup, ran `steps` and then got
// SIGINT wrote on its standard error, and whether it died of the signal.
struct SignalOutcome {
    bool diedOfSignal = false;
    std::string message;
};

template <typename Steps>
SignalOutcome interruptAfter(const TempFolder& folder, Steps steps) {
    std::string errors = folder / "errors.txt";
    pid_t child = ::fork();
    if (child == 0) {
        int out = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDERR_FILENO);
        ::close(out);
        installSignalCleanup();
        steps();
        ::raise(SIGINT);
        ::_exit(0);
    }
    SignalOutcome outcome;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return outcome;
    outcome.diedOfSignal = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
    outcome.message = folder.read("errors.txt");
    ::unlink(errors.c_str());
    return outcome;
}

// A signal that comes after a staged file was given up (dropped, or its commit failed),
// say at the next file's overwrite question, names no target; one that comes while a
// staged file, handed on to a new owner, is still being written removes it.
TEST(StagedFileFaults, ASignalNamesOnlyAFileStillBeingWritten) {
    for (Naming how : {Naming::Named, Naming::Unnamed}) {
        SCOPED_TRACE(naming(how));
        TempFolder folder;
        folder.write("out.kv", OLD_TARGET);
        SignalOutcome dropped = interruptAfter(folder, [&] {
            StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", how);
        });
        EXPECT_TRUE(dropped.diedOfSignal);
        EXPECT_EQ(dropped.message, "");

        SignalOutcome failed = interruptAfter(folder, [&] {
            StagingCalls calls;
            calls.rename = renameFailing;
            StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", how, calls);
            try {
                staged.commit();
            } catch (const PlatformError&) {
            }
        });
        EXPECT_TRUE(failed.diedOfSignal);
        EXPECT_EQ(failed.message, "");

        SignalOutcome handedOn = interruptAfter(folder, [&] {
            std::optional<StagedFile> owner;
            {
                StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", how);
                owner.emplace(std::move(staged));
            }  // the moved-from file goes here, the staged one stays in `owner`
            ::raise(SIGINT);
        });
        EXPECT_TRUE(handedOn.diedOfSignal);
        EXPECT_NE(handedOn.message.find("OUT.KV: not written, interrupted\n"), std::string::npos)
            << handedOn.message;
        EXPECT_EQ(folder.listing(), Listing{"out.kv"});
        EXPECT_EQ(folder.read("out.kv"), OLD_TARGET);
    }
}

mode_t modeOfDescriptor(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? (status.st_mode & 07777) : 0;
}

// A file that replaces another has the old one's permissions from the moment it exists,
// named or not: nobody the old file kept out can open the new one while it is written.
// Where the old group cannot be kept (another user replaces the file, so fchown fails),
// the group of the new file gets only what everyone else has.
TEST(StagedFilePermissions, AReplacingFileIsNeverMoreOpenThanTheOldOne) {
    for (Naming naming : {Naming::Unnamed, Naming::Named}) {
        TempFolder folder;
        folder.write("out.kv", OLD_TARGET);
        ASSERT_EQ(::chmod((folder / "out.kv").c_str(), 0600), 0);
        StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", naming);
        EXPECT_EQ(modeOfDescriptor(staged.fd()), 0600u);
        if (!staged.temporaryPath().empty()) {
            struct stat named {};
            ASSERT_EQ(::stat(staged.temporaryPath().c_str(), &named), 0);
            EXPECT_EQ(named.st_mode & 07777, 0600u);
        }
    }
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
    TempFolder folder;
    folder.write("out.kv", OLD_TARGET);
    ASSERT_EQ(::chown((folder / "out.kv").c_str(), 4321, 4321), 0);
    ASSERT_EQ(::chmod((folder / "out.kv").c_str(), 0664), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);  // the test's own folder, for the other user
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A user outside group 4321 replaces the file.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", Naming::Named);
        ::_exit(modeOfDescriptor(staged.fd()) == 0644 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the group kept write access it should not have; 2: setuid failed";
}

// The mode the new file had when the old one's permissions were about to be given to it.
mode_t modeBeforeTakeOver = 0;

int changeModeLooking(int fd, mode_t mode) {
    modeBeforeTakeOver = modeOfDescriptor(fd);
    return ::fchmod(fd, mode);
}

// Until the old file's permissions are given to it, the new file is its owner's alone,
// whatever the umask: created 0666 it would be open to everyone for that moment (and for
// good where the file system drops the later chmod).
TEST(StagedFilePermissions, TheNewFileIsItsOwnersAloneUntilItTakesTheOldPermissions) {
    mode_t umaskBefore = ::umask(0);
    for (Naming naming : {Naming::Named, Naming::Unnamed}) {
        SCOPED_TRACE(::naming(naming));
        TempFolder folder;
        folder.write("out.kv", OLD_TARGET);
        ASSERT_EQ(::chmod((folder / "out.kv").c_str(), 0664), 0);
        StagingCalls calls;
        calls.changeMode = changeModeLooking;
        modeBeforeTakeOver = 07777;
        StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", naming, calls);
        EXPECT_EQ(modeBeforeTakeOver & 0077, 0u) << std::oct << modeBeforeTakeOver;
        EXPECT_EQ(modeOfDescriptor(staged.fd()), 0664u);
    }
    ::umask(umaskBefore);
}

// The set-user-id, set-group-id and sticky bits of the old file are not the new one's: a
// KV file that replaced a 4755 program must not run as its owner.
TEST(StagedFilePermissions, SetIdBitsAreNotCarriedOver) {
    struct Case {
        mode_t old, now;
    };
    const Case CASES[] = {{04755, 0755}, {02750, 0750}, {06711, 0711}, {01644, 0644}};
    for (Naming naming : {Naming::Named, Naming::Unnamed}) {
        for (const Case& c : CASES) {
            SCOPED_TRACE(::naming(naming) + " " + std::to_string(c.old));
            TempFolder folder;
            folder.write("out.kv", OLD_TARGET);
            ASSERT_EQ(::chmod((folder / "out.kv").c_str(), c.old), 0);
            struct stat set {};
            ASSERT_EQ(::stat((folder / "out.kv").c_str(), &set), 0);
            if ((set.st_mode & 07777) != c.old) continue;  // a system that took the bits away itself
            StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", naming);
            ASSERT_EQ(::write(staged.fd(), "new", 3), 3);
            staged.commit();
            struct stat now {};
            ASSERT_EQ(::stat((folder / "out.kv").c_str(), &now), 0);
            EXPECT_EQ(now.st_mode & 07777, c.now);
        }
    }
}

// Every signal whose default action ends the program removes a staged file under its
// hidden name, says so, and still ends the program as that signal does. The child waits,
// with the file staged, until the test has seen it ready; then the signal comes.
TEST(StagedFileSignals, EverySignalThatEndsTheProgramRemovesTheHiddenFile) {
    struct Case {
        int signalNumber;
        const char* reason;
    };
    const Case CASES[] = {
        {SIGHUP, "the terminal hung up"}, {SIGINT, "interrupted"},
        {SIGQUIT, "quit"},                {SIGTERM, "terminated"},
        {SIGUSR1, "user signal 1"},       {SIGUSR2, "user signal 2"},
        {SIGALRM, "alarm clock"},         {SIGVTALRM, "virtual timer expired"},
        {SIGPROF, "profiling timer expired"}, {SIGXCPU, "CPU time limit exceeded"},
        {SIGXFSZ, "file size limit exceeded"}, {SIGIO, "I/O possible"},
        {SIGABRT, "aborted"},             {SIGRTMIN + 1, "real-time signal"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(strsignal(c.signalNumber));
        TempFolder folder;
        folder.write("out.kv", OLD_TARGET);
        int ready[2], hold[2], messages[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(hold), 0);
        ASSERT_EQ(::pipe(messages), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);  // QUIT, XCPU, XFSZ and ABRT dump core by default
            ::dup2(messages[1], STDERR_FILENO);
            for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) ::signal(signalNumber, SIG_DFL);
            installSignalCleanup();
            StagedFile staged = StagedFile::create(folder / "out.kv", "OUT.KV", Naming::Named);
            char byte = staged.temporaryPath().empty() ? 'n' : 'y';
            if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
            if (::read(hold[0], &byte, 1) < 0) ::_exit(4);  // never written: the signal ends the wait
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(messages[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'y') << "the file was staged under a name";
        EXPECT_EQ(folder.listing().size(), 2u) << "the hidden file lies beside the target";
        ASSERT_EQ(::kill(child, c.signalNumber), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::string said;
        char chunk[256];
        for (ssize_t got; (got = ::read(messages[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(got));
        for (int fd : {ready[0], hold[0], hold[1], messages[0]}) ::close(fd);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber) << status;
        EXPECT_EQ(said, std::string("kavrin: OUT.KV: not written, ") + c.reason + "\n") << said;
        EXPECT_EQ(folder.listing(), Listing{"out.kv"});
        EXPECT_EQ(folder.read("out.kv"), OLD_TARGET);
    }
}

}  // namespace

#include "tests/support/corpus_files.h"

namespace {

// A corpus kept as a folder of folders is found whole (-DKAVRIN_CORPUS_DIR at such a
// folder once failed every corpus test with no module found), its notes left out.
TEST(CorpusFiles, AreFoundInSubFoldersTooWithoutTheNotes) {
    TempFolder folder;
    folder.makeFolder("one");
    folder.makeFolder("two");
    folder.makeFolder("two/deeper");
    for (const char* name : {"top.mod", "SOURCES.md", "one/a.mod", "two/b.MOD", "two/deeper/c.mod", "two/NOTES.md"}) {
        folder.write(name, std::string("x"));
    }
    std::vector<std::string> found;
    for (const std::filesystem::path& path : corpusFiles(folder.path())) {
        found.push_back(path.lexically_relative(folder.path()).generic_string());
    }
    EXPECT_EQ(found, (Listing{"one/a.mod", "top.mod", "two/b.MOD", "two/deeper/c.mod"}));
    EXPECT_TRUE(corpusFiles(folder / "missing").empty());
}

}  // namespace
