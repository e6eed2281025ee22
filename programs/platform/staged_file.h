#pragma once
// A new file that takes the place of a target only once it is complete. It is created in
// the target's own folder (a rename never crosses file systems): unnamed (O_TMPFILE),
// where the file system has that, so that nothing is ever left behind; otherwise under a
// hidden name that no other file has, removed on every failure and on every signal that
// ends the program (platform/signal_cleanup.h). Until commit() the target is exactly as it
// was, or absent. On Windows (windows/staged_file.cpp) the file is always named, hidden,
// flushed and moved over the target with MoveFileExW, and removed on every console event.
#include <cstdio>  // rename()
#include <string>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>  // fchmod()
#endif

#include "platform/files.h"

// A hidden name in the folder of `path` that no file is likely to have:
// ".kavrin-" and six random letters.
std::string randomTemporaryName(const std::string& path);

// The calls that decide where the file lands: the system's own, or stand-ins a test uses
// to make a close or the rename fail, or to hand out temporary names it chose. (Windows
// moves the file with MoveFileExW, whose stand-in is in windows/staged_calls.h; rename
// has no part there.)
struct StagingCalls {
    int (*close)(int fd) = ::close;
    int (*rename)(const char* from, const char* to) = ::rename;
    std::string (*temporaryName)(const std::string& path) = randomTemporaryName;
    // Where the system shows the process's open files (Linux's /proc), through which an
    // unnamed file is given its name at the end; where it is missing (a container without
    // /proc), every file is staged under a name from the start.
    const char* descriptorFolder = "/proc/self/fd";
#ifndef _WIN32
    // What gives the new file the old one's permissions; a test looks at the file first.
    int (*changeMode)(int fd, mode_t mode) = ::fchmod;
#endif
};

class StagedFile {
public:
    enum class Naming { Unnamed, Named };  // Unnamed falls back to Named where unsupported

    // `path` is where the file goes, `name` how the console shows it. A new file gets the
    // permissions of any newly created file, 0666 less the umask; on POSIX systems a file
    // that replaces another has its permissions (and, for root, its owner and group) from
    // the start. On Windows the file has its folder's inherited access rights.
    static StagedFile create(const std::string& path, const std::string& name,
                             Naming naming = Naming::Unnamed, StagingCalls calls = {});

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();  // an uncommitted file is removed

    int fd() const { return file_.fd(); }
    bool isUnnamed() const { return unnamed_; }
    // The temporary name, empty while the file has none.
    const std::string& temporaryPath() const { return temporaryPath_; }

    // Closes the file, reporting a failed close, and renames it over the target. On a
    // failure the temporary file is removed and the target is left as it was.
    void commit();

private:
    StagedFile(std::string path, std::string name, StagingCalls calls)
        : path_(std::move(path)), name_(std::move(name)), calls_(calls) {}
    void giveName();
    void discard() noexcept;

    std::string path_;
    std::string name_;
    std::string temporaryPath_;
    StagingCalls calls_;
    FileHandle file_;
    bool unnamed_ = false;
};
