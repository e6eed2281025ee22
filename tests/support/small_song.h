#pragma once
// A two-pattern song with one event of each common kind, small enough to check by hand:
//   pattern 0 row 0: note C-2 with sample 1, speed 6, a set volume on C-3
//   pattern 0 row 1: a break on a note B-3 with sample 3
//   pattern 1 row 2: a tone portamento to A-2 with speed 0x10
//   sample 1: 16 bytes, no loop; sample 3: 20 bytes looping over bytes 4..11
// Its KV file: orders at 7, pattern 0 at 19 (payload 537), pattern 1 at 569 (payload
// 517), sample 1 at 1099, sample 3 at 1131, the end marker at 1167; 1168 bytes.
#include <cstdint>
#include <vector>

#include "modbuild/mod_builder.h"

inline std::vector<std::uint8_t> smallSong() {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64});
    mod.sample(3, {.lengthWords = 10, .volume = 40, .loopStartWords = 2, .loopLengthWords = 4});
    mod.orders({0, 1, 0});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    mod.cell(0, 0, 2, {.effect = 0xF, .param = 6});
    mod.cell(0, 0, 3, {.period = 214, .effect = 0xC, .param = 0x20});
    mod.cell(0, 1, 4, {.period = 113, .instrument = 3, .effect = 0xD});
    mod.cell(1, 2, 1, {.period = 254, .effect = 3, .param = 0x10});
    return mod.build();
}
