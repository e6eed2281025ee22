#include "kvplay/wav_output.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "platform/output_target.h"
#include "platform/platform_error.h"

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopSignal = 0;

void askToStop(int signalNumber) { stopSignal = signalNumber; }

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
    // Found now, not by the rename after the whole render.
    OutputTarget target = checkOutputTarget(path, path, OutputFormat::Wav);
    StagedFile staged = StagedFile::create(target.path, path);
    int fd = staged.fd();
    return WavOutput(fd, path, std::move(staged), target.path);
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
    // The render may have taken long: what lies at the name now is looked at anew.
    checkOutputTarget(path_, name_, OutputFormat::Wav);
    staged_->commit();
}
