/*
 * Turns the player's state into one line of text and works out which row a key leads to, holding
 * no state between calls. The line is built from left to right: a head of fixed parts, then a bar
 * sized from the columns the head and the changes leave over, then the changes. The stepping
 * functions share one rule, that a position with zero rows is passed over, and give nothing when
 * the search runs off either end of the song.
 */
#include "kvplay/play_screen.h"

#include <algorithm>
#include <cstdio>

#include "report/change_kinds.h"
#include "report/module_analysis.h"

namespace {

constexpr std::size_t BAR_WIDTH = 16;
constexpr std::size_t SHORTEST_BAR = 4;
constexpr std::size_t TAIL_KEPT = 20;  // of the changes, at least this much before the bar

// Cuts to whole seconds and never wraps minutes into hours: 185999 gives "3:05", and a negative
// time gives "0:00".
std::string clock(std::int64_t milliseconds) {
    std::int64_t seconds = std::max<std::int64_t>(milliseconds, 0) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// The clamp keeps `filled` within `width`; otherwise the unsigned `width - filled` would wrap to a
// huge count. 42000 of 185000 at width 16 gives 3 filled cells, and a total of 0 gives an empty
// bar.
std::string bar(std::int64_t done, std::int64_t total, std::size_t width) {
    std::size_t filled = total > 0 ? static_cast<std::size_t>(std::clamp<std::int64_t>(done, 0, total) *
                                                              static_cast<std::int64_t>(width) / total)
                                   : 0;
    return "[" + std::string(filled, '=') + std::string(width - filled, ' ') + "]";
}

bool plays(const SongLength& length, int position) {
    return position >= 0 && position < static_cast<int>(length.positionRows.size()) &&
           length.positionRows[static_cast<std::size_t>(position)] > 0;
}

// Has no bounds check, so ask plays() or playingFrom() about the position first.
int rowsAt(const SongLength& length, int position) {
    return length.positionRows[static_cast<std::size_t>(position)];
}

// The nearest position from `from` on (step +1) or back (step -1) that plays.
std::optional<int> playingFrom(const SongLength& length, int from, int step) {
    for (int position = from; position >= 0 && position < static_cast<int>(length.positionRows.size());
         position += step) {
        if (plays(length, position)) return position;
    }
    return std::nullopt;
}

}  // namespace

std::string playLine(const PlayView& view, std::size_t columns) {
    std::string head = view.tracker ? "B tracker" : "A game";
    if (!view.notice.empty()) {
        // For a moment the notice takes the line, so that it can be read whole.
        std::string line = head + "  " + view.notice;
        if (columns != 0 && line.size() > columns) line.resize(columns);
        return line;
    }
    if (view.paused) head += "  paused";
    head += "  pos " + std::to_string(view.position) + "/" + std::to_string(view.positions) + "  pat " +
            std::to_string(view.pattern) + "  row " + std::to_string(view.row) + "  " + clock(view.milliseconds) +
            "/" + clock(view.lengthMilliseconds);
    const std::string& tail = view.changes;
    std::size_t width = BAR_WIDTH;
    if (columns != 0) {
        // The bar and its brackets after two blanks, shorter where the columns are few, and
        // room kept for the start of the changes.
        std::size_t kept = tail.empty() ? 0 : std::min(tail.size(), TAIL_KEPT) + 2;
        std::size_t used = head.size() + 4 + kept;
        // Compared before subtracting because the sizes are unsigned. With 60 columns, a head of
        // 50 and no changes, 54 are used and the bar gets 6; changes of 12 characters raise that
        // to 68 and the bar goes.
        width = std::min(width, columns > used ? columns - used : 0);
        if (width < SHORTEST_BAR) width = 0;
    }
    std::string line = head;
    if (width > 0) line += "  " + bar(view.milliseconds, view.lengthMilliseconds, width);
    if (!tail.empty()) line += "  " + tail;
    if (columns != 0 && line.size() > columns) line.resize(columns);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::vector<std::string> rowChanges(const std::vector<std::uint32_t>& cellKinds, int pattern, int row) {
    std::vector<std::string> found;
    for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
        // Cells lie by pattern, then row, then channel; channels count from 1 in the text but from
        // 0 in the index.
        auto at = static_cast<std::size_t>(pattern * ROWS_PER_PATTERN * CHANNEL_COUNT + row * CHANNEL_COUNT + channel - 1);
        if (pattern < 0 || at >= cellKinds.size()) break;
        for (const ChangeKindInfo& info : CHANGE_KINDS) {
            if ((cellKinds[at] & cellKindBit(info.kind)) == 0) continue;
            std::string words = *info.briefOne != '\0' ? info.briefOne : info.key;
            found.push_back(words + " " + std::to_string(pattern) + "/" + std::to_string(row) + "/" +
                            std::to_string(channel));
        }
    }
    return found;
}

// `delta` is both the first offset and the stride of the search, so it has to be +1 or -1 for no
// position to be missed.
std::optional<StartRow> positionStep(const SongLength& length, StartRow at, int delta) {
    std::optional<int> position = playingFrom(length, at.position + delta, delta);
    if (!position) return std::nullopt;
    return StartRow{*position, 0};
}

std::optional<StartRow> rowStep(const SongLength& length, StartRow at, int delta) {
    if (!plays(length, at.position)) return std::nullopt;
    int row = at.row + delta;
    if (row >= 0 && row < rowsAt(length, at.position)) return StartRow{at.position, row};
    int step = delta > 0 ? 1 : -1;
    std::optional<int> position = playingFrom(length, at.position + step, step);
    // With no earlier position to enter, a step back stops at row 0 of this one, and gives nothing
    // if it already stands there.
    if (!position) return delta < 0 && at.row > 0 ? std::optional<StartRow>(StartRow{at.position, 0}) : std::nullopt;
    if (delta > 0) return StartRow{*position, 0};
    // `row` is negative here and counts back from the end: 16 back from row 5 is -11, which is row
    // 53 of a 64-row position. A position too short for that is entered at row 0.
    return StartRow{*position, std::max(0, rowsAt(length, *position) + row)};
}

std::optional<StartRow> playedRowNear(const SongLength& length, StartRow at) {
    if (plays(length, at.position)) return StartRow{at.position, std::min(at.row, rowsAt(length, at.position) - 1)};
    std::optional<int> position = playingFrom(length, std::max(at.position, 0), 1);
    if (!position) return std::nullopt;
    return StartRow{*position, 0};
}
