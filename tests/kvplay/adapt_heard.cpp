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
    std::int64_t outOfReach[2] = {0, 0};  // of `differ`: rows no event of the KV file can change
    std::int64_t reasons[2][REASONS] = {};
    std::int64_t byEffect[2][17][REASONS] = {};  // the effect of the channel's cell on the row; 16: arpeggio
    std::map<std::string, std::int64_t> causes;  // KVPLAY_ADAPT_CAUSES: --adapt's differences, finer

    void add(const Tally& other) {
        modules += other.modules;
        skipped += other.skipped;
        channelRows += other.channelRows;
        unmatched += other.unmatched;
        for (int a = 0; a < 2; ++a) {
            differ[a] += other.differ[a];
            outOfReach[a] += other.outOfReach[a];
            for (int r = 0; r < REASONS; ++r) reasons[a][r] += other.reasons[a][r];
            for (int e = 0; e < 17; ++e) {
                for (int r = 0; r < REASONS; ++r) byEffect[a][e][r] += other.byEffect[a][e][r];
            }
        }
        for (const auto& [key, count] : other.causes) causes[key] += count;
    }
};

Reason reasonOf(const HeardSound& model, const HeardSound& peer) {
    if (model.sounding != peer.sounding) return SOUND;
    if (model.onset != peer.onset) return ONSET;
    if (std::abs(centsApart(model, peer)) > CENTS_HEARD) return PITCH;
    return LEVEL;
}

// A finer cause of one difference: the reason (which side sounds, for sound in one only),
// the effect of the row (extended commands by their first nibble, arpeggio apart), and
// the effect of the channel's cell on the row before, in the KV song's order.
std::string effectName(const std::vector<std::uint8_t>& bytes, std::size_t cellAt) {
    if (cellAt == 0) return "-";
    int effect = bytes[cellAt + 2] & 0x0F;
    int param = bytes[cellAt + 3];
    char name[8];
    if (effect == 0) std::snprintf(name, sizeof name, "%s", param != 0 ? "arp" : "0");
    else if (effect == 0xE) std::snprintf(name, sizeof name, "E%X", param >> 4);
    else std::snprintf(name, sizeof name, "%X", effect);
    return name;
}

std::string causeOf(const std::vector<std::uint8_t>& bytes, std::size_t cellAt, const HeardSound& model,
                    const HeardSound& peer, std::size_t previousAt) {
    std::string key;
    Reason reason = reasonOf(model, peer);
    if (reason == SOUND) key = model.sounding ? "sound:kv-only" : "sound:tracker-only";
    else key = REASON_NAMES[reason];
    bool note = ((bytes[cellAt] & 0x0F) << 8 | bytes[cellAt + 1]) != 0;
    int instrument = (bytes[cellAt] & 0xF0) | bytes[cellAt + 2] >> 4;
    key += note ? " note" : " -";
    key += instrument != 0 ? " ins" : " -";
    if (reason == SOUND) {
        int sample = model.sounding ? model.sample : 0;
        if (sample > 0 && sample <= SAMPLE_COUNT) {
            std::size_t header = static_cast<std::size_t>(SAMPLE_HEADERS_OFFSET + (sample - 1) * SAMPLE_HEADER_SIZE);
            bool loops = (bytes[header + 28] << 8 | bytes[header + 29]) > 1;
            key += loops ? " loops" : " once";
        }
    }
    return key + " | " + effectName(bytes, cellAt) + " after " + effectName(bytes, previousAt);
}

// Whether a cell moves the pitch or the volume within its row in a tracker while its
// slot holds no event: an empty cell but for an arpeggio, a vibrato, a tremolo, a tone
// portamento with volume slide, or an extended command that slides, retriggers, cuts or
// delays. No value in the KV file can change what such a row sounds like.
bool outOfReachCell(const std::uint8_t* cell) {
    int period = (cell[0] & 0x0F) << 8 | cell[1];
    int instrument = (cell[0] & 0xF0) | cell[2] >> 4;
    int effect = cell[2] & 0x0F;
    int param = cell[3];
    if (period != 0 || instrument != 0) return false;
    switch (effect) {
        case 0x0: return param != 0;
        case 0x4:
        case 0x5:
        case 0x6:
        case 0x7: return true;
        case 0xE: {
            int command = param >> 4;
            return command == 0x1 || command == 0x2 || command == 0x9 || command == 0xA || command == 0xB ||
                   command == 0xC || command == 0xD;
        }
        default: return false;
    }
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
    bool causes = std::getenv("KVPLAY_ADAPT_CAUSES") != nullptr;
    std::array<std::size_t, CHANNEL_COUNT> previous{};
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
                if (outOfReachCell(bytes.data() + cellAt)) ++tally.outOfReach[a];
                ++tally.reasons[a][reasonOf(model, tracker)];
                ++tally.byEffect[a][effectRow][reasonOf(model, tracker)];
                if (a == 1 && causes) ++tally.causes[causeOf(bytes, cellAt, model, tracker, previous[c])];
            }
            previous[c] = cellAt;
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
    if (!total.causes.empty()) {
        std::vector<std::pair<std::int64_t, std::string>> sorted;
        for (const auto& [key, count] : total.causes) sorted.emplace_back(count, key);
        std::sort(sorted.rbegin(), sorted.rend());
        std::printf("--adapt's differences by cause (the row's cell | its effect after the one before):\n");
        for (std::size_t k = 0; k < sorted.size() && k < 60; ++k) {
            std::printf("%8lld  %s\n", static_cast<long long>(sorted[k].first), sorted[k].second.c_str());
        }
    }
    if (total.differ[0] > 0) {
        std::printf("--adapt leaves %.1f %% of the plain conversion's differences\n",
                    100.0 * static_cast<double>(total.differ[1]) / static_cast<double>(total.differ[0]));
        std::int64_t within[2] = {total.differ[0] - total.outOfReach[0], total.differ[1] - total.outOfReach[1]};
        std::printf("of them in rows whose cell moves the pitch or the volume within the row and gives no\n"
                    "event, which no KV value can change: plain %lld, --adapt %lld;\n"
                    "without those rows --adapt leaves %.1f %% (%lld of %lld)\n",
                    static_cast<long long>(total.outOfReach[0]), static_cast<long long>(total.outOfReach[1]),
                    within[0] > 0 ? 100.0 * static_cast<double>(within[1]) / static_cast<double>(within[0]) : 0.0,
                    static_cast<long long>(within[1]), static_cast<long long>(within[0]));
    }
    return 0;
}
