#pragma once
// A whole song rendered to 16-bit frames, a buffer at a time, so that the caller can write
// each buffer out before it asks for the next. No files, no console.
#include <cstdint>
#include <span>
#include <vector>

#include "render/mixer.h"
#include "render/playback_model.h"
#include "render/song.h"

inline constexpr std::int32_t DEFAULT_RATE = 44100;
inline constexpr std::int32_t MIN_RATE = 8000;
inline constexpr std::int32_t MAX_RATE = 192000;

// A row of the song to start at: its song position and its row in the pattern there.
struct StartRow {
    int position = 0;
    int row = 0;
};

struct RenderOptions {
    std::int32_t rate = DEFAULT_RATE;
    Layout layout = Layout::Stereo;
    std::int64_t frameLimit = -1;  // stop after this many frames; -1: the whole song
    // The render begins at this row's first frame, with every voice as the render from the
    // song's start has it there: the frames are those of the whole render from that frame.
    StartRow start;
};

// The song's length, found by walking its rows without a sound.
struct SongLength {
    std::int64_t units = 0;     // 1/8000 s
    std::int64_t rows = 0;
    std::int64_t frames = 0;    // at the rate asked for
    std::vector<int> skippedPositions;
    // How many rows the song plays at each position (up to the break; 0 where skipped).
    std::vector<int> positionRows;
};
SongLength measureSong(const Song& song, std::int32_t rate);

class Renderer {
public:
    Renderer(const Song& song, RenderOptions options);

    // The frames the render will give in all: the song's from the start row, or the limit
    // when shorter; 0 when the song never plays the start row.
    std::int64_t totalFrames() const { return totalFrames_; }
    // Whether the song plays the start row (a position it has, not skipped, a row before
    // the pattern's break).
    bool startPlayed() const { return startPlayed_; }
    // The song's frame that the next render begins at: the start row's first frame plus
    // the frames given since.
    std::int64_t songFrame() const { return startFrame_ + framesDone_; }
    const SongLength& length() const { return length_; }  // of the whole song
    std::int64_t framesDone() const { return framesDone_; }
    const RowPlace& place() const { return player_.place(); }
    bool finished() const { return framesDone_ == totalFrames_; }

    // Fills `out` with the next frames (interleaved), at most out.size() / channels of
    // them; returns how many, 0 once the render is finished.
    std::size_t render(std::span<std::int16_t> out);

private:
    // Mixes the rows before the start row into a scratch buffer, so that the voices stand
    // where the whole render has them; false when the song ends first.
    bool moveToStart();

    const Song& song_;
    RenderOptions options_;
    Player player_;
    Mixer mixer_;
    SongLength length_;
    std::int64_t totalFrames_ = 0;
    std::int64_t framesDone_ = 0;
    std::int64_t rowFramesLeft_ = 0;
    std::int64_t startFrame_ = 0;
    bool startPlayed_ = true;
};
