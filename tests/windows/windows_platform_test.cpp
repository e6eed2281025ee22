// The Windows platform layer on a real (wine or Windows) file system: names in other
// alphabets and with blanks open, stat and are created exactly as typed; device names
// are never files; the same-file guard sees one file under every spelling; and the
// staged file's every failure (flush, move, names taken) removes the temporary file and
// leaves the target exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

#include "platform/bounded_read.h"
#include "platform/command_words.h"
#include "platform/fd_streams.h"
#include "platform/files.h"
#include "platform/platform_error.h"
#include "platform/staged_file.h"
#include "platform/windows/staged_calls.h"
#include "platform/windows/windows_calls.h"

#include <shellapi.h>  // after windows.h, whose types it takes

namespace {

// A fresh folder of the test's own, removed with everything in it afterwards.
class WindowsFiles : public ::testing::Test {
protected:
    // The process id keeps two runs of the tests apart and the counter two tests of one run.
    // GetTempPathW ends its path in a backslash, so the name is appended directly, and folder_
    // gets one of its own so that path() can append a name too.
    void SetUp() override {
        wchar_t base[MAX_PATH];
        ASSERT_NE(::GetTempPathW(MAX_PATH, base), 0u);
        std::wstring name = std::wstring(base) + L"kavrin-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++counter_);
        ASSERT_TRUE(::CreateDirectoryW(name.c_str(), nullptr));
        folder_ = narrowText(name) + "\\";
    }

    // The replaceable calls are shared by the whole process, so they go back to the system's own
    // here; a replacement left in place would make later tests fail for the wrong reason.
    // googletest runs this after a failed assertion too.
    void TearDown() override {
        staged_calls::flush = ::FlushFileBuffers;
        staged_calls::move = ::MoveFileExW;
        sharingPause = ::Sleep;
        // DeleteFileW refuses a read-only file, and a test may leave one, so the attributes are
        // reset before anything is deleted.
        for (const std::string& entry : entries()) {
            ::SetFileAttributesW(widePath(folder_ + entry).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        for (const std::string& entry : entries()) ::DeleteFileW(widePath(folder_ + entry).c_str());
        ::RemoveDirectoryW(widePath(folder_).c_str());
    }

    std::string path(const std::string& name) const { return folder_ + name; }

    void writeFile(const std::string& name, const std::string& bytes) const {
        // CREATE_ALWAYS empties a file that is already there, so a test can call this again to
        // reset its target. The share mode of 0 keeps others out until the handle is closed.
        HANDLE file = ::CreateFileW(widePath(path(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ::CloseHandle(file);
    }

    std::string readFile(const std::string& name) const {
        return std::string(reinterpret_cast<const char*>(readBoundedFile(path(name), 1 << 20).bytes.data()),
                           readBoundedFile(path(name), 1 << 20).bytes.size());
    }

    // The folder's entries as the system spells them, converted back to UTF-8.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        // The search returns hidden entries too, so a temporary file left behind shows up in the
        // list although it carries the hidden attribute.
        HANDLE search = ::FindFirstFileW(widePath(folder_ + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            std::string name = narrowText(found.cFileName);
            if (name != "." && name != "..") names.push_back(name);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    }

    static void writeStaged(StagedFile& staged, const std::string& bytes) {
        FdStream stream{staged.fd()};
        ByteWriter writer = writerOf(stream);
        ByteRun run{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
        writer.writeAll(writer.context, &run, 1);
    }

    std::string folder_;
    static inline int counter_ = 0;
};

// A text-mode descriptor would fold the \r\n into one byte and stop reading at \x1a (Ctrl-Z), so a
// comparison with this text shows whether the bytes were left alone.
const std::string OLD_TARGET = "old bytes\r\n\x1a of the target";
// The length is passed since the text holds a zero byte: without the 12 the string would end after
// Mus1, \x10 and \x07, six bytes. The lone \n would grow to two bytes in text mode.
const std::string NEW_BYTES = std::string("Mus1\x10\x07\x00\n\r\n\x1a\xff", 12);  // no byte translated

// The last name starts with a character that takes four bytes in UTF-8 and a surrogate pair in
// UTF-16, and the second has two blanks in a row. Each name goes through the whole round: create,
// write, commit, stat, read and open.
TEST_F(WindowsFiles, NamesInOtherAlphabetsAndWithBlanksAreCreatedAndFoundAsTyped) {
    const std::vector<std::string> names = {"Démo ünï.kv", "Мелодия  два.kv", "曲 名.kv", "\xF0\x9F\x8E\xB5 song.kv"};
    for (const std::string& name : names) {
        StagedFile staged = StagedFile::create(path(name), name);
        writeStaged(staged, NEW_BYTES);
        staged.commit();
        FileStatus status = statPath(path(name), name);
        EXPECT_TRUE(status.exists && status.isRegular) << name;
        EXPECT_EQ(status.size, static_cast<std::int64_t>(NEW_BYTES.size())) << name;
        EXPECT_EQ(readFile(name), NEW_BYTES) << name;
        FileHandle opened = openRegularFile(path(name), name);
        // The identity taken from an open handle has to agree with the one taken from the path.
        EXPECT_TRUE(opened.status().sameFileAs(status)) << name;
    }
    std::vector<std::string> listed = entries();
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);  // exactly these names, no temporary file left
}

TEST_F(WindowsFiles, TheSameFileUnderEverySpellingIsOneFile) {
    writeFile("Tune.mod", "module");
    // Same contents and size as Tune.mod, so a guard that compared those instead of the file's
    // identity would fail below.
    writeFile("other.mod", "module");
    FileStatus tune = statPath(path("Tune.mod"), "Tune.mod");
    for (const std::string& spelling : {path("TUNE.MOD"), path("tune.mod"), folder_ + ".\\Tune.mod",
                                        folder_ + "/tune.MOD"}) {
        EXPECT_TRUE(statPath(spelling, spelling).sameFileAs(tune)) << spelling;
    }
    EXPECT_FALSE(statPath(path("other.mod"), "other.mod").sameFileAs(tune));
    EXPECT_FALSE(statPath(path("missing.mod"), "missing.mod").sameFileAs(tune));
    EXPECT_EQ(resolvePath("MiXeD.Mod"), "MiXeD.Mod");  // the file system ignores case itself
}

TEST_F(WindowsFiles, DeviceNamesAreNeverRegularFiles) {
    // The list covers a bare name, one with an extension, two inside the test's own folder and the
    // explicit device path \\.\NUL, in upper and lower case.
    for (const std::string& name : {std::string("NUL"), std::string("con.kv"), path("COM1.KV"), path("lpt1"),
                                    std::string("\\\\.\\NUL")}) {
        FileStatus status = statPath(name, name);
        EXPECT_TRUE(status.exists) << name;
        EXPECT_FALSE(status.isRegular) << name;
        EXPECT_FALSE(status.isDirectory) << name;
        try {
            openRegularFile(name, name);
            ADD_FAILURE() << name << " opened as a file";
        } catch (const PlatformError& error) {
            EXPECT_STREQ(error.what(), NOT_REGULAR_FILE) << name;
        }
        EXPECT_THROW(readBoundedFile(name, 100), PlatformError) << name;
    }
}

TEST_F(WindowsFiles, AFolderAndAMissingFileAreToldApart) {
    FileStatus folder = statPath(folder_, "folder");
    EXPECT_TRUE(folder.exists && folder.isDirectory && !folder.isRegular);
    EXPECT_FALSE(statPath(path("none.kv"), "none.kv").exists);
    // The system reports a missing folder on the way with a different error code than a missing
    // file; both have to come out as not existing.
    EXPECT_FALSE(statPath(path("no folder\\none.kv"), "none.kv").exists);
    try {
        // The two arguments differ in case, so the check on error.name() shows that the error
        // carries the name given for display and not the path.
        openRegularFile(path("none.mod"), "NONE.MOD");
        ADD_FAILURE() << "a missing file opened";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.name(), "NONE.MOD");
        EXPECT_STREQ(error.what(), std::strerror(ENOENT));
    }
}

TEST_F(WindowsFiles, AStagedFileIsHiddenBesideTheTargetUntilItReplacesIt) {
    writeFile("TUNE.KV", OLD_TARGET);
    StagedFile staged = StagedFile::create(path("TUNE.KV"), "TUNE.KV");
    std::string temporary = staged.temporaryPath();
    EXPECT_EQ(temporary.rfind(path(".kavrin-"), 0), 0u) << temporary;
    EXPECT_NE(::GetFileAttributesW(widePath(temporary).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    writeStaged(staged, NEW_BYTES);
    EXPECT_EQ(readFile("TUNE.KV"), OLD_TARGET);  // untouched until the commit
    staged.commit();
    EXPECT_EQ(readFile("TUNE.KV"), NEW_BYTES);
    // A renamed file keeps its attributes, so the hidden one of the temporary file has to be taken
    // off for the target to be visible.
    EXPECT_EQ(::GetFileAttributesW(widePath(path("TUNE.KV")).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(entries(), std::vector<std::string>{"TUNE.KV"});
}

// Each failing call of the commit, and a staged file dropped without a commit: the
// temporary file is gone and the target holds its old bytes.
TEST_F(WindowsFiles, EveryFailureLeavesTheTargetAsItWasAndNoTemporaryFile) {
    struct Failure {
        const char* what;
        void (*inject)();
        const char* reason;  // what the user is told
    };
    const std::vector<Failure> failures = {
        {"flush", [] { staged_calls::flush = [](HANDLE) -> BOOL { ::SetLastError(ERROR_DISK_FULL); return FALSE; }; },
         "No space left on device"},
        {"move",
         [] {
             staged_calls::move = [](LPCWSTR, LPCWSTR, DWORD) -> BOOL {
                 ::SetLastError(ERROR_ACCESS_DENIED);
                 return FALSE;
             };
         },
         "Permission denied"},
    };
    for (const Failure& failure : failures) {
        writeFile("TUNE.KV", OLD_TARGET);
        failure.inject();
        StagedFile staged = StagedFile::create(path("TUNE.KV"), "TUNE.KV");
        writeStaged(staged, NEW_BYTES);
        try {
            staged.commit();
            ADD_FAILURE() << failure.what << ": the commit succeeded";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.name(), "TUNE.KV") << failure.what;
            EXPECT_STREQ(error.what(), failure.reason) << failure.what;
        }
        // `staged` is still alive here, so the clean-up must have been done by the failed commit
        // itself and not by the destructor.
        EXPECT_EQ(readFile("TUNE.KV"), OLD_TARGET) << failure.what;
        EXPECT_EQ(entries(), std::vector<std::string>{"TUNE.KV"}) << failure.what;
        // Both calls are restored before the next entry, so each round has one fault only, and the
        // block below runs on the real ones.
        staged_calls::flush = ::FlushFileBuffers;
        staged_calls::move = ::MoveFileExW;
    }
    {
        StagedFile dropped = StagedFile::create(path("TUNE.KV"), "TUNE.KV");
        writeStaged(dropped, NEW_BYTES);
    }
    EXPECT_EQ(readFile("TUNE.KV"), OLD_TARGET);
    EXPECT_EQ(entries(), std::vector<std::string>{"TUNE.KV"});
}

TEST_F(WindowsFiles, ATakenTemporaryNameIsPassedOverAndNeverReplaced) {
    // Static so that the lambdas can use them without a capture. They outlive the test, so both
    // are set afresh whenever it runs.
    static int calls = 0;
    static std::string folder;
    calls = 0;
    folder = folder_;
    StagingCalls twiceTaken;
    // Calls one and two give the taken name and the third a free one, so creation has to come back
    // for a new name twice.
    twiceTaken.temporaryName = [](const std::string&) { return folder + (++calls <= 2 ? ".kavrin-aaaaaa" : ".kavrin-bbbbbb"); };
    writeFile(".kavrin-aaaaaa", "someone else's");
    StagedFile staged = StagedFile::create(path("NEW.KV"), "NEW.KV", StagedFile::Naming::Named, twiceTaken);
    EXPECT_EQ(staged.temporaryPath(), path(".kavrin-bbbbbb"));
    writeStaged(staged, NEW_BYTES);
    staged.commit();
    EXPECT_EQ(readFile(".kavrin-aaaaaa"), "someone else's");
    EXPECT_EQ(readFile("NEW.KV"), NEW_BYTES);

    StagingCalls alwaysTaken;
    // Creation has to give up with an error after some number of tries; a loop without a bound
    // would hang here.
    alwaysTaken.temporaryName = [](const std::string&) { return folder + ".kavrin-aaaaaa"; };
    EXPECT_THROW(StagedFile::create(path("OTHER.KV"), "OTHER.KV", StagedFile::Naming::Named, alwaysTaken),
                 PlatformError);
    EXPECT_FALSE(statPath(path("OTHER.KV"), "OTHER.KV").exists);
}

TEST_F(WindowsFiles, TemporaryNamesAreHiddenNamesInTheTargetsFolder) {
    // Covers a full path, a relative one with a slash, a drive without a separator and a bare
    // name. Staging beside the target keeps both on one volume, where the move is a plain rename.
    for (const std::string& target : {std::string("C:\\games\\TUNE.KV"), std::string("sub/tune.kv"),
                                      std::string("D:tune.kv"), std::string("tune.kv")}) {
        std::string name = randomTemporaryName(target);
        // Every target ends in a file name of 7 characters; what is left is the folder with its
        // separator, such as "D:" for D:tune.kv, or nothing for tune.kv.
        std::string folder = target.substr(0, target.size() - 7);
        EXPECT_EQ(name.substr(0, folder.size() + 8), folder + ".kavrin-") << target;
        // ".kavrin-" has 8 characters and six random ones follow, so D:tune.kv gives 2 + 14 = 16.
        EXPECT_EQ(name.size(), folder.size() + 14) << target;
    }
    EXPECT_NE(randomTemporaryName("x.kv"), randomTemporaryName("x.kv"));
}

// A close that fails (a write error that shows only then, on a network share) is a
// failure like any other.
TEST_F(WindowsFiles, AFailedCloseIsReportedAndLeavesTheTargetAsItWas) {
    writeFile("TUNE.KV", OLD_TARGET);
    StagingCalls failingClose;
    // The descriptor is really closed before the failure is reported: one left open could keep
    // Windows from deleting the temporary file, and the listing below would show it.
    failingClose.close = [](int fd) {
        ::_close(fd);
        errno = EIO;
        return -1;
    };
    StagedFile staged = StagedFile::create(path("TUNE.KV"), "TUNE.KV", StagedFile::Naming::Named, failingClose);
    writeStaged(staged, NEW_BYTES);
    EXPECT_THROW(staged.commit(), PlatformError);
    EXPECT_EQ(readFile("TUNE.KV"), OLD_TARGET);
    EXPECT_EQ(entries(), std::vector<std::string>{"TUNE.KV"});
}

TEST_F(WindowsFiles, StreamsReadAtAnOffsetAndKeepEveryByte) {
    std::string bytes;
    // The low byte of i * 7 runs through all 256 values every 256 steps, so line ends and \x1a
    // occur throughout; text mode would change the count or the contents.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
    writeFile("data.bin", bytes);
    FileHandle file = openRegularFile(path("data.bin"), "data.bin");
    FdStream stream{file.fd()};
    ByteReader reader = readerOf(stream);
    std::vector<std::uint8_t> buffer(100);
    // 65530 + 100 goes past 65536, so the read crosses the 64 KiB mark.
    EXPECT_EQ(reader.readAt(reader.context, 65530, buffer.data(), buffer.size()), 100u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), bytes.substr(65530, 100));
    // Only 70000 - 69990 = 10 bytes are left, so a short count is returned; from an offset past
    // the end the count is 0.
    EXPECT_EQ(reader.readAt(reader.context, 69990, buffer.data(), buffer.size()), 10u);
    EXPECT_EQ(reader.readAt(reader.context, 80000, buffer.data(), buffer.size()), 0u);
}

// The file another program holds open without sharing it, and the pauses between tries.
HANDLE heldFile = INVALID_HANDLE_VALUE;
int pausesTaken = 0;
// Has to stay below SHARING_ATTEMPTS, the number of pauses after which the reader gives up, or the
// file would not be let go in time.
constexpr int PAUSES_BEFORE_LETTING_GO = 3;

// Takes the place of Sleep, hence WINAPI and the unused DWORD. At the third pause it closes the
// handle and marks it invalid, so the test does not close it a second time.
void WINAPI pauseThenLetGo(DWORD) {
    if (++pausesTaken == PAUSES_BEFORE_LETTING_GO && heldFile != INVALID_HANDLE_VALUE) {
        ::CloseHandle(heldFile);
        heldFile = INVALID_HANDLE_VALUE;
    }
}

void WINAPI pauseHolding(DWORD) { ++pausesTaken; }

// A target the game or a virus scanner holds for a moment is read once it lets go; one
// held throughout is "open in another program", after about a second of tries (here
// counted, not waited for).
TEST_F(WindowsFiles, AFileHeldByAnotherProgramIsTriedAgainThenNamedAsOpenElsewhere) {
    writeFile("held.kv", OLD_TARGET);
    for (bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "let go after a while" : "held throughout");
        // A share mode of 0 refuses every other open of the file, even one from this same process,
        // so no second program is needed.
        heldFile = ::CreateFileW(widePath(path("held.kv")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(heldFile, INVALID_HANDLE_VALUE);
        pausesTaken = 0;
        sharingPause = letsGo ? pauseThenLetGo : pauseHolding;
        try {
            // When the file is let go, three tries fail, the pause after the third releases it and
            // the fourth succeeds, which makes the count of pauses exact.
            std::vector<std::uint8_t> start = readFileStart(path("held.kv"), "held.kv", 4);
            EXPECT_TRUE(letsGo) << "read while another program held it without sharing";
            EXPECT_EQ(std::string(start.begin(), start.end()), OLD_TARGET.substr(0, 4));
            EXPECT_EQ(pausesTaken, PAUSES_BEFORE_LETTING_GO);
        } catch (const PlatformError& error) {
            EXPECT_FALSE(letsGo) << error.what();
            EXPECT_STREQ(error.what(), OPEN_ELSEWHERE);
            EXPECT_EQ(pausesTaken, SHARING_ATTEMPTS);
        }
        // In the second round the handle is still open here; it has to be closed before TearDown,
        // which could not delete a held file.
        if (heldFile != INVALID_HANDLE_VALUE) ::CloseHandle(heldFile);
        heldFile = INVALID_HANDLE_VALUE;
    }
}

// --force over a read-only target: the new file takes its place and is read-only too.
TEST_F(WindowsFiles, AReadOnlyTargetReplacedStaysReadOnly) {
    writeFile("kept.kv", OLD_TARGET);
    ASSERT_TRUE(::SetFileAttributesW(widePath(path("kept.kv")).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(statPath(path("kept.kv"), "kept.kv").writeProtected);
    StagedFile staged = StagedFile::create(path("kept.kv"), "kept.kv");
    writeStaged(staged, NEW_BYTES);
    staged.commit();
    EXPECT_EQ(readFile("kept.kv"), NEW_BYTES);
    DWORD attributes = ::GetFileAttributesW(widePath(path("kept.kv")).c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_TRUE(statPath(path("kept.kv"), "kept.kv").writeProtected);
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.kv"});

    // A move that fails leaves the old file read-only and no read-only temporary file.
    sharingPause = [](DWORD) {};
    staged_calls::move = [](LPCWSTR, LPCWSTR, DWORD) -> BOOL {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    };
    StagedFile failing = StagedFile::create(path("kept.kv"), "kept.kv");
    // The old text goes in this time, as the target now holds NEW_BYTES; finding NEW_BYTES
    // afterwards proves that nothing was replaced.
    writeStaged(failing, OLD_TARGET);
    EXPECT_THROW(failing.commit(), PlatformError);
    EXPECT_EQ(readFile("kept.kv"), NEW_BYTES);
    EXPECT_NE(::GetFileAttributesW(widePath(path("kept.kv")).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // DeleteFileW would refuse a temporary file that had already been made read-only, so one left
    // behind for that reason would be listed here.
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.kv"});
}

// The system's own words for an error that has no errno are asked for in English (the
// programs' other words are), so they are plain ASCII in any language of Windows.
TEST(WindowsMessages, SystemMessagesAreInEnglish) {
    for (DWORD code : {DWORD{ERROR_INVALID_FUNCTION}, DWORD{ERROR_BAD_FORMAT}, DWORD{ERROR_NOT_READY}}) {
        std::string text = windowsError("x.kv", code).what();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("Windows error"), std::string::npos) << text;
        // This also rules out the line end that system messages normally come with. Bytes from
        // 0x80 up fail one of the two comparisons whether char is signed or not.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 0x7f; })) << text;
    }
}

// The words of a command line split as the system's own splitter splits them.
TEST(WindowsCommandLine, SplitsAsTheSystemDoes) {
    const std::wstring LINES[] = {
        LR"(kavrin.exe a b)",
        LR"("C:\Program Files\kavrin.exe" "my tune.mod" out)",
        LR"(kavrin.exe tune.mod "my folder\")",
        LR"(kavrin.exe a\\"b c" d a\\\"b C:\music\ "")",
    };
    for (const std::wstring& line : LINES) {
        SCOPED_TRACE(narrowText(line));
        int count = 0;
        wchar_t** system = ::CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(system, nullptr);
        std::vector<CommandWord> ours = splitWindowsCommandLine(narrowText(line));
        // Fatal on a mismatch, since the loop below indexes both lists up to the same count.
        ASSERT_EQ(ours.size(), static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) EXPECT_EQ(ours[static_cast<std::size_t>(k)].text, narrowText(system[k])) << k;
        ::LocalFree(system);
    }
}

// The programs beside this test, as Windows finds their resources.
std::wstring besideThisTest(const std::wstring& name) {
    wchar_t self[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    // Keeps everything up to and including the last separator, so C:\build\tests.exe leads to
    // C:\build\kavrin.exe; without a separator, npos + 1 is 0 and the bare name remains.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// Each program carries the manifest that real Windows reads before it runs it (wine
// pays it little heed): long paths, UTF-8 as the ANSI code page, the systems supported;
// and a version resource naming the program and the project's version.
TEST(WindowsPrograms, EachCarriesItsManifestAndVersion) {
    for (const wchar_t* program : {L"kavrin", L"kvinfo", L"kvplay"}) {
        std::wstring path = besideThisTest(std::wstring(program) + L".exe");
        SCOPED_TRACE(narrowText(path));
        // As a data file the program is only mapped for its resources; none of its code runs and
        // its DLLs are not loaded.
        HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << ::GetLastError();
        // 24 is the resource type of manifests and 1 the name under which a program's own is
        // looked up.
        HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        ASSERT_NE(found, nullptr) << "no manifest";
        HGLOBAL loaded = ::LoadResource(module, found);
        // Resource data is not promised a terminating zero, so the size is passed; the copy is
        // made before FreeLibrary unmaps the data.
        std::string manifest(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found));
        ::FreeLibrary(module);
        for (const char* part : {"<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<",
                                 "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8<",
                                 "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                                 "requestedExecutionLevel level=\"asInvoker\""}) {
            EXPECT_NE(manifest.find(part), std::string::npos) << part;
        }

        DWORD ignored = 0;
        DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<char> info(size);
        ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
        // Looks only in the string table 040904B0; a key missing there gives an empty text, which
        // fails the comparisons below.
        auto text = [&](const wchar_t* key) {
            wchar_t* value = nullptr;
            UINT length = 0;
            std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
            if (!::VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return std::string();
            // The length counts characters with the closing zero, which is dropped; the test for 0
            // keeps the unsigned subtraction from wrapping.
            return narrowText(std::wstring(value, length > 0 ? length - 1 : 0));
        };
        EXPECT_EQ(text(L"ProductVersion"), KAVRIN_VERSION);
        EXPECT_EQ(text(L"OriginalFilename"), narrowText(program) + ".exe");
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedLength = 0;
        ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength));
        // Each version word holds two 16-bit numbers: 1.2.3 is stored as 0x00010002 and
        // 0x00030000. The fourth number is left out, so KAVRIN_VERSION has to have three parts.
        std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
        EXPECT_EQ(numbers, KAVRIN_VERSION);
    }
}

}  // namespace
