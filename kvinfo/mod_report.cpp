#include "kvinfo/mod_report.h"

#include <algorithm>
#include <array>

#include "common/byte_order.h"
#include "kvinfo/text_format.h"
#include "modin/mod_header.h"
#include "modin/mod_reader.h"
#include "modin/mod_source.h"
#include "patterns/pattern_translator.h"

namespace {

// The report reads the sample headers' length and volume as the file holds them: the
// reader keeps only the halved volume and refuses long samples outright.
constexpr std::uint8_t MOD_VOLUME_MAX = 64;

constexpr std::size_t PLACES_SHOWN = 3;

// Parameters tried against a cell's own: each effect the converter keeps reacts to at
// least one of them, so a cell that gives the same result for all of them has its
// parameter dropped.
constexpr std::array<std::int16_t, 5> PROBE_PARAMS = {0x00, 0x01, 0x10, 0x55, 0xFF};

constexpr std::array<const char*, 16> EFFECT_NAMES = {
    "arpeggio",
    "portamento up",
    "portamento down",
    "tone portamento",
    "vibrato",
    "tone portamento + volume slide",
    "vibrato + volume slide",
    "tremolo",
    "effect 8",
    "sample offset",
    "volume slide",
    "position jump",
    "set volume",
    "pattern break target",
    "extended command",
    "set speed/tempo parameter",
};

// Cells of one kind of loss: how many, and where the first few are.
struct Occurrences {
    int count = 0;
    std::vector<std::string> places;

    void add(std::string place) {
        ++count;
        if (places.size() < PLACES_SHOWN) places.push_back(std::move(place));
    }
    std::string describe() const {
        std::string text = std::to_string(count) + (count == 1 ? " cell: " : " cells: ");
        for (std::size_t k = 0; k < places.size(); ++k) {
            if (k > 0) text += ", ";
            text += places[k];
        }
        if (static_cast<std::size_t>(count) > places.size()) text += ", ...";
        return text;
    }
};

struct CellResult {
    CellSlot slot;
    TranslatorState after;
    bool operator==(const CellResult&) const = default;
};

// Runs one cell through a scratch translator that starts from `before`.
class CellProbe {
public:
    explicit CellProbe(const ModHeader& header) : translator_(header) {}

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
        if (cell.effect == EFFECT_SET_SPEED) return !setsRowSpeed(before, channelNumber, cell);
        CellResult own = run(before, channelNumber, cell);
        for (std::int16_t param : PROBE_PARAMS) {
            PatternCell other = cell;
            other.param = param;
            if (!(run(before, channelNumber, other) == own)) return false;
        }
        return true;
    }

private:
    bool setsRowSpeed(const TranslatorState& before, int channelNumber, const PatternCell& cell) {
        translator_.setState(before);
        translator_.startRow();
        std::int16_t noSpeed = translator_.state().rowSpeed;
        translator_.translateCell(channelNumber, cell);
        return translator_.state().rowSpeed != noSpeed;
    }

    PatternTranslator translator_;
};

struct RawSample {
    std::uint16_t lengthWord = 0;
    std::uint8_t volume = 0;
};

std::array<RawSample, SAMPLE_COUNT + 1> readRawSamples(std::span<const std::uint8_t> image) {
    std::array<RawSample, SAMPLE_COUNT + 1> samples{};
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        auto at = static_cast<std::size_t>(SAMPLE_HEADERS_OFFSET + SAMPLE_HEADER_SIZE * (k - 1));
        // The tag check has made sure the whole 1084-byte header is there.
        samples[static_cast<std::size_t>(k)] = {readWordBE(image.data() + at + SAMPLE_LENGTH_FIELD),
                                                image[at + SAMPLE_VOLUME_FIELD]};
    }
    return samples;
}

std::string place(int pattern, int row, int channel, const PatternCell& cell) {
    return format("pattern %d row %d channel %d (%X%02X)", pattern, row, channel, cell.effect,
                  cell.param);
}

// What the header and the file's length lose; the reader has already filled `header`.
void reportLayout(std::span<const std::uint8_t> image, const ModHeader& header,
                  std::vector<std::string>& findings) {
    const OrderList& orders = header.orderList;
    if (orders.songLength > ORDER_TABLE_SIZE) {
        findings.push_back(format("song length %d: the positions after %d are dropped",
                                  orders.songLength, ORDER_TABLE_SIZE));
    }
    int positions = std::min<int>(orders.songLength, ORDER_TABLE_SIZE);
    for (int k = 0; k < positions; ++k) {
        int pattern = orders.orders[static_cast<std::size_t>(k)];
        if (pattern >= header.patternCount) {
            findings.push_back(format("song position %d names pattern %d, which the file does "
                                      "not hold (it holds %d)",
                                      k, pattern, std::max<int>(header.patternCount, 0)));
        }
    }

    // A tracker saves as many patterns as the highest entry of the whole order table
    // names; the converter counts them from the file's length instead.
    int named = 1 + *std::max_element(orders.orders.begin(), orders.orders.end());
    if (named != header.patternCount) {
        findings.push_back(format("the file's length gives %d patterns, the order table names "
                                  "%d: %s",
                                  header.patternCount, named,
                                  header.patternCount < named ? "the file is cut short, and the sample data is read from where patterns were"
                                                              : "trailing bytes count as patterns"));
    }

    // The sample data is read from where the converter's patterns end; only a file
    // shorter than the header and the declared sample data leaves a gap there.
    std::int64_t dataStart = MOD_HEADER_SIZE + PATTERN_SIZE * std::max<std::int64_t>(header.patternCount, 0);
    auto fileLength = static_cast<std::int64_t>(image.size());
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        std::int64_t length = header.samples[static_cast<std::size_t>(k)].length;
        std::int64_t present = std::clamp<std::int64_t>(fileLength - dataStart, 0, length);
        if (present < length) {
            findings.push_back(format("sample %d: %lld bytes declared, %lld in the file", k,
                                      static_cast<long long>(length),
                                      static_cast<long long>(present)));
        }
        dataStart += length;
    }
}

// What the patterns lose, cell by cell, as the converter translates them.
void reportPatterns(std::span<const std::uint8_t> image, const ModHeader& header,
                    std::vector<std::string>& findings) {
    std::array<Occurrences, 16> effects;
    Occurrences noteless;
    Occurrences bigInstrument;

    ModSource source = ModSource::fromMemory(image);
    source.seek(MOD_HEADER_SIZE);
    PatternTranslator translator(header);
    CellProbe probe(header);
    std::array<std::uint8_t, PATTERN_SIZE> block;
    for (int pattern = 0; pattern < header.patternCount; ++pattern) {
        source.read(block.data(), block.size());
        const std::uint8_t* cellBytes = block.data();
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            translator.startRow();
            for (int channel = 1; channel <= CHANNEL_COUNT; ++channel, cellBytes += CELL_SIZE) {
                PatternCell cell = decodeCell(cellBytes);
                TranslatorState before = translator.state();
                CellSlot slot = translator.translateCell(channel, cell);

                if (cell.instrument > SAMPLE_COUNT) bigInstrument.add(place(pattern, row, channel, cell));
                if (cell.instrument != 0 && cell.period == 0 && slot.size == EMPTY_SLOT_SIZE &&
                    slot.bytes[0] == EV_EMPTY) {
                    noteless.add(place(pattern, row, channel, cell));
                }
                // No effect at all has nothing to lose; a break to row 0 is the one
                // target the KV engine has.
                if (cell.param == 0 &&
                    (cell.effect == EFFECT_NONE || cell.effect == EFFECT_PATTERN_BREAK)) {
                    continue;
                }
                if (probe.dropsParameter(before, channel, cell)) {
                    effects[static_cast<std::size_t>(cell.effect)].add(place(pattern, row, channel, cell));
                }
            }
        }
    }

    for (std::size_t effect = 0; effect < effects.size(); ++effect) {
        if (effects[effect].count == 0) continue;
        findings.push_back(format("%s (%X): ", EFFECT_NAMES[effect], static_cast<unsigned>(effect)) +
                           effects[effect].describe());
    }
    if (noteless.count > 0) {
        findings.push_back("instrument without a note, dropped: " + noteless.describe());
    }
    if (bigInstrument.count > 0) {
        findings.push_back(format("instrument number above %d: ", SAMPLE_COUNT) +
                           bigInstrument.describe());
    }
}

}  // namespace

ModReport reportModule(const std::string& name, std::span<const std::uint8_t> image,
                       const TextStyle& style) {
    ModReport report;
    ModSource source = ModSource::fromMemory(image);
    if (!isAcceptedTag(readModTag(source))) return report;
    report.isModule = true;

    std::vector<std::string> findings;
    std::array<RawSample, SAMPLE_COUNT + 1> raw = readRawSamples(image);
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        if (raw[static_cast<std::size_t>(k)].volume > MOD_VOLUME_MAX) {
            findings.push_back(format("sample %d: volume %u is above %u", k,
                                      raw[static_cast<std::size_t>(k)].volume, MOD_VOLUME_MAX));
        }
    }

    ModHeader header;
    std::string summary;
    if (std::optional<std::string> refusal = readModHeader(source, header)) {
        // The reader stops at the first refusal; every sample that would refuse the
        // module is listed, so that all of them can be fixed at once.
        findings.insert(findings.begin(), "the module is refused: " + *refusal);
        for (int k = 1; k <= SAMPLE_COUNT; ++k) {
            std::uint16_t word = raw[static_cast<std::size_t>(k)].lengthWord;
            if (word > MAX_SAMPLE_WORD) {
                findings.push_back(format("sample %d: length word 0x%04X (%d bytes) would refuse "
                                          "the module",
                                          k, word, 2 * word));
            }
        }
        findings.push_back("the patterns were not examined");
        summary = name + ": a MOD module the converter refuses";
    }
    if (summary.empty()) {
        int withData = 0;
        for (int k = 1; k <= SAMPLE_COUNT; ++k) {
            if (header.samples[static_cast<std::size_t>(k)].length > 0) ++withData;
        }
        summary = format("%s: %d patterns, song length %d, %d samples with data", name.c_str(),
                         header.patternCount, header.orderList.songLength, withData);
        reportLayout(image, header, findings);
        reportPatterns(image, header, findings);
    }

    report.text = style.heading(summary) + "\n";
    if (findings.empty()) {
        report.text += "nothing is dropped or changed\n";
        return report;
    }
    report.dropsSomething = true;
    report.text += "dropped or changed by the conversion:\n";
    for (const std::string& finding : findings) report.text += "  " + style.warning(finding) + "\n";
    return report;
}
