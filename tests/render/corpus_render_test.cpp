// Every module of the corpus that the converter accepts renders from its first song
// position to its last without a fault: as many frames as its rows and speeds make, the
// duration worked out here from the module's own cells, and sound where it has notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/convert_module.h"
#include "patterns/pattern_event.h"
#include "render/renderer.h"
#include "render/song.h"
#include "tests/support/corpus_files.h"

namespace {

// The song's length in 1/8000 s, read off the module: the order list's positions whose
// pattern the file holds, each from row 0 to its break or its last row, a row lasting its
// speed (1 to 31, set by the last channel that sets one, 6 before any) times 160. Position
// jumps and tempos play no part in a KV song.
struct ModuleLength {
    std::int64_t units = 0;
    bool hasNotes = false;  // a cell the song plays names a sample with data
};

ModuleLength lengthOfModule(const std::vector<std::uint8_t>& module) {
    ModSource source = ModSource::fromMemory(module);
    ModuleCheck check = checkModule(source);
    const ModHeader& header = check.header;
    ModuleLength length;
    std::int64_t speed = 6;
    int positions = std::min<int>(header.orderList.songLength, ORDER_TABLE_SIZE);
    for (int k = 0; k < positions; ++k) {
        int pattern = header.orderList.orders[static_cast<std::size_t>(k)];
        if (pattern >= header.patternCount) continue;
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            bool breaks = false;
            for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
                std::size_t at = MOD_HEADER_SIZE + static_cast<std::size_t>(pattern) * PATTERN_SIZE +
                                 static_cast<std::size_t>(row * CHANNEL_COUNT + channel) * 4;
                PatternCell cell = decodeCell(&module[at]);
                if (cell.effect == EFFECT_SET_SPEED && cell.param >= 1 && cell.param <= 31) speed = cell.param;
                if (cell.effect == EFFECT_PATTERN_BREAK) breaks = true;
                if (cell.period != 0 && cell.instrument >= 1 && cell.instrument <= SAMPLE_COUNT &&
                    header.samples[static_cast<std::size_t>(cell.instrument)].length > 0) {
                    length.hasNotes = true;
                }
            }
            length.units += speed * 160;
            if (breaks) break;
        }
    }
    return length;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The corpus in sixteen parts, every sixteenth file each, so that each part is a test of
// under a second (a few under the sanitizers) rather than one of many.
constexpr int PARTS = 16;

class CorpusRender : public testing::TestWithParam<int> {};

TEST_P(CorpusRender, EveryModuleThatConvertsRendersWholeWithoutFault) {
    std::filesystem::path corpus = KAVRIN_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "no module corpus at " << corpus << " (set KAVRIN_CORPUS_DIR)";
    }
    std::vector<std::filesystem::path> files = corpusFiles(corpus);
    int rendered = 0;
    int withNotes = 0;
    int sounding = 0;
    std::vector<std::int16_t> buffer(2 * 16384);
    for (std::size_t k = static_cast<std::size_t>(GetParam()); k < files.size(); k += PARTS) {
        const std::filesystem::path& file = files[k];
        SongLoad load = loadSong(readFile(file), false);
        if (load.source != SongLoad::Source::Module) continue;
        if (load.problem.rfind("the module cannot be converted", 0) == 0) continue;
        ASSERT_EQ(load.problem, "") << file.filename();  // converted, so the reader must accept it
        std::vector<std::uint8_t> module = readFile(file);
        ModuleLength expected = lengthOfModule(module);
        Renderer renderer(load.song, {});
        EXPECT_EQ(renderer.length().units, expected.units) << file.filename();
        std::int64_t frames = 0;
        std::int32_t peak = 0;
        while (std::size_t got = renderer.render(buffer)) {
            frames += static_cast<std::int64_t>(got);
            for (std::size_t i = 0; i < 2 * got; ++i) peak = std::max(peak, std::abs(std::int32_t{buffer[i]}));
        }
        EXPECT_EQ(frames, expected.units * DEFAULT_RATE / 8000) << file.filename();
        // Silence is all a song can give when every note it plays has a volume of 0.
        if (expected.hasNotes) ++withNotes;
        if (expected.hasNotes && peak > 0) ++sounding;
        EXPECT_FALSE(!expected.hasNotes && peak > 0) << file.filename() << ": sound without a note";
        ++rendered;
    }
    EXPECT_GT(rendered, 0) << "no module of this part of the corpus converts";
    EXPECT_GT(sounding, withNotes * 9 / 10) << "most songs with notes must sound";
    std::cout << rendered << " of " << (files.size() + PARTS - 1 - static_cast<std::size_t>(GetParam())) / PARTS
              << " corpus files of this part converted and rendered, " << sounding << " of them sound\n";
}

INSTANTIATE_TEST_SUITE_P(Part, CorpusRender, testing::Range(0, PARTS));

}  // namespace
