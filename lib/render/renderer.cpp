/*
 * Renders a song in buffers of the caller's size: the player steps to a row, and the mixer sounds
 * that row's frames from the player's state. A separate player measures the length first, leaving
 * the rendering one at the start. A row may span several buffers, so its remaining frames carry
 * over between calls.
 */
#include "render/renderer.h"

#include <algorithm>

SongLength measureSong(const Song& song, std::int32_t rate) {
    SongLength length;
    Player player(song);
    while (player.nextRow()) ++length.rows;
    // The call that returned false had already added the last row's length to the start, so this
    // is the whole duration.
    length.units = player.rowStart();
    length.frames = frameAt(length.units, rate);
    length.skippedPositions = player.skippedPositions();
    return length;
}

Renderer::Renderer(const Song& song, RenderOptions options)
    : song_(song), options_(options), player_(song), mixer_(options.rate, options.layout) {
    length_ = measureSong(song, options.rate);
    totalFrames_ = length_.frames;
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
