// kavrin_bench: the in-memory conversion against its floor, a copy of the same bytes
// with the sample bytes reversed.
//
// For every module four benchmarks run in one process:
//   convert/NAME    convertInMemory, the whole conversion into a fresh vector
//   sink/NAME       convertModule into a vector kept between iterations, without
//                   progress: the conversion without the output's growth
//   baseline/NAME   memcpy of the whole module and reverse_copy of its sample region
//                   into a buffer allocated once
//   copy/NAME       the memcpy alone
// Each reports bytes per second of source. After the run a summary gives the ratio of
// conversion to baseline (and to copy) throughput per module and how flat the time per source byte is
// from 10 KB to the largest module.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/module_generator.h"
#include "core/convert_module.h"
#include "modin/mod_header.h"

namespace {

// One size of module, as several songs of that size: a benchmark that converted one small
// song over and over would let the branch predictor learn its few patterns by heart and
// keep all of it in the first-level cache, which no real conversion gets. So every
// iteration takes the next song, and a size has as many as make up about the largest
// module; the largest module is one song.
struct BenchModule {
    std::string name;
    std::vector<std::vector<std::uint8_t>> songs;
    std::size_t bytes = 0;         // of each song
    std::size_t sampleOffset = 0;  // where the sample data begins
    bool inSweep = false;          // one of the sizes from 10 KB to the largest
};

std::size_t sampleOffsetOf(const std::vector<std::uint8_t>& image) {
    std::size_t sampleBytes = 0;
    for (std::size_t n = 0; n < 31; ++n) {
        std::size_t at = 20 + 30 * n + 22;
        sampleBytes += 2 * (std::size_t{image[at]} << 8 | image[at + 1]);
    }
    return image.size() - sampleBytes;
}

std::vector<BenchModule>& modules() {
    static std::vector<BenchModule> all;
    return all;
}

template <typename Make>
void addModule(std::string name, bool inSweep, Make make) {
    BenchModule module{std::move(name), {make(0)}, 0, 0, inSweep};
    module.bytes = module.songs[0].size();
    module.sampleOffset = sampleOffsetOf(module.songs[0]);
    std::size_t count = std::max<std::size_t>(1, LARGEST_MODULE_BYTES / module.bytes);
    for (std::uint64_t variant = 1; variant < count; ++variant) module.songs.push_back(make(variant));
    modules().push_back(std::move(module));
}

void convertBench(benchmark::State& state, const BenchModule* module) {
    for (const auto& song : module->songs) {
        if (convertInMemory(song).outcome != MemoryConversion::Outcome::Converted) {
            state.SkipWithError("module refused");
            return;
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        MemoryConversion result = convertInMemory(module->songs[next]);
        benchmark::DoNotOptimize(result.kv.data());
        benchmark::ClobberMemory();
        next = (next + 1) % module->songs.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(module->bytes));
}

void sinkBench(benchmark::State& state, const BenchModule* module) {
    std::vector<std::uint8_t> out;
    out.reserve(2 * module->bytes);
    std::size_t next = 0;
    for (auto _ : state) {
        out.clear();
        ModSource source = ModSource::fromMemory(module->songs[next]);
        ModuleCheck check = checkModule(source);
        KvSink sink = KvSink::toMemory(out);
        convertModule(source, check.header, sink, ProgressSink{});
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        next = (next + 1) % module->songs.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(module->bytes));
}

void baselineBench(benchmark::State& state, const BenchModule* module) {
    std::vector<std::uint8_t> out(module->bytes);
    auto samples = static_cast<std::ptrdiff_t>(module->sampleOffset);
    std::size_t next = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t>& in = module->songs[next];
        std::memcpy(out.data(), in.data(), in.size());
        std::reverse_copy(in.begin() + samples, in.end(), out.begin() + samples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        next = (next + 1) % module->songs.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(module->bytes));
}

// Only the copy, the floor below every way of reversing.
void copyBench(benchmark::State& state, const BenchModule* module) {
    std::vector<std::uint8_t> out(module->bytes);
    std::size_t next = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t>& in = module->songs[next];
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        next = (next + 1) % module->songs.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(module->bytes));
}

// Keeps the seconds per iteration of every run next to the usual console output. With
// repetitions the median is used: the library's own median aggregate when it reports
// one, else the median of the repetitions.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                seconds_[name].push_back(seconds);
            } else if (run.aggregate_name == "median") {
                median_[name] = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration, or 0 when the benchmark did not run.
    double seconds(const std::string& name) const {
        if (auto median = median_.find(name); median != median_.end()) return median->second;
        auto found = seconds_.find(name);
        if (found == seconds_.end() || found->second.empty()) return 0;
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, double> median_;
};

void printSummary(const SummaryReporter& reporter) {
    std::printf("\n%-10s %6s %10s %12s %12s %12s %12s %9s %9s %9s %10s\n", "module", "songs", "bytes",
                "convert MB/s", "sink MB/s", "base MB/s", "copy MB/s", "conv/base", "sink/base", "conv/copy",
                "conv ns/B");
    double minPerByte = 0;
    double maxPerByte = 0;
    double worstRatio = 0;
    bool any = false;
    for (const BenchModule& module : modules()) {
        auto bytes = static_cast<double>(module.bytes);
        double convert = reporter.seconds("convert/" + module.name);
        double sink = reporter.seconds("sink/" + module.name);
        double base = reporter.seconds("baseline/" + module.name);
        double copy = reporter.seconds("copy/" + module.name);
        if (convert <= 0 || base <= 0) continue;
        auto rate = [bytes](double s) { return s > 0 ? bytes / s / 1e6 : 0.0; };
        double ratio = base / convert;
        double perByte = convert / bytes * 1e9;
        std::printf("%-10s %6zu %10.0f %12.1f %12.1f %12.1f %12.1f %9.2f %9.2f %9.2f %10.3f\n",
                    module.name.c_str(), module.songs.size(), bytes, rate(convert), rate(sink), rate(base),
                    rate(copy), ratio, sink > 0 ? base / sink : 0.0, copy > 0 ? copy / convert : 0.0, perByte);
        if (!any || ratio < worstRatio) worstRatio = ratio;
        any = true;
        if (module.inSweep) {
            if (minPerByte == 0 || perByte < minPerByte) minPerByte = perByte;
            maxPerByte = std::max(maxPerByte, perByte);
        }
    }
    if (!any) return;
    std::printf("\nlowest conversion/baseline throughput: %.2f (goal: at least 0.50)\n", worstRatio);
    if (minPerByte > 0) {
        std::printf("time per source byte, 10 KB to largest: %.3f to %.3f ns, max/min %.2f (goal: at most 1.20)\n",
                    minPerByte, maxPerByte, maxPerByte / minPerByte);
    }
}

}  // namespace

int main(int argc, char** argv) {
    addModule("typical", false, [](std::uint64_t variant) { return makeTypicalModule(variant); });
    for (std::size_t kb : {std::size_t{10}, std::size_t{32}, std::size_t{100}, std::size_t{320}, std::size_t{1024}}) {
        addModule(std::to_string(kb) + "K", true,
                  [kb](std::uint64_t variant) { return makeSizedModule(kb * 1024, variant); });
    }
    addModule("largest", true, [](std::uint64_t variant) { return makeLargestModule(variant); });

    for (const BenchModule& module : modules()) {
        benchmark::RegisterBenchmark(("convert/" + module.name).c_str(), convertBench, &module);
        benchmark::RegisterBenchmark(("sink/" + module.name).c_str(), sinkBench, &module);
        benchmark::RegisterBenchmark(("baseline/" + module.name).c_str(), baselineBench, &module);
        benchmark::RegisterBenchmark(("copy/" + module.name).c_str(), copyBench, &module);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
