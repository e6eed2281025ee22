// kavrin_bench: the conversion in memory, in parts and whole, each beside the simplest
// fast form of the same work. Prints Google Benchmark's table, then a summary with the
// goals. Every figure is the least time of 21 repetitions, run in random order across all
// benchmarks, which moves far less from run to run on a shared machine than the mean or
// the median.
//
//   translate/generated   the translator over the 256 patterns of the largest module
//   translate/corpus      the translator over every pattern of every module the corpus
//                         folder holds that converts
//   analyze/...           the module analysis that kavrin's notes count from (what the
//                         game plays differently, the tracker's timing), the other pass
//                         over every cell, per cell of the same modules
//   reverse/kavrin        the sample reversal over the 31 samples of the largest module
//   reverse/simple        a byte loop, compiled for AVX2 so that the compiler makes vector
//                         code of it: the fastest simple form
//   reverse/memcpy        the same bytes copied, not reversed
//   convert/SIZE          convertInMemory, the whole conversion, from 9 KB (one pattern) to
//                         the largest module (2,294,782 bytes), all with its share of patterns;
//                         the cost per byte is judged from 100 KB on, with the fixed cost (the
//                         intercept of a straight line through all sizes) taken off
//   adapt/SIZE            the same with --adapt (ConvertOptions::adapt)
//   corpus/plain, /adapt  every module of the corpus converted whole, without and with
//                         --adapt: the goal is --adapt within 10 % of the plain time
//   floor/SIZE            memcpy of the module's header and patterns and the simple
//                         reversal of its samples: what no conversion in memory can avoid
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/module_generator.h"
#include "core/convert_module.h"
#include "kvout/byte_reversal.h"
#include "modin/mod_header.h"
#include "patterns/pattern_translator.h"
#include "patterns/vector_rows.h"
#include "report/module_analysis.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int REPETITIONS = 21;

// ---- the simple reversal the compiler vectorises -------------------------------------

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BENCH_SIMPLE_AVX2 1
#if !defined(__clang__)
__attribute__((optimize("O3")))  // GCC vectorises loops fully only from -O3
#endif
__attribute__((target("avx2"), noinline)) void simpleReversal(const std::uint8_t* __restrict in,
                                                              std::uint8_t* __restrict out,
                                                              std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) out[k] = in[count - 1 - k];
}
bool simpleReversalRuns() { return __builtin_cpu_supports("avx2") != 0; }
#else
__attribute__((noinline)) void simpleReversal(const std::uint8_t* in, std::uint8_t* out,
                                              std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) out[k] = in[count - 1 - k];
}
bool simpleReversalRuns() { return true; }
#endif

// ---- modules ---------------------------------------------------------------------------

// The patterns of one module, with the header the translator reads sample volumes from.
struct PatternSet {
    ModHeader header;
    const std::uint8_t* patterns = nullptr;  // patternCount x 1024 bytes
};

struct Corpus {
    std::vector<Bytes> images;  // the modules that convert
    std::vector<PatternSet> sets;
    std::vector<const Bytes*> analyzed;  // the images, for the analysis
    std::int64_t cells = 0;
    std::string note;  // why there is none
};

bool patternSetOf(const Bytes& image, PatternSet& set) {
    ModSource source = ModSource::fromMemory(image);
    ModuleCheck check = checkModule(source);
    if (check.verdict != ModuleCheck::Verdict::Accepted) return false;
    std::size_t end = MOD_HEADER_SIZE + PATTERN_SIZE * static_cast<std::size_t>(check.header.patternCount);
    if (end > image.size()) return false;  // patterns cut short: zeros, not the file's cells
    set.header = check.header;
    set.patterns = image.data() + MOD_HEADER_SIZE;
    return true;
}

Corpus& corpus() {
    static Corpus all = [] {
        Corpus c;
        namespace fs = std::filesystem;
        fs::path folder = KAVRIN_CORPUS_DIR;
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            c.note = "skipped, " + folder.string() + " is not a folder (KAVRIN_CORPUS_DIR)";
            return c;
        }
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.is_regular_file()) paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            std::ifstream in(path, std::ios::binary);
            Bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            PatternSet probe;
            if (patternSetOf(image, probe) && probe.header.patternCount > 0) c.images.push_back(std::move(image));
        }
        for (const Bytes& image : c.images) {
            PatternSet set;
            patternSetOf(image, set);
            c.cells += std::int64_t{set.header.patternCount} * CELLS_PER_PATTERN;
            c.sets.push_back(set);
            c.analyzed.push_back(&image);
        }
        if (c.sets.empty()) c.note = "skipped, no module in " + folder.string() + " converts";
        return c;
    }();
    return all;
}

const Bytes& largestModule() {
    static const Bytes image = makeLargestModule();
    return image;
}

std::vector<PatternSet> generatedSets() {
    PatternSet set;
    patternSetOf(largestModule(), set);
    return {set};
}

std::int64_t cellsOf(const std::vector<PatternSet>& sets) {
    std::int64_t cells = 0;
    for (const PatternSet& set : sets) cells += std::int64_t{set.header.patternCount} * CELLS_PER_PATTERN;
    return cells;
}

// One size of module, as several songs of that size: converting one small song over and
// over would let the branch predictor learn its few patterns by heart and keep all of it
// in the first-level cache, which no real conversion gets. So every iteration takes the
// next song, and a size has as many as make up about the largest module.
struct SizedModule {
    std::string name;
    std::vector<Bytes> songs;
    std::size_t sampleOffset = 0;  // where the sample data begins

    std::size_t bytes() const { return songs[0].size(); }
};

std::size_t sampleOffsetOf(const Bytes& image) {
    std::size_t sampleBytes = 0;
    for (std::size_t n = 0; n < SAMPLE_COUNT; ++n) {
        std::size_t at = SAMPLE_HEADERS_OFFSET + SAMPLE_HEADER_SIZE * n + SAMPLE_LENGTH_FIELD;
        sampleBytes += 2 * (std::size_t{image[at]} << 8 | image[at + 1]);
    }
    return image.size() - sampleBytes;
}

std::vector<SizedModule>& sizedModules() {
    static std::vector<SizedModule> all;
    return all;
}

template <typename Make>
void addSized(std::string name, Make make) {
    SizedModule module{std::move(name), {make(0)}, 0};
    module.sampleOffset = sampleOffsetOf(module.songs[0]);
    std::size_t count = std::max<std::size_t>(1, LARGEST_MODULE_BYTES / module.bytes());
    for (std::uint64_t variant = 1; variant < count; ++variant) module.songs.push_back(make(variant));
    sizedModules().push_back(std::move(module));
}

// ---- benchmarks ------------------------------------------------------------------------

// The form the translator chooses on this machine, or the plain (cell by cell) one.
template <bool Plain>
void translateBench(benchmark::State& state, const std::vector<PatternSet>* sets) {
    if (sets->empty()) {
        state.SkipWithError("no modules");
        return;
    }
    for (auto _ : state) {
        for (const PatternSet& set : *sets) {
            PatternTranslator translator(set.header);
            for (int n = 0; n < set.header.patternCount; ++n) {
                const std::uint8_t* pattern = set.patterns + PATTERN_SIZE * static_cast<std::size_t>(n);
                auto payload = Plain ? translator.translatePatternPlain(pattern) : translator.translatePattern(pattern);
                benchmark::DoNotOptimize(payload.data());
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * cellsOf(*sets));
}

// The chosen form with the report's keys, as kavrin translates when it prints its notes.
void translateWithFactsBench(benchmark::State& state, const std::vector<PatternSet>* sets) {
    if (sets->empty()) {
        state.SkipWithError("no modules");
        return;
    }
    PatternFacts facts;
    for (auto _ : state) {
        for (const PatternSet& set : *sets) {
            PatternTranslator translator(set.header);
            for (int n = 0; n < set.header.patternCount; ++n) {
                const std::uint8_t* pattern = set.patterns + PATTERN_SIZE * static_cast<std::size_t>(n);
                benchmark::DoNotOptimize(translator.translatePattern(pattern, &facts).data());
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * cellsOf(*sets));
}

// kavrin's notes beyond the translation: the analysis from what the conversion kept of it.
void notesBench(benchmark::State& state, const std::vector<const Bytes*>* images) {
    struct Converted {
        ModSource source;
        ModHeader header;
        TranslationFacts facts;
    };
    std::vector<Converted> converted;
    std::int64_t cells = 0;
    for (const Bytes* image : *images) {
        Converted one{ModSource::fromMemory(*image), {}, {}};
        ModuleCheck check = checkModule(one.source);
        one.header = check.header;
        std::vector<std::uint8_t> kv;
        KvSink sink = KvSink::toMemory(kv);
        convertModule(one.source, one.header, sink, ProgressSink{}, {}, &one.facts);
        cells += std::int64_t{one.header.patternCount} * CELLS_PER_PATTERN;
        converted.push_back(std::move(one));
    }
    for (auto _ : state) {
        for (Converted& one : converted) {
            ModuleAnalysis analysis = analyzeModule(one.source, one.header, &one.facts);
            benchmark::DoNotOptimize(analysis.changes.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * cells);
}

// The analysis reads the module again, as kvinfo and kvplay do.
void analyzeBench(benchmark::State& state, const std::vector<const Bytes*>* images) {
    if (images->empty()) {
        state.SkipWithError("no modules");
        return;
    }
    std::int64_t cells = 0;
    for (const Bytes* image : *images) {
        PatternSet set;
        patternSetOf(*image, set);
        cells += std::int64_t{set.header.patternCount} * CELLS_PER_PATTERN;
    }
    for (auto _ : state) {
        for (const Bytes* image : *images) {
            ModSource source = ModSource::fromMemory(*image);
            ModuleCheck check = checkModule(source);
            ModuleAnalysis analysis = analyzeModule(source, check.header);
            benchmark::DoNotOptimize(analysis.changes.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * cells);
}

// Each of the largest module's 31 samples into one buffer of a sample's length, as the
// conversion does.
template <void (*Move)(const std::uint8_t*, std::uint8_t*, std::size_t)>
void sampleBench(benchmark::State& state) {
    const Bytes& image = largestModule();
    std::size_t first = sampleOffsetOf(image);
    std::size_t length = (image.size() - first) / SAMPLE_COUNT;
    Bytes out(length);
    for (auto _ : state) {
        for (std::size_t at = first; at + length <= image.size(); at += length) {
            Move(image.data() + at, out.data(), length);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size() - first));
}

void copyBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) { std::memcpy(out, in, count); }

void convertBench(benchmark::State& state, const SizedModule* module) {
    for (const Bytes& song : module->songs) {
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(module->bytes()));
}

// The whole conversion of every module of the corpus, plain or with --adapt.
template <bool Adapt>
void corpusConvertBench(benchmark::State& state) {
    const std::vector<const Bytes*>& images = corpus().analyzed;
    std::int64_t bytes = 0;
    for (const Bytes* image : images) bytes += static_cast<std::int64_t>(image->size());
    for (auto _ : state) {
        for (const Bytes* image : images) {
            MemoryConversion result = convertInMemory(*image, ConvertOptions{Adapt});
            benchmark::DoNotOptimize(result.kv.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

void adaptBench(benchmark::State& state, const SizedModule* module) {
    std::size_t next = 0;
    for (auto _ : state) {
        MemoryConversion result = convertInMemory(module->songs[next], ConvertOptions{true});
        benchmark::DoNotOptimize(result.kv.data());
        benchmark::ClobberMemory();
        next = (next + 1) % module->songs.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(module->bytes()));
}

void floorBench(benchmark::State& state, const SizedModule* module) {
    Bytes out(module->bytes());
    std::size_t samples = module->sampleOffset;
    std::size_t next = 0;
    for (auto _ : state) {
        const Bytes& in = module->songs[next];
        std::memcpy(out.data(), in.data(), samples);
        simpleReversal(in.data() + samples, out.data() + samples, in.size() - samples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        next = (next + 1) % module->songs.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(module->bytes()));
}

// ---- summary ---------------------------------------------------------------------------

double least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Keeps the least seconds per iteration of every benchmark next to the usual console
// output.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Aggregate ||
                run.aggregate_name != "least") {
                continue;
            }
            seconds_[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration, or 0 when the benchmark did not run.
    double seconds(const std::string& name) const {
        auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> seconds_;
};

const char* verdict(bool met) { return met ? "met" : "missed"; }

void printSummary(const SummaryReporter& reporter, const std::vector<PatternSet>& generated) {
    std::printf("\nleast of %d repetitions each\n", REPETITIONS);

    std::printf("\ntranslation in the %s form\n",
                vectorRowsAvailable() ? "vector (AVX-512, a row at a time)"
                : avx2RowsAvailable() ? "vector (AVX2, a row at a time)" : "plain (cell by cell)");
    std::printf("pattern cells      cells  translate ns  goal for translation  analyze ns  both ns  plain ns\n");
    auto cellLine = [&](const char* name, std::int64_t cells, double goal) {
        double translate = reporter.seconds(std::string("translate/") + name) / static_cast<double>(cells) * 1e9;
        double analyze = reporter.seconds(std::string("analyze/") + name) / static_cast<double>(cells) * 1e9;
        double plain = reporter.seconds(std::string("plain/") + name) / static_cast<double>(cells) * 1e9;
        if (translate <= 0) return;
        std::printf("%-10s %11lld %13.2f  at most %.0f: %-9s %11.2f %8.2f %9.2f\n", name, static_cast<long long>(cells),
                    translate, goal, verdict(translate <= goal), analyze, translate + analyze, plain);
    };
    cellLine("generated", cellsOf(generated), 4);
    if (corpus().sets.empty()) {
        std::printf("corpus     %s\n", corpus().note.c_str());
    } else {
        cellLine("corpus", corpus().cells, 3);
    }

    const Bytes& image = largestModule();
    auto sampleBytes = static_cast<double>(image.size() - sampleOffsetOf(image));
    double kavrin = reporter.seconds("reverse/kavrin");
    double simple = reporter.seconds("reverse/simple");
    double copy = reporter.seconds("reverse/memcpy");
    if (kavrin > 0 && copy > 0) {
        auto rate = [&](double s) { return s > 0 ? sampleBytes / s / 1e9 : 0.0; };
        std::printf("\nsample reversal, 31 x 65,534 bytes   GB/s\n");
        std::printf("  kavrin (reverseBytes)            %6.1f\n", rate(kavrin));
        std::printf("  simple byte loop, vectorised     %6.1f\n", rate(simple));
        std::printf("  memcpy, not reversed             %6.1f\n", rate(copy));
        std::printf("  kavrin/memcpy speed %.2f (goal at least 0.50: %s), kavrin/simple %.2f\n", copy / kavrin,
                    verdict(copy / kavrin >= 0.5), simple > 0 ? simple / kavrin : 0.0);
    }

    // kavrin --adapt: within 10 % of the plain conversion's time.
    std::printf("\nconversion with --adapt   plain ms   --adapt ms   --adapt/plain\n");
    auto adaptLine = [&](const std::string& name, double plain, double adapted) {
        if (plain <= 0 || adapted <= 0) return;
        std::printf("%-22s %10.3f %12.3f %10.3f (goal at most 1.10: %s)\n", name.c_str(), plain * 1e3,
                    adapted * 1e3, adapted / plain, verdict(adapted / plain <= 1.10));
    };
    adaptLine("corpus", reporter.seconds("corpus/plain"), reporter.seconds("corpus/adapt"));
    for (const SizedModule& module : sizedModules()) {
        adaptLine(module.name, reporter.seconds("convert/" + module.name), reporter.seconds("adapt/" + module.name));
    }

    std::printf("\nwhole conversion        bytes   convert ns/B   floor ns/B   convert/floor\n");
    // The fixed cost of a conversion (the intercept of the least-squares line through every
    // size), so that the cost per byte compares the work that grows with the module.
    std::vector<std::pair<double, double>> points;  // bytes, seconds
    for (const SizedModule& module : sizedModules()) {
        auto bytes = static_cast<double>(module.bytes());
        double convert = reporter.seconds("convert/" + module.name);
        double floor = reporter.seconds("floor/" + module.name);
        if (convert <= 0) continue;
        std::printf("%-12s %12zu %14.3f %12.3f %12.2f\n", module.name.c_str(), module.bytes(), convert / bytes * 1e9,
                    floor / bytes * 1e9, floor > 0 ? convert / floor : 0.0);
        if (module.name != "typical") points.emplace_back(bytes, convert);
    }
    if (points.size() >= 2) {
        double n = static_cast<double>(points.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (auto [x, y] : points) {
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        double fixed = std::max(0.0, (sy - slope * sx) / n);
        double minPerByte = 0;
        double maxPerByte = 0;
        for (auto [x, y] : points) {
            if (x < 100e3) continue;
            double perByte = (y - fixed) / x * 1e9;
            if (minPerByte == 0 || perByte < minPerByte) minPerByte = perByte;
            maxPerByte = std::max(maxPerByte, perByte);
        }
        if (minPerByte > 0) {
            std::printf("fixed cost %.1f us; cost per byte without it, 100 KB to largest: %.3f to %.3f ns, "
                        "max/min %.2f (goal at most 1.20: %s)\n",
                        fixed * 1e6, minPerByte, maxPerByte, maxPerByte / minPerByte,
                        verdict(maxPerByte / minPerByte <= 1.2));
        }
    }
}

template <typename Registered>
void repeat(Registered* benchmark) {
    benchmark->Repetitions(REPETITIONS)
        ->MinTime(0.05)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("least", least);
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<PatternSet> generated = generatedSets();
    static const std::vector<PatternSet>& real = corpus().sets;
    repeat(benchmark::RegisterBenchmark("translate/generated", translateBench<false>, &generated));
    repeat(benchmark::RegisterBenchmark("plain/generated", translateBench<true>, &generated));
    static const std::vector<const Bytes*> generatedImage = {&largestModule()};
    repeat(benchmark::RegisterBenchmark("analyze/generated", analyzeBench, &generatedImage));
    repeat(benchmark::RegisterBenchmark("translate-keys/generated", translateWithFactsBench, &generated));
    repeat(benchmark::RegisterBenchmark("notes/generated", notesBench, &generatedImage));
    if (!real.empty()) {
        repeat(benchmark::RegisterBenchmark("translate/corpus", translateBench<false>, &real));
        repeat(benchmark::RegisterBenchmark("plain/corpus", translateBench<true>, &real));
        repeat(benchmark::RegisterBenchmark("analyze/corpus", analyzeBench, &corpus().analyzed));
        repeat(benchmark::RegisterBenchmark("translate-keys/corpus", translateWithFactsBench, &real));
        repeat(benchmark::RegisterBenchmark("notes/corpus", notesBench, &corpus().analyzed));
        repeat(benchmark::RegisterBenchmark("corpus/plain", corpusConvertBench<false>));
        repeat(benchmark::RegisterBenchmark("corpus/adapt", corpusConvertBench<true>));
    }
    repeat(benchmark::RegisterBenchmark("reverse/kavrin", sampleBench<reverseBytes>));
    if (simpleReversalRuns()) repeat(benchmark::RegisterBenchmark("reverse/simple", sampleBench<simpleReversal>));
    repeat(benchmark::RegisterBenchmark("reverse/memcpy", sampleBench<copyBytes>));

    addSized("typical", [](std::uint64_t variant) { return makeTypicalModule(variant); });
    // Sizes pinned to whole patterns at the largest module's share of pattern bytes: sizes
    // picked in round kilobytes rounded the pattern count, and with it the share, by up to
    // 10 %, which showed as that much unevenness in the cost per byte.
    for (int patterns : {1, 4, 12, 36, 114}) {
        auto bytes = static_cast<std::size_t>(
            std::llround(static_cast<double>(patterns) * static_cast<double>(PATTERN_SIZE) *
                         static_cast<double>(LARGEST_MODULE_BYTES) / (256.0 * static_cast<double>(PATTERN_SIZE))));
        addSized(std::to_string((bytes + 512) / 1024) + "K",
                 [bytes](std::uint64_t variant) { return makeSizedModule(bytes, variant); });
    }
    addSized("largest", [](std::uint64_t variant) { return makeLargestModule(variant); });
    for (const SizedModule& module : sizedModules()) {
        repeat(benchmark::RegisterBenchmark(("convert/" + module.name).c_str(), convertBench, &module));
        repeat(benchmark::RegisterBenchmark(("adapt/" + module.name).c_str(), adaptBench, &module));
        if (simpleReversalRuns()) {
            repeat(benchmark::RegisterBenchmark(("floor/" + module.name).c_str(), floorBench, &module));
        }
    }

    // The repetitions of all benchmarks in random order, so that a spell of load on the
    // machine spreads over every size instead of raising one of them; the command line can
    // still turn it off.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int argCount = static_cast<int>(args.size());
    benchmark::Initialize(&argCount, args.data());
    if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, generated);
    benchmark::Shutdown();
    return 0;
}
