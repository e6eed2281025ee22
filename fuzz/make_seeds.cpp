// Writes the fuzzers' seed modules into the folder named first on the command line: small
// modules that between them reach every stage, every effect and every refusal, so that
// the fuzzers start from valid structure instead of having to find the tag by chance. A
// second folder, when named, receives the KV file of each module that converts, the seeds
// of the strict reader's fuzzer.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes wave(std::size_t count) {
    Bytes data(count);
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return data;
}

ModSample sampleOf(std::uint16_t lengthWords, std::uint8_t volume, std::uint16_t loopStartWords,
                       std::uint16_t loopLengthWords) {
    ModSample sample;
    sample.lengthWords = lengthWords;
    sample.volume = volume;
    sample.loopStartWords = loopStartWords;
    sample.loopLengthWords = loopLengthWords;
    sample.data = wave(2 * std::size_t{lengthWords});
    return sample;
}

// Every effect with and without note and instrument, on all four channels, over two
// patterns, so that the memories carry from one pattern into the next.
ModBuilder everyEffect() {
    const int periods[] = {0, 90, 91, 428, 4095};
    const int instruments[] = {0, 1, 2, 31, 32, 255};
    const int params[] = {0, 0x01, 0x0F, 0x10, 0x1F, 0x20, 0xF0, 0xFF};
    ModBuilder mod;
    mod.sample(1, sampleOf(100, 64, 10, 20));
    mod.sample(2, sampleOf(50, 0xFF, 0, 0));
    mod.orders({0, 1, 1, 0});
    int n = 0;
    for (int pattern = 0; pattern < 2; ++pattern) {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 1; channel <= 4; ++channel, ++n) {
                mod.cell(pattern, row, channel,
                         cellOf(periods[n % 5], instruments[(n / 5) % 6], n % 16, params[(n / 3) % 8]));
            }
        }
    }
    return mod;
}

void write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "kavrin_fuzz_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
}

std::string kvFolder;  // empty: no KV seeds wanted

void save(const std::string& folder, const std::string& name, const Bytes& bytes) {
    write(folder, name, bytes);
    if (kvFolder.empty()) return;
    MemoryConversion conversion = convertInMemory(bytes);
    if (conversion.outcome == MemoryConversion::Outcome::Converted) {
        write(kvFolder, name.substr(0, name.rfind('.')) + ".kv", conversion.kv);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kavrin_fuzz_seeds MOD-FOLDER [KV-FOLDER]\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (argc == 3) kvFolder = argv[2];

    save(folder, "one-empty-pattern.mod", ModBuilder().patterns(1).orders({0}).build());
    save(folder, "no-pattern.mod", ModBuilder().build());
    save(folder, "every-effect.mod", everyEffect().build());
    save(folder, "every-effect-flt4.mod", everyEffect().tag("FLT4").build());

    // Loops: none by length word 1, none by both words 0, a loop of length word 0, over the
    // whole sample, past the end, starting past the end; empty slots between.
    ModBuilder loops;
    loops.sample(1, sampleOf(500, 64, 100, 50));
    loops.sample(2, sampleOf(500, 64, 100, 500));
    loops.sample(4, sampleOf(50, 64, 60, 4));
    loops.sample(5, sampleOf(200, 63, 0, 200));
    loops.sample(6, sampleOf(10, 1, 3, 0));
    loops.sample(31, sampleOf(1, 0, 0, 1));
    loops.orders({0}).cell(0, 0, 1, cellOf(428, 1, 0, 0));
    save(folder, "loops.mod", loops.build());

    ModBuilder longSong = everyEffect();
    std::vector<int> entries(200);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<int>(i % 2 == 0 ? i : 255);
    longSong.orders(entries);
    save(folder, "song-longer-than-the-order-table.mod", longSong.build());

    Bytes few = everyEffect().trailing(wave(1023)).build();
    save(folder, "trailing-1023.mod", few);
    save(folder, "trailing-1024.mod", everyEffect().trailing(wave(1024)).build());
    Bytes whole = loops.build();
    save(folder, "cut-in-samples.mod", Bytes(whole.begin(), whole.end() - 700));
    save(folder, "cut-in-patterns.mod", Bytes(few.begin(), few.begin() + 1084 + 1500));

    ModBuilder overlong;
    overlong.sample(3, sampleOf(0x7FFF, 64, 0, 1)).orders({0});
    Bytes refused = overlong.build();
    refused.resize(4096);
    refused[20 + 30 * 2 + 22] = 0x80;  // sample 3 declares 65,536 bytes
    save(folder, "sample-too-long.mod", refused);

    save(folder, "lower-case-tag.mod", ModBuilder().tag("m.k.").patterns(1).build());
    Bytes shortOfTag = ModBuilder().patterns(1).build();
    shortOfTag.resize(1083);
    save(folder, "one-byte-short.mod", shortOfTag);
    return 0;
}
