// kvplay_bench: how long the renderer takes for a song of several minutes, in memory
// (the WAV bytes made, nothing written). Prints figures; it checks nothing.
//
//   render/typical   the benchmarks' typical module (notes, instruments, a dozen effects,
//                    looped waveforms), converted once, rendered whole at 44,100 Hz stereo
//   render/longest   the largest module's song: 128 song positions
//   render/mono      the typical one in mono
// Counters: song_s is the song's length in seconds, x_realtime how many times faster than
// playing it the render runs.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/module_generator.h"
#include "render/renderer.h"
#include "render/song.h"
#include "render/wav_format.h"

namespace {

Song songOf(const std::vector<std::uint8_t>& module) {
    SongLoad load = loadSong(module, false);
    if (!load.problem.empty()) std::abort();
    return load.song;
}

void renderWhole(benchmark::State& state, const Song& song, Layout layout) {
    std::size_t channels = static_cast<std::size_t>(outputChannels(layout));
    std::vector<std::int16_t> samples(16384 * channels);
    std::vector<std::uint8_t> bytes;
    std::int64_t frames = 0;
    for (auto _ : state) {
        RenderOptions options;
        options.layout = layout;
        Renderer renderer(song, options);
        frames = renderer.totalFrames();
        while (std::size_t got = renderer.render(samples)) {
            bytes.clear();
            appendSamplesLE16(std::span(samples).first(got * channels), bytes);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    double seconds = static_cast<double>(frames) / DEFAULT_RATE;
    state.counters["song_s"] = seconds;
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const Song& typicalSong() {
    static const Song song = songOf(makeTypicalModule());
    return song;
}

const Song& longestSong() {
    static const Song song = songOf(makeLargestModule());
    return song;
}

void BM_RenderTypical(benchmark::State& state) { renderWhole(state, typicalSong(), Layout::Stereo); }
void BM_RenderLongest(benchmark::State& state) { renderWhole(state, longestSong(), Layout::Stereo); }
void BM_RenderMono(benchmark::State& state) { renderWhole(state, typicalSong(), Layout::Mono); }

BENCHMARK(BM_RenderTypical)->Name("render/typical")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLongest)->Name("render/longest")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMono)->Name("render/mono")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
