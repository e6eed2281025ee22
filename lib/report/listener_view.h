#pragma once
// What the listener hears first when the game plays a converted module beside a tracker:
// the song's length and pace and why they differ, the channels the game leaves silent or
// much quieter for a stretch and what started it, and the channels that sit on the other
// side. Worked out row by row over the song the KV file plays: the game's volumes from
// the KV events themselves, a tracker's from the module's cells by the tracker's rules
// (volumes, slides, note cuts, samples without data), both at the end of each row.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kvformat/kv_layout.h"
#include "report/module_analysis.h"

// A channel the game leaves silent (or at half the level or less) where a tracker sounds it.
struct QuietChannel {
    int channel = 0;             // 1..4
    std::int64_t rows = 0;       // channel-rows silent or much quieter in the game
    std::int64_t silentRows = 0; // of them, silent
    std::int64_t playedRows = 0; // the channel's rows in the song
    int position = -1;           // the first of them
    int pattern = -1;
    int row = -1;
    // The cell that started the longest stretch: the last one on the channel with a change
    // the report names, at or before the stretch's first row; -1 when none.
    int causePattern = -1;
    int causeRow = -1;
    std::string cause;           // that change in the report's few words, "" when none
    std::string text;            // the line as the report shows it
};

struct ListenerView {
    double gameSeconds = 0;
    double trackerSeconds = 0;
    std::int64_t gameRows = 0;
    std::int64_t trackerRows = 0;
    bool timingKnown = false;    // a tracker's length is a number (not endless or tangled)
    int lengthPercent = 0;       // the game's length against a tracker's, rounded: -12 shorter
    int pacePercent = 0;         // the game's rows against a tracker's: -12 slower, +5 faster
    std::string paceCause;       // "F8E dropped", "" when the pace is alike
    std::string lengthCause;     // what else the game leaves out of the song's course
    std::string timing;          // the song's length and pace in one sentence, "" when alike
    std::vector<QuietChannel> quiet;
    std::vector<int> otherSide;  // channels (1..4) heard that sit on the other side
    std::string sides;           // the sentence, "" when none
    // Every line, in the report's order: the timing, the channels, the sides.
    std::vector<std::string> lines;
    // Per kind of change (ChangeKind, and for effects UNPLAYED_KIND_COUNT more from
    // CHANGE_KIND_COUNT on): the channel-rows that sound different from it, the cells
    // themselves and the stretches of quiet they start.
    std::vector<std::int64_t> heardRows;
};

// The fewest channel-rows a stretch of quiet must hold to be told.
inline constexpr std::int64_t QUIET_ROWS_TOLD = 8;

// `module`: the MOD file the analysis was made of; `layout`: the KV file it converts to,
// as the conversion recorded it.
ListenerView listenerView(const ModuleAnalysis& analysis, std::span<const std::uint8_t> module,
                          const KvLayout& layout);

// The channel-rows a change sounds different on, as listenerView counted them.
std::int64_t heardRowsOf(const ListenerView& view, const Change& change);

// The song's length and pace alone, from the analysis (the fields of the timing above).
ListenerView listenerTiming(const ModuleAnalysis& analysis);

// The timing with its numbers, for kavrin's note line: "the song lasts 1:52.32 in the game,
// 2:07.68 in a tracker: 12 % shorter; F8E dropped: 12 % slower".
std::string timingBrief(const ModuleAnalysis& analysis);
