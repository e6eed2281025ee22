#include "report/tracker_timing.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

#include "patterns/pattern_event.h"

namespace {

// The extended command's subcommands that change the song's timing.
constexpr int EXT_PATTERN_LOOP = 0x6;
constexpr int EXT_PATTERN_DELAY = 0xE;
constexpr double SECONDS_A_TICK_AT_TEMPO_1 = 2.5;
constexpr int TEMPO_COUNT = 256;
constexpr int PATTERN_NUMBERS = 256;
constexpr std::uint64_t ALL_ROWS = ~std::uint64_t{0};
static_assert(ROWS_PER_PATTERN == 64, "a pattern's rows are the bits of one 64-bit word");

struct LoopState {
    int startRow = 0;
    int count = 0;  // repeats left; 0: not looping
};

// The order list as the walk reads it: for each position, its pattern's cells (none for a
// pattern the file lacks) and which of its rows hold an effect that moves the timing.
struct SongMap {
    int positions = 0;
    std::array<const std::uint8_t*, ORDER_TABLE_SIZE> cells{};
    std::array<std::uint64_t, ORDER_TABLE_SIZE> timedRows{};
    // From each position, the first at or after it (past the last: from position 0 on)
    // whose pattern the file holds; -1 in a song where none does.
    std::array<int, ORDER_TABLE_SIZE> nextPlayable{};
};

bool movesTiming(const std::uint8_t* cell) {
    int effect = cell[2] & 0x0F;
    int sub = cell[3] >> 4;
    return effect == EFFECT_POSITION_JUMP || effect == EFFECT_PATTERN_BREAK || effect == EFFECT_SET_SPEED ||
           (effect == EFFECT_EXTENDED && (sub == EXT_PATTERN_LOOP || sub == EXT_PATTERN_DELAY));
}

SongMap mapSong(const OrderList& orders, int positions, std::span<const std::uint8_t> patterns) {
    SongMap map;
    map.positions = positions;
    const auto patternCount = static_cast<int>(patterns.size() / PATTERN_SIZE);
    // Each pattern looked at once, however many positions name it.
    std::array<std::uint64_t, PATTERN_NUMBERS> timed{};
    std::array<bool, PATTERN_NUMBERS> looked{};
    for (int position = 0; position < positions; ++position) {
        int pattern = orders.orders[static_cast<std::size_t>(position)];
        if (pattern < 0 || pattern >= patternCount || pattern >= PATTERN_NUMBERS) continue;
        const std::uint8_t* cells = patterns.data() + static_cast<std::size_t>(pattern) * PATTERN_SIZE;
        auto index = static_cast<std::size_t>(pattern);
        if (!looked[index]) {
            looked[index] = true;
            for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
                for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
                    if (movesTiming(cells + (row * CHANNEL_COUNT + channel) * CELL_SIZE)) {
                        timed[index] |= std::uint64_t{1} << row;
                    }
                }
            }
        }
        map.cells[static_cast<std::size_t>(position)] = cells;
        map.timedRows[static_cast<std::size_t>(position)] = timed[index];
    }
    int next = -1;
    for (int pass = 0; pass < 2; ++pass) {
        for (int position = positions - 1; position >= 0; --position) {
            if (map.cells[static_cast<std::size_t>(position)] != nullptr) next = position;
            map.nextPlayable[static_cast<std::size_t>(position)] = next;
        }
    }
    return map;
}

// Rows FIRST up to (not including) END of a pattern, as bits.
std::uint64_t rowSpan(int first, int end) {
    std::uint64_t below = end == ROWS_PER_PATTERN ? ALL_ROWS : (std::uint64_t{1} << end) - 1;
    return below & ~((std::uint64_t{1} << first) - 1);
}

// The rows played while a loop runs, by position and the loop counts then running: a row
// comes again as the same moment of the song only with the same counts (a loop that never
// ends, when the song leaves it before its end for good). One word of rows for each pair
// met, in an open-addressed table of at most LOOP_STATES_KEPT pairs; past them nothing
// more is kept, and such a song runs until the walk's steps run out.
class LoopVisits {
public:
    static constexpr std::size_t LOOP_STATES_KEPT = std::size_t{1} << 14;

    // The rows played at POSITION with COUNTS running (never 0); null once the table is full.
    std::uint64_t* rowsOf(int position, std::uint32_t counts) {
        std::uint32_t key = static_cast<std::uint32_t>(position) << 16 | counts;
        if (std::uint64_t* rows = find(key)) return rows;
        if (count_ == LOOP_STATES_KEPT) return nullptr;
        if (2 * (count_ + 1) > keys_.size()) grow();
        ++count_;
        return &rows_[place(key)];
    }

private:
    // Probed from the high bits of the key times a large odd number, which every bit of
    // the key moves.
    std::size_t start(std::uint32_t key) const {
        return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32) & (keys_.size() - 1);
    }
    std::uint64_t* find(std::uint32_t key) {
        if (keys_.empty()) return nullptr;
        for (std::size_t at = start(key);; at = (at + 1) & (keys_.size() - 1)) {
            if (keys_[at] == key) return &rows_[at];
            if (keys_[at] == 0) return nullptr;
        }
    }
    std::size_t place(std::uint32_t key) {
        std::size_t at = start(key);
        while (keys_[at] != 0) at = (at + 1) & (keys_.size() - 1);
        keys_[at] = key;
        return at;
    }
    void grow() {
        std::vector<std::uint32_t> keys(keys_.empty() ? 256 : 2 * keys_.size(), 0);
        std::vector<std::uint64_t> rows(keys.size(), 0);
        keys.swap(keys_);
        rows.swap(rows_);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] != 0) rows_[place(keys[k])] = rows[k];
        }
    }

    std::vector<std::uint32_t> keys_;
    std::vector<std::uint64_t> rows_;
    std::size_t count_ = 0;
};

// Ticks counted by the tempo they run at, so that the seconds are summed once, exactly,
// whatever the number of rows; and the same ticks with every set-speed value read as a
// speed, at the default tempo throughout.
struct SongClock {
    std::array<std::int64_t, TEMPO_COUNT> ticksAtTempo{};
    std::int64_t ticksAsSpeeds = 0;
    bool tempoSet = false;  // a set-speed value of 32 or above was played
    bool speedBesideTempo = false;  // ... on a row that sets a speed below 32 as well

    double temposSeconds() const {
        double seconds = 0;
        for (int tempo = TRACKER_MIN_TEMPO; tempo < TEMPO_COUNT; ++tempo) {
            seconds += static_cast<double>(ticksAtTempo[static_cast<std::size_t>(tempo)]) *
                       SECONDS_A_TICK_AT_TEMPO_1 / tempo;
        }
        return seconds;
    }
    double speedsSeconds() const {
        return static_cast<double>(ticksAsSpeeds) * SECONDS_A_TICK_AT_TEMPO_1 / TRACKER_DEFAULT_TEMPO;
    }
};

struct SongWalk {
    TrackerSong song;
    SongClock clock;
    std::array<bool, ORDER_TABLE_SIZE> reached{};
    std::array<bool, ORDER_TABLE_SIZE> passedOver{};  // entered past its last row
};

// One song from position START. `visited` holds the rows every song so far has played
// with no loop running; `steps` counts the steps of all songs.
SongWalk walkSong(const SongMap& map, int start, std::array<std::uint64_t, ORDER_TABLE_SIZE>& visited,
                  std::int64_t& steps) {
    SongWalk walk;
    TrackerSong& song = walk.song;
    song.start = start;
    std::array<LoopState, CHANNEL_COUNT> loops{};
    LoopVisits loopVisits;
    int speed = TRACKER_DEFAULT_SPEED;
    int tempo = TRACKER_DEFAULT_TEMPO;
    int speedAsSpeeds = TRACKER_DEFAULT_SPEED;  // the same song with tempos read as speeds
    int position = start;
    int row = 0;
    const auto play = [&](std::int64_t rows, int ticks) {
        song.rows += rows;
        walk.clock.ticksAtTempo[static_cast<std::size_t>(tempo)] += rows * speed * ticks;
        walk.clock.ticksAsSpeeds += rows * speedAsSpeeds * ticks;
    };
    while (true) {
        auto here = static_cast<std::size_t>(position);
        const std::uint8_t* pattern = map.cells[here];
        if (pattern == nullptr) {
            // A pattern the file lacks takes no time, as in the KV file, and nothing is
            // kept of it: the song's length is not what such a damaged module is read for.
            position = map.nextPlayable[here];
            row = 0;
            if (position < 0) break;  // no position plays
            continue;
        }
        if (++steps > TRACKER_MAX_STEPS) {
            song.tangled = true;
            break;
        }
        // This step: the rows up to the next one with a timing effect, or that row alone.
        std::uint64_t timedAhead = map.timedRows[here] >> row;
        bool timed = (timedAhead & 1) != 0;
        int end = timed ? row + 1
                        : (timedAhead == 0 ? ROWS_PER_PATTERN : row + std::countr_zero(timedAhead));
        // A row comes again as the same moment of the song only with the same loops
        // running: the rows of a loop are played again, each time with other counts, and
        // loop counts carry over from pattern to pattern.
        std::uint32_t counts = 0;
        for (const LoopState& loop : loops) counts = counts << 4 | static_cast<std::uint32_t>(loop.count);
        std::uint64_t* rows = counts == 0 ? &visited[here] : loopVisits.rowsOf(position, counts);
        std::uint64_t played = rows == nullptr ? 0 : *rows & rowSpan(row, end);
        int stop = played != 0 ? std::countr_zero(played) : end;
        std::int64_t room = TRACKER_MAX_ROWS - song.rows;
        if (stop - row > room) {
            play(room, 1);
            song.endless = true;
            break;
        }
        if (stop > row) walk.reached[here] = true;
        if (rows != nullptr && stop > row) *rows |= rowSpan(row, stop);
        if (played != 0 || !timed) {
            play(stop - row, 1);
            if (played != 0) {
                song.loops = true;
                song.loopTo = position;
                break;
            }
            row = end;
            if (row == ROWS_PER_PATTERN) {
                song.loopFrom = position;
                row = 0;
                if (++position >= map.positions) position = 0;
            }
            continue;
        }

        const std::uint8_t* cells = pattern + static_cast<std::size_t>(row) * CHANNEL_COUNT * CELL_SIZE;
        int jumpTo = -1;
        int breakTo = -1;
        int loopTo = -1;
        int delay = 0;
        bool rowSpeed = false;
        bool rowTempo = false;
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            PatternCell cell = decodeCell(cells + channel * CELL_SIZE);
            int param = cell.param;
            switch (cell.effect) {
            // As in the tracker's own player, channel by channel: a jump goes to row 0
            // unless a break after it names another.
            case EFFECT_POSITION_JUMP:
                jumpTo = param;
                breakTo = 0;
                break;
            case EFFECT_PATTERN_BREAK: {
                // A break's parameter is two decimal digits; a row past the pattern goes
                // to row 0.
                int target = (param >> 4) * 10 + (param & 0x0F);
                breakTo = target < ROWS_PER_PATTERN ? target : 0;
                break;
            }
            case EFFECT_SET_SPEED:
                if (param >= TRACKER_MIN_TEMPO) {
                    tempo = param;
                    rowTempo = true;
                }
                if (param > 0) {
                    if (param < TRACKER_MIN_TEMPO) {
                        speed = param;
                        rowSpeed = true;
                    }
                    speedAsSpeeds = param;
                }
                break;
            case EFFECT_EXTENDED: {
                int sub = param >> 4;
                int value = param & 0x0F;
                LoopState& loop = loops[static_cast<std::size_t>(channel)];
                // Two delays on one row: the later channel's, an EE0 among them.
                if (sub == EXT_PATTERN_DELAY) delay = value;
                if (sub == EXT_PATTERN_LOOP && value == 0) loop.startRow = row;
                if (sub == EXT_PATTERN_LOOP && value != 0) {
                    if (loop.count == 0) {
                        loop.count = value;
                        loopTo = loop.startRow;
                    } else if (--loop.count != 0) {
                        loopTo = loop.startRow;
                    }
                }
                break;
            }
            default: break;
            }
        }
        walk.clock.tempoSet = walk.clock.tempoSet || rowTempo;
        walk.clock.speedBesideTempo = walk.clock.speedBesideTempo || (rowSpeed && rowTempo);
        play(1, 1 + delay);

        int from = position;
        if (loopTo >= 0) {
            // The loop's rows are played again, each time with other counts running.
            row = loopTo;
            continue;
        }
        if (jumpTo >= 0 || breakTo >= 0) {
            position = jumpTo >= 0 ? jumpTo : position + 1;
            row = breakTo >= 0 ? breakTo : 0;
            // The tracker's player counts a row on during a delay, so a break on the same
            // row lands one row further (past the last row: the next position's first).
            if (delay != 0 && ++row == ROWS_PER_PATTERN) {
                // The position passed over this way counts as played for the search for
                // sub-songs, as it does in other players: it starts none.
                if (position < map.positions) walk.passedOver[static_cast<std::size_t>(position)] = true;
                ++position;
                row = 0;
            }
        } else if (++row == ROWS_PER_PATTERN) {
            ++position;
            row = 0;
        } else {
            continue;
        }
        // The loops' start rows and counts carry over into the next pattern, as in the
        // tracker's own player. Past the last position the song starts again, at the row
        // a break named.
        if (position >= map.positions) position = 0;
        song.loopFrom = from;
    }
    song.first = -1;
    for (int k = 0; k < map.positions; ++k) {
        if (!walk.reached[static_cast<std::size_t>(k)]) continue;
        if (song.first < 0) song.first = k;
        song.last = k;
        ++song.positionsPlayed;
    }
    if (song.first < 0) song.first = start;
    return walk;
}

}  // namespace

TrackerTiming trackerTiming(const OrderList& orders, std::span<const std::uint8_t> patterns) {
    TrackerTiming timing;
    timing.positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    if (timing.positions == 0) return timing;
    SongMap map = mapSong(orders, timing.positions, patterns);
    std::array<std::uint64_t, ORDER_TABLE_SIZE> visited{};
    std::int64_t steps = 0;
    SongWalk main = walkSong(map, 0, visited, steps);
    timing.tempoSeconds = main.clock.temposSeconds();
    double asSpeeds = main.clock.speedsSeconds();
    // A speed and a tempo set on one row are the tracker's own two commands: tempos.
    timing.speedsReading = main.clock.tempoSet && !main.clock.speedBesideTempo &&
                           timing.tempoSeconds >= TRACKER_IMPLAUSIBLE_SECONDS && asSpeeds < timing.tempoSeconds;
    const auto secondsOf = [&timing](const SongClock& clock) {
        return timing.speedsReading ? clock.speedsSeconds() : clock.temposSeconds();
    };
    timing.seconds = secondsOf(main.clock);
    timing.rows = main.song.rows;
    timing.loops = main.song.loops;
    timing.loopFrom = main.song.loopFrom;
    timing.loopTo = main.song.loopTo;
    timing.endless = main.song.endless;
    timing.tangled = main.song.tangled;
    timing.reached = main.reached;

    std::array<bool, ORDER_TABLE_SIZE> reachedByAny{};
    const auto take = [&reachedByAny](const SongWalk& walk) {
        for (std::size_t p = 0; p < reachedByAny.size(); ++p) {
            reachedByAny[p] = reachedByAny[p] || walk.reached[p] || walk.passedOver[p];
        }
    };
    take(main);
    for (int k = 0; k < timing.positions && steps < TRACKER_MAX_STEPS; ++k) {
        auto index = static_cast<std::size_t>(k);
        if (reachedByAny[index] || map.cells[index] == nullptr) continue;
        SongWalk sub = walkSong(map, k, visited, steps);
        sub.song.seconds = secondsOf(sub.clock);
        take(sub);
        timing.subSongs.push_back(sub.song);
    }
    return timing;
}

std::string minutesText(double seconds) {
    auto hundredths = static_cast<long long>(seconds * 100 + 1e-6);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}
