// What the report names against what an independent player of the module (libxmp) hears:
// each channel of the KV song, as the model plays it, beside the module as libxmp plays
// it, row by row. Every note start or pitch that differs must lie on a channel whose
// cells since its last agreeing note the report marks (or play a sample it names): no
// change the comparison hears goes unnamed. Note starts and instruments are read at a
// row's first tick, pitches and levels at its last, when a row's slides have moved. A
// level more than 3 dB below libxmp's must follow a cell the report marks, with no row of
// agreeing levels between: the stretch of quiet the report tells.
#include <gtest/gtest.h>

#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "core/convert_module.h"
#include "patterns/pattern_event.h"
#include "modbuild/mod_builder.h"
#include "render/playback_model.h"
#include "render/song.h"
#include "report/module_analysis.h"
#include "tests/support/corpus_files.h"

namespace {

constexpr double USUAL_CLOCK = 3546895.0;
constexpr double PITCH_TOLERANCE = 0.01;  // the two clocks differ by 0.22 %
constexpr unsigned XMP_PERIOD_SCALE = 4096;

struct Heard {
    bool started = false;
    int instrument = 0;
    double frequency = 0;
    int volume = 0;  // 0..64, at the row's last tick
};
struct HeardRow {
    int position = 0, row = 0;
    std::array<Heard, CHANNEL_COUNT> channels{};
};

std::vector<HeardRow> rowsOfLibxmp(const std::vector<std::uint8_t>& module,
                                   const std::array<SampleInfo, SAMPLE_COUNT + 1>& samples) {
    std::vector<HeardRow> rows;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
        xmp_free_context(context);
        ADD_FAILURE() << "libxmp does not load the module";
        return rows;
    }
    xmp_start_player(context, 44100, 0);
    xmp_frame_info info{};
    for (int tick = 0; tick < 300000; ++tick) {
        if (xmp_play_frame(context) != 0) break;
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0) break;
        if (info.frame == 0) {
            HeardRow row{info.pos, info.row, {}};
            for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
                const xmp_channel_info& channel = info.channel_info[c];
                const xmp_event& event = channel.event;
                // A note of this row that restarted a sample with data stands at its first
                // byte; under a tone portamento a note restarts nothing.
                bool porta = event.fxt == EFFECT_TONE_PORTA || event.fxt == EFFECT_TONE_PORTA_VOLUME_SLIDE;
                int instrument = channel.instrument == 0xFF ? 0 : channel.instrument + 1;
                row.channels[c].started = event.note != 0 && channel.position == 0 && channel.period != 0 &&
                                          !porta && instrument >= 1 && instrument <= SAMPLE_COUNT &&
                                          samples[static_cast<std::size_t>(instrument)].length > 0;
                row.channels[c].instrument = instrument;
            }
            rows.push_back(row);
        }
        // Every tick of the row, so that the last one stays.
        for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
            unsigned period = info.channel_info[c].period;
            rows.back().channels[c].frequency = period == 0 ? 0 : USUAL_CLOCK * XMP_PERIOD_SCALE / period;
            rows.back().channels[c].volume = info.channel_info[c].volume;
        }
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return rows;
}

struct PlayedRow {
    RowPlace place;
    std::array<Heard, CHANNEL_COUNT> channels{};
};

std::vector<PlayedRow> rowsOfModel(const Song& song) {
    std::vector<PlayedRow> rows;
    Player player(song);
    while (player.nextRow()) {
        PlayedRow row{player.place(), {}};
        for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
            const ChannelPlay& channel = player.state().channels[c];
            row.channels[c] = {channel.started && channel.sample != 0, channel.sample,
                               channel.sample != 0 ? double(channel.frequency) : 0,
                               channel.sample != 0 ? 2 * channel.volume : 0};
        }
        rows.push_back(row);
    }
    return rows;
}

struct Comparison {
    int rows = 0;
    int differences = 0;  // channel rows where the two differ, all named
    std::vector<std::string> unnamed;
    int quieter = 0;       // channel rows of the same note more than 3 dB quieter in the game
    int quieterNamed = 0;  // ... on a channel the report marks since its last agreeing note
};

constexpr double QUIETER_RATIO = 1.4125;  // 3 dB
constexpr int QUIETER_FROM = 4;           // libxmp's level, 0..64

// Row by row while both play the same rows (the report names the song's timing when
// they part).
Comparison compare(const std::vector<std::uint8_t>& module) {
    Comparison result;
    ModSource source = ModSource::fromMemory(module);
    ModuleCheck check = checkModule(source);
    if (check.verdict != ModuleCheck::Verdict::Accepted) return result;
    ModuleAnalysis analysis = analyzeModule(source, check.header);
    MemoryConversion conversion = convertInMemory(module);
    SongLoad load = loadSong(conversion.kv, true);
    std::vector<PlayedRow> ours = rowsOfModel(load.song);
    std::vector<HeardRow> peer = rowsOfLibxmp(module, check.header.samples);

    // A sample the report names (its finetune) explains whatever its notes do.
    std::uint32_t namedSamples = 0;
    for (const Change& change : analysis.changes) {
        if (change.kind != ChangeKind::Finetune && change.kind != ChangeKind::FinetuneSlight) continue;
        for (const ChangePlace& place : change.places) namedSamples |= 1u << place.sample;
    }
    std::array<bool, CHANNEL_COUNT> marked{};  // since the channel's last agreeing note
    // For levels: since the channel's last row of agreeing levels, as a stretch of quiet
    // the report tells follows the change that starts it, whatever notes come on.
    std::array<bool, CHANNEL_COUNT> levelMarked{};
    for (std::size_t k = 0; k < std::min(ours.size(), peer.size()); ++k) {
        const PlayedRow& a = ours[k];
        const HeardRow& b = peer[k];
        if (a.place.position != b.position || a.place.row != b.row) break;
        ++result.rows;
        for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
            std::size_t cell = static_cast<std::size_t>(a.place.pattern) * 256 +
                               static_cast<std::size_t>(a.place.row) * CHANNEL_COUNT + c;
            std::uint32_t kinds = analysis.cellKinds[cell] & ~CELL_PLAYED;
            const Heard& x = a.channels[c];
            const Heard& y = b.channels[c];
            bool agreeingNote = x.started && y.started && x.instrument == y.instrument &&
                                std::abs(x.frequency / y.frequency - 1) < PITCH_TOLERANCE;
            if (agreeingNote && kinds == 0) marked[c] = false;
            marked[c] = marked[c] || kinds != 0;
            // A pitch is compared where both sound one (libxmp keeps a period for a sample
            // without data, or after a note that never sounded).
            bool differs = x.started != y.started ||
                           (x.frequency > 0 && y.frequency > 0 &&
                            std::abs(x.frequency / y.frequency - 1) >= PITCH_TOLERANCE);
            bool quieter = x.frequency > 0 && y.frequency > 0 && x.volume * QUIETER_RATIO < y.volume &&
                           y.volume >= QUIETER_FROM;
            if (!quieter && kinds == 0) levelMarked[c] = false;
            levelMarked[c] = levelMarked[c] || kinds != 0;
            if (!differs) {
                // More than 3 dB quieter in the game where both sound a pitch (libxmp's
                // level 0 may be a sample that ended, which the model's state does not
                // tell, so louder in the game is not compared).
                if (quieter) {
                    ++result.quieter;
                    bool named = levelMarked[c] || marked[c] || ((namedSamples >> x.instrument) & 1u) != 0;
                    result.quieterNamed += named;
                    if (!named && result.unnamed.size() < 5) {
                        std::ostringstream what;
                        what << "position " << b.position << " row " << b.row << " channel " << c + 1 << " (pattern "
                             << a.place.pattern << "): the game at level " << x.volume << ", the tracker at "
                             << y.volume << " (0..64)";
                        result.unnamed.push_back(what.str());
                    }
                }
                continue;
            }
            ++result.differences;
            bool named = marked[c] || ((namedSamples >> x.instrument) & 1u) != 0;
            if (!named && result.unnamed.size() < 5) {
                std::ostringstream what;
                what << "position " << b.position << " row " << b.row << " channel " << c + 1 << " (pattern "
                     << a.place.pattern << "): the game " << (x.started ? "starts" : "holds") << " at "
                     << x.frequency << " Hz, the tracker " << (y.started ? "starts" : "holds") << " at "
                     << y.frequency << " Hz";
                result.unnamed.push_back(what.str());
            }
        }
    }
    return result;
}

// The notes C-1 to B-3.
constexpr int PERIODS[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Notes with and without instruments, and every effect that keeps the song's timing,
// over samples some of which are finetuned.
std::vector<std::uint8_t> randomSong(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    ModBuilder mod;
    constexpr int SAMPLES = 4;
    for (int n = 1; n <= SAMPLES; ++n) {
        std::vector<std::uint8_t> data(2000);
        for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(pick(0, 255));
        mod.sample(n, {.lengthWords = 1000, .volume = static_cast<std::uint8_t>(pick(20, 64)),
                       .loopStartWords = 0, .loopLengthWords = 1000, .data = data,
                       .finetune = static_cast<std::uint8_t>(n == 4 ? pick(1, 15) : 0)});
    }
    constexpr int EFFECTS[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0xA, 0xC, 0xF};
    for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
        for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
            ModCell cell;
            int roll = pick(0, 99);
            if (roll < 50) cell.period = PERIODS[pick(0, std::size(PERIODS) - 1)];
            if (row == 0 || pick(0, 99) < 40) cell.instrument = pick(1, SAMPLES);
            if (pick(0, 99) < 40) {
                cell.effect = EFFECTS[pick(0, std::size(EFFECTS) - 1)];
                cell.param = cell.effect == 0xF ? pick(1, 31) : cell.effect == 0xC ? pick(0, 64) : pick(0, 255);
                if (cell.effect == 0xA) cell.param = pick(0, 1) != 0 ? pick(1, 15) : pick(1, 15) << 4;
            }
            if (row == 0) cell.period = PERIODS[pick(0, std::size(PERIODS) - 1)];
            mod.cell(0, row, channel, cell);
        }
    }
    mod.orders({0});
    return mod.build();
}

TEST(Completeness, EveryDifferenceTheTrackerHearsOnGeneratedSongsIsNamed) {
    int differences = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Comparison result = compare(randomSong(seed));
        EXPECT_EQ(result.rows, 64) << "seed " << seed;
        for (const std::string& line : result.unnamed) ADD_FAILURE() << "seed " << seed << ": " << line;
        differences += result.differences;
    }
    EXPECT_GT(differences, 0) << "the songs differ somewhere, or the comparison sees nothing";
    std::cout << differences << " channel rows differ, all at changes the report names\n";
}

}  // namespace

namespace {

// Where libxmp reads the module otherwise than the file says, so that the two do not
// play the same song to begin with.
const char* const READ_OTHERWISE[] = {
    "libxmp-m-acidfunk.wow",    // an 8-channel module of another tracker under the M.K. tag
    "libxmp-m-crystals.mod",    // libxmp starts notes where the file's cells are empty
    "libxmp-m-mod.sad-song",    // likewise
    "libxmp-m-sundance.mod",    // a note naming an empty sample keeps the old one sounding
    "qb64-believe.mod",         // a plain note 1.2 % low after arpeggios on the channel
};

constexpr int CORPUS_PARTS = 8;  // the corpus in parts, each a short test

class CorpusCompleteness : public testing::TestWithParam<int> {};

TEST_P(CorpusCompleteness, EveryDifferenceTheTrackerHearsIsNamed) {
    std::filesystem::path corpus = KAVRIN_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no module corpus at " << corpus;
    std::vector<std::filesystem::path> files = corpusFiles(corpus);
    int modules = 0;
    std::int64_t rows = 0;
    std::int64_t differences = 0;
    std::int64_t quieter = 0;
    std::int64_t quieterNamed = 0;
    for (std::size_t k = static_cast<std::size_t>(GetParam()); k < files.size(); k += CORPUS_PARTS) {
        const std::filesystem::path& file = files[k];
        std::string name = file.filename().string();
        if (std::find(std::begin(READ_OTHERWISE), std::end(READ_OTHERWISE), name) != std::end(READ_OTHERWISE)) {
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ModSource source = ModSource::fromMemory(bytes);
        if (checkModule(source).verdict != ModuleCheck::Verdict::Accepted) continue;
        Comparison result = compare(bytes);
        ++modules;
        rows += result.rows;
        differences += result.differences;
        quieter += result.quieter;
        quieterNamed += result.quieterNamed;

        for (const std::string& line : result.unnamed) ADD_FAILURE() << name << ": " << line;
    }
    std::cout << modules << " corpus modules, " << rows << " rows compared, " << differences
              << " channel rows differ, all at changes the report names\n";
    // Levels too, every quieter row named as every note and pitch is (above); the share
    // of all the channel rows that sound different, for the record, at least 99.5 %.
    double covered = differences + quieter == 0 ? 1.0 : double(differences + quieterNamed) / double(differences + quieter);
    std::cout << quieter << " more are over 3 dB quieter in the game, " << quieterNamed << " of them at changes "
              << "the report names: " << covered * 100 << " % of all covered\n";
    EXPECT_GE(covered, 0.995);
}

INSTANTIATE_TEST_SUITE_P(Part, CorpusCompleteness, testing::Range(0, CORPUS_PARTS));

}  // namespace
