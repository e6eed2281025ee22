#pragma once
// Hand-built KV files for the player's tests: only the events and samples a test is
// about, written through the core's KvWriter and read back through the strict reader, so
// that every file a test plays is one the reader accepts.
//
//   KvSong kv;
//   kv.orders({0});
//   kv.channel(0, 0, 1, noteEvent(EV_NOTE_INSTRUMENT, 1, 8000, 20));
//   kv.speed(0, 0, 3);
//   kv.sample(1, bytes);          // original order; stored back to front
//   Song song = kv.song();
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "kvformat/kv_format.h"
#include "render/song.h"

// A channel event as the converter writes it: the volume in byte 5 on channels 1 and 2,
// in byte 4 on 3 and 4.
PatternEvent channelEvent(int channel, std::uint8_t code, std::uint8_t arg, std::uint16_t frequency,
                          std::uint8_t volume);
PatternEvent tonePortaEvent(std::uint8_t halvedSpeed, std::uint16_t frequency);

class KvSong {
public:
    KvSong& orders(std::vector<int> entries);
    KvSong& patterns(int count);  // at least this many pattern chunks
    KvSong& channel(int pattern, int row, int channel, PatternEvent event);  // channel 1..4
    KvSong& speed(int pattern, int row, int speedParameter);
    KvSong& breakAfter(int pattern, int row);
    // The sample in its original order, with a loop given as in the original (start and
    // length in bytes), stored back to front with the loop turned as the converter does.
    KvSong& sample(int number, std::vector<std::int8_t> data, int loopStart = -1, int loopLength = 0);
    // The stored loop fields as they are, for loops no plain sample gives.
    KvSong& storedLoop(int number, std::uint16_t loopStart, std::uint16_t loopEnd);

    std::vector<std::uint8_t> bytes() const;
    Song song() const;  // through the strict reader; fails the test if it refuses

private:
    struct Row {
        std::array<std::optional<PatternEvent>, CHANNEL_COUNT> channels;
        int speed = 0;
        bool breaks = false;
    };
    struct Sample {
        std::vector<std::int8_t> data;
        std::uint16_t loopStart = KV_NO_LOOP;
        std::uint16_t loopEnd = KV_NO_LOOP;
    };
    Row& row(int pattern, int row);

    std::vector<int> orders_;
    std::vector<std::array<Row, ROWS_PER_PATTERN>> patterns_;
    std::map<int, Sample> samples_;
};
