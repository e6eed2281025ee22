#pragma once
// How long a module plays in a tracker, worked out from its cells alone: a row lasts its
// speed in ticks (one more set of ticks per pattern-delay repeat), a tick 2.5 / tempo
// seconds; pattern breaks go to their target row, position jumps are followed, pattern
// loops repeat, and the song ends when it reaches a row it has played before (the
// tracker then loops) or runs off the end of the order list (and starts again at 0).
// The KV file has none of this: it plays the order list straight through.
#include <array>
#include <cstdint>
#include <span>

#include "modin/mod_header.h"

inline constexpr int TRACKER_DEFAULT_SPEED = 6;    // ticks a row
inline constexpr int TRACKER_DEFAULT_TEMPO = 125;  // beats a minute: 50 ticks a second
inline constexpr int TRACKER_MIN_TEMPO = 32;       // set speed from here on sets the tempo

struct TrackerTiming {
    double seconds = 0;
    std::int64_t rows = 0;  // rows played, each repeat of a delay or loop counted
    // Where the tracker goes after the last row it plays: back to a row it has played
    // (`loops`, by a jump, a break or the end of the order list), the position it goes
    // to and the one it leaves from.
    bool loops = false;
    int loopFrom = 0;
    int loopTo = 0;
    bool endless = false;  // gave up after a bound of rows (loops within loops)
    std::array<bool, ORDER_TABLE_SIZE> reached{};  // song positions a tracker plays
    int positions = 0;  // the song length as played: 1..128 (0 for an empty song)
};

// `patterns`: the file's patterns back to back (`patternCount` of them); a position that
// names a pattern past them plays 64 empty rows.
TrackerTiming trackerTiming(const OrderList& orders, std::span<const std::uint8_t> patterns);
