#pragma once
// The project's model of how the engine plays a KV song (docs/playback.md), row by row:
// what each event does to its channel, how long each row lasts and which row follows.
// Only the rules; the sound of a row is the mixer's.
#include <array>
#include <cstdint>
#include <vector>

#include "kvformat/kv_format.h"
#include "render/song.h"

struct ChannelPlay {
    int instrument = 0;               // what the next note start plays; 0: none
    int sample = 0;                   // what sounds now; 0: nothing
    std::int32_t frequency = 0;       // Hz; a voice at 0 is silent and holds still
    std::int32_t volume = FULL_VOLUME;
    std::int32_t position = 0;        // byte of `sample`, original order
    std::int32_t remainder = 0;       // of the position, in 1/rate steps
    bool started = false;             // a note started at the current row

    bool operator==(const ChannelPlay&) const = default;
};

struct PlayState {
    std::array<ChannelPlay, CHANNEL_COUNT> channels{};
    std::int32_t speed = DEFAULT_SPEED_PARAM * SPEED_SCALE;  // row length, 1/8000 s

    bool operator==(const PlayState&) const = default;
};

// Applies one row's events: the speed first, then channels 1 to 4. Returns whether the
// row holds a break.
bool applyRow(PlayState& state, const Song& song, const KvRow& row);

// Where the player stands: the song position, the pattern it names, the row.
struct RowPlace {
    int position = 0;
    int pattern = 0;
    int row = 0;
};

// Walks a song from its first order entry to its last, one row at a time.
class Player {
public:
    explicit Player(const Song& song) : song_(song) {}

    // Applies the next row; false once the song has ended.
    bool nextRow();

    const RowPlace& place() const { return place_; }
    const PlayState& state() const { return state_; }
    PlayState& state() { return state_; }
    // The time before the current row and after it, in 1/8000 s.
    std::int64_t rowStart() const { return rowStart_; }
    std::int64_t rowEnd() const { return rowStart_ + rowLength_; }
    // Song positions passed over because their pattern has no chunk.
    const std::vector<int>& skippedPositions() const { return skipped_; }

private:
    const Song& song_;
    PlayState state_;
    RowPlace place_;
    int nextPosition_ = 0;
    int nextRowNumber_ = 0;
    std::int64_t rowStart_ = 0;
    std::int64_t rowLength_ = 0;
    std::vector<int> skipped_;
};

// A row's first output frame, at `rate` frames per second, for a time in 1/8000 s.
inline std::int64_t frameAt(std::int64_t units, std::int32_t rate) {
    return units * rate / SPEED_UNITS_PER_SECOND;
}
