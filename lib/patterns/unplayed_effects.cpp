/*
 * Sorts a MOD cell's effect into one of 30 kinds, 0 to 15 being plain effect numbers and 16 to 29
 * the split-out commands, and turns a kind back into its effect number or a text for messages.
 */
#include "patterns/unplayed_effects.h"

#include <array>

#include "patterns/cell_rules.h"

int unplayedKind(const PatternCell& cell) {
    constexpr int EXTENDED = 0xE;
    constexpr int SET_SPEED = 0xF;
    // By the parameter's high nibble.
    constexpr std::array<std::uint8_t, 16> EXTENDED_KIND = {
        KIND_FILTER,       KIND_FINE_SLIDE,     KIND_FINE_SLIDE,    KIND_GLISSANDO,
        KIND_WAVEFORM,     KIND_SET_FINETUNE,   KIND_PATTERN_LOOP,  KIND_WAVEFORM,
        KIND_EXTENDED_PANNING, KIND_RETRIGGER,  KIND_FINE_VOLUME,   KIND_FINE_VOLUME,
        KIND_NOTE_CUT,     KIND_NOTE_DELAY,     KIND_PATTERN_DELAY, KIND_INVERT_LOOP};
    // Looked up for every cell, but used only when the effect is 0xE; the mask keeps the index
    // within 0 to 15. Parameter 0x93 gives entry 9, KIND_RETRIGGER.
    int extendedKind = EXTENDED_KIND[static_cast<std::size_t>((cell.param >> 4) & 0x0F)];
    if (cell.effect == SET_SPEED && cell.param == 0) return KIND_SPEED_ZERO;
    return cell.effect == EXTENDED ? extendedKind : cell.effect;
}

int effectOfKind(int kind) {
    // Tested first: this kind is 29, which the next line would give to 0xE.
    if (kind == KIND_SPEED_ZERO) return 0xF;
    return kind < MOD_EFFECT_COUNT ? kind : 0xE;
}

const char* effectName(int kind) {
    if (kind >= 0 && kind < MOD_EFFECT_COUNT) return cellrules::EFFECTS[static_cast<std::size_t>(kind)].name;
    // The extended commands apart by what they do, and F00, which sets no tempo.
    static constexpr const char* OWN_NAMES[UNPLAYED_KIND_COUNT - MOD_EFFECT_COUNT] = {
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
    // Kind 16 reads entry 0 and kind 29 entry 13, so the names must stay in the order of the KIND_
    // constants.
    return kind >= MOD_EFFECT_COUNT && kind < UNPLAYED_KIND_COUNT ? OWN_NAMES[kind - MOD_EFFECT_COUNT] : "unknown effect";
}

std::string effectLabel(int kind) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string label = effectName(kind);
    // Kind 10 gets " (A)"; a kind out of range stays "unknown effect", without a number.
    if (kind >= 0 && kind < MOD_EFFECT_COUNT) label += std::string(" (") + DIGITS[kind] + ")";
    return label;
}
