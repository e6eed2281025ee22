#pragma once
// Faults of the system a program runs on, made for a test: a full disk, and writes slowed
// down far enough that a test can act while the program runs.
#include <string>
#include <sys/types.h>
#include <vector>

// A tmpfs of 64 KiB mounted at `where` (created if missing) while the object lives. Needs
// root; mounted() says whether it worked, error() why not.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& where);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string where_;
    bool mounted_ = false;
    std::string error_;
};

// The file `from` mounted over the file `onto` (a bind mount) while the object lives, so
// that a rename over `onto` fails with EBUSY. Needs root; mounted() says whether it worked.
class BindMount {
public:
    BindMount(const std::string& from, const std::string& onto);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string onto_;
    bool mounted_ = false;
    std::string error_;
};

// A file system with no unnamed files (no O_TMPFILE), so that the programs stage their
// files under a hidden name: an 8 MiB vfat image made at `image` with mkfs.vfat and
// mounted at `where` (created if missing) through a loop device while the object lives.
// Needs root, dosfstools and a kernel with vfat; mounted() says whether it worked, error()
// why not.
class VfatImage {
public:
    VfatImage(const std::string& image, const std::string& where);
    ~VfatImage();
    VfatImage(const VfatImage&) = delete;
    VfatImage& operator=(const VfatImage&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string where_;
    bool mounted_ = false;
    std::string error_;
};

// Why writes cannot be slowed down here, or empty when they can: strace must be installed
// and allowed to trace (a container may forbid ptrace).
std::string whyNoSlowWrites();

// `program` and its arguments under strace, each call of `writeCall` ("write", "writev")
// held back by `delayMs`. A sanitizer build's leak check cannot run under ptrace and is
// turned off there.
std::vector<std::string> withSlowWrites(const std::string& writeCall, int delayMs, const std::string& program,
                                        const std::vector<std::string>& args);

// The traced program: strace's only child.
pid_t childOf(pid_t parent);
