#pragma once
// What the game will play differently from a tracker, as data: every kind of change the
// conversion makes, counted over the song the KV file plays (the order list straight
// through, each pattern up to its break), with the first places of each, beside how long
// the song lasts in a tracker and in the KV file. kvinfo --mod prints it as text and
// JSON; kavrin counts its note line from it, so the two always agree. The KV bytes do not
// depend on any of it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "modin/mod_header.h"
#include "modin/mod_source.h"
#include "patterns/pattern_event.h"
#include "patterns/row_facts.h"
#include "report/change_kinds.h"
#include "report/tracker_timing.h"

inline constexpr std::size_t PLACES_KEPT = 3;
// A cell's marks: a bit for each kind a cell can show (the kinds from Effect on, in the
// table's order; the file's own findings before them show at no cell), and bit 31 for a
// cell the KV song plays at all.
inline constexpr std::uint32_t CELL_PLAYED = 1u << 31;
inline constexpr int FIRST_CELL_KIND = static_cast<int>(ChangeKind::Effect);
static_assert(CHANGE_KIND_COUNT - FIRST_CELL_KIND <= 31, "a bit for each kind at a cell and one for PLAYED");
constexpr std::uint32_t cellKindBit(ChangeKind kind) {
    int bit = static_cast<int>(kind) - FIRST_CELL_KIND;
    return bit < 0 ? 0 : std::uint32_t{1} << static_cast<unsigned>(bit);
}
// The kind a mark's bit stands for.
constexpr ChangeKind cellKindOfBit(int bit) { return static_cast<ChangeKind>(bit + FIRST_CELL_KIND); }

// Where one change lies; fields that do not apply are -1.
struct ChangePlace {
    int pattern = -1;
    int row = -1;
    int channel = -1;   // 1..4
    int position = -1;  // in the order list
    int sample = -1;    // 1..31
    PatternCell cell{};      // for a place at a cell
    std::int64_t value = 0;  // for a sample: its volume, finetune, bytes present, loop end
    std::int64_t limit = 0;  // for a sample: its length
};

struct Change {
    ChangeKind kind = ChangeKind::Effect;
    int effect = -1;  // for ChangeKind::Effect: the MOD effect number
    std::int64_t count = 0;
    std::vector<ChangePlace> places;  // the first PLACES_KEPT, in file order
};

// A run of song positions, FIRST to LAST.
struct PositionRange {
    int first = 0;
    int last = 0;
};

struct ModuleAnalysis {
    // Kinds in ChangeKind's order, effects by number; only those the module has.
    std::vector<Change> changes;
    ConversionNotes layout;          // what the file's length and order list lose
    int patternCount = 0;            // patterns the file holds, never below 0
    int namedPatterns = 0;           // patterns the whole order table names: its highest + 1
    std::int64_t kvUnits = 0;        // the KV song's length in 1/SPEED_UNITS_PER_SECOND s
    std::int64_t kvRows = 0;
    TrackerTiming tracker;
    std::vector<PositionRange> unreached;  // positions the KV plays and a tracker never does
    int sharedFinetune = 0;  // the one finetune of every sample the song plays notes of, or 0
    // Every cell of the file's patterns (pattern x 256 + row x 4 + channel - 1): bit k for
    // each ChangeKind k found there, CELL_PLAYED when the KV song plays it at all.
    std::vector<std::uint32_t> cellKinds;

    bool empty() const { return changes.empty(); }
    const Change* find(ChangeKind kind, int effect = -1) const;
};

// How the musician avoids a change in the tracker, or "" where nothing can be done: the
// table's words, and for the song's timing the slices of the order list to convert
// (kavrin --positions) when a tracker never reaches some positions.
std::string adviceFor(const Change& change, const ModuleAnalysis& analysis);

// The finetune nibble of a sample header as a signed number, -8..7.
int finetuneOf(std::uint8_t nibble);

// Reads the header again from `source` (the tag accepted and `header` filled by
// checkModule), and the patterns too unless `facts` holds them as the conversion kept them
// (core/convert_module.h); the cells are marked from the facts of their translation either
// way, so the counts are the same. Throws ConversionError on a failed read.
ModuleAnalysis analyzeModule(ModSource& source, const ModHeader& header, const TranslationFacts* facts = nullptr);

// A whole conversion through `sink` (core/convert_module.h) and the analysis of what it
// changes, from the conversion's own translation; under --adapt, of the adapted song, from
// the module read again.
ModuleAnalysis convertAndAnalyze(ModSource& source, const ModHeader& header, KvSink& sink, ProgressSink progress,
                                 ConvertOptions options);
