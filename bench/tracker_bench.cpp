// kavrin_tracker_bench: the module analysis behind every report (kavrin's note, kvinfo
// --mod, the APIs, the page) and the tracker walk inside it, on a typical module and on
// the modules whose timing is hardest to follow: loops nested in four channels, a skip
// chain through missing patterns, jumps on every row, delays on every row, and loops that
// take a step a row until the walk's steps run out. Prints
// Google Benchmark's table (least time of 15 repetitions), then each module's time and
// peak heap memory beside the typical module's, with the goal: no module costs the
// analysis more than 10 ms or 4 MiB over a typical one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/module_generator.h"
#include "core/convert_module.h"
#include "modbuild/tangled_timing.h"
#include "report/module_analysis.h"

// ---- heap use: every allocation of the process counted, its peak kept -------------------

namespace {

// Bytes requested and not yet released, without the headers. Both counters are atomic because the
// replaced operators serve whichever thread allocates.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};
// Room kept ahead of each allocation for its size. Using the strictest ordinary alignment as the
// length keeps the caller's pointer as well aligned as malloc's own.
constexpr std::size_t HEADER = alignof(std::max_align_t);

// Stores the requested size at the start of the malloc block and hands out the address just past
// the header. With a 16-byte header, a request for 100 bytes takes 116 from malloc but counts as
// 100.
void* allocate(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    std::size_t live = liveBytes += size;
    std::size_t peak = peakBytes.load();
    // Raises the peak without a lock. A failed exchange reloads peak, so the loop ends once this
    // thread has stored its value or another has stored one at least as high.
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block + HEADER;
}

// Takes only pointers that came from allocate, since it steps back over the header to find the
// size and the address malloc returned. Null has no header and must leave first.
void release(void* pointer) {
    if (pointer == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - HEADER;
    liveBytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
// The size passed in is ignored; the header already holds the one that was counted.
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int REPETITIONS = 15;

struct Subject {
    const char* name;
    Bytes image;
};

// Built once, on the first call, and kept until exit, so the registered benchmarks can hold
// pointers to its elements. The typical module must stay first, because printSummary takes its
// baseline from it before comparing the others.
const std::vector<Subject>& subjects() {
    static const std::vector<Subject> all = {
        {"typical", makeTypicalModule()},
        {"nested-loops", nestedLoopsModule()},
        {"missing-skip-chain", missingSkipChainModule()},
        {"jumps-every-row", jumpsEveryRowModule()},
        {"delays-every-row", delaysEveryRowModule()},
        {"step-heavy-loops", stepHeavyLoopsModule()},
    };
    return all;
}

ModuleAnalysis analysisOf(const Bytes& image) {
    ModSource source = ModSource::fromMemory(image);
    ModuleCheck check = checkModule(source);
    // A module that fails the check would give a time for no analysis at all, so the run stops
    // instead.
    if (check.verdict != ModuleCheck::Verdict::Accepted) std::abort();
    return analyzeModule(source, check.header);
}

// What trackerTiming takes, cut out beforehand so that the walk can be measured without the check
// and the copying.
struct Walkable {
    OrderList orders;
    Bytes patterns;
};

Walkable walkableOf(const Bytes& image) {
    ModSource source = ModSource::fromMemory(image);
    ModuleCheck check = checkModule(source);
    Walkable walkable;
    walkable.orders = check.header.orderList;
    // The count is held at zero or above before the cast, as a negative one would turn into a huge
    // unsigned size. The image must hold this many bytes after its header.
    std::size_t bytes = static_cast<std::size_t>(std::max<int>(check.header.patternCount, 0)) * PATTERN_SIZE;
    walkable.patterns.assign(image.begin() + MOD_HEADER_SIZE,
                             image.begin() + MOD_HEADER_SIZE + static_cast<std::ptrdiff_t>(bytes));
    return walkable;
}

void analyzeBench(benchmark::State& state, const Subject* subject) {
    for (auto _ : state) {
        ModuleAnalysis analysis = analysisOf(subject->image);
        // Using the result keeps the optimizer from dropping the work being timed.
        benchmark::DoNotOptimize(analysis.tracker.seconds);
    }
}

void walkBench(benchmark::State& state, const Subject* subject) {
    // Prepared outside the timed loop, so only the walk counts.
    Walkable walkable = walkableOf(subject->image);
    for (auto _ : state) {
        TrackerTiming timing = trackerTiming(walkable.orders, walkable.patterns);
        benchmark::DoNotOptimize(timing.seconds);
    }
}

// The most heap memory live at once during FN, above what was live before it.
template <typename Fn>
std::size_t peakDuring(Fn fn) {
    std::size_t before = liveBytes.load();
    // Restarting the peak at the current level makes the difference the run's own: 3 MiB live
    // before and 5 MiB at the highest gives 2 MiB. Calls must not be nested, since an inner one
    // would reset the outer one's peak.
    peakBytes = before;
    fn();
    return peakBytes.load() - before;
}

double least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Prints the usual table and also keeps each benchmark's least time for printSummary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "least") continue;
            // The adjusted time is in the run's own unit, so dividing by units per second gives
            // seconds: 2500 microseconds / 1e6 = 0.0025.
            seconds_[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Zero for a name that did not run, for instance one left out by a benchmark filter.
    double seconds(const std::string& name) const {
        auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> seconds_;
};

void printSummary(const SummaryReporter& reporter) {
    constexpr double MIB = 1024.0 * 1024.0;
    constexpr double TIME_GOAL_MS = 10;
    constexpr double MEMORY_GOAL_MIB = 4;
    std::printf("\nleast of %d repetitions; peak heap memory of one run\n", REPETITIONS);
    std::printf("%-20s %12s %12s %14s %14s %14s  %s\n", "module", "analysis ms", "walk ms", "analysis MiB",
                "walk MiB", "tracker rows", "over typical: time, memory");
    double typicalMs = 0;
    double typicalMib = 0;
    for (const Subject& subject : subjects()) {
        double analysisMs = reporter.seconds(std::string("analyze/") + subject.name) * 1e3;
        double walkMs = reporter.seconds(std::string("walk/") + subject.name) * 1e3;
        // Memory is measured here in one separate run, after the timed ones.
        ModuleAnalysis kept;
        double analysisMib = static_cast<double>(peakDuring([&] { kept = analysisOf(subject.image); })) / MIB;
        // Made before the measurement starts, so the copied patterns are not charged to the walk.
        Walkable walkable = walkableOf(subject.image);
        TrackerTiming timing;
        double walkMib = static_cast<double>(peakDuring([&] {
                             timing = trackerTiming(walkable.orders, walkable.patterns);
                         })) /
                         MIB;
        if (std::string(subject.name) == "typical") {
            typicalMs = analysisMs;
            typicalMib = analysisMib;
        }
        double extraMs = analysisMs - typicalMs;
        double extraMib = analysisMib - typicalMib;
        std::printf("%-20s %12.3f %12.3f %14.3f %14.3f %14lld  %+.3f ms, %+.3f MiB (goal at most %.0f ms, %.0f MiB: %s)%s\n",
                    subject.name, analysisMs, walkMs, analysisMib, walkMib, static_cast<long long>(timing.rows),
                    extraMs, extraMib, TIME_GOAL_MS, MEMORY_GOAL_MIB,
                    extraMs <= TIME_GOAL_MS && extraMib <= MEMORY_GOAL_MIB ? "met" : "missed",
                    timing.tangled ? ", too tangled" : timing.endless ? ", endless" : "");
    }
}

// The name "least" must match the one ReportRuns looks for, or the summary shows zeros. Each
// repetition lasts at least 0.02 s, so 15 take 0.3 s or more per benchmark.
template <typename Registered>
void repeat(Registered* benchmark) {
    benchmark->Repetitions(REPETITIONS)
        ->MinTime(0.02)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("least", least)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Subject& subject : subjects()) {
        repeat(benchmark::RegisterBenchmark((std::string("analyze/") + subject.name).c_str(), analyzeBench, &subject));
        repeat(benchmark::RegisterBenchmark((std::string("walk/") + subject.name).c_str(), walkBench, &subject));
    }
    // Handles the library's own flags and removes them from argv; whatever remains is reported as
    // unrecognized and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
