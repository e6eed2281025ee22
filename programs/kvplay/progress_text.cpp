/*
 * Turns a frame count and a clock reading into the bytes that redraw one terminal line. update()
 * keeps the time and the width of the line it last drew; the time holds back the next redraw, and
 * the width tells update() and finish() how many columns to blank.
 */
#include "kvplay/progress_text.h"

#include <cstdio>

namespace {

constexpr std::int64_t FIRST_DRAW_MS = 500;
constexpr std::int64_t REDRAW_MS = 200;

}  // namespace

std::string minutesAndSeconds(std::int64_t frames, std::int32_t rate) {
    std::int64_t seconds = frames / rate;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::optional<std::string> ProgressText::update(std::int64_t framesDone, std::int64_t elapsedMs) {
    if (elapsedMs < FIRST_DRAW_MS) return std::nullopt;
    if (lastDrawnMs_ >= 0 && elapsedMs - lastDrawnMs_ < REDRAW_MS) return std::nullopt;
    lastDrawnMs_ = elapsedMs;
    long long percent = total_ > 0 ? static_cast<long long>(framesDone * 100 / total_) : 100;
    std::string line = "kvplay: rendering " + minutesAndSeconds(framesDone, rate_) + " of " +
                       minutesAndSeconds(total_, rate_) + " (" + std::to_string(percent) + " %)";
    // Taken before the padding, so that old blanks are not covered again: a 38-byte line after a
    // 40-byte one gets two blanks and leaves 38.
    std::size_t drawn = line.size();
    if (line.size() < width_) line.append(width_ - line.size(), ' ');  // cover a longer one
    width_ = drawn;
    line.insert(line.begin(), '\r');
    return line;
}

std::string ProgressText::finish() const {
    if (width_ == 0) return "";
    std::string blank(width_ + 2, ' ');  // carriage return, spaces over the line, return
    blank.front() = '\r';
    blank.back() = '\r';
    return blank;
}
