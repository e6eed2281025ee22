#pragma once
// Where the WAV goes. A file is staged beside its name (platform/staged_file.h) and takes
// the name only once it is complete and on the disk, so that a failed or interrupted
// render leaves no half-written WAV behind and an earlier one at that name untouched.
// Standard output is written as it comes. Failures throw PlatformError naming the file
// as the user gave it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/staged_file.h"

// Thrown when SIGINT, SIGTERM or SIGHUP (on Windows Ctrl-C, Ctrl-Break or a closed
// console) asked the render to stop (platform/stop_request.h), so that the staged file is
// dropped on the way out.
struct OutputInterrupted {
    int signalNumber = 0;  // what stopRequested() gave
};

// Throws OutputInterrupted once a stop was asked for.
void stopIfAsked();

class WavOutput {
public:
    static WavOutput toFile(const std::string& path);
    static WavOutput toStandardOutput();

    void write(std::span<const std::uint8_t> bytes);
    // Flushes the file to the disk and gives it its name.
    void commit();

private:
    WavOutput(int fd, std::string name, std::optional<StagedFile> staged, std::string path = "")
        : fd_(fd), name_(std::move(name)), staged_(std::move(staged)), path_(std::move(path)) {}

    int fd_;
    std::string name_;                  // as the user gave it
    std::optional<StagedFile> staged_;  // none for standard output
    std::string path_;                  // where the staged file goes
};
