#pragma once
// The kinds of slot a KV payload holds, named for what they do, with the letter the grid
// shows, the column heading of the summary and the key of the JSON output. One table, so
// that every view names a kind alike.
#include <array>
#include <cstdint>
#include <optional>

#include "kvformat/kv_format.h"

struct EventKind {
    std::uint8_t code;
    char letter;           // the grid's kind column
    const char* column;    // the summary's table heading, at most 6 characters
    const char* jsonKey;
};

inline constexpr std::array<EventKind, 9> EVENT_KINDS = {{
    {EV_NOTE_INSTRUMENT, 'I', "n+inst", "noteInstrument"},
    {EV_NOTE, 'N', "note", "note"},
    {EV_NOTE_PASSED, 'P', "passed", "notePassed"},
    {EV_INSTRUMENT, 'S', "inst", "instrument"},
    {EV_VOLUME, 'V', "volume", "volume"},
    {EV_TONE_PORTA, 'T', "porta", "tonePortamento"},
    {EV_SPEED, 's', "speed", "speed"},
    {EV_BREAK, 'b', "break", "break"},
    {EV_EMPTY, '.', "empty", "empty"},
}};

inline std::optional<EventKind> eventKindOf(std::uint8_t code) {
    for (const EventKind& kind : EVENT_KINDS) {
        if (kind.code == code) return kind;
    }
    return std::nullopt;
}
