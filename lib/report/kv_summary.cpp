/*
 * Turns a KV file's chunk layout into figures and shows them as plain text or as JSON members.
 * Data runs one way: the layout-based kvFigures decodes each pattern payload once, counts its
 * slots by kind and notes its speed events and breaks, then playOf follows the order list over
 * those notes to get rows and duration. The text and JSON writers work from the finished KvFigures
 * and don't decode payloads again, so both outputs agree. Chunk sizes aren't kept in KvFigures;
 * chunkSizesOf adds them up anew for each output.
 */
#include "report/kv_summary.h"


#include "kvformat/kv_format.h"
#include "report/event_kinds.h"
#include "report/text_format.h"

namespace {

constexpr std::size_t LABEL_WIDTH = 15;  // "  song length  ", where the header block's values start
constexpr std::int64_t END_MARKER_SIZE = 1;

// Byte totals by kind of chunk. `orders`, `patterns` and `samples` include the chunk headers,
// while `sampleData` and `payloads` leave them out; with two patterns, `patterns` exceeds
// `payloads` by two KV_PATTERN_HEADER_SIZE.
struct ChunkSizes {
    std::int64_t orders = 0;
    std::int64_t patterns = 0;
    std::int64_t samples = 0;
    std::int64_t sampleData = 0;
    std::int64_t payloads = 0;
};

ChunkSizes chunkSizesOf(const KvFigures& file) {
    ChunkSizes sizes;
    sizes.orders = static_cast<std::int64_t>(file.orders.size()) + KV_ORDER_HEADER_SIZE;
    for (const KvPatternFigures& pattern : file.patterns) {
        sizes.payloads += pattern.payloadSize;
        // Widened before the header size is added, so the sum is made in 64 bits.
        sizes.patterns += std::int64_t{pattern.payloadSize} + KV_PATTERN_HEADER_SIZE;
    }
    for (const KvSamplePlace& sample : file.samples) {
        sizes.sampleData += sample.length;
        sizes.samples += std::int64_t{sample.length} + KV_SAMPLE_HEADER_SIZE;
    }
    return sizes;
}

// What the song's course takes from a pattern's global slots: each row's speed event, if
// any, and whether a break ends the pattern after it.
struct RowGlobals {
    // Meaningful just for rows whose bit in `speeds` is set; a 0 elsewhere means no event, not a
    // speed of 0.
    std::array<std::uint16_t, ROWS_PER_PATTERN> speed{};
    std::uint64_t speeds = 0;  // bit r: row r holds a speed event
    std::uint64_t breaks = 0;  // bit r: row r holds a break
};

// A later speed event in the same row replaces the earlier value and sets the same bit again, so
// such a row plays at the last value and counts as one speed event. A row number must stay below
// 64 to fit the masks.
void noteGlobal(RowGlobals& globals, int row, const KvSlot& slot) {
    if (slot.code == EV_SPEED) {
        globals.speed[static_cast<std::size_t>(row)] = slot.value;
        globals.speeds |= std::uint64_t{1} << row;
    }
    if (slot.code == EV_BREAK) globals.breaks |= std::uint64_t{1} << row;
}

// `globals`: one per pattern chunk, indexed by its number.
SongPlay playOf(std::span<const std::uint8_t> orders, std::span<const RowGlobals> globals) {
    SongPlay play;
    // In the same scaled units as a speed event's value, so the two can replace each other. It is
    // set once, outside the loop over positions: a speed lasts across pattern ends until another
    // event changes it.
    std::int64_t rowLength = std::int64_t{DEFAULT_SPEED_PARAM} * SPEED_SCALE;
    for (std::uint8_t entry : orders) {
        // Pattern numbers run from 0, so with three patterns an entry of 3 or more is missing. It
        // adds no rows and leaves the current speed as it was.
        if (entry >= globals.size()) {
            ++play.missingPositions;
            continue;
        }
        const RowGlobals& pattern = globals[entry];
        // The order of steps matters: a speed event already applies to its own row, and the break
        // is tested last because its row still sounds. A pattern with speed 3 in row 0 and a break
        // in row 1 adds 2 rows, 1 speed event and 2 * 3 * SPEED_SCALE units. A pattern played
        // twice counts its events twice.
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            if ((pattern.speeds >> row & 1) != 0) {
                rowLength = pattern.speed[static_cast<std::size_t>(row)];
                ++play.speedEvents;
            }
            ++play.rows;
            play.units += rowLength;
            if ((pattern.breaks >> row & 1) != 0) break;
        }
    }
    return play;
}

// Slots counted by code, in the order of EVENT_KINDS.
using CodeCounts = std::array<int, 256>;
// Uses each kind's code as an index into the counts. A code that has no entry in EVENT_KINDS is
// counted but doesn't appear in the result.
std::array<int, EVENT_KINDS.size()> inKindOrder(const CodeCounts& counts) {
    std::array<int, EVENT_KINDS.size()> slots{};
    for (std::size_t k = 0; k < EVENT_KINDS.size(); ++k) slots[k] = counts[EVENT_KINDS[k].code];
    return slots;
}

template <typename Sample>
bool hasLoop(const Sample& sample) {
    // Both fields must hold KV_NO_LOOP for a sample to have no loop; one of them alone still
    // counts as a loop.
    return !(sample.loopStart == KV_NO_LOOP && sample.loopEnd == KV_NO_LOOP);
}

// The data is stored back to front: the stored loop end is where the musician's loop
// starts, counted from the end of the sample.
template <typename Sample>
std::int64_t loopStartInSample(const Sample& sample) {
    // With length 1000 and stored loop 200 to 600, the loop starts at 1000 - 600 = 400. Widening
    // first keeps the subtraction signed, so odd fields give a negative number instead of wrapping
    // round.
    return std::int64_t{sample.length} - sample.loopEnd;
}
template <typename Sample>
std::int64_t loopLengthInSample(const Sample& sample) {
    // Reversing the data doesn't change the distance between the two ends: for stored 200 to 600
    // it is 400, so the loop runs from 400 to 800 in the sample.
    return std::int64_t{sample.loopEnd} - sample.loopStart;
}

// Two spaces of indent plus a field of LABEL_WIDTH - 2 make LABEL_WIDTH columns. A longer text
// isn't cut, but pushes its value to the right.
std::string label(const char* text) { return format("  %-*s", static_cast<int>(LABEL_WIDTH - 2), text); }

// Gives, for example, "3 positions: 0 1 1" after the label; an empty list shows its count without
// the colon.
std::string ordersText(const KvFigures& file) {
    std::string text = label("song length") + counted(static_cast<std::int64_t>(file.orders.size()),
                                                      "position", "positions");
    if (!file.orders.empty()) text += ":";
    for (std::uint8_t entry : file.orders) text += " " + std::to_string(entry);
    return wrapText(text, LABEL_WIDTH);
}

// The heading's fixed part matches the widths 7, 7 and 5 of the row format, and each kind adds 7
// columns. Empty slots are skipped in both the heading and the rows; skipping them in one alone
// would shift the columns.
std::string patternTable(const KvFigures& file) {
    std::string out = "pattern  offset bytes";
    for (const EventKind& kind : EVENT_KINDS) {
        if (kind.code != EV_EMPTY) out += format("%7s", kind.column);
    }
    out += "\n";
    for (const KvPatternFigures& pattern : file.patterns) {
        std::string line = format("%7d %7lld %5d", pattern.number, static_cast<long long>(pattern.offset),
                                  static_cast<int>(pattern.payloadSize));
        for (std::size_t k = 0; k < EVENT_KINDS.size(); ++k) {
            if (EVENT_KINDS[k].code != EV_EMPTY) line += format("%7d", pattern.slots[k]);
        }
        out += line + "\n";
    }
    return out;
}

// Shows the loop as it lies in the sample beside the raw stored fields, which are printed even
// when there is no loop. The heading and the rows must keep the same widths.
std::string sampleTable(const KvFigures& file) {
    std::string out = format("%6s %7s %6s  %-26s %s\n", "sample", "offset", "length",
                             "loop in the sample", "stored loop fields");
    for (const KvSamplePlace& sample : file.samples) {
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

// Works out all the figures to return one of them; a caller that needs others too does better to
// call kvFigures once.
SongPlay playOrderList(const KvFile& file) { return kvFigures(layoutOf(file)).play; }

KvFigures kvFigures(const KvFile& file) { return kvFigures(layoutOf(file)); }

// The place of a chunk in layout.patterns serves as its pattern number when the order list is
// followed, so the chunks must lie in number order from 0. Each payload must hold ROWS_PER_PATTERN
// * SLOTS_PER_ROW whole slots: that count steers the walk, not payloadSize.
KvFigures kvFigures(const KvLayout& layout) {
    KvFigures figures;
    figures.size = layout.size;
    figures.orders = layout.orders;
    figures.samples = layout.samples;
    figures.patterns.reserve(layout.patterns.size());
    std::vector<RowGlobals> globals(layout.patterns.size());
    for (std::size_t p = 0; p < layout.patterns.size(); ++p) {
        const KvPatternPlace& place = layout.patterns[p];
        const std::uint8_t* at = payloadOf(layout, place).data();
        CodeCounts counts{};
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            for (int k = 0; k < SLOTS_PER_ROW; ++k) {
                KvSlot slot;
                // decodeSlot returns where the next slot starts, so no slot can be skipped. Rows
                // after a break are decoded too: they count among the pattern's slots, though
                // playOf never reaches them.
                at = decodeSlot(at, slot);
                ++counts[slot.code];
                // The first CHANNEL_COUNT slots of a row belong to the channels; the rest are
                // global and can steer the song.
                if (k >= CHANNEL_COUNT) noteGlobal(globals[p], row, slot);
            }
        }
        // The values follow the member order of KvPatternFigures and must change with it.
        figures.patterns.push_back({place.offset, place.number, place.payloadSize, inKindOrder(counts)});
    }
    // Must come after the loop, since the order list may name any pattern, in any order.
    figures.play = playOf(figures.orders, globals);
    return figures;
}

std::string durationText(std::int64_t units) {
    // Multiplied before dividing, or the fraction of a second would be lost. 12345 hundredths give
    // 2 minutes, 123 % 60 = 3 seconds and 45 hundredths: "2:03.45". Minutes aren't carried into
    // hours.
    std::int64_t hundredths = units * 100 / SPEED_UNITS_PER_SECOND;
    return format("%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                  static_cast<long long>(hundredths / 100 % 60),
                  static_cast<long long>(hundredths % 100));
}

std::string describeKvFigures(const KvFigures& file, const char* sizeLabel) {
    ChunkSizes sizes = chunkSizesOf(file);
    const SongPlay& play = file.play;
    std::string out = ordersText(file);
    std::string duration = label("duration") + durationText(play.units) + " by the order list, " +
                           counted(play.rows, "row", "rows") + ", " +
                           counted(play.speedEvents, "speed event", "speed events");
    if (play.missingPositions > 0) {
        // The verb is part of the counted words so that it agrees: "1 position names", "2
        // positions name".
        duration += "; " + counted(play.missingPositions, "position names", "positions name") +
                    " a pattern the file lacks";
    }
    out += wrapText(duration, LABEL_WIDTH);
    out += label("patterns") + std::to_string(file.patterns.size());
    // Also keeps size() - 1 below from wrapping round when there are no patterns.
    if (!file.patterns.empty()) {
        out += (file.patterns.size() == 1 ? std::string(" (0), ")
                                          : format(" (0 to %zu), ", file.patterns.size() - 1)) +
               counted(sizes.payloads, "byte", "bytes") + " of rows";
    }
    out += "\n";
    out += label("samples") + std::to_string(file.samples.size()) + " with data";
    if (!file.samples.empty()) out += ", " + counted(sizes.sampleData, "byte", "bytes");
    out += "\n";
    // These sizes include the chunk headers, so they are larger than the byte counts of patterns
    // and samples shown above.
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
    KvFigures figures = kvFigures(file);
    out += describeKvFigures(figures);
    // A table without rows is left out, heading and all.
    if (!figures.patterns.empty()) out += patternTable(figures);
    if (!figures.samples.empty()) out += sampleTable(figures);
    return out;
}

void writeKvJson(JsonWriter& json, const KvFile& file) { writeKvJson(json, kvFigures(file)); }

void writeKvJson(JsonWriter& json, const KvFigures& file) {
    ChunkSizes sizes = chunkSizesOf(file);
    const SongPlay& play = file.play;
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
    // Made from whole numbers and truncated to thousandths; the padding keeps 5 thousandths as
    // ".005" rather than ".5".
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
    for (const KvPatternFigures& pattern : file.patterns) {
        json.beginObject();
        json.field("number", pattern.number);
        json.field("offset", pattern.offset);
        json.field("payloadSize", std::int64_t{pattern.payloadSize});
        json.key("slots");
        json.beginObject();
        // Unlike the text table, this lists empty slots as well.
        for (std::size_t k = 0; k < EVENT_KINDS.size(); ++k) {
            json.field(EVENT_KINDS[k].jsonKey, pattern.slots[k]);
        }
        json.endObject();
        json.endObject();
    }
    json.endArray();

    json.key("samples");
    json.beginArray();
    for (const KvSamplePlace& sample : file.samples) {
        json.beginObject();
        json.field("number", sample.number);
        json.field("offset", sample.offset);
        json.field("length", std::int64_t{sample.length});
        json.field("storedLoopStart", std::int64_t{sample.loopStart});
        json.field("storedLoopEnd", std::int64_t{sample.loopEnd});
        json.key("loop");
        // The "loop" key is present for each sample, with null for none, while the stored fields
        // above keep their raw values either way.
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
