#pragma once
// Where the WAV goes. A file is written as a temporary file beside it and renamed into
// place only once it is complete and on the disk, so that a failed or interrupted render
// leaves no half-written WAV behind (and an earlier one at that name untouched).
// Standard output is written as it comes. Failures throw PlatformError naming the file
// as the user gave it.
#include <cstdint>
#include <span>
#include <string>

// Thrown when a write is interrupted by a signal that asked the program to stop.
struct OutputInterrupted {};

// Installs handlers for SIGINT, SIGTERM and SIGHUP that ask the render to stop, so that
// the temporary file is removed; a second signal ends the program at once.
void installStopHandlers();
bool stopRequested();

class WavOutput {
public:
    static WavOutput toFile(const std::string& path);
    static WavOutput toStandardOutput();

    WavOutput(WavOutput&& other) noexcept;
    WavOutput& operator=(WavOutput&&) = delete;
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;
    ~WavOutput();  // removes the temporary file unless committed

    void write(std::span<const std::uint8_t> bytes);
    // Flushes to the disk, closes and renames the file into place.
    void commit();

private:
    WavOutput(int fd, std::string name, std::string finalPath, std::string temporaryPath);

    int fd_ = -1;
    std::string name_;           // as the user gave it
    std::string finalPath_;      // empty for standard output
    std::string temporaryPath_;  // empty once renamed, and for standard output
};
