// Writes the modules of the game-build test into a folder: two that convert (title.mod,
// level1.mod), one kavrin refuses from its header (refused.mod: a sample of 65,536
// bytes) and one that converts but is damaged (damaged.mod: its order list names a
// pattern the file lacks), which a STRICT build refuses.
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
    bool saved = save(folder + "/title.mod", tune(428, {0})) && save(folder + "/level1.mod", tune(214, {0, 0})) &&
                 save(folder + "/refused.mod", refused.build()) && save(folder + "/damaged.mod", tune(320, {0, 5}));
    if (!saved) {
        std::fprintf(stderr, "make_game_modules: %s: cannot be written\n", folder.c_str());
        return 1;
    }
    return 0;
}
