#pragma once
// What kvplay --play shows and how its keys move: the screen line, written over itself on
// a terminal and once a second into a pipe or a file,
//   "A game  pos 3/12  pat 5  row 17  0:42/3:05  [====            ]  pitch slide 5/17/1"
// and the rows the arrow keys move to. Plain text and arithmetic, tested without a device.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/renderer.h"

struct PlayView {
    bool tracker = false;  // B, the tracker's version; else A, the game's
    bool paused = false;
    int position = 0;
    int positions = 0;
    int pattern = 0;
    int row = 0;
    std::int64_t milliseconds = 0;
    std::int64_t lengthMilliseconds = 0;
    std::string changes;  // the report's kinds at the rows being played
    std::string notice;   // a word on the last key, shown for a moment
};

// The line for `columns` columns (0: any length, for a pipe or a file): the bar shrinks
// to fit, then what does not fit is cut from the end. A notice takes the line, after the
// version's name.
std::string playLine(const PlayView& view, std::size_t columns);

// The kinds of change the module report marks at the cells of one row, channel by
// channel, each with its place as the report gives it: "pitch slide 5/17/1".
std::vector<std::string> rowChanges(const std::vector<std::uint32_t>& cellKinds, int pattern, int row);

// The rows the keys move to over the song the KV file plays (its rows per position):
// the next or the previous position that plays at all, at its row 0 (← →); ROW_BLOCK
// rows on or back, into the next or the previous position past the ends (↑ ↓). Nothing
// where there is nowhere to go.
inline constexpr int ROW_BLOCK = 16;
std::optional<StartRow> positionStep(const SongLength& length, StartRow at, int delta);
std::optional<StartRow> rowStep(const SongLength& length, StartRow at, int delta);
// The row the game's version plays nearest to one the tracker stands at: the same, or the
// position's last row where the game's pattern breaks earlier, or the next position that
// plays where this one is skipped.
std::optional<StartRow> playedRowNear(const SongLength& length, StartRow at);
