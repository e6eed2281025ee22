/*
 * Finds the note name for a KV frequency by computing the frequency of each period in a fixed
 * table and comparing.
 */
#include "report/note_names.h"

#include <array>

#include "kvformat/kv_format.h"

namespace {

struct Note {
    const char* name;
    std::int32_t period;
};

// The standard Amiga period table, three octaves of finetune 0.
constexpr std::array<Note, 36> NOTE_TABLE = {{
    {"C-1", 856}, {"C#1", 808}, {"D-1", 762}, {"D#1", 720}, {"E-1", 678}, {"F-1", 640},
    {"F#1", 604}, {"G-1", 570}, {"G#1", 538}, {"A-1", 508}, {"A#1", 480}, {"B-1", 453},
    {"C-2", 428}, {"C#2", 404}, {"D-2", 381}, {"D#2", 360}, {"E-2", 339}, {"F-2", 320},
    {"F#2", 302}, {"G-2", 285}, {"G#2", 269}, {"A-2", 254}, {"A#2", 240}, {"B-2", 226},
    {"C-3", 214}, {"C#3", 202}, {"D-3", 190}, {"D#3", 180}, {"E-3", 170}, {"F-3", 160},
    {"F#3", 151}, {"G-3", 143}, {"G#3", 135}, {"A-3", 127}, {"A#3", 120}, {"B-3", 113},
}};

}  // namespace

// The division must be the same as the one that made the frequency, since the match is exact: a
// value off by one gets no name. The search goes from the lowest note up and stops at the first
// match.
std::optional<std::string> noteNameOf(std::uint32_t frequency) {
    for (const Note& note : NOTE_TABLE) {
        if (static_cast<std::uint32_t>(FREQ_DIVIDEND / note.period) == frequency) return note.name;
    }
    return std::nullopt;
}
