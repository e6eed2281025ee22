// Every module of the corpus that the converter accepts renders from its first song
// position to its last without a fault: as many frames as its rows and speeds make.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "render/renderer.h"
#include "render/song.h"

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CorpusRender, EveryModuleThatConvertsRendersWholeWithoutFault) {
    std::filesystem::path corpus = KAVRIN_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "no module corpus at " << corpus << " (set KAVRIN_CORPUS_DIR)";
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    int rendered = 0;
    std::vector<std::int16_t> buffer(2 * 16384);
    for (const std::filesystem::path& file : files) {
        SongLoad load = loadSong(readFile(file), false);
        if (load.source != SongLoad::Source::Module) continue;
        if (load.problem.rfind("the module cannot be converted", 0) == 0) continue;
        ASSERT_EQ(load.problem, "") << file.filename();  // converted, so the reader must accept it
        Renderer renderer(load.song, {});
        std::int64_t frames = 0;
        while (std::size_t got = renderer.render(buffer)) frames += static_cast<std::int64_t>(got);
        EXPECT_EQ(frames, measureSong(load.song, DEFAULT_RATE).frames) << file.filename();
        ++rendered;
    }
    EXPECT_GT(rendered, 0) << "no module of the corpus converts";
    std::cout << rendered << " of " << files.size() << " corpus files converted and rendered\n";
}

}  // namespace
