#pragma once
// A new file that takes the place of a target only once it is complete. It is created in
// the target's own folder (a rename never crosses file systems): unnamed (O_TMPFILE),
// where the file system has that, so that nothing is ever left behind; otherwise under a
// hidden name that no other file has, removed on every failure and on SIGINT, SIGTERM
// and SIGHUP. Until commit() the target is exactly as it was, or absent.
#include <string>

#include "platform/files.h"

class StagedFile {
public:
    enum class Naming { Unnamed, Named };  // Unnamed falls back to Named where unsupported

    // `path` is where the file goes, `name` how the console shows it. The file gets the
    // permissions of any newly created file: 0666 less the umask.
    static StagedFile create(const std::string& path, const std::string& name,
                             Naming naming = Naming::Unnamed);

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
    StagedFile(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {}
    void giveName();
    void discard() noexcept;

    std::string path_;
    std::string name_;
    std::string temporaryPath_;
    FileHandle file_;
    bool unnamed_ = false;
};
