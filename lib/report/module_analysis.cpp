#include "report/module_analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "common/byte_order.h"
#include "patterns/cell_rules.h"
#include "patterns/pattern_translator.h"
#include "patterns/unplayed_effects.h"
#include "report/adapt_report.h"

namespace {

using cellrules::EFFECTS;

constexpr int MOD_VOLUME_MAX = 64;
constexpr int SET_VOLUME_MAX = 64;
// Pitch slides move as far as a tracker's at this speed, volume slides at this one.
constexpr int PITCH_SLIDE_NEUTRAL_SPEED = 2;
constexpr int VOLUME_SLIDE_NEUTRAL_SPEED = 6;

// One bit per kind of change at a cell, and whether the KV song plays the cell at all.
using CellMarks = std::uint32_t;
constexpr CellMarks PLAYED = CELL_PLAYED;
constexpr CellMarks mark(ChangeKind kind) { return cellKindBit(kind); }

// The kinds counted at cells, in the order of the report.
constexpr ChangeKind CELL_KINDS[] = {
    ChangeKind::InstrumentWithoutNote, ChangeKind::InstrumentAbove31, ChangeKind::PitchSlideSpeed,
    ChangeKind::VolumeSlideSpeed,      ChangeKind::LowPeriod,         ChangeKind::PortaNeverMoves,
    ChangeKind::PortaOtherTarget,      ChangeKind::PortaSharedSpeed,  ChangeKind::PortaInstrumentVolume,
    ChangeKind::SilentNote,            ChangeKind::InstrumentRestart, ChangeKind::InstrumentPitchJump,
    ChangeKind::NoteNotRestarted,      ChangeKind::SetVolumeAbove64,  ChangeKind::PortaOddSpeed,
    ChangeKind::VolumeSlideRowStart,
};

struct ModuleBytes {
    ModFileHeader header;
    TranslationFacts translated;  // when the conversion gave none: the patterns read and translated here
    std::span<const std::uint8_t> patterns;
    const std::vector<PatternFacts>* rows = nullptr;
};

// The header read again, and the patterns with their facts: the conversion's where it gave
// them, else read and translated here as the conversion translates them.
ModuleBytes readModule(ModSource& source, const ModHeader& header, const TranslationFacts* given) {
    ModuleBytes bytes;
    bytes.header = readModFileHeader(source);
    if (given == nullptr) {
        bytes.translated.reserve(header.patternCount);
        if (!bytes.translated.patterns.empty()) source.read(bytes.translated.store.get(), bytes.translated.patterns.size());
        PatternTranslator translator(header);
        for (std::size_t k = 0; k < bytes.translated.rows.size(); ++k) {
            translator.translatePattern(bytes.translated.store.get() + k * PATTERN_SIZE, &bytes.translated.rows[k]);
        }
        given = &bytes.translated;
    }
    bytes.patterns = given->patterns;
    bytes.rows = &given->rows;
    return bytes;
}


// What a cell's effect and case alone tell, from the cell's row of the rule table: the
// kinds that need nothing of the memories or the parameter. Looked up per cell, so that
// no cell pays a branch for the rules that do not apply to it.
constexpr CellMarks ruleMarks(std::size_t effect, std::size_t which) {
    const cellrules::EffectRow& rules = EFFECTS[effect];
    const cellrules::SlotRule& rule = rules.slots[which];
    bool note = (which & cellrules::NOTE_ONLY) != 0;
    bool instrument = (which & cellrules::INSTRUMENT_ONLY) != 0;
    bool pitchSlide = rules.pitchStep != 0;
    CellMarks marks = 0;
    if (instrument && !note && rule.code == EV_EMPTY) marks |= mark(ChangeKind::InstrumentWithoutNote);
    if (effect == EFFECT_TONE_PORTA && instrument) marks |= mark(ChangeKind::PortaInstrumentVolume);
    if (pitchSlide && note && !instrument) marks |= mark(ChangeKind::SilentNote);
    if ((pitchSlide || effect == EFFECT_SET_VOLUME) && instrument && !note) marks |= mark(ChangeKind::InstrumentRestart);
    // A tracker restarts a note under these effects, except under a tone portamento.
    bool keepsPlaying = note && (rule.code == EV_NOTE_PASSED || rule.code == EV_INSTRUMENT);
    if (keepsPlaying && effect != EFFECT_TONE_PORTA_VOLUME_SLIDE) marks |= mark(ChangeKind::NoteNotRestarted);
    // The event takes the shared frequency: under a volume slide the channel's own without
    // resetting the volume (under a passed-over effect only another channel's: see below).
    if (rule.code == EV_INSTRUMENT && !note && effect == EFFECT_VOLUME_SLIDE) {
        marks |= mark(ChangeKind::InstrumentPitchJump);
    }
    return marks;
}

// What a cell's row of the rule table marks, by what else the cell holds: whatever its
// parameter; for a parameter of 0; for any other; for a note of a period too low to play;
// and when the event takes another channel's frequency. Derived from the rows, so that a
// cell pays table lookups and masks instead of a branch for each rule that might apply.
struct RowMarks {
    CellMarks always = 0;
    CellMarks zeroParam = 0;
    CellMarks nonZeroParam = 0;
    CellMarks lowPeriod = 0;
    CellMarks otherFrequency = 0;
};

constexpr RowMarks rowMarks(std::size_t effect, std::size_t which) {
    using cellrules::Unplayed;
    const cellrules::EffectRow& rules = EFFECTS[effect];
    const cellrules::SlotRule& rule = rules.slots[which];
    bool note = (which & cellrules::NOTE_ONLY) != 0;
    RowMarks marks;
    marks.always = ruleMarks(effect, which);
    CellMarks unplayed = mark(ChangeKind::Effect);
    if (rules.unplayed == Unplayed::Always) marks.always |= unplayed;
    if (rules.unplayed == Unplayed::WithParameter) marks.nonZeroParam |= unplayed;
    if (rules.unplayed == Unplayed::OnInstrumentNote && which == cellrules::NOTE_AND_INSTRUMENT) {
        marks.nonZeroParam |= unplayed;
    }
    // A parameter of 0 is below the speeds (the ones above them: see HIGH_PARAM below).
    static_assert(SPEED_PARAM_MIN == 1);
    if (rules.unplayed == Unplayed::OutsideSpeeds) marks.zeroParam |= unplayed;
    if (note && rule.code != EV_EMPTY) marks.lowPeriod = mark(ChangeKind::LowPeriod);
    // Under a passed-over effect the event takes another channel's frequency.
    bool passedOver = rules.slots[cellrules::NOTE_ONLY].code == EV_NOTE_PASSED;
    if (rule.code == EV_INSTRUMENT && !note && passedOver) marks.otherFrequency = mark(ChangeKind::InstrumentPitchJump);
    return marks;
}

constexpr std::array<RowMarks, EFFECTS.size() * 4> ROW_MARKS = [] {
    std::array<RowMarks, EFFECTS.size() * 4> table{};
    for (std::size_t effect = 0; effect < EFFECTS.size(); ++effect) {
        for (std::size_t which = 0; which < 4; ++which) table[effect * 4 + which] = rowMarks(effect, which);
    }
    return table;
}();

// By effect, what a parameter above the effect's limit marks: a tempo is no speed the KV
// engine plays, a volume above 64 none it keeps.
struct HighParam {
    int limit = 0xFF;
    CellMarks marks = 0;
};

constexpr std::array<HighParam, EFFECTS.size()> HIGH_PARAM = [] {
    std::array<HighParam, EFFECTS.size()> table{};
    for (std::size_t effect = 0; effect < EFFECTS.size(); ++effect) {
        if (EFFECTS[effect].unplayed == cellrules::Unplayed::OutsideSpeeds) {
            table[effect] = {SPEED_PARAM_MAX, mark(ChangeKind::Effect)};
        }
    }
    table[EFFECT_SET_VOLUME] = {SET_VOLUME_MAX, mark(ChangeKind::SetVolumeAbove64)};
    return table;
}();
static_assert(EFFECTS[EFFECT_SET_VOLUME].unplayed != cellrules::Unplayed::OutsideSpeeds);


// A cell's marks from its key (patterns/row_facts.h), by one lookup of the key's cell bits
// and the other channel's frequency, and one of its tone-portamento bits; and whether the
// cell slides the pitch or the volume (for the walk's speed-dependent kinds).
constexpr std::size_t MARKED_KEYS = std::size_t{1} << (KEY_CELL_BITS + 1);
static_assert(KEY_OTHER_FREQUENCY == 1u << KEY_CELL_BITS && KEY_PORTA_SHIFT == KEY_CELL_BITS + 1);
constexpr std::uint8_t PITCH_SLIDES = 1;
constexpr std::uint8_t VOLUME_SLIDES = 2;

struct KeyTables {
    std::array<CellMarks, MARKED_KEYS> marks{};
    std::array<std::uint8_t, std::size_t{1} << KEY_CELL_BITS> slides{};
    std::array<CellMarks, 16> porta{};
};

constexpr KeyTables KEY_TABLES = [] {
    KeyTables tables;
    for (std::uint32_t key = 0; key < MARKED_KEYS; ++key) {
        std::uint32_t effect = key >> KEY_EFFECT_SHIFT & 15u, which = key >> KEY_CASE_SHIFT & 3u;
        bool zeroParam = (key & KEY_ZERO_PARAM) != 0;
        const RowMarks& row = ROW_MARKS[effect * 4 + which];
        CellMarks marks = row.always;
        marks |= zeroParam ? row.zeroParam : row.nonZeroParam;
        if ((key & KEY_HIGH_PARAM) != 0) marks |= HIGH_PARAM[effect].marks;
        if ((key & KEY_HIGH_INSTRUMENT) != 0) marks |= mark(ChangeKind::InstrumentAbove31);
        if ((key & KEY_LOW_PERIOD) != 0) marks |= row.lowPeriod;
        if ((key & KEY_OTHER_FREQUENCY) != 0) marks |= row.otherFrequency;
        tables.marks[key] = marks;
        if (key >= tables.slides.size()) continue;
        const cellrules::EffectRow& rules = EFFECTS[effect];
        bool note = (which & cellrules::NOTE_ONLY) != 0, instrument = (which & cellrules::INSTRUMENT_ONLY) != 0;
        std::uint8_t slides = 0;
        if (rules.pitchStep != 0 && !zeroParam) slides |= PITCH_SLIDES;
        // A note with an instrument takes the sample's volume instead of sliding.
        if (effect == EFFECT_VOLUME_SLIDE && !zeroParam && !(note && instrument)) slides |= VOLUME_SLIDES;
        tables.slides[key] = slides;
    }
    constexpr std::pair<std::uint16_t, ChangeKind> PORTA_KINDS[] = {
        {KEY_PORTA_OTHER_TARGET, ChangeKind::PortaOtherTarget},
        {KEY_PORTA_NEVER_MOVES, ChangeKind::PortaNeverMoves},
        {KEY_PORTA_ODD_SPEED, ChangeKind::PortaOddSpeed},
        {KEY_PORTA_SHARED_SPEED, ChangeKind::PortaSharedSpeed},
    };
    for (std::uint32_t bits = 0; bits < 16; ++bits) {
        for (const auto& [keyBit, kind] : PORTA_KINDS) {
            if ((bits << KEY_PORTA_SHIFT & keyBit) != 0) tables.porta[bits] |= mark(kind);
        }
    }
    return tables;
}();
static_assert(EFFECTS[EFFECT_SET_VOLUME].paramLimit == SET_VOLUME_MAX && EFFECTS[EFFECT_SET_SPEED].paramLimit == SPEED_PARAM_MAX,
              "the keys' parameter limits are the report's");

struct SampleFacts {
    std::array<int, SAMPLE_COUNT + 1> finetune{};
    std::array<std::int64_t, SAMPLE_COUNT + 1> notes{};  // cells of finetuned notes of each
    std::array<bool, SAMPLE_COUNT + 1> played{};         // a note of it plays, tuned or not
};

// What the walk needs of one row, worked out once for each pattern the song plays,
// however often it plays it: the row's speed (the last speed cell's, 1..31; 0 for none)
// and the channels (bit 0 for channel 1) whose cells slide the pitch or the volume.
struct RowSummary {
    std::uint8_t speed = 0;
    std::uint8_t pitchSlides = 0;
    std::uint8_t volumeSlides = 0;
};

struct PatternSummary {
    int playedRows = 0;  // rows 0 up to and with the first break
    std::array<RowSummary, ROWS_PER_PATTERN> rows{};
};

// The place of the cell at `index` of the marks.
ChangePlace cellPlace(std::span<const std::uint8_t> patterns, std::size_t index) {
    ChangePlace place;
    place.pattern = static_cast<int>(index / CELLS_PER_PATTERN);
    place.row = static_cast<int>(index % CELLS_PER_PATTERN / CHANNEL_COUNT);
    place.channel = static_cast<int>(index % CHANNEL_COUNT) + 1;
    place.cell = decodeCell(patterns.data() + index * CELL_SIZE);
    return place;
}

// The kinds counted at the cells the song plays, each with its first places in file order:
// those of the cell alone as the cells are marked, those of the speed after the walk.
constexpr CellMarks SPEED_KINDS =
    mark(ChangeKind::PitchSlideSpeed) | mark(ChangeKind::VolumeSlideSpeed) | mark(ChangeKind::VolumeSlideRowStart);

class CellCounts {
public:
    explicit CellCounts(std::span<const std::uint8_t> patterns) : patterns_(patterns) {
        for (int effect = 0; effect < UNPLAYED_KIND_COUNT; ++effect) {
            effects_[static_cast<std::size_t>(effect)] = Change{ChangeKind::Effect, effect, 0, {}};
        }
        for (ChangeKind kind : CELL_KINDS) {
            kinds_[static_cast<std::size_t>(kind)].kind = kind;
            counted_ |= mark(kind);
        }
    }

    // The cell at `index` with its marks `at`, the kinds of `which` of them counted.
    void add(std::size_t index, CellMarks at, CellMarks which) {
        if ((at & which & mark(ChangeKind::Effect)) != 0) {
            int kind = unplayedKind(decodeCell(patterns_.data() + index * CELL_SIZE));
            addCell(effects_[static_cast<std::size_t>(kind)], index);
        }
        // Only the kinds the cell has, bit by bit.
        for (CellMarks bits = at & which & counted_; bits != 0; bits &= bits - 1) {
            addCell(kinds_[static_cast<std::size_t>(cellKindOfBit(std::countr_zero(bits)))], index);
        }
    }

    void into(std::vector<Change>& changes) {
        for (Change& change : effects_) {
            if (change.count > 0) changes.push_back(std::move(change));
        }
        for (ChangeKind kind : CELL_KINDS) {
            Change& change = kinds_[static_cast<std::size_t>(kind)];
            if (change.count > 0) changes.push_back(std::move(change));
        }
    }

private:
    // Counts one more cell of `change`, whose place is worked out only while it is among
    // the first ones kept.
    void addCell(Change& change, std::size_t index) {
        ++change.count;
        if (change.places.size() < PLACES_KEPT) change.places.push_back(cellPlace(patterns_, index));
    }

    std::span<const std::uint8_t> patterns_;
    std::array<Change, UNPLAYED_KIND_COUNT> effects_;
    std::array<Change, CHANGE_KIND_COUNT> kinds_;  // by the kind's mark bit
    CellMarks counted_ = 0;
};

// Every cell of one pattern marked from its key, in file order after the marks before it;
// and the pattern's summary for the walk.
void markPattern(const PatternFacts& facts, std::size_t firstCell, bool visited, CellMarks* marks,
                 PatternSummary& summary, CellCounts& counts) {
    summary.playedRows = facts.playedRows;
    for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
        RowSummary& at = summary.rows[static_cast<std::size_t>(row)];
        at.speed = facts.speeds[static_cast<std::size_t>(row)];
        unsigned pitchSlides = 0, volumeSlides = 0;
        for (int lane = 0; lane < CHANNEL_COUNT; ++lane) {
            std::uint32_t key = facts.keys[static_cast<std::size_t>(row * CHANNEL_COUNT + lane)];
            marks[row * CHANNEL_COUNT + lane] =
                KEY_TABLES.marks[key & (MARKED_KEYS - 1)] | KEY_TABLES.porta[key >> KEY_PORTA_SHIFT & 15u];
            unsigned slides = KEY_TABLES.slides[key & ((1u << KEY_CELL_BITS) - 1)];
            pitchSlides |= (slides & PITCH_SLIDES) << lane;
            volumeSlides |= (slides & VOLUME_SLIDES) >> 1 << lane;
        }
        at.pitchSlides = static_cast<std::uint8_t>(pitchSlides);
        at.volumeSlides = static_cast<std::uint8_t>(volumeSlides);
    }
    // The KV song plays every visited pattern's rows up to its break, however often.
    if (!visited) return;
    for (int k = 0; k < summary.playedRows * CHANNEL_COUNT; ++k) {
        CellMarks at = marks[k] |= PLAYED;
        if (at != PLAYED) counts.add(firstCell + static_cast<std::size_t>(k), at, ~SPEED_KINDS);
    }
}

// The song as the KV file plays it: every position of the order list in turn (those whose
// pattern the file lacks take no time), each pattern from row 0 to its first break, at
// the speed the rows set. Marks the cells played, and the kinds that depend on the speed
// or on the instrument a channel plays, over the rows' summaries.
void walkKvSong(const ModHeader& header, std::span<const std::uint8_t> patterns,
                std::vector<PatternSummary>& summaries, std::vector<CellMarks>& marks, SampleFacts& samples,
                ModuleAnalysis& analysis) {
    const OrderList& orders = header.orderList;
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    // What a note of each sample is marked with: its finetune's kind, for a sample that
    // has data and a finetune; nothing for sample 0 (no instrument yet).
    std::array<CellMarks, SAMPLE_COUNT + 1> finetuneMarks{};
    bool finetuned = false;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        int finetune = samples.finetune[static_cast<std::size_t>(k)];
        if (finetune == 0 || header.samples[static_cast<std::size_t>(k)].length <= 0) continue;
        finetuneMarks[static_cast<std::size_t>(k)] =
            mark(finetune == 1 || finetune == -1 ? ChangeKind::FinetuneSlight : ChangeKind::Finetune);
        finetuned = true;
    }
    int speed = DEFAULT_SPEED_PARAM;
    std::array<int, CHANNEL_COUNT> instruments{};
    const auto markChannels = [](CellMarks* rowMarks, unsigned channels, CellMarks kind) {
        for (; channels != 0; channels &= channels - 1) rowMarks[std::countr_zero(channels)] |= kind;
    };
    for (int position = 0; position < positions; ++position) {
        int pattern = orders.orders[static_cast<std::size_t>(position)];
        if (pattern >= analysis.patternCount) continue;
        const std::uint8_t* cells = patterns.data() + static_cast<std::size_t>(pattern) * PATTERN_SIZE;
        CellMarks* patternMarks = marks.data() + static_cast<std::size_t>(pattern) * CELLS_PER_PATTERN;
        PatternSummary& summary = summaries[static_cast<std::size_t>(pattern)];
        for (int row = 0; row < summary.playedRows; ++row) {
            const RowSummary& at = summary.rows[static_cast<std::size_t>(row)];
            CellMarks* rowMarks = patternMarks + row * CHANNEL_COUNT;
            if (at.speed != 0) speed = at.speed;
            if (speed != PITCH_SLIDE_NEUTRAL_SPEED) markChannels(rowMarks, at.pitchSlides, mark(ChangeKind::PitchSlideSpeed));
            if (speed != VOLUME_SLIDE_NEUTRAL_SPEED) {
                markChannels(rowMarks, at.volumeSlides, mark(ChangeKind::VolumeSlideSpeed));
            } else {
                // At speed 6 the game still moves the whole row's slide at its start.
                markChannels(rowMarks, at.volumeSlides, mark(ChangeKind::VolumeSlideRowStart));
            }
            analysis.kvUnits += std::int64_t{speed} * SPEED_SCALE;
            if (!finetuned) continue;
            // The instrument each channel plays, as the song reaches it.
            for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
                PatternCell cell = decodeCell(cells + (row * CHANNEL_COUNT + channel) * CELL_SIZE);
                int& instrument = instruments[static_cast<std::size_t>(channel)];
                if (cell.instrument >= 1 && cell.instrument <= SAMPLE_COUNT) instrument = cell.instrument;
                if (cell.period != 0 && instrument != 0 && header.samples[static_cast<std::size_t>(instrument)].length > 0) {
                    samples.played[static_cast<std::size_t>(instrument)] = true;
                }
                CellMarks finetune = cell.period != 0 ? finetuneMarks[static_cast<std::size_t>(instrument)] : 0;
                // Counted in cells, as the kind is: a cell played twice once.
                samples.notes[static_cast<std::size_t>(instrument)] += finetune != 0 && (rowMarks[channel] & finetune) == 0;
                rowMarks[channel] |= finetune;
            }
        }
        analysis.kvRows += summary.playedRows;
    }
}

Change& changeOf(std::vector<Change>& changes, ChangeKind kind, int effect = -1) {
    for (Change& change : changes) {
        if (change.kind == kind && change.effect == effect) return change;
    }
    changes.push_back(Change{kind, effect, 0, {}});
    return changes.back();
}

void addPlace(Change& change, const ChangePlace& place) {
    ++change.count;
    if (change.places.size() < PLACES_KEPT) change.places.push_back(place);
}

ChangePlace atSample(int sample, std::int64_t value, std::int64_t limit = 0) {
    ChangePlace place;
    place.sample = sample;
    place.value = value;
    place.limit = limit;
    return place;
}

// Counts the marks of the cells the song plays, in file order.
// What the file's length and its order table lose.
void countLayout(const ModHeader& header, std::int64_t fileLength, ModuleAnalysis& analysis) {
    const OrderList& orders = header.orderList;
    std::vector<Change>& changes = analysis.changes;
    if (orders.songLength > ORDER_TABLE_SIZE) {
        changeOf(changes, ChangeKind::SongLength).count = orders.songLength - ORDER_TABLE_SIZE;
    }
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    for (int k = 0; k < positions; ++k) {
        int pattern = orders.orders[static_cast<std::size_t>(k)];
        if (pattern < analysis.patternCount) continue;
        ChangePlace place;
        place.position = k;
        place.pattern = pattern;
        addPlace(changeOf(changes, ChangeKind::MissingPattern), place);
    }
    // A tracker saves as many patterns as the highest entry of the whole order table
    // names; the converter counts them from the file's length instead.
    if (analysis.patternCount < analysis.namedPatterns) changeOf(changes, ChangeKind::ShortFile);
    if (analysis.patternCount > analysis.namedPatterns) changeOf(changes, ChangeKind::ExtraPatterns);

    // The sample data is read from where the converter's patterns end.
    std::int64_t dataStart = MOD_HEADER_SIZE + PATTERN_SIZE * std::int64_t{analysis.patternCount};
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        std::int64_t length = header.samples[static_cast<std::size_t>(k)].length;
        std::int64_t present = std::clamp<std::int64_t>(fileLength - dataStart, 0, length);
        if (present < length) addPlace(changeOf(changes, ChangeKind::MissingSampleData), atSample(k, present, length));
        dataStart += length;
    }
    if (analysis.layout.trailingBytes > 0) {
        changeOf(changes, ChangeKind::TrailingBytes).count = analysis.layout.trailingBytes;
    }
}

void countSamples(const ModHeader& header, const ModuleBytes& bytes, ModuleAnalysis& analysis) {
    std::vector<Change>& changes = analysis.changes;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        int volume = bytes.header.samples[static_cast<std::size_t>(k)].volume;
        if (volume > MOD_VOLUME_MAX) addPlace(changeOf(changes, ChangeKind::SampleVolume), atSample(k, volume));
    }
    // The reader's own finding, with the bytes the loop reaches.
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        if (((header.loopsOutsideData >> k) & 1u) == 0) continue;
        const ModSampleFields& fields = bytes.header.samples[static_cast<std::size_t>(k)];
        std::int64_t start = 2 * std::int64_t{fields.loopStartWord};
        std::int64_t loop = 2 * std::int64_t{fields.loopLengthWord};
        addPlace(changeOf(changes, ChangeKind::LoopOutsideSample),
                 atSample(k, start + loop, header.samples[static_cast<std::size_t>(k)].length));
    }
}

void countNotes(const SampleFacts& facts, const std::vector<CellMarks>& marks, ModuleAnalysis& analysis) {
    // One finetune for every sample the song plays notes of, or none.
    int shared = 0;
    bool alike = true;
    bool first = true;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        if (!facts.played[static_cast<std::size_t>(k)]) continue;
        int finetune = facts.finetune[static_cast<std::size_t>(k)];
        alike = alike && (first || shared == finetune);
        shared = finetune;
        first = false;
    }
    analysis.sharedFinetune = alike ? shared : 0;
    std::int64_t heard = 0;
    std::int64_t slight = 0;
    // The walk counts each sample's notes as it marks them: without any, no cell is marked.
    bool anyNotes = std::any_of(facts.notes.begin(), facts.notes.end(), [](std::int64_t notes) { return notes != 0; });
    if (!anyNotes) return;
    for (CellMarks at : marks) {
        heard += (at & (PLAYED | mark(ChangeKind::Finetune))) == (PLAYED | mark(ChangeKind::Finetune));
        slight += (at & (PLAYED | mark(ChangeKind::FinetuneSlight))) == (PLAYED | mark(ChangeKind::FinetuneSlight));
    }
    for (ChangeKind kind : {ChangeKind::Finetune, ChangeKind::FinetuneSlight}) {
        std::int64_t notes = kind == ChangeKind::Finetune ? heard : slight;
        if (notes == 0) continue;
        Change change{kind, -1, notes, {}};
        for (int k = 1; k <= SAMPLE_COUNT && change.places.size() < PLACES_KEPT; ++k) {
            int finetune = facts.finetune[static_cast<std::size_t>(k)];
            bool isSlight = finetune == 1 || finetune == -1;
            if (facts.notes[static_cast<std::size_t>(k)] == 0 || isSlight != (kind == ChangeKind::FinetuneSlight)) continue;
            change.places.push_back(atSample(k, finetune, facts.notes[static_cast<std::size_t>(k)]));
        }
        analysis.changes.push_back(std::move(change));
    }
}

// The positions the KV plays that a tracker never reaches, and whether the two songs last
// alike (to within one percent).
void compareTiming(const OrderList& orders, ModuleAnalysis& analysis) {
    const TrackerTiming& tracker = analysis.tracker;
    for (int k = 0; k < tracker.positions; ++k) {
        // Positions whose pattern the file lacks play in neither.
        if (tracker.reached[static_cast<std::size_t>(k)] ||
            orders.orders[static_cast<std::size_t>(k)] >= analysis.patternCount) {
            continue;
        }
        if (!analysis.unreached.empty() && analysis.unreached.back().last == k - 1) {
            analysis.unreached.back().last = k;
        } else {
            analysis.unreached.push_back({k, k});
        }
    }
    double kvSeconds = static_cast<double>(analysis.kvUnits) / SPEED_UNITS_PER_SECOND;
    bool differs = tracker.endless || tracker.tangled || kvSeconds > tracker.seconds * 1.01 || kvSeconds < tracker.seconds * 0.99;
    if (differs || !analysis.unreached.empty()) changeOf(analysis.changes, ChangeKind::SongTiming);
}

}  // namespace

namespace {

std::string slice(int first, int last) { return "kavrin --positions " + std::to_string(first) + "-" + std::to_string(last); }

// Keep only what a tracker plays, and convert the runs it never reaches as songs of their
// own.
std::string timingAdvice(const ModuleAnalysis& analysis) {
    if (analysis.unreached.empty()) {
        return "leave out position jumps, pattern loops and delays and tempos, or expect the difference";
    }
    const TrackerTiming& tracker = analysis.tracker;
    int first = -1;
    int last = -1;
    bool oneRun = true;
    for (int k = 0; k < tracker.positions; ++k) {
        if (!tracker.reached[static_cast<std::size_t>(k)]) continue;
        if (first < 0) first = k;
        else if (last != k - 1) oneRun = false;
        last = k;
    }
    for (const PositionRange& range : analysis.unreached) {
        if (range.first > first && range.last < last) oneRun = false;
    }
    std::string text = oneRun && first >= 0 ? "convert only what a tracker plays: " + slice(first, last)
                                            : std::string("take the positions a tracker never reaches out of the order list");
    // Each song a tracker finds there as a file of its own, a single position too.
    constexpr std::size_t SONGS_SUGGESTED = 4;
    const std::vector<TrackerSong>& songs = tracker.subSongs;
    for (std::size_t k = 0; k < songs.size() && k < SONGS_SUGGESTED; ++k) {
        const TrackerSong& song = songs[k];
        text += song.first == song.last ? "; position " + std::to_string(song.first) + " is a song of its own ("
                                        : "; positions " + std::to_string(song.first) + "-" + std::to_string(song.last) +
                                              " are a song of their own (";
        text += minutesText(song.seconds) + "): " + slice(song.first, song.last);
    }
    if (songs.size() > SONGS_SUGGESTED) {
        std::size_t more = songs.size() - SONGS_SUGGESTED;
        text += "; and " + std::to_string(more) + (more == 1 ? " more song" : " more songs") + " (kvinfo --json lists them)";
    }
    return text;
}

}  // namespace

std::string adviceFor(const Change& change, const ModuleAnalysis& analysis) {
    switch (change.kind) {
    case ChangeKind::SongTiming: return timingAdvice(analysis);
    case ChangeKind::Effect:
        return change.effect >= 0 && change.effect < UNPLAYED_KIND_COUNT
                   ? EFFECT_ADVICE[static_cast<std::size_t>(change.effect)]
                   : "";
    case ChangeKind::Finetune:
    case ChangeKind::FinetuneSlight:
        if (analysis.sharedFinetune != 0) {
            // An eighth of a semitone a step.
            int cents = analysis.sharedFinetune * 25 / 2;
            char text[320];
            std::snprintf(text, sizeof text, FINETUNE_ALIKE_ADVICE, analysis.sharedFinetune, cents < 0 ? -cents : cents);
            return text;
        }
        return changeKindInfo(change.kind).advice;
    default: return changeKindInfo(change.kind).advice;
    }
}

int finetuneOf(std::uint8_t nibble) {
    int value = nibble & 0x0F;
    return value >= 8 ? value - 16 : value;
}

const Change* ModuleAnalysis::find(ChangeKind kind, int effect) const {
    for (const Change& change : changes) {
        if (change.kind == kind && change.effect == effect) return &change;
    }
    return nullptr;
}

ModuleAnalysis analyzeModule(ModSource& source, const ModHeader& header, const TranslationFacts* facts) {
    ModuleAnalysis analysis;
    analysis.layout = headerNotes(header, source.length());
    analysis.patternCount = std::max<int>(header.patternCount, 0);
    analysis.namedPatterns = 1 + *std::max_element(header.orderList.orders.begin(), header.orderList.orders.end());
    ModuleBytes bytes = readModule(source, header, facts);

    std::vector<CellMarks> marks(static_cast<std::size_t>(analysis.patternCount) * CELLS_PER_PATTERN);
    std::vector<PatternSummary> summaries(static_cast<std::size_t>(analysis.patternCount));
    // The patterns the KV song plays: those the order list names and the file holds.
    std::vector<bool> visited(summaries.size());
    for (int k = 0; k < std::clamp<int>(header.orderList.songLength, 0, ORDER_TABLE_SIZE); ++k) {
        int pattern = header.orderList.orders[static_cast<std::size_t>(k)];
        if (pattern < analysis.patternCount) visited[static_cast<std::size_t>(pattern)] = true;
    }
    CellCounts counts(bytes.patterns);
    for (std::size_t pattern = 0; pattern < summaries.size(); ++pattern) {
        std::size_t first = pattern * CELLS_PER_PATTERN;
        markPattern((*bytes.rows)[pattern], first, visited[pattern], marks.data() + first, summaries[pattern], counts);
    }
    SampleFacts samples;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        samples.finetune[static_cast<std::size_t>(k)] =
            finetuneOf(bytes.header.samples[static_cast<std::size_t>(k)].finetune);
    }
    walkKvSong(header, bytes.patterns, summaries, marks, samples, analysis);
    analysis.tracker = trackerTiming(header.orderList, bytes.patterns);

    countLayout(header, source.length(), analysis);
    countSamples(header, bytes, analysis);
    // The kinds of the speeds the walk found, in file order.
    for (std::size_t index = 0; index < marks.size(); ++index) {
        if ((marks[index] & SPEED_KINDS) != 0) counts.add(index, marks[index], SPEED_KINDS);
    }
    counts.into(analysis.changes);
    countNotes(samples, marks, analysis);
    compareTiming(header.orderList, analysis);
    analysis.cellKinds = std::move(marks);
    // The table's order: layout, samples, cells, the song, the slight shifts.
    std::stable_sort(analysis.changes.begin(), analysis.changes.end(), [](const Change& a, const Change& b) {
        return a.kind < b.kind;
    });
    return analysis;
}

ModuleAnalysis convertAndAnalyze(ModSource& source, const ModHeader& header, KvSink& sink, ProgressSink progress,
                                 ConvertOptions options) {
    TranslationFacts facts;
    TranslationFacts* kept = options.adapt ? nullptr : &facts;
    convertModule(source, header, sink, progress, options, kept);
    ModuleAnalysis analysis = analyzeModule(source, header, kept);
    if (options.adapt) adaptAnalysis(analysis, source, header);
    return analysis;
}
