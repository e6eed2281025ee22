#pragma once
// The KV file, as the game's engine reads it: the one description that the writer, the
// strict reader, kvinfo, kvplay and the tests all take their numbers from. Every number is
// little-endian two's complement; nothing is aligned.
//
//   file header   "Mus1" 10 07 00                                              7 bytes
//   chunk frame   type(1) chunkSize(4, the whole chunk) headerSize(2)          7 bytes
//   orders   2    frame, entryCount(2), entryCount pattern numbers        headerSize 9
//   pattern  3    frame, payloadSize(2), number(1), rows(2) = 64, 8(1), payload
//                                                                         headerSize 13
//   sample   1    frame, length(4), number(1), loopStart(2), loopEnd(2), the data last
//                 byte first                                              headerSize 16
//   end      0    the single type byte, last in the file
//
// A payload is 64 rows of four channel slots and four global slots. A slot is the byte
// EV_EMPTY or a six-byte event: code(1) arg(1) value(2) volumeA(1) volumeB(1).
#include <array>
#include <cstdint>

inline constexpr std::array<std::uint8_t, 4> KV_MAGIC = {'M', 'u', 's', '1'};
inline constexpr std::uint8_t KV_FORMAT_BYTE = 0x10;  // constant after the magic
inline constexpr std::uint16_t KV_HEADER_SIZE = 7;

inline constexpr std::uint8_t CHUNK_END = 0;
inline constexpr std::uint8_t CHUNK_SAMPLE = 1;
inline constexpr std::uint8_t CHUNK_ORDERS = 2;
inline constexpr std::uint8_t CHUNK_PATTERN = 3;

inline constexpr std::uint16_t CHUNK_FRAME_SIZE = 7;
inline constexpr std::uint16_t KV_ORDER_HEADER_SIZE = 9;
inline constexpr std::uint16_t KV_PATTERN_HEADER_SIZE = 13;
inline constexpr std::uint16_t KV_SAMPLE_HEADER_SIZE = 16;
inline constexpr std::uint16_t KV_ROW_COUNT = 64;
inline constexpr std::uint8_t KV_PATTERN_BYTE = 8;  // constant closing a pattern header

// Event codes. The channel codes share one layout and differ in what the engine takes
// from the event; their names say what each carries.
inline constexpr std::uint8_t EV_EMPTY = 0;       // the one-byte slot
inline constexpr std::uint8_t EV_TONE_PORTA = 4;  // arg: halved speed, value: target frequency
inline constexpr std::uint8_t EV_BREAK = 6;       // global: next pattern after this row
inline constexpr std::uint8_t EV_SPEED = 8;       // global: value = speed x SPEED_SCALE
inline constexpr std::uint8_t EV_NOTE = 0x80;             // note, no instrument (arg 255)
inline constexpr std::uint8_t EV_NOTE_PASSED = 0x81;      // note under a passed-over effect
inline constexpr std::uint8_t EV_NOTE_INSTRUMENT = 0x82;  // note with instrument and volume
inline constexpr std::uint8_t EV_INSTRUMENT = 0x83;       // instrument and volume, no note
inline constexpr std::uint8_t EV_VOLUME = 0x87;           // volume only

// The `arg` of a channel event that carries a note but no instrument.
inline constexpr std::uint8_t ARG_NO_INSTRUMENT = 255;

struct PatternEvent {
    std::uint8_t code = EV_EMPTY;
    std::uint8_t arg = 0;
    std::uint16_t value = 0;   // frequency, or the scaled speed
    std::uint8_t volumeA = 0;  // the volume on channels 3 and 4
    std::uint8_t volumeB = 0;  // the volume on channels 1 and 2
};

inline constexpr int CHANNEL_COUNT = 4;
inline constexpr int GLOBAL_SLOTS = 4;
inline constexpr int SLOTS_PER_ROW = CHANNEL_COUNT + GLOBAL_SLOTS;
inline constexpr int ROWS_PER_PATTERN = KV_ROW_COUNT;
inline constexpr int EVENT_SIZE = 6;
inline constexpr int EMPTY_SLOT_SIZE = 1;
// Least a row takes: eight empty slots. Most: four channel events, a speed and a break,
// and the two empty slots that complete the globals.
inline constexpr int MIN_ROW_BYTES = SLOTS_PER_ROW * EMPTY_SLOT_SIZE;
inline constexpr int MAX_ROW_BYTES = CHANNEL_COUNT * EVENT_SIZE + 2 * EVENT_SIZE + 2 * EMPTY_SLOT_SIZE;
inline constexpr int MIN_PAYLOAD_SIZE = ROWS_PER_PATTERN * MIN_ROW_BYTES;  // 512
inline constexpr int MAX_PAYLOAD_SIZE = ROWS_PER_PATTERN * MAX_ROW_BYTES;  // 2432

// A channel event's frequency is the sample rate, FREQ_DIVIDEND / period. Periods of 90
// and below are no note the engine can play, so 91 gives the largest frequency.
// 3538968 is the engine's clock, not the usual 3546895.
inline constexpr std::int32_t FREQ_DIVIDEND = 3538968;
inline constexpr std::int32_t FREQ_MIN_PERIOD = 90;
inline constexpr std::int32_t MAX_FREQUENCY = FREQ_DIVIDEND / (FREQ_MIN_PERIOD + 1);  // 38889
static_assert(MAX_FREQUENCY <= 0xFFFF, "a frequency must fit the 16-bit value field");

// A speed event holds the tracker's speed parameter times 160: the row's length in units of
// 1/8000 s (speed 6, the tracker default, lasts 960 units, 0.12 s). Parameters 32 and above
// set a tempo in trackers, which the engine has no event for.
inline constexpr std::int32_t SPEED_SCALE = 491520 / 3072;
static_assert(SPEED_SCALE * 3072 == 491520, "the engine's speed scale is a whole number");
inline constexpr std::int32_t SPEED_PARAM_MIN = 1;
inline constexpr std::int32_t SPEED_PARAM_MAX = 31;
inline constexpr std::int32_t SPEED_UNITS_PER_SECOND = 8000;
inline constexpr std::int32_t DEFAULT_SPEED_PARAM = 6;

// Volumes run 0..32; a set-volume parameter of 255 halved gives the most an event holds.
inline constexpr std::int32_t FULL_VOLUME = 32;
inline constexpr std::uint8_t MAX_EVENT_VOLUME = 255 / 2;
// A tone portamento's arg is its speed halved; 255 gives the largest.
inline constexpr std::uint8_t MAX_PORTA_ARG = 255 / 2;

// Both loop fields of a sample without a loop.
inline constexpr std::uint16_t KV_NO_LOOP = 0xFFFF;

// The longest sample a chunk holds: a MOD length word below 0x8000, doubled. 65,534, not
// 65,536, so that the engine's 16-bit loop fields can still say "no loop".
inline constexpr std::int32_t MAX_SAMPLE_LENGTH = 2 * 0x7FFF;
inline constexpr int SAMPLE_SLOTS = 31;  // sample numbers 1..31
inline constexpr int MAX_ORDER_ENTRIES = 128;
inline constexpr int MAX_PATTERN_CHUNKS = 256;  // a pattern number is one byte

inline constexpr std::int64_t MAX_ORDER_CHUNK_SIZE = KV_ORDER_HEADER_SIZE + MAX_ORDER_ENTRIES;
inline constexpr std::int64_t MIN_PATTERN_CHUNK_SIZE = KV_PATTERN_HEADER_SIZE + MIN_PAYLOAD_SIZE;
inline constexpr std::int64_t MAX_PATTERN_CHUNK_SIZE = KV_PATTERN_HEADER_SIZE + MAX_PAYLOAD_SIZE;
inline constexpr std::int64_t MIN_SAMPLE_CHUNK_SIZE = KV_SAMPLE_HEADER_SIZE + 1;
inline constexpr std::int64_t MAX_SAMPLE_CHUNK_SIZE = KV_SAMPLE_HEADER_SIZE + MAX_SAMPLE_LENGTH;
// The largest file a conversion can write.
inline constexpr std::int64_t MAX_KV_FILE_SIZE = KV_HEADER_SIZE + MAX_ORDER_CHUNK_SIZE +
                                                 MAX_PATTERN_CHUNKS * MAX_PATTERN_CHUNK_SIZE +
                                                 SAMPLE_SLOTS * MAX_SAMPLE_CHUNK_SIZE + 1;
