#include "patterns/adapt_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/byte_order.h"
#include "patterns/cell_rules.h"

namespace {

constexpr std::size_t FINETUNE_FIELD = 24;  // in a sample header, its low nibble
constexpr int NOTES = 36;                   // C-1 to B-3
constexpr int EXT_FINE_SLIDE_UP = 0x1;      // extended commands that move a memory at once
constexpr int EXT_FINE_SLIDE_DOWN = 0x2;
constexpr int EXT_FINE_VOLUME_UP = 0xA;
constexpr int EXT_FINE_VOLUME_DOWN = 0xB;
constexpr int EXT_NOTE_CUT = 0xC;

// The tracker's period table, one row per finetune nibble (0..7, then -8..-1).
constexpr std::array<std::array<std::int16_t, NOTES>, 16> TUNED_PERIODS = {{
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
}};

// The note of the untuned row nearest to each period a cell can hold (the lower one of
// two as near), looked up rather than searched for every note of a finetuned sample.
constexpr int CELL_PERIOD_COUNT = 4096;
constexpr std::array<std::int8_t, CELL_PERIOD_COUNT> NEAREST_NOTE = [] {
    // The row falls from C-1 to B-3, so the nearest note of a rising period only moves
    // back along it: one pass (a compiler's constant evaluation allows no more).
    auto distance = [](int note, int period) {
        int apart = TUNED_PERIODS[0][static_cast<std::size_t>(note)] - period;
        return apart < 0 ? -apart : apart;
    };
    std::array<std::int8_t, CELL_PERIOD_COUNT> table{};
    int nearest = NOTES - 1;
    for (int period = 0; period < CELL_PERIOD_COUNT; ++period) {
        while (nearest > 0 && distance(nearest - 1, period) <= distance(nearest, period)) --nearest;
        table[static_cast<std::size_t>(period)] = static_cast<std::int8_t>(nearest);
    }
    return table;
}();

constexpr std::size_t rowIndex(int pattern, int row) {
    return static_cast<std::size_t>(pattern) * ROWS_PER_PATTERN + static_cast<std::size_t>(row);
}

// A break's parameter is two decimal digits; a row past the pattern goes to row 0.
int breakRow(int param) {
    int row = (param >> 4) * 10 + (param & 0x0F);
    return row < ROWS_PER_PATTERN ? row : 0;
}

// Whether any cell of the row at `cells` sets the speed, jumps or breaks: most rows do
// not, and need no decoding.
bool timesRow(const std::uint8_t* cells) {
    constexpr unsigned TIMING = 1u << EFFECT_SET_SPEED | 1u << EFFECT_POSITION_JUMP | 1u << EFFECT_PATTERN_BREAK;
    unsigned effects = 0;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) effects |= 1u << (cells[channel * CELL_SIZE + 2] & 0x0F);
    return (effects & TIMING) != 0;
}

// The song as a tracker plays it, for the speed of each row the first time it comes: jumps
// and breaks followed, until a row comes again or no position plays. Pattern loops and
// delays repeat rows a tracker has already played, at the speed they leave, so they change
// no row's first speed and are not followed.
void trackerSpeeds(const OrderList& orders, std::span<const std::uint8_t> patterns, AdaptTable& table) {
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    auto patternCount = static_cast<int>(patterns.size() / PATTERN_SIZE);
    std::vector<bool> visited(static_cast<std::size_t>(ORDER_TABLE_SIZE) * ROWS_PER_PATTERN);
    int speed = DEFAULT_SPEED_PARAM;
    int position = 0;
    int row = 0;
    int skipped = 0;
    while (positions > 0) {
        std::size_t here = rowIndex(position, row);
        if (visited[here]) return;
        int pattern = orders.orders[static_cast<std::size_t>(position)];
        if (pattern >= patternCount) {
            if (++skipped > positions) return;  // no position plays
            position = position + 1 < positions ? position + 1 : 0;
            row = 0;
            continue;
        }
        skipped = 0;
        visited[here] = true;
        const std::uint8_t* cells = patterns.data() + static_cast<std::size_t>(pattern) * PATTERN_SIZE +
                                    static_cast<std::size_t>(row) * CHANNEL_COUNT * CELL_SIZE;
        int jumpTo = -1;
        int breakTo = -1;
        bool timed = timesRow(cells);
        for (int channel = 0; channel < CHANNEL_COUNT && timed; ++channel) {
            PatternCell cell = decodeCell(cells + channel * CELL_SIZE);
            if (cell.effect == EFFECT_SET_SPEED && cell.param >= SPEED_PARAM_MIN && cell.param <= SPEED_PARAM_MAX) {
                speed = cell.param;
            }
            if (cell.effect == EFFECT_POSITION_JUMP) {
                jumpTo = cell.param;
                breakTo = 0;
            }
            if (cell.effect == EFFECT_PATTERN_BREAK) breakTo = breakRow(cell.param);
        }
        std::size_t at = rowIndex(pattern, row);
        if ((table.rowMarks[at] & ROW_REACHED) == 0) {
            table.rowMarks[at] |= ROW_REACHED;
            table.rowSpeeds[at] = static_cast<std::uint8_t>(speed);
        } else if (table.rowSpeeds[at] != speed) {
            table.rowMarks[at] |= ROW_OTHER_SPEED;
        }
        if (jumpTo >= 0 || breakTo >= 0) {
            position = jumpTo >= 0 ? jumpTo : position + 1;
            row = breakTo >= 0 ? breakTo : 0;
        } else if (++row == ROWS_PER_PATTERN) {
            ++position;
            row = 0;
        }
        if (position >= positions) position = 0;
    }
}

// The rows a tracker never plays take the speed the KV song is at when it plays them:
// the order list straight through, each pattern up to its first break.
void kvOnlySpeeds(const OrderList& orders, std::span<const std::uint8_t> patterns, AdaptTable& table) {
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    auto patternCount = static_cast<int>(patterns.size() / PATTERN_SIZE);
    int speed = DEFAULT_SPEED_PARAM;
    for (int position = 0; position < positions; ++position) {
        int pattern = orders.orders[static_cast<std::size_t>(position)];
        if (pattern >= patternCount) continue;
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            const std::uint8_t* cells = patterns.data() + rowIndex(pattern, row) * CHANNEL_COUNT * CELL_SIZE;
            bool breaks = false;
            bool timed = timesRow(cells);
            for (int channel = 0; channel < CHANNEL_COUNT && timed; ++channel) {
                PatternCell cell = decodeCell(cells + channel * CELL_SIZE);
                if (cell.effect == EFFECT_SET_SPEED && cell.param >= SPEED_PARAM_MIN &&
                    cell.param <= SPEED_PARAM_MAX) {
                    speed = cell.param;
                }
                breaks = breaks || cell.effect == EFFECT_PATTERN_BREAK;
            }
            std::size_t at = rowIndex(pattern, row);
            if ((table.rowMarks[at] & (ROW_REACHED | ROW_KV_ONLY)) == 0) {
                table.rowMarks[at] |= ROW_KV_ONLY;
                table.rowSpeeds[at] = static_cast<std::uint8_t>(speed);
            }
            if (breaks) break;
        }
    }
}

// Toward `target` by `step`, stopping there; no target, no move.
std::int32_t toward(std::int32_t period, std::int32_t target, std::int32_t step) {
    if (target == 0) return period;
    return period < target ? std::min(period + step, target) : std::max(period - step, target);
}

// A volume slide as a tracker moves it on each tick but the first: up by the high nibble
// when it is set, else down by the low one, within 0..64.
std::int32_t slideVolume(std::int32_t volume, int param, int ticks) {
    int up = param >> 4;
    int down = param & 0x0F;
    if (up != 0) return std::min(volume + up * ticks, TRACKER_VOLUME_MAX);
    return std::max(volume - down * ticks, 0);
}

// The 0..64 volume on the KV scale: halved, a half going to the even neighbour.
std::uint8_t kvVolume(std::int32_t volume) {
    std::int32_t half = volume >> 1;
    return static_cast<std::uint8_t>(half + (volume & half & 1));
}

bool takesFrequency(std::uint8_t code) {
    return code == EV_TONE_PORTA || code == EV_NOTE || code == EV_NOTE_PASSED || code == EV_NOTE_INSTRUMENT ||
           code == EV_INSTRUMENT;
}
bool takesVolume(std::uint8_t code) {
    return code == EV_NOTE_INSTRUMENT || code == EV_INSTRUMENT || code == EV_VOLUME;
}

}  // namespace

std::int32_t tunedPeriod(std::int32_t period, int finetune) {
    if (finetune == 0 || period <= 0) return period;
    const std::array<std::int16_t, NOTES>& plain = TUNED_PERIODS[0];
    int nearest = period < CELL_PERIOD_COUNT ? NEAREST_NOTE[static_cast<std::size_t>(period)] : 0;
    // A period between the notes is the nearest note, as a tracker reads it; one beyond the
    // table's notes keeps its distance from the nearest.
    bool beyond = period < TRACKER_PERIOD_MIN || period > TRACKER_PERIOD_MAX;
    std::int32_t offset = beyond ? period - plain[static_cast<std::size_t>(nearest)] : 0;
    return TUNED_PERIODS[static_cast<std::size_t>(finetune & 0x0F)][static_cast<std::size_t>(nearest)] + offset;
}

AdaptTable adaptTable(std::span<const std::uint8_t> sampleHeaders, const OrderList& orders,
                      std::span<const std::uint8_t> patterns) {
    AdaptTable table;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        auto at = static_cast<std::size_t>((k - 1) * SAMPLE_HEADER_SIZE);
        if (at + SAMPLE_VOLUME_FIELD >= sampleHeaders.size()) break;
        int nibble = sampleHeaders[at + FINETUNE_FIELD] & 0x0F;
        table.finetunes[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(nibble >= 8 ? nibble - 16 : nibble);
        table.volumes[static_cast<std::size_t>(k)] = sampleHeaders[at + SAMPLE_VOLUME_FIELD];
    }
    std::size_t rows = patterns.size() / PATTERN_SIZE * ROWS_PER_PATTERN;
    table.rowSpeeds.assign(rows, static_cast<std::uint8_t>(DEFAULT_SPEED_PARAM));
    table.rowMarks.assign(rows, 0);
    trackerSpeeds(orders, patterns, table);
    kvOnlySpeeds(orders, patterns, table);
    return table;
}

AdaptedTranslator::AdaptedTranslator(const ModHeader& header, AdaptTable table)
    : plain_(header), table_(std::move(table)) {
    payload_.reserve(MAX_PAYLOAD_SIZE);
}

std::span<const std::uint8_t> AdaptedTranslator::translatePattern(int number, const std::uint8_t* patternBytes) {
    // The plain translation's payload, in whatever form is fastest here, then its events'
    // values moved in place: walked slot by slot beside the cells (an empty cell is an
    // empty slot, and moves no memory of a tracker either).
    std::span<const std::uint8_t> plain = plain_.translatePattern(patternBytes);
    payload_.assign(plain.begin(), plain.end());
    std::uint8_t* slot = payload_.data();
    const std::uint8_t* cellBytes = patternBytes;
    for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
        std::size_t at = rowIndex(number, row);
        int speed = at < table_.rowSpeeds.size() ? table_.rowSpeeds[at] : DEFAULT_SPEED_PARAM;
        // A row of four empty cells is four empty slots, and moves nothing.
        std::uint64_t halves[2];
        std::memcpy(halves, cellBytes, sizeof halves);
        if ((halves[0] | halves[1]) == 0) {
            slot += CHANNEL_COUNT * EMPTY_SLOT_SIZE;
        } else {
            for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
                const std::uint8_t* cell = cellBytes + (channel - 1) * CELL_SIZE;
                std::uint32_t word;
                std::memcpy(&word, cell, sizeof word);
                if (word == 0) {
                    slot += EMPTY_SLOT_SIZE;
                    continue;
                }
                std::size_t size = *slot == EV_EMPTY ? EMPTY_SLOT_SIZE : EVENT_SIZE;
                adaptSlot(slot, size, channel, decodeCell(cell), speed);
                slot += size;
            }
        }
        cellBytes += CHANNEL_COUNT * CELL_SIZE;
        // Most rows end in four empty global slots.
        std::uint32_t globals;
        std::memcpy(&globals, slot, sizeof globals);
        if (globals == 0) {
            slot += GLOBAL_SLOTS * EMPTY_SLOT_SIZE;
            continue;
        }
        for (int global = 0; global < GLOBAL_SLOTS; ++global) slot += *slot == EV_EMPTY ? EMPTY_SLOT_SIZE : EVENT_SIZE;
    }
    return payload_;
}

void AdaptedTranslator::adaptSlot(std::uint8_t* slot, std::size_t size, int channelNumber, const PatternCell& cell,
                                  int speed) {
    TrackerChannel& channel = channels_[static_cast<std::size_t>(channelNumber - 1)];
    const int ticks = speed - 1;
    const int param = cell.param;
    // An instrument past 31 names no sample: the plain volume stands.
    bool knownInstrument = cell.instrument >= 1 && cell.instrument <= SAMPLE_COUNT;
    if (knownInstrument) {
        channel.instrument = cell.instrument;
        channel.volume = std::min<std::int32_t>(table_.volumes[static_cast<std::size_t>(cell.instrument)],
                                                TRACKER_VOLUME_MAX);
    }
    bool porta = cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE;
    // The volume the event carries, where it is not the one the row ends at.
    std::int32_t heardVolume = -1;
    if (cell.period != 0) {
        std::int32_t tuned = tunedPeriod(cell.period, table_.finetunes[static_cast<std::size_t>(channel.instrument)]);
        // Under a tone portamento the note is the target, not a new pitch.
        if (porta) channel.portaTarget = tuned;
        else channel.period = tuned;
    }
    switch (cell.effect) {
        case EFFECT_PORTA_UP:
            if (param * ticks > 0) channel.period = std::max(channel.period - param * ticks, TRACKER_PERIOD_MIN);
            break;
        case EFFECT_PORTA_DOWN:
            if (param * ticks > 0) channel.period = std::min(channel.period + param * ticks, TRACKER_PERIOD_MAX);
            break;
        case EFFECT_TONE_PORTA:
            if (param != 0) channel.portaSpeed = param;
            channel.period = toward(channel.period, channel.portaTarget, channel.portaSpeed * ticks);
            break;
        case EFFECT_TONE_PORTA_VOLUME_SLIDE:
            channel.period = toward(channel.period, channel.portaTarget, channel.portaSpeed * ticks);
            channel.volume = slideVolume(channel.volume, param, ticks);
            break;
        case EFFECT_VIBRATO_VOLUME_SLIDE:
        case EFFECT_VOLUME_SLIDE: channel.volume = slideVolume(channel.volume, param, ticks); break;
        case EFFECT_SET_VOLUME: channel.volume = std::min(param, TRACKER_VOLUME_MAX); break;
        case EFFECT_EXTENDED: {
            int value = param & 0x0F;
            switch (param >> 4) {
                case EXT_FINE_SLIDE_UP: channel.period = std::max(channel.period - value, TRACKER_PERIOD_MIN); break;
                case EXT_FINE_SLIDE_DOWN: channel.period = std::min(channel.period + value, TRACKER_PERIOD_MAX); break;
                case EXT_FINE_VOLUME_UP: channel.volume = std::min(channel.volume + value, TRACKER_VOLUME_MAX); break;
                case EXT_FINE_VOLUME_DOWN: channel.volume = std::max(channel.volume - value, 0); break;
                case EXT_NOTE_CUT:
                    // Cut on tick `value`: within the row, silent from there on; at speed
                    // or beyond, never reached.
                    if (value < speed) {
                        heardVolume = value > 0 && cell.period != 0 ? channel.volume : 0;
                        channel.volume = 0;
                    }
                    break;
                default: break;
            }
            break;
        }
        default: break;
    }
    if (size != EVENT_SIZE) return;
    std::uint8_t code = slot[0];
    // A period of 90 or below gives no frequency, in the tracker's memories as in the plain ones.
    if (takesFrequency(code) && channel.period > FREQ_MIN_PERIOD) {
        std::int32_t frequency = channel.period < cellrules::CELL_PERIODS
                                     ? cellrules::FREQUENCY_OF_PERIOD[static_cast<std::size_t>(channel.period)]
                                     : FREQ_DIVIDEND / channel.period;
        writeLE16(slot + 2, static_cast<std::uint16_t>(frequency));
    }
    if (takesVolume(code) && (knownInstrument || cell.instrument == 0)) {
        std::int32_t volume = heardVolume >= 0 ? heardVolume : channel.volume;
        slot[channelNumber <= 2 ? 5 : 4] = kvVolume(volume);
    }
}
