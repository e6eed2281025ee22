#pragma once
// How long a module plays in a tracker, worked out from its cells alone: a row lasts its
// speed in ticks (one more set of ticks per pattern-delay repeat), a tick 2.5 / tempo
// seconds; pattern breaks go to their target row, position jumps are followed, pattern
// loops repeat, and the song ends when it reaches a row it has played before (the
// tracker then loops) or runs off the end of the order list (and starts again at 0).
// Positions the song never reaches are followed the same way, each as a song of its own
// (a sub-song) from its first position, until it reaches a row some song has played.
// The KV file has none of this: it plays the order list straight through.
//
// The walk is bounded whatever the file holds: it stores one bit per row of the order
// list (and while loops run, one word of rows per position and loop counts met, up to a
// fixed number), passes a run of rows without timing effects in one step, and gives up after
// TRACKER_MAX_STEPS steps (`tangled`) or once a song has run TRACKER_MAX_ROWS rows
// (`endless`).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modin/mod_header.h"

inline constexpr int TRACKER_DEFAULT_SPEED = 6;    // ticks a row
inline constexpr int TRACKER_DEFAULT_TEMPO = 125;  // beats a minute: 50 ticks a second
inline constexpr int TRACKER_MIN_TEMPO = 32;       // set speed from here on sets the tempo
// Loops within loops can repeat a pattern tens of thousands of times: a song that runs
// longer than this is taken as endless (128 positions of 64 rows, each repeated 256 times).
inline constexpr std::int64_t TRACKER_MAX_ROWS = std::int64_t{128} * 64 * 256;
// Steps of the walk for all songs together: a run of rows without timing effects, or one
// row with them. Past it the song's timing is too tangled to follow.
inline constexpr std::int64_t TRACKER_MAX_STEPS = std::int64_t{1} << 18;
// A song that lasts this long or more with its set-speed values of 32 and above read as
// tempos is, for other players, one whose tracker took them as speeds (ticks a row),
// unless some row sets a speed and a tempo both.
inline constexpr double TRACKER_IMPLAUSIBLE_SECONDS = 600;

// One song by tracker rules, from `start` to the row where it loops or gives up.
struct TrackerSong {
    int start = 0;
    double seconds = 0;
    std::int64_t rows = 0;  // rows played, each repeat of a delay or loop counted
    // Where the tracker goes after the last row it plays: back to a row some song has
    // played (`loops`, by a jump, a break or the end of the order list), the position it
    // goes to and the one it leaves from.
    bool loops = false;
    int loopFrom = 0;
    int loopTo = 0;
    bool endless = false;  // ran past TRACKER_MAX_ROWS rows (loops within loops)
    bool tangled = false;  // the walk's steps ran out before the song ended
    int first = 0;         // the lowest and the highest position it plays
    int last = 0;
    int positionsPlayed = 0;
};

// The main song, from position 0, with the same fields as a sub-song.
struct TrackerTiming {
    double seconds = 0;
    std::int64_t rows = 0;
    bool loops = false;
    int loopFrom = 0;
    int loopTo = 0;
    bool endless = false;
    bool tangled = false;
    std::array<bool, ORDER_TABLE_SIZE> reached{};  // song positions the main song plays
    int positions = 0;  // the song length as played: 1..128 (0 for an empty song)
    // Set-speed values of 32 and above, read as tempos, make the song last
    // TRACKER_IMPLAUSIBLE_SECONDS or more, read as speeds it is shorter, and no row sets
    // a speed beside a tempo: every figure here is then the speeds' reading, as libopenmpt
    // takes such a module, and `tempoSeconds` the main song's length read as tempos.
    bool speedsReading = false;
    double tempoSeconds = 0;
    // The songs found from the positions the main song never reaches, in order of their
    // start; a position whose pattern the file lacks starts none.
    std::vector<TrackerSong> subSongs;
};

// `patterns`: the file's patterns back to back (`patternCount` of them); a position that
// names a pattern past them takes no time and is never reached.
TrackerTiming trackerTiming(const OrderList& orders, std::span<const std::uint8_t> patterns);

// A stretch of time in a tracker as the reports show it: "1:41.40", truncated to the
// hundredth after what the sum of the rows lost.
std::string minutesText(double seconds);
