// lib/core: the pipeline over the stages, one conversion from the module's check to the
// KV file's end marker.

#include "core/convert_module.h"

#include <algorithm>
#include <array>

#include "kvout/kv_writer.h"
#include "kvout/sample_transfer.h"
#include "modin/mod_reader.h"
#include "patterns/adapt_rows.h"
#include "patterns/pattern_translator.h"

namespace {

// Each pattern is written as its chunk as soon as it is translated; the progress is drawn
// before each is read.
// In a slice of the song every pattern is still translated, so that the memories carried
// from one to the next, and so each pattern's bytes, are those of the whole conversion;
// only those the slice names are written. `read`: the patterns, read already (for
// --adapt), which the source then passes over instead of reading them again; null: read
// from the source.
void convertPatterns(ModSource& source, KvWriter& writer, const ModHeader& header, const PatternNumbers& numbers,
                     ProgressSink progress, AdaptedTranslator* adapted, const std::uint8_t* read,
                     TranslationFacts* facts = nullptr) {
    PatternTranslator translator(header);
    // Read PATTERN_GROUP patterns at a time (16 reads for the most a module has, not 256),
    // no more than the module holds; the progress still passes each pattern.
    constexpr int PATTERN_GROUP = 16;
    std::array<std::uint8_t, PATTERN_GROUP * PATTERN_SIZE> group;
    for (int first = 0; first < header.patternCount; first += PATTERN_GROUP) {
        int count = std::min(PATTERN_GROUP, header.patternCount - first);
        std::int64_t start = source.position();
        progress.draw(static_cast<std::int32_t>(start));
        std::size_t bytes = static_cast<std::size_t>(count) * PATTERN_SIZE;
        const std::uint8_t* blocks = group.data();
        if (read != nullptr) {
            blocks = read + static_cast<std::size_t>(first) * PATTERN_SIZE;
            source.seek(start + static_cast<std::int64_t>(bytes));
        } else {
            source.read(group.data(), bytes);
        }
        for (int k = 0; k < count; ++k) {
            if (k != 0) progress.draw(static_cast<std::int32_t>(start + std::int64_t{k} * PATTERN_SIZE));
            const std::uint8_t* block = blocks + static_cast<std::size_t>(k) * PATTERN_SIZE;
            PatternFacts* rowFacts = facts != nullptr ? &facts->rows[static_cast<std::size_t>(first + k)] : nullptr;
            std::span<const std::uint8_t> payload = adapted != nullptr ? adapted->translatePattern(first + k, block)
                                                                       : translator.translatePattern(block, rowFacts);
            std::int16_t number = numbers[static_cast<std::size_t>(first + k)];
            if (number >= 0) writer.writePatternChunk(number, payload);
        }
    }
}

// The adapted translation needs every row's speed before the first pattern is written, so
// it reads the header as the file holds it (its samples' finetunes and raw volumes) and the
// patterns ahead (the pattern stage then takes them from `patterns`), and the source goes
// back to where it stood.
AdaptTable readAdaptTable(ModSource& source, const ModHeader& header, std::vector<std::uint8_t>& patterns) {
    std::int64_t start = source.position();
    ModFileHeader file = readModFileHeader(source);
    patterns.resize(static_cast<std::size_t>(std::max<int>(header.patternCount, 0)) * PATTERN_SIZE);
    if (!patterns.empty()) source.read(patterns.data(), patterns.size());
    source.seek(start);
    return adaptTable(file, header.orderList, patterns);
}

void recordPosition(void* context, std::int32_t position) {
    static_cast<std::vector<std::int32_t>*>(context)->push_back(position);
}

// Pattern numbers the song names that lie past the file's patterns, each once.
std::vector<int> missingPatterns(const ModHeader& header) {
    const OrderList& orders = header.orderList;
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    std::vector<int> missing;
    for (int k = 0; k < positions; ++k) {
        int pattern = orders.orders[static_cast<std::size_t>(k)];
        if (pattern >= header.patternCount) missing.push_back(pattern);
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    return missing;
}

// The file's bytes against what the header declares: sample data the file lacks, and bytes
// after the last sample that are too few to count as one more pattern.
void compareLength(std::int64_t fileLength, const ModHeader& header, ConversionNotes& notes) {
    std::int64_t declared = MOD_HEADER_SIZE + PATTERN_SIZE * std::max<std::int64_t>(header.patternCount, 0);
    for (int k = 1; k <= SAMPLE_COUNT; ++k) declared += header.samples[static_cast<std::size_t>(k)].length;
    if (fileLength < declared) notes.missingSampleBytes = declared - fileLength;
    if (fileLength > declared) notes.trailingBytes = fileLength - declared;
    // Laid out as a tracker saves it, the patterns the order table names and then the
    // samples: a file that ends inside the samples is cut short.
    std::int64_t samples = declared - MOD_HEADER_SIZE - PATTERN_SIZE * std::max<std::int64_t>(header.patternCount, 0);
    std::int64_t patternsEnd = MOD_HEADER_SIZE + PATTERN_SIZE * std::int64_t{header.namedPatterns};
    if (header.patternCount < header.namedPatterns && fileLength >= patternsEnd && fileLength < patternsEnd + samples) {
        notes.cutSampleBytes = patternsEnd + samples - fileLength;
    }
}

}  // namespace

bool ConversionNotes::empty() const {
    return !damaged() && trailingBytes == 0;
}

bool ConversionNotes::damaged() const {
    return !missingPatterns.empty() || missingSampleBytes > 0 || !loopsOutside.empty() || cutSampleBytes > 0;
}

ConversionNotes headerNotes(const ModHeader& header, std::int64_t sourceLength) {
    ConversionNotes notes;
    notes.missingPatterns = missingPatterns(header);
    compareLength(sourceLength, header, notes);
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        if ((header.loopsOutsideData >> k) & 1u) notes.loopsOutside.push_back(k);
    }
    return notes;
}

bool isPositionSlice(PositionSlice slice) {
    return slice.first >= 0 && slice.first <= slice.last && slice.last < ORDER_TABLE_SIZE;
}

std::optional<std::string> keepPositions(ModHeader& header, PositionSlice slice) {
    OrderList& orders = header.orderList;
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    if (slice.first < 0 || slice.first > slice.last) return "the positions run backwards";
    if (slice.last >= positions) {
        return positions == 0 ? std::string("the song has no positions")
                              : "the song's positions are 0 to " + std::to_string(positions - 1);
    }
    std::array<std::int16_t, ORDER_TABLE_SIZE> kept{};
    std::copy(orders.orders.begin() + slice.first, orders.orders.begin() + slice.last + 1, kept.begin());
    orders.orders = kept;
    orders.songLength = static_cast<std::int16_t>(slice.last - slice.first + 1);
    header.slice = true;
    return std::nullopt;
}

PatternNumbers slicePatternNumbers(const ModHeader& header) {
    PatternNumbers numbers;
    for (std::size_t k = 0; k < numbers.size(); ++k) numbers[k] = static_cast<std::int16_t>(k);
    if (!header.slice) return numbers;
    const OrderList& orders = header.orderList;
    std::array<bool, MAX_PATTERN_CHUNKS> named{};
    for (int k = 0; k < std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE); ++k) {
        named[static_cast<std::size_t>(orders.orders[static_cast<std::size_t>(k)])] = true;
    }
    int patterns = std::max<int>(header.patternCount, 0);
    std::int16_t next = 0;
    for (int k = 0; k < MAX_PATTERN_CHUNKS; ++k) {
        auto index = static_cast<std::size_t>(k);
        if (k >= patterns) numbers[index] = static_cast<std::int16_t>(next + (k - patterns));
        else numbers[index] = named[index] ? next++ : std::int16_t{-1};
    }
    return numbers;
}

ModuleCheck checkModule(ModSource& source) {
    ModuleCheck check;
    check.shortFile = source.length() < MOD_HEADER_SIZE;
    check.tag = readModTag(source);
    if (!isAcceptedTag(check.tag)) {
        check.kind = otherModuleKind(check.tag);
        return check;
    }
    if (std::optional<std::string> refusal = readModHeader(source, check.header)) {
        check.verdict = ModuleCheck::Verdict::Refused;
        check.reason = *refusal;
        return check;
    }
    check.verdict = ModuleCheck::Verdict::Accepted;
    return check;
}

ConversionNotes convertModule(ModSource& source, const ModHeader& header, KvSink& sink,
                              ProgressSink progress, ConvertOptions options, TranslationFacts* facts) {
    ConversionNotes notes = headerNotes(header, source.length());
    progress.draw(static_cast<std::int32_t>(MOD_HEADER_SIZE));  // just past the tag
    KvWriter writer(sink, options.layout);
    writer.writeFileHeader();
    // The header was read whole when the module was checked; the line still passes each
    // sample header on its way, as a reader going field by field would.
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        progress.draw(static_cast<std::int32_t>(sampleHeaderOffset(k)));
    }
    PatternNumbers numbers = slicePatternNumbers(header);
    OrderList orders = header.orderList;
    for (int k = 0; k < std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE); ++k) {
        std::int16_t& entry = orders.orders[static_cast<std::size_t>(k)];
        entry = numbers[static_cast<std::size_t>(entry)];
    }
    writer.writeOrderChunk(orders);
    source.seek(MOD_HEADER_SIZE);
    progress.draw(static_cast<std::int32_t>(source.position()));
    if (options.adapt) {
        std::vector<std::uint8_t> patterns;
        AdaptedTranslator adapted(header, readAdaptTable(source, header, patterns));
        convertPatterns(source, writer, header, numbers, progress, &adapted, patterns.data());
    } else if (facts != nullptr) {
        // The patterns read at once and kept for the report, which reads none of them again.
        facts->reserve(header.patternCount);
        std::int64_t start = source.position();
        if (!facts->patterns.empty()) source.read(facts->store.get(), facts->patterns.size());
        source.seek(start);
        convertPatterns(source, writer, header, numbers, progress, nullptr, facts->store.get(), facts);
    } else {
        convertPatterns(source, writer, header, numbers, progress, nullptr, nullptr);
    }
    transferSamples(header, source, writer, progress);
    writer.writeEndChunk();
    writer.flush();
    return notes;
}

MemoryConversion convertInMemory(std::span<const std::uint8_t> module, ConvertOptions options) {
    MemoryConversion result;
    ModSource source = ModSource::fromMemory(module);
    ModuleCheck check = checkModule(source);
    if (check.verdict == ModuleCheck::Verdict::NotAMod) return result;
    if (check.verdict == ModuleCheck::Verdict::Refused) {
        result.outcome = MemoryConversion::Outcome::Refused;
        result.reason = check.reason;
        return result;
    }
    // The KV file is about as long as the module (pattern payloads run a little longer,
    // the sample chunks as long); room for all of it at once spares the repeated
    // reallocation and copying of a growing vector, which cost more than the conversion.
    result.kv.reserve(module.size() + module.size() / 8 + 4096);
    KvSink sink = KvSink::toMemory(result.kv);
    result.notes =
        convertModule(source, check.header, sink, ProgressSink{recordPosition, &result.positions}, options);
    result.outcome = MemoryConversion::Outcome::Converted;
    return result;
}
