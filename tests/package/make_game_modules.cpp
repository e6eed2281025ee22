// Writes the modules of the game-build test into a folder: two that convert (title.mod,
// level1.mod), one kavrin refuses from its header (refused.mod: a sample of 65,536
// bytes) and one that converts but is damaged (damaged.mod: its order list names a
// pattern the file lacks), which a STRICT build refuses; for FAIL_ON, one that a game plays
// slightly differently (slight.mod: a tone portamento of odd speed) and one it plays
// audibly differently (heard.mod: a vibrato as well); and CARGO.MOD, named in upper case.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "modbuild/mod_builder.h"

namespace {

bool save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::vector<std::uint8_t> tune(int firstPeriod, std::vector<int> orders) {
    ModBuilder mod;
    mod.orders(orders);
    mod.sample(1, {.lengthWords = 200, .volume = 48, .data = std::vector<std::uint8_t>(400, 40)});
    for (int row = 0; row < 64; row += 4) mod.cell(0, row, 1 + row % 4, cellOf(firstPeriod + row, 1));
    return mod.build();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_game_modules FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    ModBuilder refused;
    refused.orders({0});
    refused.sample(1, {.lengthWords = 32768});
    ModBuilder slight;
    slight.orders({0});
    slight.sample(1, {.lengthWords = 200, .volume = 48, .data = std::vector<std::uint8_t>(400, 40)});
    slight.cell(0, 0, 1, cellOf(428, 1));
    slight.cell(0, 1, 1, cellOf(404, 0, 3, 3));
    ModBuilder heard = slight;
    heard.cell(0, 2, 2, cellOf(428, 1, 4, 0x44));
    bool saved = save(folder + "/slight.mod", slight.build()) && save(folder + "/heard.mod", heard.build()) &&
                 save(folder + "/CARGO.MOD", tune(300, {0})) && save(folder + "/title.mod", tune(428, {0})) && save(folder + "/level1.mod", tune(214, {0, 0})) &&
                 save(folder + "/refused.mod", refused.build()) && save(folder + "/damaged.mod", tune(320, {0, 5}));
    if (!saved) {
        std::fprintf(stderr, "make_game_modules: %s: cannot be written\n", folder.c_str());
        return 1;
    }
    return 0;
}
