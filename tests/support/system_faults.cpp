/*
 * Sets up mounts and traced command lines for tests that need a failing or slow system. Each
 * mounting class does its work in the constructor, records success in mounted_ or the reason in
 * error_, and its destructor undoes only a mount that succeeded. The slow-write helpers go in
 * order: whyNoSlowWrites first, then the command line from withSlowWrites is started, and childOf
 * finds the program under strace.
 */
#include "tests/support/system_faults.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/program_run.h"

SmallFileSystem::SmallFileSystem(const std::string& where) : where_(where) {
    ::mkdir(where.c_str(), 0755);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0) {
        mounted_ = true;
    } else {
        error_ = std::strerror(errno);
    }
}

// MNT_DETACH takes the mount out of the tree at once, even while a file on it is still open.
SmallFileSystem::~SmallFileSystem() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

BindMount::BindMount(const std::string& from, const std::string& onto) : onto_(onto) {
    if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        mounted_ = true;
    } else {
        error_ = std::strerror(errno);
    }
}

BindMount::~BindMount() {
    if (mounted_) ::umount2(onto_.c_str(), MNT_DETACH);
}

namespace {

bool kernelKnows(const std::string& fileSystem) {
    std::ifstream known("/proc/filesystems");
    std::string word;
    while (known >> word) {
        if (word == fileSystem) return true;
    }
    return false;
}

}  // namespace

VfatImage::VfatImage(const std::string& image, const std::string& where) : where_(where) {
    if (::geteuid() != 0) {
        error_ = "mounting an image needs root";
        return;
    }
    if (!kernelKnows("vfat")) {
        error_ = "this kernel has no vfat file system (none in /proc/filesystems)";
        return;
    }
    // sh hands the word after the script to it as $0, so a path with blanks arrives whole. 8192
    // counts blocks of 1 KiB, which makes the 8 MiB.
    RunResult made = runCommand("/", {"sh", "-c", "PATH=$PATH:/sbin:/usr/sbin; mkfs.vfat -C \"$0\" 8192", image});
    if (made.status != 0) {
        error_ = "mkfs.vfat (dosfstools) could not make the image: " + made.err;
        return;
    }
    ::mkdir(where.c_str(), 0755);
    RunResult mount = runCommand("/", {"mount", "-o", "loop", image, where});
    if (mount.status != 0) {
        error_ = "the image could not be mounted: " + mount.err;
        return;
    }
    mounted_ = true;
}

VfatImage::~VfatImage() {
    // The loop device is let go with the mount (mount -o loop sets it to clear itself).
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

std::string whyNoSlowWrites() {
    if (runCommand("/", {"sh", "-c", "command -v strace >/dev/null"}).status != 0) return "strace is not installed";
    if (runCommand("/", {"strace", "-o", "/dev/null", "true"}).status != 0) return "strace may not trace here";
    std::string children = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
    if (::access(children.c_str(), R_OK) != 0) return "no " + children + " to find the traced program by";
    return "";
}

std::vector<std::string> withSlowWrites(const std::string& writeCall, int delayMs, const std::string& program,
                                        const std::vector<std::string>& args) {
    // strace takes the delay in microseconds, so a delayMs of 50 becomes delay_enter=50000; -E
    // sets the variable for the traced program only.
    std::vector<std::string> argv = {"strace", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
                                     "-e", "trace=" + writeCall, "-e",
                                     "inject=" + writeCall + ":delay_enter=" + std::to_string(delayMs * 1000),
                                     program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Gives -1 while the parent has no child yet or its list cannot be read, so a caller may have to
// ask again.
pid_t childOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = -1;
    children >> child;
    return child;
}
