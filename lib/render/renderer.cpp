#include "render/renderer.h"

#include <algorithm>

namespace {

// The rows before a start row are mixed this many frames at a time and dropped.
constexpr std::int64_t SCRATCH_FRAMES = 4096;

}  // namespace

SongLength measureSong(const Song& song, std::int32_t rate) {
    SongLength length;
    Player player(song);
    length.positionRows.assign(song.orders.size(), 0);
    while (player.nextRow()) {
        ++length.rows;
        ++length.positionRows[static_cast<std::size_t>(player.place().position)];
    }
    length.units = player.rowStart();
    length.frames = frameAt(length.units, rate);
    length.skippedPositions = player.skippedPositions();
    return length;
}

Renderer::Renderer(const Song& song, RenderOptions options)
    : song_(song), options_(options), player_(song), mixer_(options.rate, options.layout) {
    length_ = measureSong(song, options.rate);
    // Row 0 of position 0 is the song's start, also where that position is skipped.
    if (options.start.position != 0 || options.start.row != 0) startPlayed_ = moveToStart();
    totalFrames_ = startPlayed_ ? length_.frames - startFrame_ : 0;
    if (options.frameLimit >= 0) totalFrames_ = std::min(totalFrames_, options.frameLimit);
}

std::size_t Renderer::render(std::span<std::int16_t> out) {
    const auto channels = static_cast<std::size_t>(outputChannels(options_.layout));
    std::size_t done = 0;
    std::size_t room = out.size() / channels;
    while (done < room && framesDone_ < totalFrames_) {
        if (rowFramesLeft_ == 0) {
            if (!player_.nextRow()) break;  // not reached: totalFrames_ ends first
            // Subtracting two rounded-down absolute times keeps the rounding from adding up: rows
            // of 100 units at 44100 Hz get 551, 551, 551 and 552 frames, 2205 for 400 units.
            rowFramesLeft_ = frameAt(player_.rowEnd(), options_.rate) -
                             frameAt(player_.rowStart(), options_.rate);
            continue;  // a row can be shorter than one frame at a low rate
        }
        auto frames = static_cast<std::size_t>(std::min<std::int64_t>(
            {rowFramesLeft_, static_cast<std::int64_t>(room - done), totalFrames_ - framesDone_}));
        mixer_.mix(player_.state(), song_, out.subspan(done * channels, frames * channels));
        done += frames;
        framesDone_ += static_cast<std::int64_t>(frames);
        rowFramesLeft_ -= static_cast<std::int64_t>(frames);
    }
    return done;
}

bool Renderer::moveToStart() {
    const StartRow& start = options_.start;
    const auto channels = static_cast<std::size_t>(outputChannels(options_.layout));
    std::vector<std::int16_t> scratch(static_cast<std::size_t>(SCRATCH_FRAMES) * channels);
    while (true) {
        if (rowFramesLeft_ == 0) {
            if (!player_.nextRow()) return false;
            rowFramesLeft_ = frameAt(player_.rowEnd(), options_.rate) -
                             frameAt(player_.rowStart(), options_.rate);
            const RowPlace& place = player_.place();
            if (place.position == start.position && place.row == start.row) {
                // The row is applied and none of its frames mixed, as render() leaves it.
                startFrame_ = frameAt(player_.rowStart(), options_.rate);
                return true;
            }
            if (place.position > start.position) return false;  // a row after the break
            continue;
        }
        std::int64_t frames = std::min(rowFramesLeft_, SCRATCH_FRAMES);
        mixer_.mix(player_.state(), song_,
                   std::span(scratch).first(static_cast<std::size_t>(frames) * channels));
        rowFramesLeft_ -= frames;
    }
}
