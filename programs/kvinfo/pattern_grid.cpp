/*
 * Draws one KV pattern as a text grid, a line per row. Each line joins a fixed-width cell for
 * every channel with a last cell that gathers speed and break from the row's remaining slots. The
 * column widths in the header and in the cell functions must agree, or the grid shifts.
 */
#include "kvinfo/pattern_grid.h"

#include "report/event_kinds.h"
#include "kvformat/kv_format.h"
#include "report/note_names.h"
#include "report/text_format.h"

namespace {

// The kind letters and what the fields mean, in two lines of at most 80 columns.
constexpr const char* LEGEND =
    "I note+instrument  N note  P note, effect passed over  S instrument alone\n"
    "V volume  T tone portamento (ins: speed/2)  vol: 0-32, the MOD volume / 2\n";

// 15 columns, like a filled cell: letter, 5 for the pitch, 3 and 3 for the numbers, and three
// spaces.
constexpr const char* EMPTY_CELL = ".              ";

// Falls back to the raw number when the frequency matches no note.
std::string pitchText(std::uint16_t frequency) {
    if (std::optional<std::string> note = noteNameOf(frequency)) return format("%-5s", note->c_str());
    return format("%5u", frequency);
}

std::string channelCell(const KvSlot& slot, int channelNumber) {
    if (slot.code == EV_EMPTY) return EMPTY_CELL;
    std::optional<EventKind> kind = eventKindOf(slot.code);
    char letter = kind ? kind->letter : '?';  // the reader lets no other code through
    // For a tone portamento the argument is a speed, so a value equal to ARG_NO_INSTRUMENT is
    // still printed as a number.
    std::string arg = (slot.code != EV_TONE_PORTA && slot.arg == ARG_NO_INSTRUMENT)
                          ? std::string(" --")
                          : format("%3u", slot.arg);
    std::string volume = " --";
    if (slot.code != EV_TONE_PORTA) {
        // Channels 1 and 2 keep their volume in volumeB, 3 and 4 in volumeA.
        volume = format("%3u", channelNumber <= 2 ? slot.volumeB : slot.volumeA);
    }
    return format("%c %s %s %s", letter, pitchText(slot.value).c_str(), arg.c_str(), volume.c_str());
}

std::string globalCell(const KvRow& row) {
    std::string speed;
    bool rowBreak = false;
    for (int k = CHANNEL_COUNT; k < SLOTS_PER_ROW; ++k) {
        const KvSlot& slot = row[static_cast<std::size_t>(k)];
        // Stored multiplied by SPEED_SCALE; if several slots set a speed, the last one is shown.
        if (slot.code == EV_SPEED) speed = std::to_string(slot.value / SPEED_SCALE);
        if (slot.code == EV_BREAK) rowBreak = true;
    }
    return format("%5s%s", speed.c_str(), rowBreak ? " break" : "");
}

void trimRight(std::string& line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

}  // namespace

std::string drawPatternGrid(const std::string& name, const KvPatternChunk& pattern,
                            const TextStyle& style) {
    std::string out =
        style.heading(wrapHeading(format("%s pattern %d: ", name.c_str(), pattern.number) +
                                  counted(static_cast<std::int64_t>(pattern.payload.size()), "byte",
                                          "bytes") +
                                  " of rows")) +
        "\n";
    out += style.dim(LEGEND);
    std::string header = "row";
    for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
        header += format("|%d note  ins vol", channel);
    }
    out += header + "|speed break\n";
    for (std::size_t row = 0; row < pattern.rows.size(); ++row) {
        std::string line = format(" %02zu", row);
        for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
            line += "|" + channelCell(pattern.rows[row][static_cast<std::size_t>(channel - 1)], channel);
        }
        line += "|" + globalCell(pattern.rows[row]);
        // Rows without speed or break would otherwise end in padding.
        trimRight(line);
        out += line + "\n";
    }
    return out;
}
