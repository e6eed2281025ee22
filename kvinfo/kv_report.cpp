/*
 * Turns an already parsed KV file into text, either a summary of the whole file or a grid of one
 * pattern. The summary walks the orders, patterns and samples once, printing a line for each
 * pattern and sample while adding up the chunk sizes, and ends by comparing the sum with the file
 * size. The grid prints a line per row, the channel slots first and the slots after them merged
 * into one last column. Both name event kinds through slotKindName and return the text instead of
 * printing it.
 */
#include "kvinfo/kv_report.h"

#include <array>
#include <map>

#include "kvinfo/note_names.h"
#include "kvinfo/text_format.h"
#include "kvout/kv_writer.h"

namespace {

constexpr std::uint16_t NO_LOOP_FIELD = 0xFFFF;  // both loop fields of a sample without one
constexpr std::uint16_t SPEED_PER_TICK = 160;    // a speed event holds the parameter times 160

// The order in which kinds are counted and listed.
constexpr std::array<std::uint8_t, 9> KIND_ORDER = {
    EV_NOTE, EV_NOTE_PASSED, EV_NOTE_INSTRUMENT, EV_INSTRUMENT, EV_VOLUME, EV_TONE_PORTA,
    EV_SPEED,   EV_BREAK,   EV_EMPTY};

std::string describeLoop(const KvSampleChunk& sample) {
    if (sample.loopStart == NO_LOOP_FIELD && sample.loopEnd == NO_LOOP_FIELD) return "no loop";
    // The data is stored back to front: the stored loop end is where the musician's loop
    // starts, counted from the end of the sample.
    long start = static_cast<long>(sample.length) - sample.loopEnd;
    // With length 1000 and 200..600 stored, the start is 1000 - 600 = 400 and the length 600 - 200
    // = 400. Both are signed, so a stored end beyond the sample shows as a negative start.
    long length = static_cast<long>(sample.loopEnd) - sample.loopStart;
    return format("loop stored %u..%u, in the sample start %ld length %ld", sample.loopStart,
                  sample.loopEnd, start, length);
}

std::string describeEvents(const KvPatternChunk& pattern) {
    std::map<std::uint8_t, int> counts;
    for (const KvRow& row : pattern.rows) {
        for (const KvSlot& slot : row) ++counts[slot.code];
    }
    std::string text;
    // Walking KIND_ORDER instead of the map fixes the listing order. A code missing from it is
    // counted but not shown, so a new kind needs an entry there.
    for (std::uint8_t code : KIND_ORDER) {
        auto found = counts.find(code);
        if (found == counts.end()) continue;
        if (!text.empty()) text += ' ';
        text += slotKindName(code) + "=" + std::to_string(found->second);
    }
    return text;
}

std::string channelColumn(const KvSlot& slot, int channelNumber) {
    // The same 20 characters that the format below gives for a two-letter kind (2+3+5+3+3 and four
    // spaces), which keeps the grid's columns aligned.
    if (slot.code == EV_EMPTY) return ".. ... ..... ... ...";
    // A tone portamento's arg is printed as a number even when it equals ARG_NO_INSTRUMENT, and
    // its volume stays at dashes.
    std::string arg = (slot.code != EV_TONE_PORTA && slot.arg == ARG_NO_INSTRUMENT)
                          ? "---"
                          : format("%3u", slot.arg);
    std::string volume = "---";
    if (slot.code != EV_TONE_PORTA) {
        volume = format("%3u", channelNumber <= 2 ? slot.volumeB : slot.volumeA);
    }
    return format("%-2s %s %5u %s %s", slotKindName(slot.code).c_str(), arg.c_str(), slot.value,
                  nearestNoteName(slot.value).c_str(), volume.c_str());
}

std::string globalColumn(const KvRow& row) {
    std::string text;
    for (int k = CHANNEL_COUNT; k < SLOTS_PER_ROW; ++k) {
        const KvSlot& slot = row[static_cast<std::size_t>(k)];
        if (slot.code == EV_SPEED) {
            // A value of 960 prints as "speed 960 (F06)", since 960 / 160 = 6; the division drops
            // any remainder.
            text += format("speed %u (F%02X) ", slot.value, slot.value / SPEED_PER_TICK);
        } else if (slot.code == EV_BREAK) {
            text += "break ";
        }
    }
    // Each entry ends in a space, so the last one is removed; pop_back on an empty string would be
    // undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace

std::string slotKindName(std::uint8_t code) {
    switch (code) {
        case EV_EMPTY: return "empty";
        case EV_TONE_PORTA: return "TP";
        case EV_BREAK: return "break";
        case EV_SPEED: return "speed";
        default: return format("%02X", code);
    }
}

std::string describeKvFile(const std::string& name, const KvFile& file, const TextStyle& style) {
    std::string out = style.heading(name + ": valid KV file, " + std::to_string(file.size) +
                                    " bytes") + "\n";

    out += "song length " + std::to_string(file.orders.size()) + ":";
    for (std::uint8_t entry : file.orders) out += " " + std::to_string(entry);
    out += "\n";

    std::int64_t patternBytes = 0;
    out += style.heading(std::to_string(file.patterns.size()) + " patterns") + "\n";
    for (const KvPatternChunk& pattern : file.patterns) {
        patternBytes += static_cast<std::int64_t>(pattern.payload.size()) + KV_PATTERN_HEADER_SIZE;
        out += format("  pattern %3d at %7lld: payload %4zu bytes, ", pattern.number,
                      static_cast<long long>(pattern.offset), pattern.payload.size());
        out += describeEvents(pattern) + "\n";
    }

    std::int64_t sampleBytes = 0;
    out += style.heading(std::to_string(file.samples.size()) + " samples") + "\n";
    for (const KvSampleChunk& sample : file.samples) {
        sampleBytes += std::int64_t{sample.length} + KV_SAMPLE_HEADER_SIZE;
        out += format("  sample %2d at %7lld: length %5d, ", sample.number,
                      static_cast<long long>(sample.offset), sample.length);
        out += describeLoop(sample) + "\n";
    }

    std::int64_t orderBytes = static_cast<std::int64_t>(file.orders.size()) + KV_ORDER_HEADER_SIZE;
    constexpr std::int64_t END_MARKER_SIZE = 1;
    // With the header sizes listed in kv_writer.h, one order, one pattern with a 512-byte payload
    // and one sample of 1000 bytes give 7 + 10 + 525 + 1016 + 1 = 1559.
    std::int64_t sum = KV_HEADER_SIZE + orderBytes + patternBytes + sampleBytes + END_MARKER_SIZE;
    out += format("file size %lld = header %d + orders %lld + patterns %lld + samples %lld + "
                  "end %lld: %s\n",
                  static_cast<long long>(file.size), KV_HEADER_SIZE,
                  static_cast<long long>(orderBytes), static_cast<long long>(patternBytes),
                  static_cast<long long>(sampleBytes), static_cast<long long>(END_MARKER_SIZE),
                  sum == file.size ? "the sum of the chunks" : "NOT the sum of the chunks");
    return out;
}

std::string drawPatternGrid(const KvPatternChunk& pattern, const TextStyle& style) {
    std::string out = style.heading(format("pattern %d: payload %zu bytes", pattern.number,
                                           pattern.payload.size())) + "\n";
    std::string header = "row";
    for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
        // The inner format builds the title, and the outer one pads it to the 20 characters of a
        // channel column.
        header += format(" | %-20s", format("channel %d", channel).c_str());
    }
    header += " | speed, break";
    out += style.dim(header) + "\n";
    for (std::size_t row = 0; row < pattern.rows.size(); ++row) {
        std::string line = format(" %02zu", row);
        for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
            // Channels count from 1 in the header and in channelColumn's choice of volume, while
            // the slots of a row are indexed from 0.
            line += " | " + channelColumn(pattern.rows[row][static_cast<std::size_t>(channel - 1)],
                                          channel);
        }
        std::string globals = globalColumn(pattern.rows[row]);
        line += " |";
        if (!globals.empty()) line += " " + globals;
        out += line + "\n";
    }
    return out;
}
