#pragma once
// The progress line that kvplay draws on a terminal while a long render runs:
//   "kvplay: rendering 1:23 of 3:05 (44 %)"
// rewritten in place with a carriage return. A render that ends within its first half
// second draws nothing; then the line is redrawn at most five times a second.
#include <cstdint>
#include <optional>
#include <string>

class ProgressText {
public:
    ProgressText(std::int64_t totalFrames, std::int32_t rate) : total_(totalFrames), rate_(rate) {}

    // The text to write now, if any, for `framesDone` after `elapsedMs` of rendering.
    std::optional<std::string> update(std::int64_t framesDone, std::int64_t elapsedMs);
    // What clears the line once the render has ended: empty when none was drawn.
    std::string finish() const;

private:
    std::int64_t total_;
    std::int32_t rate_;
    std::int64_t lastDrawnMs_ = -1;
    std::size_t width_ = 0;
};

// m:ss of a number of frames.
std::string minutesAndSeconds(std::int64_t frames, std::int32_t rate);
