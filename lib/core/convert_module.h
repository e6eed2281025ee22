#pragma once
// One conversion, in two steps that the program and the in-memory form take alike: what the
// source alone says (checkModule), then the KV file (convertModule). The target is looked at
// only between the two, so that a module that cannot convert never touches it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/progress_sink.h"
#include "kvformat/kv_layout.h"
#include "kvout/kv_sink.h"
#include "modin/mod_header.h"
#include "modin/mod_reader.h"
#include "modin/mod_source.h"
#include "patterns/row_facts.h"

struct ModuleCheck {
    enum class Verdict { NotAMod, Refused, Accepted };
    Verdict verdict = Verdict::NotAMod;
    ModTag tag{};             // the bytes at MOD_TAG_OFFSET, 0 past the end of the file
    bool shortFile = false;   // shorter than the MOD header
    std::string kind;         // NotAMod: the kind of module the tag names, if one is known
    std::string reason;       // Refused: why
    ModHeader header;         // Accepted: filled
};

// Reads the tag and, for an accepted one, the header. A failed read throws ConversionError.
ModuleCheck checkModule(ModSource& source);

// What the module holds that the KV file cannot carry, by its header and its length; what
// its cells lose is the module analysis's (report/module_analysis.h). The KV bytes do not
// depend on it.
struct ConversionNotes {
    std::vector<int> missingPatterns;     // named by the song, not held by the file; ascending
    std::int64_t missingSampleBytes = 0;  // declared sample data past the end of the file
    std::int64_t trailingBytes = 0;       // after the last sample's data, too few for a pattern
    std::vector<int> loopsOutside;        // samples whose loop runs past their data; ascending
    // The file ends inside its sample data, as a tracker lays it out (the patterns the
    // order table names, then the samples), this many bytes before its end: it is cut
    // short, and the converter, counting patterns from the length, reads the samples from
    // where the patterns were.
    std::int64_t cutSampleBytes = 0;

    bool empty() const;
    // Damage, as opposed to a module's ordinary quirks: patterns, sample data or loops the
    // file does not hold, or a file cut short. A build that asks for it refuses such a module.
    bool damaged() const;
};

// What the header and the file's length alone tell, known before anything is written, so
// that a damaged module can be refused in time.
ConversionNotes headerNotes(const ModHeader& header, std::int64_t sourceLength);

// A run of song positions, FIRST to LAST, both counted from 0.
struct PositionSlice {
    int first = 0;
    int last = 0;
};

// Two song positions of 0 to 127 (the most a KV order list holds), FIRST not after LAST:
// what --positions and the API's options take.
bool isPositionSlice(PositionSlice slice);

// Keeps only the song positions of the slice, in their order, so that a KV file can hold
// one song of several or leave out what a tracker never reaches; the conversion then
// writes only the patterns those positions name (see slicePatternNumbers). Returns why the
// song has no such positions, leaving it as it was.
std::optional<std::string> keepPositions(ModHeader& header, PositionSlice slice);

// The number each of the file's patterns is written under: itself in a whole song; in a
// slice, those its positions name, in file order, from 0, and -1 for the others. A number
// past the file's patterns (a position naming a pattern the file lacks) keeps its place
// past the patterns written.
using PatternNumbers = std::array<std::int16_t, MAX_PATTERN_CHUNKS>;
PatternNumbers slicePatternNumbers(const ModHeader& header);

// How a conversion goes beyond what the KV format fixes. By default the KV file is the one
// the format's rules give; `adapt` writes the frequencies and volumes a tracker reaches at
// each row instead, in events of the same number, order and kinds (patterns/adapt_rows.h).
struct ConvertOptions {
    bool adapt = false;
    // Where the writer records the chunks it writes (empty before), for a report that
    // describes the file without reading it back; null: nothing is recorded.
    KvLayout* layout = nullptr;
};

// Writes the whole KV file of an accepted module through `sink` and flushes it, drawing the
// progress at every point the console shows, the first (just past the tag) included. Throws
// ConversionError on a failed read or write; what was given to the sink before stays given.
// With `facts` (a plain conversion only, not --adapt), the patterns and each row's facts are
// kept for the report (report/module_analysis.h), which then reads nothing again.
ConversionNotes convertModule(ModSource& source, const ModHeader& header, KvSink& sink,
                              ProgressSink progress, ConvertOptions options = {},
                              TranslationFacts* facts = nullptr);

// A whole conversion of a module held in memory, as the program does it on files.
struct MemoryConversion {
    enum class Outcome { NotAMod, Converted, Refused };
    Outcome outcome = Outcome::NotAMod;
    std::vector<std::uint8_t> kv;         // the KV file of an accepted module
    std::vector<std::int32_t> positions;  // every progress drawing, in order
    std::string reason;                   // why a module was refused
    ConversionNotes notes;
};

MemoryConversion convertInMemory(std::span<const std::uint8_t> module, ConvertOptions options = {});
