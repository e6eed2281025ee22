#include "patterns/unplayed_effects.h"

#include <array>

#include "patterns/cell_rules.h"

int unplayedKind(const PatternCell& cell) {
    constexpr int EXTENDED = 0xE;
    constexpr std::array<std::uint8_t, 16> EXTENDED_KIND = {
        EXTENDED, EXTENDED, EXTENDED, EXTENDED, EXTENDED, EXTENDED, KIND_PATTERN_LOOP, EXTENDED,
        EXTENDED, EXTENDED, EXTENDED, EXTENDED, EXTENDED, EXTENDED, KIND_PATTERN_DELAY, EXTENDED};
    int extendedKind = EXTENDED_KIND[static_cast<std::size_t>(cell.param >> 4)];
    return cell.effect == EXTENDED ? extendedKind : cell.effect;
}

const char* effectName(int kind) {
    if (kind >= 0 && kind < MOD_EFFECT_COUNT) return cellrules::EFFECTS[static_cast<std::size_t>(kind)].name;
    if (kind == KIND_PATTERN_LOOP) return "pattern loop E6x, which changes the song's timing";
    if (kind == KIND_PATTERN_DELAY) return "pattern delay EEx, which changes the song's timing";
    return "unknown effect";
}

std::string effectLabel(int kind) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string label = effectName(kind);
    if (kind >= 0 && kind < MOD_EFFECT_COUNT) label += std::string(" (") + DIGITS[kind] + ")";
    return label;
}
