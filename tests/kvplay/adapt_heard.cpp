// Measures what kavrin --adapt closes, over a folder of modules: each channel of the KV
// song, as the playback model plays it, against the module as libopenmpt plays it, row by
// row (the first time libopenmpt plays each song position and row), for the plain and the
// adapted conversion. Prints the channel-rows that sound different (a note start, sound in
// one only, more than 10 cents, more than 3 dB), by reason; with KVPLAY_ADAPT_DETAIL set,
// by the effect of the channel's cell on the row as well (arpeggio apart from effect 0).
// Not a test: a figure.
//   kvplay_adapt_heard FOLDER [THREADS]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/convert_module.h"
#include "tests/kvplay/openmpt_rows.h"

namespace {

constexpr std::size_t ROW_LIMIT = 40000;

enum Reason { ONSET, SOUND, PITCH, LEVEL, REASONS };
const char* const REASON_NAMES[REASONS] = {"note start", "sound in one only", "pitch", "level"};

struct Tally {
    std::int64_t modules = 0;
    std::int64_t skipped = 0;  // not converted, not loaded, or samples where libopenmpt reads others
    std::int64_t channelRows = 0;
    std::int64_t unmatched = 0;  // KV rows libopenmpt never plays
    std::int64_t differ[2] = {0, 0};
    std::int64_t reasons[2][REASONS] = {};
    std::int64_t byEffect[2][17][REASONS] = {};  // the effect of the channel's cell on the row; 16: arpeggio

    void add(const Tally& other) {
        modules += other.modules;
        skipped += other.skipped;
        channelRows += other.channelRows;
        unmatched += other.unmatched;
        for (int a = 0; a < 2; ++a) {
            differ[a] += other.differ[a];
            for (int r = 0; r < REASONS; ++r) reasons[a][r] += other.reasons[a][r];
            for (int e = 0; e < 17; ++e) {
                for (int r = 0; r < REASONS; ++r) byEffect[a][e][r] += other.byEffect[a][e][r];
            }
        }
    }
};

Reason reasonOf(const HeardSound& model, const HeardSound& peer) {
    if (model.sounding != peer.sounding) return SOUND;
    if (model.onset != peer.onset) return ONSET;
    if (std::abs(centsApart(model, peer)) > CENTS_HEARD) return PITCH;
    return LEVEL;
}

Tally measureModule(const std::vector<std::uint8_t>& bytes) {
    Tally tally;
    MemoryConversion plain = convertInMemory(bytes);
    if (plain.outcome != MemoryConversion::Outcome::Converted ||
        std::max<std::int64_t>(0, (static_cast<std::int64_t>(plain.kv.size()))) == 0) {
        tally.skipped = 1;
        return tally;
    }
    ModSource source = ModSource::fromMemory(bytes);
    ModuleCheck check = checkModule(source);
    if (check.header.patternCount != trackerPatternCount(bytes)) {
        tally.skipped = 1;
        return tally;
    }
    std::optional<std::vector<HeardRow>> heard = openmptRows(bytes, ROW_LIMIT);
    if (!heard) {
        tally.skipped = 1;
        return tally;
    }
    std::map<std::pair<int, int>, std::size_t> firstVisit;
    for (std::size_t k = 0; k < heard->size(); ++k) firstVisit.emplace(std::make_pair((*heard)[k].order, (*heard)[k].row), k);
    MemoryConversion adapted = convertInMemory(bytes, ConvertOptions{true});
    std::vector<ModelRow> rows[2] = {modelRows(plain.kv), modelRows(adapted.kv)};
    tally.modules = 1;
    for (std::size_t k = 0; k < rows[0].size(); ++k) {
        auto found = firstVisit.find({rows[0][k].position, rows[0][k].row});
        if (found == firstVisit.end()) {
            tally.unmatched += CHANNEL_COUNT;
            continue;
        }
        const HeardRow& peer = (*heard)[found->second];
        int pattern = check.header.orderList.orders[static_cast<std::size_t>(rows[0][k].position)];
        for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
            std::size_t cellAt = static_cast<std::size_t>(MOD_HEADER_SIZE + pattern * PATTERN_SIZE) +
                                 (static_cast<std::size_t>(rows[0][k].row) * CHANNEL_COUNT + c) * 4;
            int effect = bytes[cellAt + 2] & 0x0F;
            int effectRow = effect == 0 && bytes[cellAt + 3] != 0 ? 16 : effect;
            // A tracker starts a note wherever a cell has one, but under a tone portamento:
            // its rule, as the measuring wave cannot tell a note start from the pass of a
            // loop that starts at the sample's first byte.
            HeardSound tracker = peer.channels[c];
            bool note = ((bytes[cellAt] & 0x0F) << 8 | bytes[cellAt + 1]) != 0;
            tracker.onset = tracker.sounding && note && effect != 3 && effect != 5;
            ++tally.channelRows;
            for (int a = 0; a < 2; ++a) {
                const HeardSound& model = rows[a][k].channels[c];
                if (!soundsDifferent(model, tracker)) continue;
                ++tally.differ[a];
                ++tally.reasons[a][reasonOf(model, tracker)];
                ++tally.byEffect[a][effectRow][reasonOf(model, tracker)];
            }
        }
    }
    return tally;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvplay_adapt_heard FOLDER [THREADS]\n");
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    unsigned threads = argc > 2 ? static_cast<unsigned>(std::stoi(argv[2])) : 4;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    Tally total;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t k = next++; k < files.size(); k = next++) {
                std::ifstream in(files[k], std::ios::binary);
                std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                Tally one = measureModule(bytes);
                std::lock_guard<std::mutex> guard(lock);
                total.add(one);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::printf("%lld modules compared, %lld skipped; %lld channel-rows compared (%lld more the KV song plays "
                "and libopenmpt never does)\n",
                static_cast<long long>(total.modules), static_cast<long long>(total.skipped),
                static_cast<long long>(total.channelRows), static_cast<long long>(total.unmatched));
    for (int a = 0; a < 2; ++a) {
        double share = total.channelRows == 0 ? 0 : 100.0 * static_cast<double>(total.differ[a]) /
                                                        static_cast<double>(total.channelRows);
        std::printf("%-8s %8lld sound different (%.1f %%):", a == 0 ? "plain" : "--adapt",
                    static_cast<long long>(total.differ[a]), share);
        for (int r = 0; r < REASONS; ++r) {
            std::printf(" %s %lld%s", REASON_NAMES[r], static_cast<long long>(total.reasons[a][r]),
                        r + 1 < REASONS ? "," : "\n");
        }
    }
    if (std::getenv("KVPLAY_ADAPT_DETAIL") != nullptr) {
        std::printf("by the row's effect: note start, sound in one only, pitch, level; plain | --adapt\n");
        for (int e = 0; e < 17; ++e) {
            if (e == 16) std::printf("arpeggio:");
            else std::printf("effect %X:", e);
            for (int a = 0; a < 2; ++a) {
                for (int r = 0; r < REASONS; ++r) std::printf(" %lld", static_cast<long long>(total.byEffect[a][e][r]));
                std::printf(a == 0 ? "  |" : "\n");
            }
        }
    }
    if (total.differ[0] > 0) {
        std::printf("--adapt leaves %.1f %% of the plain conversion's differences\n",
                    100.0 * static_cast<double>(total.differ[1]) / static_cast<double>(total.differ[0]));
    }
    return 0;
}
