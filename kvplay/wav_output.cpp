#include "kvplay/wav_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/platform_error.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signalNumber) {
    if (stopSignal != 0) {
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
    stopSignal = signalNumber;
}

constexpr mode_t NEW_FILE_MODE = 0666;  // less the umask, as any program creates files

mode_t modeForNewFile(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        return existing.st_mode & 07777;  // replacing a file keeps its permissions
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    return NEW_FILE_MODE & ~mask;
}

// Renaming over a symbolic link would replace the link; write where it points instead.
std::string pathThroughLinks(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write returns, so the stop is seen
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &action, nullptr);
}

bool stopRequested() { return stopSignal != 0; }

WavOutput::WavOutput(int fd, std::string name, std::string finalPath, std::string temporaryPath)
    : fd_(fd), name_(std::move(name)), finalPath_(std::move(finalPath)),
      temporaryPath_(std::move(temporaryPath)) {}

WavOutput::WavOutput(WavOutput&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), finalPath_(std::move(other.finalPath_)),
      temporaryPath_(std::move(other.temporaryPath_)) {
    other.fd_ = -1;
    other.temporaryPath_.clear();
}

WavOutput WavOutput::toFile(const std::string& path) {
    std::string target = pathThroughLinks(path);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        throw PlatformError(path, EISDIR);
    }
    // Hidden, beside the target, so that the rename stays on one file system.
    std::string pattern = folderOf(target) + "/." + baseOf(target) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw PlatformError(path, errno);
    WavOutput output(fd, path, target, name.data());
    if (::fchmod(fd, modeForNewFile(target)) != 0) throw PlatformError(path, errno);
    return output;
}

WavOutput WavOutput::toStandardOutput() {
    return WavOutput(STDOUT_FILENO, STANDARD_OUTPUT_NAME, "", "");
}

WavOutput::~WavOutput() {
    if (!finalPath_.empty() && fd_ >= 0) ::close(fd_);
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

void WavOutput::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno != EINTR) throw PlatformError(name_, errno);
            if (stopRequested()) throw OutputInterrupted{};
            continue;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (stopRequested()) throw OutputInterrupted{};
}

void WavOutput::commit() {
    if (finalPath_.empty()) return;  // standard output: written as it came
    // On the disk before the name points at it, so that a crash cannot leave a WAV file
    // whose name is there and whose data is not.
    if (::fsync(fd_) != 0) throw PlatformError(name_, errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw PlatformError(name_, errno);
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) throw PlatformError(name_, errno);
    temporaryPath_.clear();
}
