#pragma once
// The adapted translation (kavrin --adapt): the very events of the plain translation, in
// the same order and of the same kinds, with the frequencies and volumes a tracker reaches
// at the end of each row wherever an event carries them. The plain translation moves its
// memories by fixed rules (as if every row were at speed 6 and every sample untuned); the
// adapted one keeps a tracker's own memories beside them, channel by channel:
//
//   period      the note's period from the sample's finetune (the finetuned period table),
//               moved by a pitch slide of depth x (speed - 1) and by a tone portamento at
//               its channel's own speed x (speed - 1) toward its channel's own target,
//               within 113..856 as a tracker keeps it
//   volume      0..64: the sample's (64 at most) when an instrument is given, a set volume
//               of 64 at most, a volume slide x a unit on each of the row's speed - 1 ticks
//               (the high nibble first, as a tracker reads it), halved to the KV scale once,
//               at the end of the row (halves to the even neighbour)
//
// An event takes the tracker's frequency where its code sets the frequency and the
// tracker's volume where it sets the volume; every other byte is the plain translation's.
// Without --adapt nothing here runs.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "modin/mod_header.h"
#include "patterns/pattern_translator.h"

inline constexpr int TRACKER_VOLUME_MAX = 64;
inline constexpr int TRACKER_PERIOD_MIN = 113;  // a tracker's slides stop at B-3 and C-1
inline constexpr int TRACKER_PERIOD_MAX = 856;

// Where a pattern row stands in the song a tracker plays.
enum RowMark : std::uint8_t {
    ROW_REACHED = 1,      // a tracker plays the row; its speed is the one of the first time
    ROW_OTHER_SPEED = 2,  // a tracker plays it again at another speed
    ROW_KV_ONLY = 4,      // only the KV song plays it: at the speed the KV song is at there
};

// What the adapted translation knows beyond the plain one: each sample's finetune and
// volume as the module holds them, and the speed of every pattern row.
struct AdaptTable {
    std::array<std::int8_t, SAMPLE_COUNT + 1> finetunes{};  // -8..7
    std::array<std::uint8_t, SAMPLE_COUNT + 1> volumes{};   // as held: 0..64 in a sound module
    std::array<bool, SAMPLE_COUNT + 1> loops{};             // the sample repeats a loop
    std::vector<std::uint8_t> rowSpeeds;  // pattern x 64 + row: 1..31
    std::vector<std::uint8_t> rowMarks;   // RowMark bits, alike
};

// `file`: the module's header as the file holds it (its samples' finetunes and volumes);
// `patterns`: the file's patterns back to back. The order list is the one the KV file
// holds. A row neither song plays is taken at speed 6.
AdaptTable adaptTable(const ModFileHeader& file, const OrderList& orders, std::span<const std::uint8_t> patterns);

// The period a tracker plays for a cell's period under a sample's finetune (-8..7): the
// nearest note of the period table, finetuned (beyond the table, as far from its nearest
// note as the cell's); the cell's own period for finetune 0.
std::int32_t tunedPeriod(std::int32_t period, int finetune);

// A tracker's memories of one channel.
struct TrackerChannel {
    std::int32_t instrument = 0;   // 1..31; 0 none yet
    std::int32_t period = 428;     // as the plain translation starts
    std::int32_t volume = TRACKER_VOLUME_MAX;
    std::int32_t portaTarget = 0;  // period; 0 none
    std::int32_t portaSpeed = 0;

    bool operator==(const TrackerChannel&) const = default;
};

class AdaptedTranslator {
public:
    AdaptedTranslator(const ModHeader& header, AdaptTable table);

    // Pattern `number` of the file (its rows' speeds), its 1024 bytes; the payload stays
    // valid until the next call. Patterns come in file order, as in the plain translation.
    std::span<const std::uint8_t> translatePattern(int number, const std::uint8_t* patternBytes);

    const std::array<TrackerChannel, CHANNEL_COUNT>& channels() const { return channels_; }

private:
    // Moves the channel's tracker memories by the cell (its four bytes) over a row of
    // `speed` ticks and writes their frequency and volume into the slot, where its code
    // takes them (an empty slot takes nothing).
    void adaptSlot(std::uint8_t* slot, int channelNumber, const std::uint8_t* cell, int speed);

    PatternTranslator plain_;
    AdaptTable table_;
    std::array<TrackerChannel, CHANNEL_COUNT> channels_{};
    std::vector<std::uint8_t> payload_;
};
