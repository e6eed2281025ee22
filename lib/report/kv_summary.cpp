#include "report/kv_summary.h"

#include <map>

#include "kvformat/kv_format.h"
#include "report/event_kinds.h"
#include "report/text_format.h"

namespace {

constexpr std::size_t LABEL_WIDTH = 15;  // "  song length  ", where the header block's values start
constexpr std::int64_t END_MARKER_SIZE = 1;

struct ChunkSizes {
    std::int64_t orders = 0;
    std::int64_t patterns = 0;
    std::int64_t samples = 0;
    std::int64_t sampleData = 0;
    std::int64_t payloads = 0;
};

ChunkSizes chunkSizesOf(const KvFile& file) {
    ChunkSizes sizes;
    sizes.orders = static_cast<std::int64_t>(file.orders.size()) + KV_ORDER_HEADER_SIZE;
    for (const KvPatternChunk& pattern : file.patterns) {
        sizes.payloads += static_cast<std::int64_t>(pattern.payload.size());
        sizes.patterns += static_cast<std::int64_t>(pattern.payload.size()) + KV_PATTERN_HEADER_SIZE;
    }
    for (const KvSampleChunk& sample : file.samples) {
        sizes.sampleData += sample.length;
        sizes.samples += std::int64_t{sample.length} + KV_SAMPLE_HEADER_SIZE;
    }
    return sizes;
}

std::map<std::uint8_t, int> countSlots(const KvPatternChunk& pattern) {
    std::map<std::uint8_t, int> counts;
    for (const KvRow& row : pattern.rows) {
        for (const KvSlot& slot : row) ++counts[slot.code];
    }
    return counts;
}

bool hasLoop(const KvSampleChunk& sample) {
    return !(sample.loopStart == KV_NO_LOOP && sample.loopEnd == KV_NO_LOOP);
}

// The data is stored back to front: the stored loop end is where the musician's loop
// starts, counted from the end of the sample.
std::int64_t loopStartInSample(const KvSampleChunk& sample) {
    return std::int64_t{sample.length} - sample.loopEnd;
}
std::int64_t loopLengthInSample(const KvSampleChunk& sample) {
    return std::int64_t{sample.loopEnd} - sample.loopStart;
}

std::string label(const char* text) { return format("  %-*s", static_cast<int>(LABEL_WIDTH - 2), text); }

std::string ordersText(const KvFile& file) {
    std::string text = label("song length") + counted(static_cast<std::int64_t>(file.orders.size()),
                                                      "position", "positions");
    if (!file.orders.empty()) text += ":";
    for (std::uint8_t entry : file.orders) text += " " + std::to_string(entry);
    return wrapText(text, LABEL_WIDTH);
}

std::string patternTable(const KvFile& file) {
    std::string out = "pattern  offset bytes";
    for (const EventKind& kind : EVENT_KINDS) {
        if (kind.code != EV_EMPTY) out += format("%7s", kind.column);
    }
    out += "\n";
    for (const KvPatternChunk& pattern : file.patterns) {
        std::map<std::uint8_t, int> counts = countSlots(pattern);
        std::string line = format("%7d %7lld %5zu", pattern.number,
                                  static_cast<long long>(pattern.offset), pattern.payload.size());
        for (const EventKind& kind : EVENT_KINDS) {
            if (kind.code != EV_EMPTY) line += format("%7d", counts[kind.code]);
        }
        out += line + "\n";
    }
    return out;
}

std::string sampleTable(const KvFile& file) {
    std::string out = format("%6s %7s %6s  %-26s %s\n", "sample", "offset", "length",
                             "loop in the sample", "stored loop fields");
    for (const KvSampleChunk& sample : file.samples) {
        std::string loop = hasLoop(sample)
                               ? format("start %lld, length %lld",
                                        static_cast<long long>(loopStartInSample(sample)),
                                        static_cast<long long>(loopLengthInSample(sample)))
                               : std::string("none");
        out += format("%6d %7lld %6d  %-26s %u %u\n", sample.number,
                      static_cast<long long>(sample.offset), sample.length, loop.c_str(),
                      sample.loopStart, sample.loopEnd);
    }
    return out;
}

}  // namespace

SongPlay playOrderList(const KvFile& file) {
    SongPlay play;
    std::int64_t rowLength = std::int64_t{DEFAULT_SPEED_PARAM} * SPEED_SCALE;
    for (std::uint8_t entry : file.orders) {
        if (entry >= file.patterns.size()) {
            ++play.missingPositions;
            continue;
        }
        for (const KvRow& row : file.patterns[entry].rows) {
            bool breakAfter = false;
            for (int k = CHANNEL_COUNT; k < SLOTS_PER_ROW; ++k) {
                const KvSlot& slot = row[static_cast<std::size_t>(k)];
                if (slot.code == EV_SPEED) {
                    rowLength = slot.value;
                    ++play.speedEvents;
                }
                if (slot.code == EV_BREAK) breakAfter = true;
            }
            ++play.rows;
            play.units += rowLength;
            if (breakAfter) break;
        }
    }
    return play;
}

std::string durationText(std::int64_t units) {
    std::int64_t hundredths = units * 100 / SPEED_UNITS_PER_SECOND;
    return format("%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                  static_cast<long long>(hundredths / 100 % 60),
                  static_cast<long long>(hundredths % 100));
}

std::string describeKvFigures(const KvFile& file, const char* sizeLabel) {
    ChunkSizes sizes = chunkSizesOf(file);
    SongPlay play = playOrderList(file);
    std::string out = ordersText(file);
    std::string duration = label("duration") + durationText(play.units) + " by the order list, " +
                           counted(play.rows, "row", "rows") + ", " +
                           counted(play.speedEvents, "speed event", "speed events");
    if (play.missingPositions > 0) {
        duration += "; " + counted(play.missingPositions, "position names", "positions name") +
                    " a pattern the file lacks";
    }
    out += wrapText(duration, LABEL_WIDTH);
    out += label("patterns") + std::to_string(file.patterns.size());
    if (!file.patterns.empty()) {
        out += (file.patterns.size() == 1 ? std::string(" (0), ")
                                          : format(" (0 to %zu), ", file.patterns.size() - 1)) +
               counted(sizes.payloads, "byte", "bytes") + " of rows";
    }
    out += "\n";
    out += label("samples") + std::to_string(file.samples.size()) + " with data";
    if (!file.samples.empty()) out += ", " + counted(sizes.sampleData, "byte", "bytes");
    out += "\n";
    out += wrapText(label(sizeLabel) +
                        format("header %d, orders %lld, patterns %lld, samples %lld, end %lld",
                               KV_HEADER_SIZE, static_cast<long long>(sizes.orders),
                               static_cast<long long>(sizes.patterns),
                               static_cast<long long>(sizes.samples),
                               static_cast<long long>(END_MARKER_SIZE)),
                    LABEL_WIDTH);
    return out;
}

std::string describeKvFile(const std::string& name, const KvFile& file, const TextStyle& style) {
    std::string out =
        style.heading(wrapHeading(name + ": valid KV file, " + counted(file.size, "byte", "bytes"))) + "\n";
    out += describeKvFigures(file);
    if (!file.patterns.empty()) out += patternTable(file);
    if (!file.samples.empty()) out += sampleTable(file);
    return out;
}

void writeKvJson(JsonWriter& json, const KvFile& file) {
    ChunkSizes sizes = chunkSizesOf(file);
    SongPlay play = playOrderList(file);
    json.field("size", file.size);
    json.key("orders");
    json.beginInlineArray();
    for (std::uint8_t entry : file.orders) json.value(int{entry});
    json.endArray();
    json.key("play");
    json.beginObject();
    json.field("rows", play.rows);
    json.field("speedEvents", play.speedEvents);
    json.field("units", play.units);
    json.key("seconds");
    json.number(format("%lld.%03lld", static_cast<long long>(play.units / SPEED_UNITS_PER_SECOND),
                       static_cast<long long>(play.units % SPEED_UNITS_PER_SECOND * 1000 /
                                              SPEED_UNITS_PER_SECOND)));
    json.field("missingPositions", play.missingPositions);
    json.endObject();
    json.key("chunkBytes");
    json.beginObject();
    json.field("header", std::int64_t{KV_HEADER_SIZE});
    json.field("orders", sizes.orders);
    json.field("patterns", sizes.patterns);
    json.field("samples", sizes.samples);
    json.field("end", END_MARKER_SIZE);
    json.endObject();

    json.key("patterns");
    json.beginArray();
    for (const KvPatternChunk& pattern : file.patterns) {
        std::map<std::uint8_t, int> counts = countSlots(pattern);
        json.beginObject();
        json.field("number", pattern.number);
        json.field("offset", pattern.offset);
        json.field("payloadSize", static_cast<std::int64_t>(pattern.payload.size()));
        json.key("slots");
        json.beginObject();
        for (const EventKind& kind : EVENT_KINDS) {
            json.field(kind.jsonKey, counts[kind.code]);
        }
        json.endObject();
        json.endObject();
    }
    json.endArray();

    json.key("samples");
    json.beginArray();
    for (const KvSampleChunk& sample : file.samples) {
        json.beginObject();
        json.field("number", sample.number);
        json.field("offset", sample.offset);
        json.field("length", std::int64_t{sample.length});
        json.field("storedLoopStart", std::int64_t{sample.loopStart});
        json.field("storedLoopEnd", std::int64_t{sample.loopEnd});
        json.key("loop");
        if (hasLoop(sample)) {
            json.beginObject();
            json.field("start", loopStartInSample(sample));
            json.field("length", loopLengthInSample(sample));
            json.endObject();
        } else {
            json.null();
        }
        json.endObject();
    }
    json.endArray();
}
