#include "patterns/unplayed_effects.h"


//  effect                             unplayed when
//  0 arpeggio                         the parameter is not 0 (0 is no effect at all)
//  1, 2 pitch slides, 3 tone porta    never
//  4 5 6 7 9 11 14                    always: the cell's note and instrument are kept
//  8                                  always: the whole cell is dropped
//  10 volume slide                    on a note with an instrument, which sets the sample's
//                                     volume instead, unless the parameter is 0 (no slide)
//  12 set volume                      never
//  13 pattern break                   the parameter is not 0: the engine breaks to row 0
//  15 set speed                       the parameter is 0 or a tempo (32 and above)
bool isUnplayedEffect(const PatternCell& cell) {
    switch (cell.effect) {
        case EFFECT_NONE:
        case EFFECT_PATTERN_BREAK: return cell.param != 0;
        case EFFECT_PORTA_UP:
        case EFFECT_PORTA_DOWN:
        case EFFECT_TONE_PORTA:
        case EFFECT_SET_VOLUME: return false;
        case EFFECT_VOLUME_SLIDE: return cell.param != 0 && cell.period != 0 && cell.instrument != 0;
        case EFFECT_SET_SPEED: return cell.param < SPEED_PARAM_MIN || cell.param > SPEED_PARAM_MAX;
        default: return true;
    }
}

void countUnplayedEffects(const std::uint8_t* patternBytes, EffectCounts& counts) {
    for (int cell = 0; cell < ROWS_PER_PATTERN * CHANNEL_COUNT; ++cell) {
        PatternCell decoded = decodeCell(patternBytes + cell * CELL_SIZE);
        if (isUnplayedEffect(decoded)) ++counts[static_cast<std::size_t>(decoded.effect)];
    }
}

const char* effectName(int effect) {
    static constexpr const char* NAMES[MOD_EFFECT_COUNT] = {
        "arpeggio",      "portamento up",       "portamento down",   "tone portamento",
        "vibrato",       "tone portamento + volume slide",           "vibrato + volume slide",
        "tremolo",       "effect 8",            "sample offset",     "volume slide",
        "position jump", "set volume",          "pattern break target",
        "extended command", "set tempo",
    };
    return (effect >= 0 && effect < MOD_EFFECT_COUNT) ? NAMES[effect] : "unknown effect";
}
