#include "report/tracker_timing.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "patterns/pattern_event.h"

namespace {

// The extended command's subcommands that change the song's timing.
constexpr int EXT_PATTERN_LOOP = 0x6;
constexpr int EXT_PATTERN_DELAY = 0xE;
constexpr double SECONDS_A_TICK_AT_TEMPO_1 = 2.5;
// Loops within loops can repeat a pattern tens of thousands of times; past this many rows
// the song is taken as endless (128 positions of 64 rows, each repeated 16 times).
constexpr std::int64_t MAX_ROWS = std::int64_t{ORDER_TABLE_SIZE} * ROWS_PER_PATTERN * 16 * 16;

struct LoopState {
    int startRow = 0;
    int count = 0;  // repeats left; 0: not looping
};

// The rows played while a loop runs, each with the loop counts then running: a set of
// 32-bit keys (never 0, a loop count being part of each) in one open-addressed table. A
// node-based set cost a memory allocation per row, which made this walk take twice as
// long as the whole conversion on a module whose loops run long.
class VisitSet {
public:
    // Adds `key`; false when it was there already.
    bool insert(std::uint32_t key) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        if (!place(slots_, key)) return false;
        ++count_;
        return true;
    }

private:
    // Probed from the high bits of the key times a large odd number, which every bit of
    // the key moves (the low bits alone would be those of the loop counts).
    static bool place(std::vector<std::uint32_t>& slots, std::uint32_t key) {
        std::size_t mask = slots.size() - 1;
        std::size_t start = static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32);
        for (std::size_t at = start & mask;; at = (at + 1) & mask) {
            if (slots[at] == key) return false;
            if (slots[at] == 0) {
                slots[at] = key;
                return true;
            }
        }
    }

    void grow() {
        std::vector<std::uint32_t> larger(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
        for (std::uint32_t key : slots_) {
            if (key != 0) place(larger, key);
        }
        slots_.swap(larger);
    }

    std::vector<std::uint32_t> slots_;
    std::size_t count_ = 0;
};

// The effects the walk acts on, one bit each by effect number.
constexpr unsigned TIMING_EFFECTS = 1u << EFFECT_POSITION_JUMP | 1u << EFFECT_PATTERN_BREAK | 1u << EFFECT_SET_SPEED |
                                    1u << EFFECT_EXTENDED;

// A break's parameter is two decimal digits; a row past the pattern goes to row 0.
int breakRow(int param) {
    int row = (param >> 4) * 10 + (param & 0x0F);
    return row < ROWS_PER_PATTERN ? row : 0;
}

}  // namespace

TrackerTiming trackerTiming(const OrderList& orders, std::span<const std::uint8_t> patterns) {
    TrackerTiming timing;
    timing.positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    if (timing.positions == 0) return timing;
    const auto patternCount = static_cast<int>(patterns.size() / PATTERN_SIZE);
    std::bitset<ORDER_TABLE_SIZE * ROWS_PER_PATTERN> visited;  // with no loop running
    VisitSet loopedVisits;                                     // row << 16 | loop counts
    std::array<LoopState, CHANNEL_COUNT> loops{};
    int speed = TRACKER_DEFAULT_SPEED;
    int tempo = TRACKER_DEFAULT_TEMPO;
    int position = 0;
    int row = 0;
    int skipped = 0;  // positions passed over in a row: all of them, and the song is empty
    while (true) {
        std::size_t here = static_cast<std::size_t>(position * ROWS_PER_PATTERN + row);
        // A row comes again as the same moment of the song only with the same loops
        // running: loop counts carry over from pattern to pattern.
        std::uint32_t loopState = 0;
        for (const LoopState& loop : loops) loopState = loopState << 4 | static_cast<std::uint32_t>(loop.count);
        bool seen = loopState == 0 ? visited[here]
                                   : !loopedVisits.insert(static_cast<std::uint32_t>(here) << 16 | loopState);
        if (seen) {
            timing.loops = true;
            timing.loopTo = position;
            return timing;
        }
        if (timing.rows == MAX_ROWS) {
            timing.endless = true;
            return timing;
        }
        int pattern = orders.orders[static_cast<std::size_t>(position)];
        if (pattern >= patternCount) {
            // A pattern the file lacks takes no time, as in the KV file: the song's length
            // is not what such a damaged module is read for.
            if (++skipped > timing.positions) return timing;  // no position plays
            if (++position >= timing.positions) position = 0;
            row = 0;
            continue;
        }
        skipped = 0;
        if (loopState == 0) visited[here] = true;
        timing.reached[static_cast<std::size_t>(position)] = true;
        const std::uint8_t* cells = patterns.data() + static_cast<std::size_t>(pattern) * PATTERN_SIZE +
                                    static_cast<std::size_t>(row) * CHANNEL_COUNT * CELL_SIZE;

        int jumpTo = -1;
        int breakTo = -1;
        int loopTo = -1;
        int delay = 0;
        // Most rows hold none of the effects that move the timing: their cells need no
        // decoding (the walk passes a row many times over where loops run).
        unsigned timed = 0;
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            timed |= TIMING_EFFECTS >> (cells[channel * CELL_SIZE + 2] & 0x0F);
        }
        for (int channel = 0; channel < CHANNEL_COUNT && (timed & 1) != 0; ++channel) {
            PatternCell cell = decodeCell(cells + channel * CELL_SIZE);
            int param = cell.param;
            switch (cell.effect) {
            // As in the tracker's own player, channel by channel: a jump goes to row 0
            // unless a break after it names another.
            case EFFECT_POSITION_JUMP:
                jumpTo = param;
                breakTo = 0;
                break;
            case EFFECT_PATTERN_BREAK: breakTo = breakRow(param); break;
            case EFFECT_SET_SPEED:
                if (param >= TRACKER_MIN_TEMPO) tempo = param;
                else if (param > 0) speed = param;
                break;
            case EFFECT_EXTENDED: {
                int sub = param >> 4;
                int value = param & 0x0F;
                LoopState& loop = loops[static_cast<std::size_t>(channel)];
                if (sub == EXT_PATTERN_DELAY && delay == 0) delay = value;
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
        ++timing.rows;
        timing.seconds += speed * (1 + delay) * SECONDS_A_TICK_AT_TEMPO_1 / tempo;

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
        // tracker's own player.
        // Past the last position the song starts again, at the row a break named.
        if (position >= timing.positions) position = 0;
        timing.loopFrom = from;
    }
}
