#include "kvplay/wav_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform_error.h"

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopSignal = 0;

void askToStop(int signalNumber) { stopSignal = signalNumber; }

// Staging beside a symbolic link and renaming would replace the link; stage beside the
// file it names instead.
std::string pathThroughLinks(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

}  // namespace

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND);  // a second signal ends the program at once
    for (int signalNumber : STOP_SIGNALS) {
        struct sigaction previous {};
        ::sigaction(signalNumber, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;  // nohup, a background job
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void stopIfAsked() {
    if (stopSignal != 0) throw OutputInterrupted{stopSignal};
}

const char* stopReason(int signalNumber) {
    switch (signalNumber) {
        case SIGINT: return "interrupted";
        case SIGTERM: return "terminated";
        case SIGHUP: return "the terminal hung up";
        default: return "stopped";
    }
}

WavOutput WavOutput::toFile(const std::string& path) {
    std::string target = pathThroughLinks(path);
    // Found now, not by the rename after the whole render.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        throw PlatformError(path, EISDIR);
    }
    StagedFile staged = StagedFile::create(target, path);
    int fd = staged.fd();
    return WavOutput(fd, path, std::move(staged));
}

WavOutput WavOutput::toStandardOutput() {
    return WavOutput(STDOUT_FILENO, STANDARD_OUTPUT_NAME, std::nullopt);
}

void WavOutput::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        stopIfAsked();
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;  // a stop signal: seen at the loop's top
            throw PlatformError(name_, errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void WavOutput::commit() {
    if (!staged_) return;  // standard output: written as it came
    stopIfAsked();
    // On the disk before the name points at it, so that a crash cannot leave a WAV file
    // whose name is there and whose data is not.
    if (::fsync(fd_) != 0) throw PlatformError(name_, errno);
    staged_->commit();
}
