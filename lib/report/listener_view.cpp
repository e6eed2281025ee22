#include "report/listener_view.h"

#include <algorithm>
#include <array>
#include <bit>
#include <variant>

#include "common/byte_order.h"
#include "kvformat/kv_layout.h"
#include "kvread/kv_reader.h"
#include "modin/mod_header.h"
#include "modin/mod_reader.h"
#include "patterns/unplayed_effects.h"
#include "report/text_format.h"

namespace {

constexpr int TRACKER_VOLUME_MAX = 64;  // a tracker's volumes; the game's are halved
// Levels on the tracker's 0..64 scale: a tracker sounding the channel at least this loud
// while the game is silent, or the game at half the level or less (6 dB) of at least
// QUIETER_FROM.
constexpr int SILENT_FROM = 4;
constexpr int QUIETER_FROM = 8;

// Where a tracker puts each channel (left, right, right, left) and where the game does:
// the KV events carry channels 1 and 2 on one side, 3 and 4 on the other.
constexpr std::array<bool, CHANNEL_COUNT> TRACKER_LEFT = {true, false, false, true};
constexpr std::array<bool, CHANNEL_COUNT> GAME_LEFT = {true, true, false, false};

struct ChannelLevels {
    // The game, as its events say.
    int gameInstrument = 0;
    bool gameSounding = false;
    int gameVolume = FULL_VOLUME;
    // A tracker.
    int trackerInstrument = 0;
    bool trackerSounding = false;
    int trackerVolume = TRACKER_VOLUME_MAX;
    bool heard = false;
    // The last cell on the channel with a change the report names.
    int markedPattern = -1;
    int markedRow = -1;
    std::uint32_t markedKinds = 0;
    PatternCell markedCell{};
    // The stretch of quiet running, the cell its first row followed, and the longest.
    std::int64_t run = 0;
    int runPattern = -1;
    int runRow = -1;
    std::uint32_t runKinds = 0;
    PatternCell runCell{};
    std::size_t runHeard = 0;  // where the stretch's rows count in ListenerView::heardRows
    std::int64_t longest = 0;
    // What started the longest stretch, put into words once the song is walked.
    std::uint32_t longestKinds = 0;
    PatternCell longestCell{};
};

// Rounded to the nearest (no libm: the C library links without it).
int roundedPercent(double ratio) {
    double percent = (ratio - 1) * 100;
    return static_cast<int>(percent + (percent < 0 ? -0.5 : 0.5));
}

// The index of a change in ListenerView::heardRows.
std::size_t heardIndex(ChangeKind kind, int effect) {
    return kind == ChangeKind::Effect && effect >= 0 ? static_cast<std::size_t>(CHANGE_KIND_COUNT + effect)
                                                     : static_cast<std::size_t>(kind);
}

// The marks' bits that stand for a kind.
constexpr std::uint32_t KIND_BITS = (std::uint32_t{1} << (CHANGE_KIND_COUNT - FIRST_CELL_KIND)) - 1;

// Every kind at a cell, in the report's order (a kind's bit follows the table's order),
// with the effect's own kind. Only the bits set are visited: most cells have one or none.
template <typename Each>
void eachKind(std::uint32_t kinds, const PatternCell& cell, Each each) {
    for (std::uint32_t bits = kinds & KIND_BITS; bits != 0; bits &= bits - 1) {
        ChangeKind kind = cellKindOfBit(std::countr_zero(bits));
        each(kind, kind == ChangeKind::Effect ? unplayedKind(cell) : -1);
    }
}

// The kinds that leave a channel silent or quieter, the likeliest cause first; then any.
constexpr ChangeKind QUIETING[] = {
    ChangeKind::SilentNote,          ChangeKind::InstrumentAbove31,   ChangeKind::InstrumentWithoutNote,
    ChangeKind::NoteNotRestarted,    ChangeKind::InstrumentRestart,   ChangeKind::InstrumentPitchJump,
    ChangeKind::SetVolumeAbove64,    ChangeKind::VolumeSlideSpeed,    ChangeKind::PortaInstrumentVolume,
    ChangeKind::Effect,
};

// The likeliest cause among the kinds at a cell (kinds not 0).
ChangeKind likeliestCause(std::uint32_t kinds) {
    for (ChangeKind kind : QUIETING) {
        if ((kinds & cellKindBit(kind)) != 0) return kind;
    }
    // Else the first in the table's order.
    std::uint32_t bits = kinds & KIND_BITS;
    return bits != 0 ? cellKindOfBit(std::countr_zero(bits)) : ChangeKind::Effect;
}

// ... in a few words, with the cell's effect.
std::string causeWords(std::uint32_t kinds, const PatternCell& cell) {
    ChangeKind kind = likeliestCause(kinds);
    std::string words = kind == ChangeKind::Effect ? std::string(effectName(unplayedKind(cell))) + " dropped"
                                                   : std::string(changeKindInfo(kind).briefOne);
    return format("(%X%02X) ", static_cast<unsigned>(cell.effect), static_cast<unsigned>(cell.param)) + words;
}

std::string tempoCause(const ModuleAnalysis& analysis) {
    const Change* tempos = analysis.find(ChangeKind::Effect, EFFECT_SET_SPEED);
    if (tempos != nullptr && !tempos->places.empty()) {
        std::string first = format("F%02X", static_cast<unsigned>(tempos->places[0].cell.param));
        return tempos->count == 1 ? first + " dropped"
                                  : first + format(" and %lld more tempos dropped",
                                                   static_cast<long long>(tempos->count - 1));
    }
    if (analysis.find(ChangeKind::Effect, KIND_PATTERN_DELAY) != nullptr) return "pattern delays (EEx) dropped";
    return "";
}

// What else changes the song's course: the dropped effects that move a tracker elsewhere,
// and the positions it never reaches.
std::string courseCause(const ModuleAnalysis& analysis) {
    constexpr std::pair<int, const char*> COURSE[] = {
        {EFFECT_POSITION_JUMP, "position jumps (Bxx)"}, {EFFECT_PATTERN_BREAK, "break targets (Dxx)"},
        {KIND_PATTERN_LOOP, "pattern loops (E6x)"},     {KIND_PATTERN_DELAY, "pattern delays (EEx)"},
        {KIND_SPEED_ZERO, "F00"},
    };
    std::string dropped;
    for (const auto& [kind, words] : COURSE) {
        if (analysis.find(ChangeKind::Effect, kind) == nullptr) continue;
        dropped += (dropped.empty() ? "" : ", ") + std::string(words);
    }
    std::string text = dropped.empty() ? "" : dropped + " dropped";
    if (!analysis.unreached.empty()) {
        int all = 0;
        for (const PositionRange& range : analysis.unreached) all += range.last - range.first + 1;
        text += (text.empty() ? "" : "; ") +
                format("%s a tracker never reaches played", counted(all, "position", "positions").c_str());
    }
    if (analysis.tracker.loops) text += (text.empty() ? "" : "; ") + std::string("a tracker's loop not followed");
    return text;
}

void fillTiming(const ModuleAnalysis& analysis, ListenerView& view) {
    const TrackerTiming& tracker = analysis.tracker;
    view.gameSeconds = static_cast<double>(analysis.kvUnits) / SPEED_UNITS_PER_SECOND;
    view.gameRows = analysis.kvRows;
    view.trackerSeconds = tracker.seconds;
    view.trackerRows = tracker.rows;
    view.timingKnown = !tracker.endless && !tracker.tangled && tracker.seconds > 0 && tracker.rows > 0;
    if (analysis.find(ChangeKind::SongTiming) == nullptr) return;
    std::string text = "the song lasts " + minutesText(view.gameSeconds) + " in the game";
    if (!view.timingKnown) {
        view.timing = text + (tracker.endless ? ", a tracker plays it without end (loops within loops)"
                                              : ", a tracker's course too tangled to follow");
        return;
    }
    view.lengthPercent = roundedPercent(view.gameSeconds / view.trackerSeconds);
    text += ", " + minutesText(view.trackerSeconds) + " in a tracker";
    constexpr int TIMES_FROM = 100;  // twice as long and more: in times, not per cent
    if (view.lengthPercent >= TIMES_FROM) {
        text += format(": %d times as long", (view.lengthPercent + 100 + 50) / 100);
    } else if (view.lengthPercent != 0) {
        text += format(": %d %% %s", std::abs(view.lengthPercent), view.lengthPercent < 0 ? "shorter" : "longer");
    }
    if (view.gameRows > 0) {
        double gameRow = view.gameSeconds / static_cast<double>(view.gameRows);
        double trackerRow = view.trackerSeconds / static_cast<double>(view.trackerRows);
        view.pacePercent = roundedPercent(trackerRow / gameRow);
    }
    std::vector<std::string> why;
    if (view.pacePercent != 0) {
        view.paceCause = tempoCause(analysis);
        std::string pace = format("%d %% %s", std::abs(view.pacePercent), view.pacePercent < 0 ? "slower" : "faster");
        why.push_back(view.paceCause.empty() ? "the rows " + pace : view.paceCause + ": " + pace);
    }
    if (view.gameRows != view.trackerRows) {
        view.lengthCause = courseCause(analysis);
        std::int64_t more = view.gameRows - view.trackerRows;
        std::string rows = format("%s %s", counted(std::llabs(more), "row", "rows").c_str(), more < 0 ? "fewer" : "more");
        why.push_back(view.lengthCause.empty() ? rows : rows + " (" + view.lengthCause + ")");
    }
    for (std::size_t k = 0; k < why.size(); ++k) text += (k == 0 ? "; " : ", ") + why[k];
    view.timing = text;
}

// The tracker's rules for a channel's volume over one row at `speed` ticks: an instrument
// takes its sample's volume, a note restarts the sample (not under a tone portamento),
// set volume, volume slides on every tick but the first, fine slides once, a note cut.
void trackerRow(ChannelLevels& c, const PatternCell& cell, int speed, const std::array<int, SAMPLE_COUNT + 1>& volumes,
                const std::array<bool, SAMPLE_COUNT + 1>& hasData) {
    if (cell.instrument >= 1 && cell.instrument <= SAMPLE_COUNT) {
        c.trackerInstrument = cell.instrument;
        c.trackerVolume = volumes[static_cast<std::size_t>(cell.instrument)];
    }
    bool porta = cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE;
    if (cell.period != 0 && !porta) {
        c.trackerSounding = c.trackerInstrument != 0 && hasData[static_cast<std::size_t>(c.trackerInstrument)];
    }
    int x = cell.param >> 4;
    int y = cell.param & 0x0F;
    int& volume = c.trackerVolume;
    switch (cell.effect) {
    case EFFECT_SET_VOLUME: volume = std::min<int>(cell.param, TRACKER_VOLUME_MAX); break;
    case EFFECT_VOLUME_SLIDE:
    case EFFECT_TONE_PORTA_VOLUME_SLIDE:
    case EFFECT_VIBRATO_VOLUME_SLIDE: volume += (x != 0 ? x : -y) * (speed - 1); break;
    case EFFECT_EXTENDED:
        if (x == 0xA) volume += y;
        if (x == 0xB) volume -= y;
        if (x == 0xC && y < speed) volume = 0;
        break;
    default: break;
    }
    volume = std::clamp(volume, 0, TRACKER_VOLUME_MAX);
}

// The game's: the event's flags (restart, take the volume), as the playback model reads them.
void gameRow(ChannelLevels& c, int channel, const KvSlot& event, const std::array<bool, SAMPLE_COUNT + 1>& chunks) {
    if ((event.code & EV_NOTE) == 0) return;
    if (event.arg >= 1 && event.arg <= SAMPLE_COUNT) c.gameInstrument = event.arg;
    else if (event.arg != 0 && event.arg != ARG_NO_INSTRUMENT) c.gameInstrument = 0;
    bool keepPlaying = (event.code & 1) != 0;
    if (!keepPlaying) c.gameSounding = c.gameInstrument != 0 && chunks[static_cast<std::size_t>(c.gameInstrument)];
    if ((event.code & 2) != 0) {
        int volume = channel < 2 ? event.volumeB : event.volumeA;
        c.gameVolume = std::min<int>(volume, FULL_VOLUME);
    }
}

std::string sidesText(const std::vector<int>& channels) {
    std::string which;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        which += (k == 0 ? "" : k + 1 == channels.size() ? " and " : ", ") + std::to_string(channels[k]);
    }
    return (channels.size() == 1 ? "channel " + which + " sits" : "channels " + which + " sit") +
           " on the other side: a tracker plays channels 1 and 4 left, 2 and 3 right; the game 1 and 2 left, "
           "3 and 4 right";
}

std::string quietText(const QuietChannel& q) {
    std::string text = format("channel %d %s in the game for %s of its %lld where a tracker sounds it", q.channel,
                              q.silentRows == q.rows ? "silent" : "silent or much quieter",
                              counted(q.rows, "row", "rows").c_str(), static_cast<long long>(q.playedRows));
    if (q.silentRows != q.rows && q.silentRows > 0) text += format(" (%lld silent)", static_cast<long long>(q.silentRows));
    text += format(", first at position %d row %d (pattern %d)", q.position, q.row, q.pattern);
    text += q.cause.empty() ? std::string("; no change the report names starts it")
                            : format("; the longest stretch follows %d/%d/%d %s", q.causePattern, q.causeRow,
                                     q.channel, q.cause.c_str());
    return text;
}

}  // namespace

ListenerView listenerTiming(const ModuleAnalysis& analysis) {
    ListenerView view;
    fillTiming(analysis, view);
    return view;
}

ListenerView listenerView(const ModuleAnalysis& analysis, std::span<const std::uint8_t> module,
                          const KvLayout& layout) {
    ListenerView view = listenerTiming(analysis);
    view.heardRows.assign(static_cast<std::size_t>(CHANGE_KIND_COUNT + UNPLAYED_KIND_COUNT), 0);
    if (layout.size == 0 || module.size() < static_cast<std::size_t>(MOD_HEADER_SIZE)) {
        if (!view.timing.empty()) view.lines.push_back(view.timing);
        return view;
    }
    std::array<int, SAMPLE_COUNT + 1> volumes{};
    std::array<bool, SAMPLE_COUNT + 1> hasData{};
    std::array<bool, SAMPLE_COUNT + 1> chunks{};
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const std::uint8_t* header = module.data() + sampleHeaderOffset(k);
        volumes[static_cast<std::size_t>(k)] = std::min<int>(header[SAMPLE_VOLUME_FIELD], TRACKER_VOLUME_MAX);
        hasData[static_cast<std::size_t>(k)] = readWordBE(header + SAMPLE_LENGTH_FIELD) > 1;
    }
    for (const KvSamplePlace& chunk : layout.samples) {
        if (chunk.number >= 1 && chunk.number <= SAMPLE_COUNT && chunk.length > 0) {
            chunks[static_cast<std::size_t>(chunk.number)] = true;
        }
    }
    std::array<const KvPatternPlace*, MAX_PATTERN_CHUNKS> byNumber{};
    for (const KvPatternPlace& chunk : layout.patterns) {
        if (chunk.number >= 0 && chunk.number < MAX_PATTERN_CHUNKS) byNumber[static_cast<std::size_t>(chunk.number)] = &chunk;
    }

    std::array<ChannelLevels, CHANNEL_COUNT> levels{};
    std::array<QuietChannel, CHANNEL_COUNT> quiet{};
    for (int c = 0; c < CHANNEL_COUNT; ++c) quiet[static_cast<std::size_t>(c)].channel = c + 1;
    int speed = DEFAULT_SPEED_PARAM;
    for (std::size_t position = 0; position < layout.orders.size(); ++position) {
        int pattern = layout.orders[position];
        const KvPatternPlace* chunk = byNumber[static_cast<std::size_t>(pattern)];
        if (chunk == nullptr || pattern >= analysis.patternCount ||
            module.size() < static_cast<std::size_t>(MOD_HEADER_SIZE + (pattern + 1) * PATTERN_SIZE)) {
            continue;
        }
        const std::uint8_t* cells = module.data() + MOD_HEADER_SIZE + static_cast<std::size_t>(pattern) * PATTERN_SIZE;
        // The pattern's marks, as many as the analysis holds of them.
        std::size_t firstCell = static_cast<std::size_t>(pattern) * CELLS_PER_PATTERN;
        std::span<const std::uint32_t> marks(analysis.cellKinds);
        marks = firstCell < marks.size() ? marks.subspan(firstCell) : std::span<const std::uint32_t>();
        // The payload, walked row by row as the song plays it: up to the row that breaks.
        const std::uint8_t* next = payloadOf(layout, *chunk).data();
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            KvRow slots;
            for (KvSlot& slot : slots) next = decodeSlot(next, slot);
            bool breaks = false;
            for (int slot = CHANNEL_COUNT; slot < SLOTS_PER_ROW; ++slot) {
                const KvSlot& global = slots[static_cast<std::size_t>(slot)];
                if (global.code == EV_SPEED && global.value >= SPEED_SCALE) speed = global.value / SPEED_SCALE;
                breaks = breaks || global.code == EV_BREAK;
            }
            for (int c = 0; c < CHANNEL_COUNT; ++c) {
                ChannelLevels& at = levels[static_cast<std::size_t>(c)];
                QuietChannel& q = quiet[static_cast<std::size_t>(c)];
                auto cellIndex = static_cast<std::size_t>(row * CHANNEL_COUNT + c);
                PatternCell cell = decodeCell(cells + cellIndex * CELL_SIZE);
                std::uint32_t kinds = cellIndex < marks.size() ? marks[cellIndex] & ~CELL_PLAYED : 0;
                if (kinds != 0) {
                    at.markedPattern = pattern;
                    at.markedRow = row;
                    at.markedKinds = kinds;
                    at.markedCell = cell;
                    eachKind(kinds, cell, [&](ChangeKind kind, int effect) { ++view.heardRows[heardIndex(kind, effect)]; });
                }
                trackerRow(at, cell, speed, volumes, hasData);
                gameRow(at, c, slots[static_cast<std::size_t>(c)], chunks);
                int tracker = at.trackerSounding ? at.trackerVolume : 0;
                int game = at.gameSounding ? 2 * at.gameVolume : 0;
                at.heard = at.heard || tracker > 0 || game > 0;
                ++q.playedRows;
                bool silent = game == 0 && tracker >= SILENT_FROM;
                bool quieter = !silent && tracker >= QUIETER_FROM && 2 * game <= tracker;
                if (!silent && !quieter) {
                    at.run = 0;
                    continue;
                }
                if (q.rows == 0) {
                    q.position = static_cast<int>(position);
                    q.pattern = pattern;
                    q.row = row;
                }
                ++q.rows;
                q.silentRows += silent;
                // The stretch's first row names its cause; the longest stretch the channel's.
                if (at.run == 0) {
                    at.runPattern = at.markedPattern;
                    at.runRow = at.markedRow;
                    at.runKinds = at.markedKinds;
                    at.runCell = at.markedCell;
                    if (at.runKinds != 0) {
                        ChangeKind cause = likeliestCause(at.runKinds);
                        at.runHeard = heardIndex(cause, cause == ChangeKind::Effect ? unplayedKind(at.runCell) : -1);
                    }
                }
                ++at.run;
                if (at.run > at.longest) {
                    at.longest = at.run;
                    q.causePattern = at.runPattern;
                    q.causeRow = at.runRow;
                    at.longestKinds = at.runKinds;
                    at.longestCell = at.runCell;
                }
                // The stretch's row is the likeliest cause's.
                if (at.runKinds != 0) ++view.heardRows[at.runHeard];
            }
            if (breaks) break;
        }
    }

    if (!view.timing.empty()) view.lines.push_back(view.timing);
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        const ChannelLevels& at = levels[static_cast<std::size_t>(c)];
        if (at.longestKinds != 0) quiet[static_cast<std::size_t>(c)].cause = causeWords(at.longestKinds, at.longestCell);
    }
    for (QuietChannel& q : quiet) {
        if (q.rows < QUIET_ROWS_TOLD) continue;
        q.text = quietText(q);
        view.quiet.push_back(q);
    }
    std::stable_sort(view.quiet.begin(), view.quiet.end(),
                     [](const QuietChannel& a, const QuietChannel& b) { return a.rows > b.rows; });
    for (const QuietChannel& q : view.quiet) view.lines.push_back(q.text);
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        if (levels[static_cast<std::size_t>(c)].heard &&
            TRACKER_LEFT[static_cast<std::size_t>(c)] != GAME_LEFT[static_cast<std::size_t>(c)]) {
            view.otherSide.push_back(c + 1);
        }
    }
    if (!view.otherSide.empty()) {
        view.sides = sidesText(view.otherSide);
        view.lines.push_back(view.sides);
    }
    return view;
}

std::int64_t heardRowsOf(const ListenerView& view, const Change& change) {
    std::size_t index = heardIndex(change.kind, change.effect);
    return index < view.heardRows.size() ? view.heardRows[index] : 0;
}

std::string timingBrief(const ModuleAnalysis& analysis) {
    ListenerView view = listenerTiming(analysis);
    return view.timing.empty() ? "the song's timing" : view.timing;
}
