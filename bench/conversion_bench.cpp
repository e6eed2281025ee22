// kavrin_bench: the in-memory conversion against its floor, a copy of the same bytes
// with the sample bytes reversed.
//
// For every module three benchmarks run in one process:
//   convert/NAME    convertInMemory, the whole conversion into a fresh vector
//   sink/NAME       convertModule into a vector kept between iterations, without
//                   progress: the conversion without the output's growth
//   baseline/NAME   memcpy of the whole module and reverse_copy of its sample region
//                   into a buffer allocated once
// Each reports bytes per second of source. After the run a summary gives the ratio of
// conversion to baseline throughput per module and how flat the time per source byte is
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

struct BenchModule {
    std::string name;
    std::vector<std::uint8_t> image;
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

void addModule(std::string name, std::vector<std::uint8_t> image, bool inSweep) {
    BenchModule module{std::move(name), std::move(image), 0, inSweep};
    module.sampleOffset = sampleOffsetOf(module.image);
    modules().push_back(std::move(module));
}

void convertBench(benchmark::State& state, const BenchModule* module) {
    std::span<const std::uint8_t> bytes(module->image);
    if (convertInMemory(bytes).outcome != MemoryConversion::Outcome::Converted) {
        state.SkipWithError("module refused");
        return;
    }
    for (auto _ : state) {
        MemoryConversion result = convertInMemory(bytes);
        benchmark::DoNotOptimize(result.kv.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void sinkBench(benchmark::State& state, const BenchModule* module) {
    std::span<const std::uint8_t> bytes(module->image);
    std::vector<std::uint8_t> out;
    out.reserve(2 * bytes.size());
    for (auto _ : state) {
        out.clear();
        ModSource source = ModSource::fromMemory(bytes);
        source.seek(MOD_HEADER_SIZE);  // where the tag check leaves it
        KvSink sink = KvSink::toMemory(out);
        ModHeader header;
        convertModule(source, sink, header, ProgressSink{});
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void baselineBench(benchmark::State& state, const BenchModule* module) {
    const std::vector<std::uint8_t>& in = module->image;
    std::vector<std::uint8_t> out(in.size());
    auto samples = static_cast<std::ptrdiff_t>(module->sampleOffset);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        std::reverse_copy(in.begin() + samples, in.end(), out.begin() + samples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

// Keeps the seconds per iteration of every run next to the usual console output; with
// repetitions the median of them is used.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                             static_cast<double>(run.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration, or 0 when the benchmark did not run.
    double seconds(const std::string& name) const {
        auto found = seconds_.find(name);
        if (found == seconds_.end() || found->second.empty()) return 0;
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

void printSummary(const SummaryReporter& reporter) {
    std::printf("\n%-10s %10s %12s %12s %12s %9s %9s %10s\n", "module", "bytes", "convert MB/s",
                "sink MB/s", "base MB/s", "conv/base", "sink/base", "conv ns/B");
    double minPerByte = 0;
    double maxPerByte = 0;
    double worstRatio = 0;
    bool any = false;
    for (const BenchModule& module : modules()) {
        auto bytes = static_cast<double>(module.image.size());
        double convert = reporter.seconds("convert/" + module.name);
        double sink = reporter.seconds("sink/" + module.name);
        double base = reporter.seconds("baseline/" + module.name);
        if (convert <= 0 || base <= 0) continue;
        auto rate = [bytes](double s) { return s > 0 ? bytes / s / 1e6 : 0.0; };
        double ratio = base / convert;
        double perByte = convert / bytes * 1e9;
        std::printf("%-10s %10.0f %12.1f %12.1f %12.1f %9.2f %9.2f %10.3f\n", module.name.c_str(), bytes,
                    rate(convert), rate(sink), rate(base), ratio, sink > 0 ? base / sink : 0.0, perByte);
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
    addModule("typical", makeTypicalModule(), false);
    for (std::size_t kb : {std::size_t{10}, std::size_t{32}, std::size_t{100}, std::size_t{320}, std::size_t{1024}}) {
        addModule(std::to_string(kb) + "K", makeSizedModule(kb * 1024), true);
    }
    addModule("largest", makeLargestModule(), true);

    for (const BenchModule& module : modules()) {
        benchmark::RegisterBenchmark(("convert/" + module.name).c_str(), convertBench, &module);
        benchmark::RegisterBenchmark(("sink/" + module.name).c_str(), sinkBench, &module);
        benchmark::RegisterBenchmark(("baseline/" + module.name).c_str(), baselineBench, &module);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
