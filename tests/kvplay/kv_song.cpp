/*
 * Collects a song in memory and turns it into KV file bytes, or into a loaded Song. The setters
 * only change the order list, the pattern rows and the sample map, so calls on different parts may
 * come in any order. Nothing is encoded until bytes() writes header, orders, patterns, samples and
 * end chunk in that order; song() passes those bytes to the loader.
 */
#include "tests/kvplay/kv_song.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/byte_order.h"
#include "kvout/kv_writer.h"

PatternEvent channelEvent(int channel, std::uint8_t code, std::uint8_t arg, std::uint16_t frequency,
                          std::uint8_t volume) {
    PatternEvent event{code, arg, frequency, 0, 0};
    (channel <= 2 ? event.volumeB : event.volumeA) = volume;
    return event;
}

PatternEvent tonePortaEvent(std::uint8_t halvedSpeed, std::uint16_t frequency) {
    return PatternEvent{EV_TONE_PORTA, halvedSpeed, frequency, 0, 0};
}

KvSong& KvSong::orders(std::vector<int> entries) {
    orders_ = std::move(entries);
    return *this;
}

KvSong& KvSong::patterns(int count) {
    if (static_cast<int>(patterns_.size()) < count) patterns_.resize(static_cast<std::size_t>(count));
    return *this;
}

// Grows the pattern list first, so naming pattern 2 also creates 0 and 1 as empty patterns. The
// reference lasts only until the list grows again, and rowNumber is not range-checked.
KvSong::Row& KvSong::row(int pattern, int rowNumber) {
    patterns(pattern + 1);
    return patterns_[static_cast<std::size_t>(pattern)][static_cast<std::size_t>(rowNumber)];
}

KvSong& KvSong::channel(int pattern, int rowNumber, int channelNumber, PatternEvent event) {
    row(pattern, rowNumber).channels[static_cast<std::size_t>(channelNumber - 1)] = event;
    return *this;
}

KvSong& KvSong::speed(int pattern, int rowNumber, int speedParameter) {
    row(pattern, rowNumber).speed = speedParameter;
    return *this;
}

KvSong& KvSong::breakAfter(int pattern, int rowNumber) {
    row(pattern, rowNumber).breaks = true;
    return *this;
}

// A second call without a loop replaces the data but keeps the loop fields already stored.
KvSong& KvSong::sample(int number, std::vector<std::int8_t> data, int loopStart, int loopLength) {
    Sample& stored = samples_[number];
    auto length = static_cast<int>(data.size());
    stored.data = std::move(data);
    if (loopStart >= 0) {
        // Original bytes s .. s + n - 1 are stored bytes length - s - n .. length - s - 1.
        stored.loopEnd = static_cast<std::uint16_t>(length - loopStart);
        // With 200 bytes, start 20 and length 40, the stored loop runs from 140 up to but not
        // including 180. The clamp keeps a loop longer than the data from going negative and
        // wrapping in 16 bits.
        stored.loopStart = static_cast<std::uint16_t>(std::max(0, length - loopStart - loopLength));
    }
    return *this;
}

KvSong& KvSong::storedLoop(int number, std::uint16_t loopStart, std::uint16_t loopEnd) {
    samples_[number].loopStart = loopStart;
    samples_[number].loopEnd = loopEnd;
    return *this;
}

std::vector<std::uint8_t> KvSong::bytes() const {
    std::vector<std::uint8_t> file;
    KvSink sink = KvSink::toMemory(file);
    KvWriter writer(sink);
    writer.writeFileHeader();
    OrderList orderList;
    orderList.songLength = static_cast<std::int16_t>(orders_.size());
    for (std::size_t k = 0; k < orders_.size(); ++k) {
        orderList.orders[k] = static_cast<std::int16_t>(orders_[k]);
    }
    writer.writeOrderChunk(orderList);
    for (std::size_t number = 0; number < patterns_.size(); ++number) {
        std::vector<std::uint8_t> payload;
        for (const Row& row : patterns_[number]) {
            for (const std::optional<PatternEvent>& event : row.channels) {
                // An unset channel takes a single byte, not a whole event.
                if (!event) {
                    payload.push_back(EV_EMPTY);
                    continue;
                }
                std::uint8_t bytes[EVENT_SIZE] = {event->code, event->arg, 0, 0, event->volumeA,
                                                  event->volumeB};
                writeLE16(bytes + 2, event->value);
                payload.insert(payload.end(), bytes, bytes + EVENT_SIZE);
            }
            int globals = 0;
            // Speed 0 marks a row that sets none, so it cannot be written as an event.
            if (row.speed != 0) {
                std::uint8_t bytes[EVENT_SIZE] = {EV_SPEED, 0, 0, 0, 0, 0};
                writeLE16(bytes + 2, static_cast<std::uint16_t>(row.speed * SPEED_SCALE));
                payload.insert(payload.end(), bytes, bytes + EVENT_SIZE);
                ++globals;
            }
            if (row.breaks) {
                std::uint8_t bytes[EVENT_SIZE] = {EV_BREAK, 0, 0, 0, 0, 0};
                payload.insert(payload.end(), bytes, bytes + EVENT_SIZE);
                ++globals;
            }
            // Speed and break fill the first global slots; one-byte empties fill the rest, so each
            // row has GLOBAL_SLOTS of them.
            payload.insert(payload.end(), static_cast<std::size_t>(GLOBAL_SLOTS - globals), EV_EMPTY);
        }
        writer.writePatternChunk(static_cast<int>(number), payload);
    }
    for (const auto& [number, sample] : samples_) {
        SampleInfo info;
        info.length = static_cast<std::int32_t>(sample.data.size());
        info.loopStart = sample.loopStart == KV_NO_LOOP ? NO_LOOP : sample.loopStart;
        info.loopEnd = sample.loopEnd == KV_NO_LOOP ? NO_LOOP : sample.loopEnd;
        writer.writeSampleChunkHeader(number, info);
        // Reversed to match the loop fields turned in sample(); the cast keeps the bits, so -3 is
        // stored as 253.
        std::vector<std::uint8_t> stored(sample.data.rbegin(), sample.data.rend());
        writer.writeSampleData(stored);
    }
    writer.writeEndChunk();
    writer.flush();
    return file;
}

Song KvSong::song() const {
    std::vector<std::uint8_t> file = bytes();
    SongLoad load = loadSong(file, true);
    // A refusal is recorded as a test failure, but the function still returns whatever song the
    // load holds.
    EXPECT_EQ(load.problem, "");
    return load.song;
}
