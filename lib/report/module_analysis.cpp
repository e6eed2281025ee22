#include "report/module_analysis.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "common/byte_order.h"
#include "patterns/cell_rules.h"
#include "patterns/unplayed_effects.h"

namespace {

using cellrules::EFFECTS;

constexpr std::size_t MOD_FINETUNE_FIELD = 24;  // in a sample header, its low nibble
constexpr int MOD_VOLUME_MAX = 64;
constexpr int SET_VOLUME_MAX = 64;
// Pitch slides move as far as a tracker's at this speed, volume slides at this one.
constexpr int PITCH_SLIDE_NEUTRAL_SPEED = 2;
constexpr int VOLUME_SLIDE_NEUTRAL_SPEED = 6;
constexpr int CELLS_PER_PATTERN = ROWS_PER_PATTERN * CHANNEL_COUNT;
constexpr int NO_CHANNEL = -1;

// One bit per kind of change at a cell, and whether the KV song plays the cell at all.
using CellMarks = std::uint32_t;
constexpr CellMarks PLAYED = CELL_PLAYED;
constexpr CellMarks mark(ChangeKind kind) { return cellKindBit(kind); }
static_assert(CHANGE_KIND_COUNT <= 31, "a bit for each kind and one for PLAYED");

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
    std::vector<std::uint8_t> header;    // MOD_HEADER_SIZE bytes
    std::vector<std::uint8_t> patterns;  // the file's patterns back to back
};

ModuleBytes readModule(ModSource& source, const ModHeader& header) {
    ModuleBytes bytes;
    bytes.header.resize(static_cast<std::size_t>(MOD_HEADER_SIZE));
    bytes.patterns.resize(static_cast<std::size_t>(std::max<int>(header.patternCount, 0)) * PATTERN_SIZE);
    source.seek(0);
    source.read(bytes.header.data(), bytes.header.size());
    if (!bytes.patterns.empty()) source.read(bytes.patterns.data(), bytes.patterns.size());
    return bytes;
}

bool isPortaSlide(const PatternCell& cell) { return cell.effect == EFFECT_TONE_PORTA; }
bool isPitchSlide(const PatternCell& cell) {
    return cell.effect == EFFECT_PORTA_UP || cell.effect == EFFECT_PORTA_DOWN;
}
// The effects the KV engine does not play but whose note and instrument it keeps.
bool isPassedOver(const PatternCell& cell) {
    return EFFECTS[static_cast<std::size_t>(cell.effect)].slots[cellrules::NOTE_ONLY].code == EV_NOTE_PASSED;
}

// What the translation makes of every cell, in file order with the memories it carries
// (which channel last gave the one shared frequency and tone-portamento speed): the kinds
// that follow from the KV bytes alone.
class TranslationMarks {
public:
    void pattern(const std::uint8_t* cells, CellMarks* marks) {
        for (int k = 0; k < CELLS_PER_PATTERN; ++k) {
            std::uint32_t word;
            std::memcpy(&word, cells + k * CELL_SIZE, sizeof word);
            if (word == 0) continue;  // an empty slot that changes nothing
            marks[k] |= cell(k % CHANNEL_COUNT, decodeCell(cells + k * CELL_SIZE));
        }
    }

private:
    CellMarks cell(int channel, const PatternCell& cell) {
        CellMarks marks = 0;
        bool note = cell.period != 0;
        bool instrument = cell.instrument != 0;
        std::size_t which = (instrument ? 2u : 0u) + (note ? 1u : 0u);
        const cellrules::EffectRow& rules = EFFECTS[static_cast<std::size_t>(cell.effect)];
        const cellrules::SlotRule& rule = rules.slots[which];
        bool ownNote = cell.period > FREQ_MIN_PERIOD;
        bool otherChannelsFrequency = !ownNote && frequencyOwner_ != NO_CHANNEL && frequencyOwner_ != channel;
        // A tracker slides toward the channel's last tone-portamento note; the KV file
        // toward the one shared frequency, whichever note of any channel gave it last.
        std::int32_t& portaTarget = portaTargets_[static_cast<std::size_t>(channel)];
        // Without a target of its own a tracker does not move; the KV file then slides
        // toward another channel's note, if that gave the frequency.
        bool otherTarget = !ownNote && frequency_ != 0 &&
                           (portaTarget != 0 ? portaTarget != frequency_ : otherChannelsFrequency);

        if (isUnplayedEffect(cell)) marks |= mark(ChangeKind::Effect);
        if (instrument && !note && rule.code == EV_EMPTY) marks |= mark(ChangeKind::InstrumentWithoutNote);
        if (cell.instrument > SAMPLE_COUNT) marks |= mark(ChangeKind::InstrumentAbove31);
        if (note && cell.period <= FREQ_MIN_PERIOD && rule.code != EV_EMPTY) marks |= mark(ChangeKind::LowPeriod);
        if ((isPortaSlide(cell) || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE) && ownNote) {
            portaTarget = cellrules::FREQUENCY_OF_PERIOD[static_cast<std::size_t>(cell.period)];
        }
        if (isPortaSlide(cell)) {
            std::int16_t speed = cell.param != 0 ? cell.param : lastPortaSpeed_;
            if (speed == 1) marks |= mark(ChangeKind::PortaNeverMoves);
            if (speed > 1 && speed % 2 == 1) marks |= mark(ChangeKind::PortaOddSpeed);
            if (cell.param == 0 && portaOwner_ != NO_CHANNEL && portaOwner_ != channel &&
                ownPortaSpeed_[static_cast<std::size_t>(channel)] != lastPortaSpeed_) {
                marks |= mark(ChangeKind::PortaSharedSpeed);
            }
            if (otherTarget) marks |= mark(ChangeKind::PortaOtherTarget);
            if (instrument) marks |= mark(ChangeKind::PortaInstrumentVolume);
            if (cell.param != 0) {
                lastPortaSpeed_ = cell.param;
                portaOwner_ = channel;
                ownPortaSpeed_[static_cast<std::size_t>(channel)] = cell.param;
            }
        }
        if (isPitchSlide(cell) && note && !instrument) marks |= mark(ChangeKind::SilentNote);
        if ((isPitchSlide(cell) || cell.effect == EFFECT_SET_VOLUME) && instrument && !note) {
            marks |= mark(ChangeKind::InstrumentRestart);
        }
        if (cell.effect == EFFECT_SET_VOLUME && cell.param > SET_VOLUME_MAX) {
            marks |= mark(ChangeKind::SetVolumeAbove64);
        }
        // A tracker restarts a note under these effects, except under a tone portamento.
        bool keepsPlaying = note && (rule.code == EV_NOTE_PASSED || rule.code == EV_INSTRUMENT);
        if (keepsPlaying && cell.effect != EFFECT_TONE_PORTA_VOLUME_SLIDE) {
            marks |= mark(ChangeKind::NoteNotRestarted);
        }
        // The event takes the shared frequency: another channel's, or for a volume slide
        // the channel's own without resetting the volume.
        if (rule.code == EV_INSTRUMENT && !note &&
            (cell.effect == EFFECT_VOLUME_SLIDE || (isPassedOver(cell) && otherChannelsFrequency))) {
            marks |= mark(ChangeKind::InstrumentPitchJump);
        }

        // The memories as the translator moves them.
        std::int16_t& period = periods_[static_cast<std::size_t>(channel)];
        if (rule.takesPeriod) period = static_cast<std::int16_t>(cell.period);
        if (ownNote) {
            frequencyOwner_ = channel;
            frequency_ = cellrules::FREQUENCY_OF_PERIOD[static_cast<std::size_t>(cell.period)];
        }
        if (rules.pitchStep != 0) {
            period = static_cast<std::int16_t>(period + rules.pitchStep * cell.param);
            if (period > FREQ_MIN_PERIOD) {
                frequencyOwner_ = channel;
                frequency_ = FREQ_DIVIDEND / period;
            }
        }
        return marks;
    }

    int frequencyOwner_ = NO_CHANNEL;
    std::int32_t frequency_ = 0;  // the shared frequency, as the translator carries it
    std::array<std::int32_t, CHANNEL_COUNT> portaTargets_{};  // each channel's, as a tracker keeps it
    int portaOwner_ = NO_CHANNEL;
    std::int16_t lastPortaSpeed_ = -1;
    std::array<std::int16_t, CHANNEL_COUNT> ownPortaSpeed_{-1, -1, -1, -1};
    std::array<std::int16_t, CHANNEL_COUNT> periods_{428, 428, 428, 428};
};

struct SampleFacts {
    std::array<int, SAMPLE_COUNT + 1> finetune{};
    std::array<std::int64_t, SAMPLE_COUNT + 1> notes{};  // cells of finetuned notes of each
    std::array<bool, SAMPLE_COUNT + 1> played{};         // a note of it plays, tuned or not
};

// The song as the KV file plays it: every position of the order list in turn (those whose
// pattern the file lacks take no time), each pattern from row 0 to its first break, at
// the speed the rows set. Marks the cells played, and the kinds that depend on the speed
// or on the instrument a channel plays.
void walkKvSong(const ModHeader& header, const ModuleBytes& bytes, std::vector<CellMarks>& marks,
                SampleFacts& samples, ModuleAnalysis& analysis) {
    const OrderList& orders = header.orderList;
    int positions = std::clamp<int>(orders.songLength, 0, ORDER_TABLE_SIZE);
    int speed = DEFAULT_SPEED_PARAM;
    std::array<int, CHANNEL_COUNT> instruments{};
    for (int position = 0; position < positions; ++position) {
        int pattern = orders.orders[static_cast<std::size_t>(position)];
        if (pattern >= analysis.patternCount) continue;
        const std::uint8_t* cells = bytes.patterns.data() + static_cast<std::size_t>(pattern) * PATTERN_SIZE;
        CellMarks* patternMarks = marks.data() + static_cast<std::size_t>(pattern) * CELLS_PER_PATTERN;
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            std::array<PatternCell, CHANNEL_COUNT> rowCells;
            bool breaks = false;
            for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
                const PatternCell& cell = rowCells[static_cast<std::size_t>(channel)] =
                    decodeCell(cells + (row * CHANNEL_COUNT + channel) * CELL_SIZE);
                if (cell.effect == EFFECT_SET_SPEED && cell.param >= SPEED_PARAM_MIN &&
                    cell.param <= SPEED_PARAM_MAX) {
                    speed = cell.param;
                }
                breaks = breaks || cell.effect == EFFECT_PATTERN_BREAK;
            }
            for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
                const PatternCell& cell = rowCells[static_cast<std::size_t>(channel)];
                CellMarks& at = patternMarks[row * CHANNEL_COUNT + channel];
                at |= PLAYED;
                if (isPitchSlide(cell) && cell.param != 0 && speed != PITCH_SLIDE_NEUTRAL_SPEED) {
                    at |= mark(ChangeKind::PitchSlideSpeed);
                }
                bool slides = cell.effect == EFFECT_VOLUME_SLIDE && cell.param != 0 &&
                              !(cell.period != 0 && cell.instrument != 0);
                if (slides) {
                    at |= mark(speed != VOLUME_SLIDE_NEUTRAL_SPEED ? ChangeKind::VolumeSlideSpeed
                                                                   : ChangeKind::VolumeSlideRowStart);
                }
                int& instrument = instruments[static_cast<std::size_t>(channel)];
                if (cell.instrument >= 1 && cell.instrument <= SAMPLE_COUNT) instrument = cell.instrument;
                if (cell.period != 0 && instrument != 0 && header.samples[static_cast<std::size_t>(instrument)].length > 0) {
                    samples.played[static_cast<std::size_t>(instrument)] = true;
                }
                if (cell.period != 0 && instrument != 0 &&
                    samples.finetune[static_cast<std::size_t>(instrument)] != 0 &&
                    header.samples[static_cast<std::size_t>(instrument)].length > 0) {
                    int finetune = samples.finetune[static_cast<std::size_t>(instrument)];
                    CellMarks fine = mark(finetune == 1 || finetune == -1 ? ChangeKind::FinetuneSlight
                                                                          : ChangeKind::Finetune);
                    // Counted in cells, as the kind is: a cell played twice once.
                    if ((at & fine) == 0) ++samples.notes[static_cast<std::size_t>(instrument)];
                    at |= fine;
                }
            }
            analysis.kvUnits += std::int64_t{speed} * SPEED_SCALE;
            ++analysis.kvRows;
            if (breaks) break;
        }
    }
}

Change& changeOf(std::vector<Change>& changes, ChangeKind kind, int effect = -1) {
    for (Change& change : changes) {
        if (change.kind == kind && change.effect == effect) return change;
    }
    changes.push_back(Change{kind, effect, 0, {}});
    return changes.back();
}

void addPlace(Change& change, ChangePlace place) {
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
void countCells(const ModuleBytes& bytes, const std::vector<CellMarks>& marks, std::vector<Change>& changes) {
    std::array<Change, UNPLAYED_KIND_COUNT> effects;
    std::array<Change, std::size(CELL_KINDS)> kinds;
    for (int effect = 0; effect < UNPLAYED_KIND_COUNT; ++effect) {
        effects[static_cast<std::size_t>(effect)] = Change{ChangeKind::Effect, effect, 0, {}};
    }
    for (std::size_t k = 0; k < std::size(CELL_KINDS); ++k) kinds[k].kind = CELL_KINDS[k];
    for (std::size_t index = 0; index < marks.size(); ++index) {
        CellMarks at = marks[index];
        if ((at & PLAYED) == 0 || (at & ~PLAYED) == 0) continue;
        ChangePlace place;
        place.pattern = static_cast<int>(index / CELLS_PER_PATTERN);
        place.row = static_cast<int>(index % CELLS_PER_PATTERN / CHANNEL_COUNT);
        place.channel = static_cast<int>(index % CHANNEL_COUNT) + 1;
        place.cell = decodeCell(bytes.patterns.data() + index * CELL_SIZE);
        if ((at & mark(ChangeKind::Effect)) != 0) {
            addPlace(effects[static_cast<std::size_t>(unplayedKind(place.cell))], place);
        }
        for (Change& change : kinds) {
            if ((at & mark(change.kind)) != 0) addPlace(change, place);
        }
    }
    for (Change& change : effects) {
        if (change.count > 0) changes.push_back(std::move(change));
    }
    for (Change& change : kinds) {
        if (change.count > 0) changes.push_back(std::move(change));
    }
}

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
        const std::uint8_t* field = bytes.header.data() + SAMPLE_HEADERS_OFFSET + (k - 1) * SAMPLE_HEADER_SIZE;
        int volume = field[SAMPLE_VOLUME_FIELD];
        if (volume > MOD_VOLUME_MAX) addPlace(changeOf(changes, ChangeKind::SampleVolume), atSample(k, volume));
    }
    // The reader's own finding, with the bytes the loop reaches.
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        if (((header.loopsOutsideData >> k) & 1u) == 0) continue;
        const std::uint8_t* field = bytes.header.data() + SAMPLE_HEADERS_OFFSET + (k - 1) * SAMPLE_HEADER_SIZE;
        std::int64_t start = 2 * std::int64_t{readWordBE(field + SAMPLE_LOOP_START_FIELD)};
        std::int64_t loop = 2 * std::int64_t{readWordBE(field + SAMPLE_LOOP_LENGTH_FIELD)};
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
    for (ChangeKind kind : {ChangeKind::Finetune, ChangeKind::FinetuneSlight}) {
        std::int64_t notes = 0;
        for (CellMarks at : marks) notes += (at & PLAYED) != 0 && (at & mark(kind)) != 0;
        if (notes == 0) continue;
        Change change{kind, -1, notes, {}};
        for (int k = 1; k <= SAMPLE_COUNT && change.places.size() < PLACES_KEPT; ++k) {
            int finetune = facts.finetune[static_cast<std::size_t>(k)];
            bool slight = finetune == 1 || finetune == -1;
            if (facts.notes[static_cast<std::size_t>(k)] == 0 || slight != (kind == ChangeKind::FinetuneSlight)) continue;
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
        text += "; and " + std::to_string(songs.size() - SONGS_SUGGESTED) + " more songs (kvinfo --json lists them)";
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

ModuleAnalysis analyzeModule(ModSource& source, const ModHeader& header) {
    ModuleAnalysis analysis;
    analysis.layout = headerNotes(header, source.length());
    analysis.patternCount = std::max<int>(header.patternCount, 0);
    analysis.namedPatterns = 1 + *std::max_element(header.orderList.orders.begin(), header.orderList.orders.end());
    ModuleBytes bytes = readModule(source, header);

    std::vector<CellMarks> marks(static_cast<std::size_t>(analysis.patternCount) * CELLS_PER_PATTERN);
    TranslationMarks translation;
    for (int pattern = 0; pattern < analysis.patternCount; ++pattern) {
        translation.pattern(bytes.patterns.data() + static_cast<std::size_t>(pattern) * PATTERN_SIZE,
                            marks.data() + static_cast<std::size_t>(pattern) * CELLS_PER_PATTERN);
    }
    SampleFacts samples;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        samples.finetune[static_cast<std::size_t>(k)] =
            finetuneOf(bytes.header[static_cast<std::size_t>(SAMPLE_HEADERS_OFFSET + (k - 1) * SAMPLE_HEADER_SIZE) +
                                    MOD_FINETUNE_FIELD]);
    }
    walkKvSong(header, bytes, marks, samples, analysis);
    analysis.tracker = trackerTiming(header.orderList, bytes.patterns);

    countLayout(header, source.length(), analysis);
    countSamples(header, bytes, analysis);
    countCells(bytes, marks, analysis.changes);
    countNotes(samples, marks, analysis);
    compareTiming(header.orderList, analysis);
    analysis.cellKinds = std::move(marks);
    // The table's order: layout, samples, cells, the song, the slight shifts.
    std::stable_sort(analysis.changes.begin(), analysis.changes.end(), [](const Change& a, const Change& b) {
        return a.kind < b.kind;
    });
    return analysis;
}
