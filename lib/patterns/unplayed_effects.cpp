#include "patterns/unplayed_effects.h"

#include <array>

namespace {

// When nothing of an effect reaches the KV file, by MOD effect number.
enum class Unplayed : std::uint8_t { Never, Always, WithParameter, OnInstrumentNote, OutsideSpeeds };

constexpr std::array<Unplayed, MOD_EFFECT_COUNT> UNPLAYED_WHEN = {
    Unplayed::WithParameter,    // 0 arpeggio: the parameter is not 0 (0 is no effect at all)
    Unplayed::Never,            // 1 portamento up
    Unplayed::Never,            // 2 portamento down
    Unplayed::Never,            // 3 tone portamento
    Unplayed::Always,           // 4 vibrato: the cell's note and instrument are kept
    Unplayed::Always,           // 5 tone portamento + volume slide
    Unplayed::Always,           // 6 vibrato + volume slide
    Unplayed::Always,           // 7 tremolo
    Unplayed::Always,           // 8: the whole cell is dropped
    Unplayed::Always,           // 9 sample offset
    Unplayed::OnInstrumentNote, // A volume slide: on a note with an instrument, which sets
                                // the sample's volume instead, unless the parameter is 0
    Unplayed::Always,           // B position jump
    Unplayed::Never,            // C set volume
    Unplayed::WithParameter,    // D pattern break: the engine breaks to row 0
    Unplayed::Always,           // E extended commands
    Unplayed::OutsideSpeeds,    // F set speed: 0, or a tempo (32 and above)
};

}  // namespace

// Without a branch on the effect: counted for every cell of every pattern, where the
// effects of a real song change too often for a branch predictor.
bool isUnplayedEffect(const PatternCell& cell) {
    Unplayed when = UNPLAYED_WHEN[static_cast<std::size_t>(cell.effect)];
    bool withParameter = cell.param != 0;
    bool instrumentNote = (cell.period != 0) & (cell.instrument != 0);
    bool outsideSpeeds = (cell.param < SPEED_PARAM_MIN) | (cell.param > SPEED_PARAM_MAX);
    return (when == Unplayed::Always) | ((when == Unplayed::WithParameter) & withParameter) |
           ((when == Unplayed::OnInstrumentNote) & withParameter & instrumentNote) |
           ((when == Unplayed::OutsideSpeeds) & outsideSpeeds);
}

int unplayedKind(const PatternCell& cell) {
    constexpr int EXTENDED = 0xE;
    constexpr int SET_SPEED = 0xF;
    // By the parameter's high nibble.
    constexpr std::array<std::uint8_t, 16> EXTENDED_KIND = {
        KIND_FILTER,       KIND_FINE_SLIDE,     KIND_FINE_SLIDE,    KIND_GLISSANDO,
        KIND_WAVEFORM,     KIND_SET_FINETUNE,   KIND_PATTERN_LOOP,  KIND_WAVEFORM,
        KIND_EXTENDED_PANNING, KIND_RETRIGGER,  KIND_FINE_VOLUME,   KIND_FINE_VOLUME,
        KIND_NOTE_CUT,     KIND_NOTE_DELAY,     KIND_PATTERN_DELAY, KIND_INVERT_LOOP};
    int extendedKind = EXTENDED_KIND[static_cast<std::size_t>((cell.param >> 4) & 0x0F)];
    if (cell.effect == SET_SPEED && cell.param == 0) return KIND_SPEED_ZERO;
    return cell.effect == EXTENDED ? extendedKind : cell.effect;
}

int effectOfKind(int kind) {
    if (kind == KIND_SPEED_ZERO) return 0xF;
    return kind < MOD_EFFECT_COUNT ? kind : 0xE;
}

const char* effectName(int kind) {
    static constexpr const char* NAMES[UNPLAYED_KIND_COUNT] = {
        "arpeggio",
        "portamento up",
        "portamento down",
        "tone portamento",
        "vibrato",
        "tone portamento + volume slide",
        "vibrato + volume slide",
        "tremolo",
        "panning",
        "sample offset",
        "volume slide on a note with an instrument (the sample's volume is taken instead)",
        "position jump",
        "set volume",
        "pattern break target",
        "extended command",
        "set tempo",
        "pattern loop E6x, which changes the song's timing",
        "pattern delay EEx, which changes the song's timing",
        "filter E0x",
        "fine pitch slide E1x, E2x",
        "glissando E3x",
        "vibrato or tremolo waveform E4x, E7x",
        "set finetune E5x",
        "panning E8x",
        "retrigger E9x",
        "fine volume slide EAx, EBx",
        "note cut ECx",
        "note delay EDx",
        "invert loop EFx",
        "speed 0 F00, which stops a tracker or is passed over",
    };
    return (kind >= 0 && kind < UNPLAYED_KIND_COUNT) ? NAMES[kind] : "unknown effect";
}

std::string effectLabel(int kind) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string label = effectName(kind);
    if (kind >= 0 && kind < MOD_EFFECT_COUNT) label += std::string(" (") + DIGITS[kind] + ")";
    return label;
}
