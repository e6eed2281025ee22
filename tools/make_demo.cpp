// Writes the project's own demo module: a short, playable four-channel song made from
// synthesized waveforms, with looped and unlooped samples, notes and the effects the
// KV engine plays (and one it passes over). Deterministic: the same bytes every time.
//
//   kavrin_make_demo examples/demo.mod
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "modbuild/mod_builder.h"

namespace {

// Amiga periods of the middle octave, C to B; the octave above halves them.
constexpr int MIDDLE_OCTAVE[12] = {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};
enum Note { C, CS, D, DS, E, F, FS, G, GS, A, AS, B };

int period(Note note, int octave) {  // octave 2 is the middle one
    int p = MIDDLE_OCTAVE[note];
    for (int o = octave; o > 2; --o) p /= 2;
    for (int o = octave; o < 2; ++o) p *= 2;
    return p;
}

enum Instrument { LEAD = 1, BASS = 2, KICK = 3, HAT = 4 };
enum Effect { NONE = 0, PORTA_UP = 1, PORTA_DOWN = 2, TONE_PORTA = 3, VIBRATO = 4,
              VOLUME_SLIDE = 10, SET_VOLUME = 12, PATTERN_BREAK = 13, SET_SPEED = 15 };

std::uint8_t toSampleByte(double value) {  // -1..1 to a signed 8-bit sample
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(value * 120.0)));
}

// One cycle of 32 bytes repeats in a loop: a square for the lead, a saw for the bass.
std::vector<std::uint8_t> cycle(bool square) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 32; ++i) {
        double phase = i / 32.0;
        data.push_back(toSampleByte(square ? (phase < 0.5 ? 0.7 : -0.7) : 1.0 - 2.0 * phase));
    }
    return data;
}

std::vector<std::uint8_t> kick() {
    std::vector<std::uint8_t> data;
    double phase = 0;
    for (int i = 0; i < 2400; ++i) {
        double t = i / 2400.0;
        phase += 0.12 * (1.0 - 0.8 * t);
        data.push_back(toSampleByte(std::sin(phase * 2 * std::numbers::pi) * (1.0 - t) * (1.0 - t)));
    }
    return data;
}

std::vector<std::uint8_t> hat() {
    std::vector<std::uint8_t> data;
    std::uint32_t noise = 0x1234567;
    for (int i = 0; i < 800; ++i) {
        noise = noise * 1103515245u + 12345u;
        double white = static_cast<double>((noise >> 16) & 0xFF) / 127.5 - 1.0;
        data.push_back(toSampleByte(white * (1.0 - i / 800.0) * 0.6));
    }
    return data;
}

// Words, as a MOD header counts lengths.
std::uint16_t words(const std::vector<std::uint8_t>& data) {
    return static_cast<std::uint16_t>(data.size() / 2);
}

void drums(ModBuilder& mod, int pattern) {
    for (int row = 0; row < 64; row += 8) mod.cell(pattern, row, 3, {period(C, 1), KICK, NONE, 0});
    for (int row = 4; row < 64; row += 8) mod.cell(pattern, row, 4, {period(C, 3), HAT, SET_VOLUME, 40});
}

void bassLine(ModBuilder& mod, int pattern, const Note (&notes)[4]) {
    for (int bar = 0; bar < 4; ++bar) {
        mod.cell(pattern, bar * 16, 2, {period(notes[bar], 1), BASS, NONE, 0});
        mod.cell(pattern, bar * 16 + 8, 2, {period(notes[bar], 2), BASS, NONE, 0});
        mod.cell(pattern, bar * 16 + 12, 2, {0, 0, VOLUME_SLIDE, 0x02});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavrin_make_demo OUTPUT.MOD\n");
        return 2;
    }
    ModBuilder mod;
    mod.title("kavrin demo");
    std::vector<std::uint8_t> square = cycle(true), saw = cycle(false);
    mod.sample(LEAD, {.lengthWords = words(square), .volume = 48, .loopStartWords = 0,
                      .loopLengthWords = words(square), .data = square, .name = "square lead"});
    mod.sample(BASS, {.lengthWords = words(saw), .volume = 64, .loopStartWords = 0,
                      .loopLengthWords = words(saw), .data = saw, .name = "saw bass"});
    std::vector<std::uint8_t> kickData = kick(), hatData = hat();
    mod.sample(KICK, {.lengthWords = words(kickData), .volume = 64, .data = kickData, .name = "kick"});
    mod.sample(HAT, {.lengthWords = words(hatData), .volume = 32, .data = hatData, .name = "hat"});

    // Pattern 0: the theme, plain notes with a fade on the long one.
    const Note theme[8] = {C, E, G, E, F, A, G, E};
    for (int i = 0; i < 8; ++i) mod.cell(0, i * 8, 1, {period(theme[i], 2), LEAD, i == 0 ? SET_SPEED : NONE, i == 0 ? 6 : 0});
    for (int row = 58; row < 64; ++row) mod.cell(0, row, 1, {0, 0, VOLUME_SLIDE, 0x01});
    bassLine(mod, 0, {C, F, G, C});
    drums(mod, 0);

    // Pattern 1: slides, a glide onto the target note, vibrato (passed over), a faster end.
    mod.cell(1, 0, 1, {period(G, 2), LEAD, NONE, 0});
    for (int row = 1; row < 8; ++row) mod.cell(1, row, 1, {0, 0, PORTA_UP, 2});
    mod.cell(1, 16, 1, {period(E, 2), LEAD, NONE, 0});
    for (int row = 17; row < 24; ++row) mod.cell(1, row, 1, {0, 0, PORTA_DOWN, 2});
    mod.cell(1, 32, 1, {period(C, 2), LEAD, NONE, 0});
    mod.cell(1, 36, 1, {period(G, 2), 0, TONE_PORTA, 8});
    for (int row = 37; row < 44; ++row) mod.cell(1, row, 1, {0, 0, TONE_PORTA, 0});
    mod.cell(1, 48, 1, {period(C, 3), LEAD, VIBRATO, 0x46});
    mod.cell(1, 56, 1, {0, 0, SET_SPEED, 4});
    bassLine(mod, 1, {A, F, G, G});
    drums(mod, 1);

    // Pattern 2: a short ending, cut by a pattern break.
    mod.cell(2, 0, 1, {period(C, 3), LEAD, SET_VOLUME, 64});
    for (int row = 1; row < 16; ++row) mod.cell(2, row, 1, {0, 0, VOLUME_SLIDE, 0x02});
    mod.cell(2, 0, 2, {period(C, 1), BASS, NONE, 0});
    mod.cell(2, 0, 3, {period(C, 1), KICK, NONE, 0});
    mod.cell(2, 15, 4, {0, 0, PATTERN_BREAK, 0});
    mod.orders({0, 1, 0, 1, 2});

    std::vector<std::uint8_t> image = mod.build();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
