#include "kvplay/wav_output.h"

#include <cerrno>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/output_target.h"
#include "platform/platform_error.h"
#include "platform/stop_request.h"

namespace {


}  // namespace

void stopIfAsked() {
    if (int stop = stopRequested(); stop != 0) throw OutputInterrupted{stop};
}

WavOutput WavOutput::toFile(const std::string& path) {
    // Found now, not by the rename after the whole render.
    OutputTarget target = checkOutputTarget(path, path, OutputFormat::Wav);
    StagedFile staged = StagedFile::create(target.path, path);
    int fd = staged.fd();
    return WavOutput(fd, path, std::move(staged), target.path);
}

WavOutput WavOutput::toStandardOutput() {
    return WavOutput(STANDARD_OUTPUT, STANDARD_OUTPUT_NAME, std::nullopt);
}

void WavOutput::write(std::span<const std::uint8_t> bytes) {
    stopIfAsked();
    // Repeated after a stop signal's interruption; the stop is seen before the next block.
    if (int error = writeAll(fd_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        error != 0) {
        throw PlatformError(name_, error);
    }
}

void WavOutput::commit() {
    if (!staged_) return;  // standard output: written as it came
    stopIfAsked();
    // On the disk before the name points at it, so that a crash cannot leave a WAV file
    // whose name is there and whose data is not.
    syncToDisk(fd_, name_);
    // The render may have taken long: what lies at the name now is looked at anew.
    checkOutputTarget(path_, name_, OutputFormat::Wav);
    staged_->commit();
}
