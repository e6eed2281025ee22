#include "patterns/adapt_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/byte_order.h"
#include "patterns/cell_rules.h"

namespace {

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

// What a pattern row does to the song's course, as both walks below read it: the speed it
// sets (0: none; the last channel's in 1..31), where a tracker goes after it, and whether
// a break ends the pattern for the KV song.
struct RowCourse {
    std::uint8_t speed = 0;
    bool kvBreak = false;
    std::int16_t jumpTo = -1;  // a position; -1: none
    std::int8_t breakTo = -1;  // a row of the next pattern; -1: none
};

// Every row of the file's patterns once, so that the walks, which may pass a row many
// times, only look its course up. Most rows set no speed and neither jump nor break, and
// need no decoding.
std::vector<RowCourse> rowCourses(std::span<const std::uint8_t> patterns) {
    constexpr unsigned TIMING = 1u << EFFECT_SET_SPEED | 1u << EFFECT_POSITION_JUMP | 1u << EFFECT_PATTERN_BREAK;
    std::size_t rows = patterns.size() / PATTERN_SIZE * ROWS_PER_PATTERN;
    std::vector<RowCourse> courses(rows);
    const std::uint8_t* cells = patterns.data();
    for (std::size_t at = 0; at < rows; ++at, cells += CHANNEL_COUNT * CELL_SIZE) {
        unsigned effects = 0;
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) effects |= 1u << (cells[channel * CELL_SIZE + 2] & 0x0F);
        if ((effects & TIMING) == 0) continue;
        RowCourse& course = courses[at];
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            int effect = cells[channel * CELL_SIZE + 2] & 0x0F;
            int param = cells[channel * CELL_SIZE + 3];
            if (effect == EFFECT_SET_SPEED && param >= SPEED_PARAM_MIN && param <= SPEED_PARAM_MAX) {
                course.speed = static_cast<std::uint8_t>(param);
            }
            if (effect == EFFECT_POSITION_JUMP) {
                course.jumpTo = static_cast<std::int16_t>(param);
                course.breakTo = 0;
            }
            if (effect == EFFECT_PATTERN_BREAK) {
                course.breakTo = static_cast<std::int8_t>(breakRow(param));
                course.kvBreak = true;
            }
        }
    }
    return courses;
}

// The song as a tracker plays it, for the speed of each row the first time it comes: jumps
// and breaks followed, until a row comes again or no position plays. Pattern loops and
// delays repeat rows a tracker has already played, at the speed they leave, so they change
// no row's first speed and are not followed.
void trackerSpeeds(const OrderList& orders, const std::vector<RowCourse>& courses, AdaptTable& table) {
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    auto patternCount = static_cast<int>(courses.size() / ROWS_PER_PATTERN);
    std::vector<std::uint8_t> visited(static_cast<std::size_t>(ORDER_TABLE_SIZE) * ROWS_PER_PATTERN);
    int speed = DEFAULT_SPEED_PARAM;
    int position = 0;
    int row = 0;
    int skipped = 0;
    while (positions > 0) {
        std::size_t here = rowIndex(position, row);
        if (visited[here] != 0) return;
        int pattern = orders.orders[static_cast<std::size_t>(position)];
        if (pattern >= patternCount) {
            if (++skipped > positions) return;  // no position plays
            position = position + 1 < positions ? position + 1 : 0;
            row = 0;
            continue;
        }
        skipped = 0;
        visited[here] = 1;
        std::size_t at = rowIndex(pattern, row);
        const RowCourse& course = courses[at];
        if (course.speed != 0) speed = course.speed;
        if ((table.rowMarks[at] & ROW_REACHED) == 0) {
            table.rowMarks[at] |= ROW_REACHED;
            table.rowSpeeds[at] = static_cast<std::uint8_t>(speed);
        } else if (table.rowSpeeds[at] != speed) {
            table.rowMarks[at] |= ROW_OTHER_SPEED;
        }
        if (course.jumpTo >= 0 || course.breakTo >= 0) {
            position = course.jumpTo >= 0 ? course.jumpTo : position + 1;
            row = course.breakTo >= 0 ? course.breakTo : 0;
        } else if (++row == ROWS_PER_PATTERN) {
            ++position;
            row = 0;
        }
        if (position >= positions) position = 0;
    }
}

// The rows a tracker never plays take the speed the KV song is at when it plays them:
// the order list straight through, each pattern up to its first break.
void kvOnlySpeeds(const OrderList& orders, const std::vector<RowCourse>& courses, AdaptTable& table) {
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    auto patternCount = static_cast<int>(courses.size() / ROWS_PER_PATTERN);
    int speed = DEFAULT_SPEED_PARAM;
    for (int position = 0; position < positions; ++position) {
        int pattern = orders.orders[static_cast<std::size_t>(position)];
        if (pattern >= patternCount) continue;
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            std::size_t at = rowIndex(pattern, row);
            const RowCourse& course = courses[at];
            if (course.speed != 0) speed = course.speed;
            if ((table.rowMarks[at] & (ROW_REACHED | ROW_KV_ONLY)) == 0) {
                table.rowMarks[at] |= ROW_KV_ONLY;
                table.rowSpeeds[at] = static_cast<std::uint8_t>(speed);
            }
            if (course.kvBreak) break;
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

// What an event's code takes of a tracker's memories: its frequency, its volume.
constexpr std::uint8_t TAKES_FREQUENCY = 1;
constexpr std::uint8_t TAKES_VOLUME = 2;
constexpr std::array<std::uint8_t, 256> TAKES = [] {
    std::array<std::uint8_t, 256> takes{};
    takes[EV_TONE_PORTA] = TAKES_FREQUENCY;
    takes[EV_NOTE] = TAKES_FREQUENCY;
    takes[EV_NOTE_PASSED] = TAKES_FREQUENCY;
    takes[EV_NOTE_INSTRUMENT] = TAKES_FREQUENCY | TAKES_VOLUME;
    takes[EV_INSTRUMENT] = TAKES_FREQUENCY | TAKES_VOLUME;
    takes[EV_VOLUME] = TAKES_VOLUME;
    return takes;
}();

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

AdaptTable adaptTable(const ModFileHeader& file, const OrderList& orders, std::span<const std::uint8_t> patterns) {
    AdaptTable table;
    for (std::size_t k = 1; k <= SAMPLE_COUNT; ++k) {
        int nibble = file.samples[k].finetune & 0x0F;
        table.finetunes[k] = static_cast<std::int8_t>(nibble >= 8 ? nibble - 16 : nibble);
        table.volumes[k] = file.samples[k].volume;
        table.loops[k] = file.samples[k].loopLengthWord > 1;
    }
    std::vector<RowCourse> courses = rowCourses(patterns);
    table.rowSpeeds.assign(courses.size(), static_cast<std::uint8_t>(DEFAULT_SPEED_PARAM));
    table.rowMarks.assign(courses.size(), 0);
    trackerSpeeds(orders, courses, table);
    kvOnlySpeeds(orders, courses, table);
    return table;
}

AdaptedTranslator::AdaptedTranslator(const ModHeader& header, AdaptTable table)
    : plain_(header), table_(std::move(table)) {
    for (std::uint8_t& volume : table_.volumes) volume = std::min<std::uint8_t>(volume, TRACKER_VOLUME_MAX);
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
                adaptSlot(slot, channel, cell, speed);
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

void AdaptedTranslator::adaptSlot(std::uint8_t* slot, int channelNumber, const std::uint8_t* cell, int speed) {
    TrackerChannel& channel = channels_[static_cast<std::size_t>(channelNumber - 1)];
    const int ticks = speed - 1;
    const std::int32_t period = (cell[0] & 0x0F) << 8 | cell[1];
    const int instrument = (cell[0] & 0xF0) | cell[2] >> 4;
    const int effect = cell[2] & 0x0F;
    const int param = cell[3];
    // An instrument past 31 names no sample: the plain volume stands.
    const bool knownInstrument = static_cast<unsigned>(instrument - 1) < static_cast<unsigned>(SAMPLE_COUNT);
    if (knownInstrument) {
        channel.instrument = instrument;
        channel.volume = table_.volumes[static_cast<std::size_t>(instrument)];
    }
    if (period != 0) {
        int finetune = table_.finetunes[static_cast<std::size_t>(channel.instrument)];
        std::int32_t tuned = finetune == 0 ? period : tunedPeriod(period, finetune);
        // Under a tone portamento the note is the target, not a new pitch.
        if (effect == EFFECT_TONE_PORTA || effect == EFFECT_TONE_PORTA_VOLUME_SLIDE) channel.portaTarget = tuned;
        else channel.period = tuned;
    }
    // The volume the event carries, where it is not the one the row ends at.
    std::int32_t heardVolume = -1;
    switch (effect) {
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
                    // Cut on tick `value`: silent from there to the row's end (a cut at
                    // the speed or beyond never comes). A note of a sample that plays once
                    // and that the cut lets sound for a tick or more keeps its volume in
                    // its event, so that it is heard: it ends by itself. A looped one would
                    // sound on past its cut, row after row, until another cell stops it:
                    // its event is silent from the start.
                    if (value < speed) {
                        bool endsByItself = !table_.loops[static_cast<std::size_t>(channel.instrument)];
                        heardVolume = value > 0 && period != 0 && endsByItself ? channel.volume : 0;
                        channel.volume = 0;
                    }
                    break;
                default: break;
            }
            break;
        }
        default: break;
    }
    // An empty slot is the one byte 0, which takes nothing.
    std::uint8_t takes = TAKES[slot[0]];
    // A period of 90 or below gives no frequency, in the tracker's memories as in the plain ones.
    if ((takes & TAKES_FREQUENCY) != 0 && channel.period > FREQ_MIN_PERIOD) {
        std::int32_t frequency = channel.period < cellrules::CELL_PERIODS
                                     ? cellrules::FREQUENCY_OF_PERIOD[static_cast<std::size_t>(channel.period)]
                                     : FREQ_DIVIDEND / channel.period;
        writeLE16(slot + 2, static_cast<std::uint16_t>(frequency));
    }
    if ((takes & TAKES_VOLUME) != 0 && (knownInstrument || instrument == 0)) {
        slot[channelNumber <= 2 ? 5 : 4] = kvVolume(heardVolume >= 0 ? heardVolume : channel.volume);
    }
}
