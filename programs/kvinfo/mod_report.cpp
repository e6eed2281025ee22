/*
 * Judges a MOD module held in memory, converts it when the converter accepts it, and collects what
 * that conversion drops or changes. reportModule first lets checkModule decide. A refused module
 * gets findings from its sample headers alone, while an accepted one is converted into report.kv
 * and then examined for layout and pattern losses. The pattern pass keeps one translator running
 * in file order and, for a cell under test, replays it in a second translator from the same
 * starting state with other parameters. Findings gather in report.losses, whose order is the order
 * of the printed lines and of the JSON array. The text is built last, because it reads the
 * verdict, the KV bytes and the losses; writeModJson works from the finished report.
 */
#include "kvinfo/mod_report.h"

#include <algorithm>
#include <array>

#include "common/byte_order.h"
#include "core/convert_module.h"
#include "kvformat/kv_format.h"
#include "kvinfo/kv_summary.h"
#include "kvinfo/text_format.h"
#include "kvread/kv_reader.h"
#include "modin/mod_header.h"
#include "modin/mod_reader.h"
#include "modin/mod_source.h"
#include "patterns/pattern_translator.h"
#include "patterns/unplayed_effects.h"

namespace {

// The report reads the sample headers as the file holds them: the reader keeps only the
// halved volume and refuses long samples outright.
constexpr int MOD_VOLUME_MAX = 64;
constexpr std::size_t MOD_TITLE_SIZE = 20;        // at offset 0
constexpr std::size_t SAMPLE_NAME_SIZE = 22;      // at the start of each sample header
constexpr std::int64_t NO_LOOP_LENGTH_BYTES = 2;  // a loop length word of 1 (or 0): no loop

// Limits the places stored, so the JSON also lists no more than three per finding; the count goes
// on past them.
constexpr std::size_t PLACES_SHOWN = 3;

// Parameters tried against a cell's own: each effect the converter keeps reacts to at
// least one of them, so a cell that gives the same result for all of them has its
// parameter dropped.
constexpr std::array<std::int16_t, 5> PROBE_PARAMS = {0x00, 0x01, 0x10, 0x55, 0xFF};

// What one cell leaves behind: its slot and the translator's whole state. Both are compared,
// because a parameter may leave the slot alone and still change a memory that a later cell uses.
struct CellResult {
    CellSlot slot;
    TranslatorState after;
    bool operator==(const CellResult&) const = default;
};

// Runs one cell through a scratch translator that starts from `before`.
class CellProbe {
public:
    // The probe owns its translator, so trial runs leave the one that walks the patterns
    // untouched.
    explicit CellProbe(const ModHeader& header) : translator_(header) {}

    // Setting the state first wipes out whatever the previous trial left, so the runs are
    // independent and may come in any order.
    CellResult run(const TranslatorState& before, int channelNumber, const PatternCell& cell) {
        translator_.setState(before);
        CellSlot slot = translator_.translateCell(channelNumber, cell);
        return {slot, translator_.state()};
    }

    // True when the conversion keeps nothing of the cell's effect parameter: the cell
    // gives the same slot and memories whatever its parameter. A speed cell, whose kept
    // parameters each give another speed, loses its parameter where it leaves a row
    // without a speed.
    bool dropsParameter(const TranslatorState& before, int channelNumber, const PatternCell& cell) {
        // Speed cells are settled by the row speed alone and never reach the comparison below.
        if (cell.effect == EFFECT_SET_SPEED) return !setsRowSpeed(before, channelNumber, cell);
        CellResult own = run(before, channelNumber, cell);
        // One differing result proves that the parameter matters. The cell's own parameter may be
        // among the probes: with 0x10, the probe 0x10 matches trivially and the other four decide.
        for (std::int16_t param : PROBE_PARAMS) {
            PatternCell other = cell;
            other.param = param;
            if (!(run(before, channelNumber, other) == own)) return false;
        }
        return true;
    }

private:
    // Tells whether this cell gives its row a speed. The value that startRow leaves serves as the
    // reference, so the test needs no knowledge of how a row without a speed is marked. It
    // overwrites the scratch state, which is harmless because each use of the probe sets the state
    // again.
    bool setsRowSpeed(const TranslatorState& before, int channelNumber, const PatternCell& cell) {
        translator_.setState(before);
        translator_.startRow();
        std::int16_t noSpeed = translator_.state().rowSpeed;
        translator_.translateCell(channelNumber, cell);
        return translator_.state().rowSpeed != noSpeed;
    }

    PatternTranslator translator_;
};

// Starts a finding with count 0 and no places. An empty unit marks a finding that is not counted:
// lossLine prints no number for it and writeModJson writes a null count. Such a finding has to be
// pushed onto the list directly, since keep would discard it for its zero count.
Loss makeLoss(const char* kind, std::string what, const char* unit = "", const char* units = "") {
    Loss loss;
    loss.kind = kind;
    loss.what = std::move(what);
    loss.unit = unit;
    loss.units = units;
    return loss;
}

// Counts the place even when it is no longer stored. Five bad cells give count 5 and three places,
// and that difference is what makes lossLine add the dots.
void addPlace(Loss& loss, LossPlace place) {
    ++loss.count;
    if (loss.places.size() < PLACES_SHOWN) loss.places.push_back(std::move(place));
}

// Lets the callers prepare a finding before they know whether anything will match; one that
// matched nothing vanishes here. The order of the calls fixes the order in the report.
void keep(std::vector<Loss>& losses, Loss loss) {
    if (loss.count > 0) losses.push_back(std::move(loss));
}

// The readers below look only at a module whose tag was accepted, which holds the whole
// MOD header.

// A name field as the file holds it: up to its first 0 byte, without trailing spaces.
std::string nameAt(std::span<const std::uint8_t> image, std::size_t offset, std::size_t size) {
    std::string raw;
    // There is no check against the image size, so the caller must make sure that offset + size
    // lies inside it. A field holding "bass", two spaces and a 0 byte gives "bass", whatever
    // follows the 0.
    for (std::size_t k = 0; k < size && image[offset + k] != 0; ++k) {
        raw += static_cast<char>(image[offset + k]);
    }
    while (!raw.empty() && raw.back() == ' ') raw.pop_back();
    // The bytes are returned raw; the text report passes them through printableName before showing
    // them.
    return raw;
}

// Element 0 stays blank so that the index equals the sample number, which runs from 1 to
// SAMPLE_COUNT.
std::array<ModSampleHeader, SAMPLE_COUNT + 1> readSampleHeaders(std::span<const std::uint8_t> image) {
    std::array<ModSampleHeader, SAMPLE_COUNT + 1> samples{};
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const std::uint8_t* header = image.data() + sampleHeaderOffset(k);
        ModSampleHeader& sample = samples[static_cast<std::size_t>(k)];
        sample.number = k;
        sample.name = nameAt(image, static_cast<std::size_t>(sampleHeaderOffset(k)), SAMPLE_NAME_SIZE);
        // Lengths and loop points are big-endian words that count pairs of bytes: a word of 0x1000
        // is 4096 pairs, or 8192 bytes. The largest word gives 131070.
        sample.length = 2 * std::int64_t{readWordBE(header + SAMPLE_LENGTH_FIELD)};
        // The byte is taken without a limit, which is what lets reportSampleHeaders find volumes
        // above 64.
        sample.volume = header[SAMPLE_VOLUME_FIELD];
        sample.loopStart = 2 * std::int64_t{readWordBE(header + SAMPLE_LOOP_START_FIELD)};
        sample.loopLength = 2 * std::int64_t{readWordBE(header + SAMPLE_LOOP_LENGTH_FIELD)};
    }
    return samples;
}

// Pattern and row count from 0 and channel from 1. Effect 4 with parameter 0xA2 in pattern 3, row
// 12, channel 2 gives "3/12/2 (4A2)"; the parameter always takes two hex digits.
std::string cellPlace(int pattern, int row, int channel, const PatternCell& cell) {
    return format("%d/%d/%d (%X%02X)", pattern, row, channel, static_cast<unsigned>(cell.effect),
                  static_cast<unsigned>(cell.param));
}

// Position and sample keep their -1, so writeModJson leaves them out for a cell.
LossPlace atCell(int pattern, int row, int channel, const PatternCell& cell) {
    LossPlace place;
    place.pattern = pattern;
    place.row = row;
    place.channel = channel;
    place.text = cellPlace(pattern, row, channel, cell);
    return place;
}

// Sample 4 with the detail "volume 70" reads "4 (volume 70)".
LossPlace atSample(int sample, std::string detail) {
    LossPlace place;
    place.sample = sample;
    place.text = format("%d (%s)", sample, detail.c_str());
    return place;
}

// Runs for refused modules as well, since it needs nothing but the raw headers. A volume of 64
// passes and 65 is reported.
void reportSampleHeaders(const std::array<ModSampleHeader, SAMPLE_COUNT + 1>& samples,
                         std::vector<Loss>& losses) {
    Loss loud = makeLoss("sample-volume", format("sample volume above %d", MOD_VOLUME_MAX), "sample",
                         "samples");
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const ModSampleHeader& sample = samples[static_cast<std::size_t>(k)];
        if (sample.volume > MOD_VOLUME_MAX) addPlace(loud, atSample(k, format("volume %d", sample.volume)));
    }
    keep(losses, std::move(loud));
}

// Every sample that would refuse the module on its own, so that all can be fixed at once.
void reportLongSamples(const std::array<ModSampleHeader, SAMPLE_COUNT + 1>& samples,
                       std::vector<Loss>& losses) {
    Loss tooLong = makeLoss("sample-too-long",
                            format("samples longer than %d bytes", MAX_SAMPLE_LENGTH), "sample",
                            "samples");
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const ModSampleHeader& sample = samples[static_cast<std::size_t>(k)];
        // A sample of exactly MAX_SAMPLE_LENGTH bytes is not listed. The raw header length is
        // used, so this works without a conversion.
        if (sample.length > MAX_SAMPLE_LENGTH) {
            addPlace(tooLong, atSample(k, format("%lld bytes", static_cast<long long>(sample.length))));
        }
    }
    keep(losses, std::move(tooLong));
}

// What the order list and the file's length lose; `header` is the converter's.
void reportLayout(std::span<const std::uint8_t> image, const ModHeader& header,
                  const ConversionNotes& notes, std::vector<Loss>& losses) {
    const OrderList& orders = header.orderList;
    // The song length is a single byte and can exceed the table: with a table of 128 entries, a
    // length of 130 drops 2 positions. The count is set directly, and no places are given.
    if (orders.songLength > ORDER_TABLE_SIZE) {
        Loss cut = makeLoss("song-length",
                            format("song length %d is above %d", orders.songLength, ORDER_TABLE_SIZE),
                            "position dropped", "positions dropped");
        cut.count = orders.songLength - ORDER_TABLE_SIZE;
        losses.push_back(std::move(cut));
    }
    // A count below 0 is treated as no patterns, so that the comparisons and the data offset below
    // stay meaningful.
    int patternCount = std::max<int>(header.patternCount, 0);
    // Keeps the loop inside the order table when the song length is larger than the table.
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    Loss missing = makeLoss("missing-pattern", "song positions naming a pattern the file lacks",
                            "position", "positions");
    for (int k = 0; k < positions; ++k) {
        int pattern = orders.orders[static_cast<std::size_t>(k)];
        // Patterns are numbered from 0, so an entry equal to the count is already missing: with 4
        // patterns, entries 0 to 3 are fine and 4 is reported. A pattern named at several
        // positions counts once for each position.
        if (pattern >= patternCount) {
            LossPlace place;
            place.position = k;
            place.pattern = pattern;
            place.text = format("%d (pattern %d)", k, pattern);
            addPlace(missing, std::move(place));
        }
    }
    keep(losses, std::move(missing));

    // A tracker saves as many patterns as the highest entry of the whole order table
    // names; the converter counts them from the file's length instead.
    int named = 1 + *std::max_element(orders.orders.begin(), orders.orders.end());
    // The highest entry is an index, hence the 1 added: a highest entry of 7 names 8 patterns.
    // Entries past the song length take part too. When both counts agree, neither finding is made.
    if (patternCount < named) {
        std::string what = patternCount == 0
                               ? "the file is too short to hold any pattern; the order table names " +
                                     counted(named, "pattern", "patterns")
                               : format("the file's length holds %d of the %d patterns the order "
                                        "table names",
                                        patternCount, named);
        // No unit is given, because the sentence already holds its numbers; the finding is
        // therefore pushed directly.
        losses.push_back(makeLoss("short-file", what + "; the sample data is read from where "
                                                       "patterns were"));
    } else if (patternCount > named) {
        losses.push_back(makeLoss("extra-patterns",
                                  "the file's length gives " + counted(patternCount, "pattern", "patterns") +
                                      format(", the order table names %d; the bytes past them are "
                                             "read as patterns",
                                             named)));
    }

    // The sample data is read from where the converter's patterns end.
    std::int64_t dataStart = MOD_HEADER_SIZE + PATTERN_SIZE * std::int64_t{patternCount};
    auto fileLength = static_cast<std::int64_t>(image.size());
    // Two measures meet here: the sentence gives the missing bytes as the converter noted them,
    // while the count and the places are about the samples that lack data.
    Loss lacking = makeLoss("missing-sample-data",
                            format("sample data missing from the end of the file (%s)",
                                   counted(notes.missingSampleBytes, "byte", "bytes").c_str()),
                            "sample", "samples");
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        std::int64_t length = header.samples[static_cast<std::size_t>(k)].length;
        // The bytes of this sample that the file still holds. With data from 5000, a length of
        // 3000 and a file of 6000 bytes, 1000 are present. The next sample would start at 8000,
        // where the difference is -2000, and the clamp makes that 0.
        std::int64_t present = std::clamp<std::int64_t>(fileLength - dataStart, 0, length);
        if (present < length) {
            addPlace(lacking, atSample(k, format("%lld of %lld bytes", static_cast<long long>(present),
                                                 static_cast<long long>(length))));
        }
        // Moves on by the full length even when data was missing, so that every later sample is
        // measured from where it should lie. An empty sample moves nothing and is never reported,
        // as 0 of 0 bytes are present.
        dataStart += length;
    }
    keep(losses, std::move(lacking));

    if (notes.trailingBytes > 0) {
        Loss trailing = makeLoss("trailing-bytes", "bytes after the last sample's data, not converted",
                                 "byte", "bytes");
        // This finding counts bytes, not places, so the converter's figure goes in as it is.
        trailing.count = notes.trailingBytes;
        losses.push_back(std::move(trailing));
    }
}

// What the patterns lose, cell by cell, as the converter's translator takes them.
void reportPatterns(std::span<const std::uint8_t> image, const ModHeader& header,
                    std::vector<Loss>& losses) {
    // One finding per effect number, indexed by that number. They are all prepared in advance, and
    // those without a place are dropped at the end.
    std::array<Loss, MOD_EFFECT_COUNT> effects;
    for (int effect = 0; effect < MOD_EFFECT_COUNT; ++effect) {
        Loss& loss = effects[static_cast<std::size_t>(effect)];
        loss = makeLoss("effect", format("%s (%X)", effectName(effect), static_cast<unsigned>(effect)),
                        "cell", "cells");
        loss.effect = effect;
    }
    Loss noteless = makeLoss("instrument-without-note", "instrument without a note (dropped)",
                             "cell", "cells");
    Loss bigInstrument = makeLoss("instrument-above-31",
                                  format("instrument number above %d", SAMPLE_COUNT), "cell", "cells");

    ModSource source = ModSource::fromMemory(image);
    source.seek(MOD_HEADER_SIZE);
    // The translator follows the patterns in file order, not in the order of the song, and carries
    // its state from cell to cell. The probe has a state of its own, which is loaded from this one
    // for each test.
    PatternTranslator translator(header);
    CellProbe probe(header);
    std::array<std::uint8_t, PATTERN_SIZE> block;
    for (int pattern = 0; pattern < header.patternCount; ++pattern) {
        source.read(block.data(), block.size());
        // Cells lie row by row and, within a row, channel by channel, so one pointer runs through
        // the whole block. It moves in the header of the channel loop, so the continue further
        // down still steps to the next cell.
        const std::uint8_t* cellBytes = block.data();
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            // Has to come before the first cell of each row, as the translator keeps a row speed
            // that belongs to one row.
            translator.startRow();
            for (int channel = 1; channel <= CHANNEL_COUNT; ++channel, cellBytes += CELL_SIZE) {
                PatternCell cell = decodeCell(cellBytes);
                // Copied before the cell is translated, because the probe must start from what the
                // cell itself met. Taken afterwards, it would already hold the cell's own effect
                // on the memories.
                TranslatorState before = translator.state();
                CellSlot slot = translator.translateCell(channel, cell);

                // The checks from here on are independent, so one cell can count under several
                // findings.
                if (cell.instrument > SAMPLE_COUNT) {
                    LossPlace place = atCell(pattern, row, channel, cell);
                    place.text += format(" instrument %d", cell.instrument);
                    addPlace(bigInstrument, std::move(place));
                }
                // The slot is looked at as well as the cell: an instrument without a note counts
                // as dropped only when the translator produced an empty slot. If the cell still
                // yields an event, nothing is reported here.
                if (cell.instrument != 0 && cell.period == 0 && slot.size == EMPTY_SLOT_SIZE &&
                    slot.bytes[0] == EV_EMPTY) {
                    addPlace(noteless, atCell(pattern, row, channel, cell));
                }
                // No effect at all has nothing to lose, nor has a volume slide by 0; a
                // break to row 0 is the one target the KV engine has.
                if (cell.param == 0 && (cell.effect == EFFECT_NONE || cell.effect == EFFECT_VOLUME_SLIDE ||
                                        cell.effect == EFFECT_PATTERN_BREAK)) {
                    continue;
                }
                // The effect number is used as an index, so it must stay below MOD_EFFECT_COUNT.
                if (probe.dropsParameter(before, channel, cell)) {
                    addPlace(effects[static_cast<std::size_t>(cell.effect)],
                             atCell(pattern, row, channel, cell));
                }
            }
        }
    }
    // Effects come out in rising number, followed by the two instrument findings.
    for (Loss& loss : effects) keep(losses, std::move(loss));
    keep(losses, std::move(noteless));
    keep(losses, std::move(bigInstrument));
}

// A place is never broken across lines: its spaces stand in as NO_BREAK while the line
// is wrapped.
constexpr char NO_BREAK = '\x1f';

// Swaps one character for one, so the width that wrapping measures stays right.
std::string unbroken(std::string text) {
    std::replace(text.begin(), text.end(), ' ', NO_BREAK);
    return text;
}

// Builds a line such as "sample volume above 64, 1 sample: 4 (volume 70)", indented by two spaces.
// A finding without a unit has no number, and one without places has no colon or list.
std::string lossLine(const Loss& loss) {
    std::string line = "  " + loss.what;
    if (!loss.unit.empty()) line += ", " + counted(loss.count, loss.unit, loss.units);
    if (!loss.places.empty()) {
        line += ":";
        for (std::size_t k = 0; k < loss.places.size(); ++k) {
            line += (k == 0 ? " " : ", ") + unbroken(loss.places[k].text);
        }
        // Shown only after a list that was cut short. A finding that has a count but no places,
        // such as trailing bytes, never gets here.
        if (loss.count > static_cast<std::int64_t>(loss.places.size())) line += ", ...";
    }
    std::string wrapped = wrapText(line, 4);
    // Must follow the wrapping: with the spaces restored earlier, a place could be split across
    // two lines.
    std::replace(wrapped.begin(), wrapped.end(), NO_BREAK, ' ');
    return wrapped;
}

// The name column is as wide as the 22-byte name field, so full names keep the table aligned. A
// loop length of 2 bytes shows "none", while 4 bytes shows the start and length.
std::string sampleTable(const std::vector<ModSampleHeader>& samples) {
    std::string out = format("%6s %-22s %6s %6s  %s\n", "sample", "name", "length", "volume", "loop");
    for (const ModSampleHeader& sample : samples) {
        std::string loop = sample.loopLength > NO_LOOP_LENGTH_BYTES
                               ? format("start %lld, length %lld", static_cast<long long>(sample.loopStart),
                                        static_cast<long long>(sample.loopLength))
                               : std::string("none");
        out += format("%6d %-22s %6lld %6d  %s\n", sample.number, printableName(sample.name).c_str(),
                      static_cast<long long>(sample.length), sample.volume, loop.c_str());
    }
    return out;
}

// Two spaces and 13 columns make 15, the same number that headerBlock passes to wrapText for the
// order list. Change them together.
std::string label(const char* text) { return format("  %-13s", text); }

// Reads the KV bytes back instead of trusting figures from the conversion. If the module is
// refused, or the bytes do not read back as a KV file, the song length, orders and pattern count
// of the module itself are shown.
std::string headerBlock(const std::string& name, const ModReport& report, const TextStyle& style) {
    std::string first = name + ": MOD module, " + (report.longer ? "more than " : "") +
                        counted(report.size, "byte", "bytes") + ", ";
    first += report.verdict == ModReport::Verdict::Refused
                 ? "refused by the converter"
                 : "converts to a KV file of " +
                       counted(static_cast<std::int64_t>(report.kv.size()), "byte", "bytes");
    std::string out = style.heading(wrapHeading(first)) + "\n";
    out += label("title") + "\"" + printableName(report.title) + "\"\n";
    out += label("tag") + printableName(report.tag) + "\n";
    std::variant<KvFile, KvFault> kv = readKvFile(report.kv);
    if (const KvFile* file = std::get_if<KvFile>(&kv); file != nullptr &&
                                                       report.verdict == ModReport::Verdict::Converts) {
        out += describeKvFigures(*file, "KV chunks");
    } else {
        std::string orders = label("song length") + counted(report.songLength, "position", "positions");
        // With a song length of 0 there are no entries, and the line ends without a colon.
        if (!report.orders.empty()) orders += ":";
        for (int entry : report.orders) orders += " " + std::to_string(entry);
        out += wrapText(orders, 15);
        out += label("patterns") + std::to_string(report.patternCount) + " in the file's length\n";
    }
    if (!report.samples.empty()) out += sampleTable(report.samples);
    return out;
}

}  // namespace

// The last term is the most that can trail: one byte more would complete another pattern, and
// patterns are counted from the file's length.
std::int64_t largestConvertibleModule() {
    return MOD_HEADER_SIZE + std::int64_t{MAX_PATTERN_CHUNKS} * PATTERN_SIZE +
           std::int64_t{SAMPLE_SLOTS} * MAX_SAMPLE_LENGTH + (PATTERN_SIZE - 1);
}

// Builds the report in stages that depend on each other. Without an accepted tag it returns early
// with a reason and status 1, leaving text empty. Otherwise the raw header fields come first, then
// the findings, then the text.
ModReport reportModule(const std::string& name, std::span<const std::uint8_t> image, bool longer,
                       const TextStyle& style) {
    ModReport report;
    report.size = static_cast<std::int64_t>(image.size());
    report.longer = longer;
    ModSource source = ModSource::fromMemory(image);
    ModuleCheck check = checkModule(source);
    if (check.verdict == ModuleCheck::Verdict::NotAMod) {
        report.reason = check.shortFile
                            ? format("not a MOD module: shorter than the %lld-byte MOD header",
                                     static_cast<long long>(MOD_HEADER_SIZE))
                            : format("not a MOD module: no \"M.K.\" or \"FLT4\" tag at offset %lld",
                                     static_cast<long long>(MOD_TAG_OFFSET));
        if (!check.kind.empty()) report.reason += " (the tag names " + check.kind + ")";
        report.status = 1;
        return report;
    }
    // The fixed offsets used from here on lie inside the image only because the check above has
    // turned away files shorter than the header.
    report.title = nameAt(image, 0, MOD_TITLE_SIZE);
    report.tag = std::string(check.tag.begin(), check.tag.end());
    report.songLength = image[static_cast<std::size_t>(SONG_LENGTH_OFFSET)];
    // A song length of 200 still gives no more entries than the table holds; songLength itself
    // keeps the 200.
    for (int k = 0; k < std::min(report.songLength, ORDER_TABLE_SIZE); ++k) {
        report.orders.push_back(image[static_cast<std::size_t>(ORDER_TABLE_OFFSET + k)]);
    }
    std::array<ModSampleHeader, SAMPLE_COUNT + 1> samples = readSampleHeaders(image);
    std::int64_t sampleBytes = 0;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const ModSampleHeader& sample = samples[static_cast<std::size_t>(k)];
        sampleBytes += sample.length;
        // The table leaves out samples with neither data nor a name, but the loss checks receive
        // the full array, so a volume that is too high is found there as well.
        if (sample.length > 0 || !sample.name.empty()) report.samples.push_back(sample);
    }
    // Whole patterns that fit between the header and the sample data. With a header of 1084 bytes,
    // patterns of 1024 and 3000 bytes of samples, a file of 10000 leaves 5916, so 5 patterns. A
    // truncated file can make the difference negative, hence the lower limit of 0. For a module
    // that converts, the converter's own count replaces this one.
    report.patternCount = static_cast<int>(std::max<std::int64_t>(
        0, (report.size - MOD_HEADER_SIZE - sampleBytes) / PATTERN_SIZE));

    reportSampleHeaders(samples, report.losses);
    if (longer || check.verdict == ModuleCheck::Verdict::Refused) {
        report.verdict = ModReport::Verdict::Refused;
        // An overlong file is named as the reason even when the check also refused the bytes that
        // were read.
        report.reason = longer ? format("the file is longer than %lld bytes, the most a module that "
                                        "converts can hold",
                                        static_cast<long long>(largestConvertibleModule()))
                               : check.reason;
        // Put at the front because volume findings may already be in the list, and the refusal
        // should be read first.
        report.losses.insert(report.losses.begin(), makeLoss("refused", "refused: " + report.reason));
        reportLongSamples(samples, report.losses);
        report.losses.push_back(makeLoss("not-examined", "the patterns were not examined"));
        report.status = 1;
    } else {
        report.verdict = ModReport::Verdict::Converts;
        KvSink sink = KvSink::toMemory(report.kv);
        // A new source starts afresh, whatever the check has read from the first one.
        ModSource converting = ModSource::fromMemory(image);
        // Fills report.kv through the sink and returns the byte counts that reportLayout needs, so
        // it has to run before that call and before headerBlock.
        ConversionNotes notes = convertModule(converting, check.header, sink, ProgressSink{});
        report.patternCount = std::max<int>(check.header.patternCount, 0);
        reportLayout(image, check.header, notes, report.losses);
        reportPatterns(image, check.header, report.losses);
        // Any finding, even one without a count, gives status 2.
        report.status = report.losses.empty() ? 0 : 2;
    }

    report.text = headerBlock(name, report, style);
    if (report.losses.empty()) {
        report.text += "nothing is dropped or changed\n";
        return report;
    }
    report.text += style.heading("dropped or changed by the conversion (cells as pattern/row/channel):") + "\n";
    for (const Loss& loss : report.losses) report.text += style.warning(lossLine(loss));
    return report;
}

// Writes members into an object that the caller has already opened. Every verdict other than
// Refused is written as "converts", so a NotAMod report must not be passed in.
void writeModJson(JsonWriter& json, const ModReport& report) {
    json.field("verdict", report.verdict == ModReport::Verdict::Refused ? "refused" : "converts");
    json.key("reason");
    if (report.verdict == ModReport::Verdict::Refused) json.value(report.reason);
    else json.null();
    json.field("size", report.size);
    json.field("longer", report.longer);
    json.field("title", report.title);
    json.field("tag", report.tag);
    json.field("songLength", report.songLength);
    json.key("orders");
    json.beginInlineArray();
    for (int entry : report.orders) json.value(entry);
    json.endArray();
    json.field("patterns", report.patternCount);
    json.key("samples");
    json.beginArray();
    for (const ModSampleHeader& sample : report.samples) {
        json.beginObject();
        json.field("number", sample.number);
        // Names go out as the file holds them, without the printableName step of the text report.
        json.field("name", sample.name);
        json.field("length", sample.length);
        json.field("volume", sample.volume);
        json.field("loopStart", sample.loopStart);
        json.field("loopLength", sample.loopLength);
        json.endObject();
    }
    json.endArray();
    json.key("kv");
    std::variant<KvFile, KvFault> kv = readKvFile(report.kv);
    // A refused module has no KV bytes and gets null here.
    if (const KvFile* file = std::get_if<KvFile>(&kv); file != nullptr && !report.kv.empty()) {
        json.beginObject();
        writeKvJson(json, *file);
        json.endObject();
    } else {
        json.null();
    }
    json.key("losses");
    json.beginArray();
    for (const Loss& loss : report.losses) {
        json.beginObject();
        json.field("kind", loss.kind);
        json.key("effect");
        // Effect 0 is a real effect number, so -1 is what marks a finding that is not about an
        // effect.
        if (loss.effect >= 0) json.value(loss.effect);
        else json.null();
        json.field("what", loss.what);
        json.key("count");
        if (loss.unit.empty()) json.null();  // a finding that is not counted
        else json.value(loss.count);
        json.key("places");
        json.beginArray();
        for (const LossPlace& place : loss.places) {
            json.beginObject();
            const std::pair<const char*, int> fields[] = {{"pattern", place.pattern},
                                                          {"row", place.row},
                                                          {"channel", place.channel},
                                                          {"position", place.position},
                                                          {"sample", place.sample}};
            for (const auto& [key, number] : fields) {
                // Only negative numbers are left out, as 0 is a valid pattern, row or position.
                // The cell 0/12/3 writes pattern 0, row 12 and channel 3, and no position or
                // sample.
                if (number < 0) continue;
                json.field(key, number);
            }
            json.field("text", place.text);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
}
