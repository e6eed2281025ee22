// The render against an independent player of the original module (libxmp), for modules
// whose cells hold only notes, instruments and speeds, so that the conversion loses and
// bakes in nothing: row by row, the same song positions and rows, the same speed, and per
// channel the same note starts, instruments and pitches (within 1 %: the engine's clock
// is 3538968, the usual one 3546895). libxmp is read at the first tick of each row.
#include <gtest/gtest.h>

#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/convert_module.h"
#include "patterns/pattern_event.h"
#include "render/mixer.h"
#include "render/playback_model.h"
#include "render/song.h"
#include "modbuild/mod_builder.h"
#include "tests/support/corpus_files.h"

namespace {

constexpr double USUAL_CLOCK = 3546895.0;  // what MOD players divide by a period
constexpr double PITCH_TOLERANCE = 0.01;
constexpr unsigned XMP_PERIOD_SCALE = 4096;  // libxmp reports periods times 4096
constexpr std::size_t MOD_FINETUNE_FIELD = 24;  // in a sample header, low nibble

struct ChannelSeen {
    bool started = false;
    bool playable = false;   // the note that started names a sample with data
    int instrument = 0;      // 1..31; 0: none yet
    double frequency = 0;    // Hz; 0: none
    std::int64_t position = 0;  // the byte of the sample the row starts at
};

struct RowSeen {
    int position = 0, row = 0, speed = 0;
    std::array<ChannelSeen, CHANNEL_COUNT> channels{};
};

std::vector<RowSeen> rowsOfLibxmp(const std::vector<std::uint8_t>& module) {
    std::vector<RowSeen> rows;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
        xmp_free_context(context);
        ADD_FAILURE() << "libxmp does not load the module";
        return rows;
    }
    xmp_start_player(context, 44100, 0);
    xmp_frame_info info{};
    // A song of 128 positions of 64 rows at speed 31 has about 254,000 ticks.
    for (int tick = 0; tick < 300000; ++tick) {
        if (xmp_play_frame(context) != 0) break;
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0) break;  // back at the start: the song has ended
        if (info.frame != 0) continue;
        RowSeen row{info.pos, info.row, info.speed, {}};
        for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
            const xmp_channel_info& channel = info.channel_info[c];
            ChannelSeen& seen = row.channels[c];
            // A note of this row that restarted the sample stands at its first byte.
            seen.started = channel.event.note != 0 && channel.position == 0;
            seen.instrument = channel.instrument == 0xFF ? 0 : channel.instrument + 1;
            seen.frequency = channel.period == 0 ? 0 : USUAL_CLOCK * XMP_PERIOD_SCALE / channel.period;
            // libxmp plays nothing, and reports no instrument, for a sample without data.
            seen.playable = seen.instrument != 0 && channel.period != 0;
            seen.position = channel.position;
        }
        rows.push_back(row);
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return rows;
}

constexpr std::int32_t RATE = 44100;  // libxmp's too

// The model's rows, each mixed after it is recorded, so that the voices move on as they
// sound (mono: the side a channel is mixed to does not matter here).
std::vector<RowSeen> rowsOfModel(const Song& song) {
    std::vector<RowSeen> rows;
    Player player(song);
    Mixer mixer(RATE, Layout::Mono);
    std::vector<std::int16_t> frames;
    while (player.nextRow()) {
        RowSeen row{player.place().position, player.place().row, player.state().speed / SPEED_SCALE, {}};
        for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
            const ChannelPlay& channel = player.state().channels[c];
            row.channels[c] = {channel.started, channel.sample != 0, channel.instrument,
                               double(channel.frequency), channel.position};
        }
        rows.push_back(row);
        frames.assign(static_cast<std::size_t>(frameAt(player.rowEnd(), RATE) - frameAt(player.rowStart(), RATE)), 0);
        mixer.mix(player.state(), song, frames);
    }
    return rows;
}

// Where a looping voice stands in its sample, the two players' clocks apart: the bytes
// played since the note started (by the model's pitch and rows), and what each player
// has made of them.
struct LoopPlace {
    double played = 0;  // bytes since the note started, loops unrolled
    bool wrapped = false;
};

// The byte `played` bytes into a sample that loops over [start, end).
double wrappedByte(double played, const SongSample& sample) {
    if (played < sample.loopEnd) return played;
    double loop = sample.loopEnd - sample.loopStart;
    return sample.loopStart + std::fmod(played - sample.loopEnd, loop);
}

// How far apart two bytes of a sample are, going round the loop either way when both lie
// in it (a byte past the loop's end is not in it: no voice should stand there once it
// has wrapped).
double loopDistance(double a, double b, const SongSample& sample) {
    double loop = sample.loopEnd - sample.loopStart;
    double apart = std::abs(a - b);
    bool bothInLoop = std::min(a, b) >= sample.loopStart && std::max(a, b) < sample.loopEnd;
    return bothInLoop ? std::min(apart, loop - apart) : apart;
}

struct Compared {
    int channelRows = 0;
    int wrappedLoopRows = 0;  // of a looping voice past its first loop end
};

// For a voice whose sample loops: the model stands at the byte the bytes played so far
// give, and libxmp near it, going round the loop, once the voice has wrapped as well as
// before. The row's length moves the count on for the next row.
void compareLoopPlace(const Song& song, const ChannelSeen& x, const ChannelSeen& y, LoopPlace& place,
                      const RowSeen& row, const std::string& at, Compared& compared) {
    const SongSample& sample = song.samples[static_cast<std::size_t>(x.instrument)];
    if (x.started) place = LoopPlace{};
    if (sample.loops() && x.frequency > 0) {
        double ours = wrappedByte(place.played, sample);
        // Within the bytes a row's frames, counted whole, can round away.
        EXPECT_LE(loopDistance(ours, double(x.position), sample), 2.0)
            << at << ": the model at byte " << x.position << " of a loop " << sample.loopStart << ".." << sample.loopEnd
            << " after " << place.played << " bytes";
        // libxmp runs about 0.35 % faster here (its clock, its fixed-point steps): slack
        // that grows with the bytes played, and the comparison only where the slack is
        // well short of the loop, so that a wrap at the wrong place shows.
        double slack = 4 + place.played * 0.006;
        if (slack < (sample.loopEnd - sample.loopStart) / 4.0) {
            EXPECT_LE(loopDistance(double(x.position), double(y.position), sample), slack)
                << at << ": libxmp at byte " << y.position << " of a loop " << sample.loopStart << ".."
                << sample.loopEnd << " after " << place.played << " bytes, the model at " << x.position;
            if (place.played > sample.loopEnd) ++compared.wrappedLoopRows;
        }
    }
    place.played += x.frequency * row.speed * SPEED_SCALE / SPEED_UNITS_PER_SECOND;
}

// Compares row by row; returns the number of channel rows compared and of those that
// checked a looping voice after it wrapped.
Compared compareWithLibxmp(const std::vector<std::uint8_t>& module, const std::string& name) {
    MemoryConversion conversion = convertInMemory(module);
    EXPECT_EQ(conversion.outcome, MemoryConversion::Outcome::Converted) << name;
    SongLoad load = loadSong(conversion.kv, true);
    EXPECT_EQ(load.problem, "") << name;
    std::vector<RowSeen> ours = rowsOfModel(load.song);
    std::vector<RowSeen> peer = rowsOfLibxmp(module);
    EXPECT_EQ(ours.size(), peer.size()) << name << ": rows in the song";
    Compared compared;
    std::array<LoopPlace, CHANNEL_COUNT> loops{};
    // Whether the channel's last note started a sample in both; until then there is no
    // instrument or pitch to compare.
    std::array<bool, CHANNEL_COUNT> soundingInBoth{};
    for (std::size_t k = 0; k < std::min(ours.size(), peer.size()); ++k) {
        const RowSeen& a = ours[k];
        const RowSeen& b = peer[k];
        std::string where = name + " position " + std::to_string(b.position) + " row " + std::to_string(b.row);
        if (a.position != b.position || a.row != b.row) {
            ADD_FAILURE() << where << ": the model is at position " << a.position << " row " << a.row;
            return compared;
        }
        EXPECT_EQ(a.speed, b.speed) << where;
        for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
            const ChannelSeen& x = a.channels[c];
            const ChannelSeen& y = b.channels[c];
            std::string at = where + " channel " + std::to_string(c + 1);
            EXPECT_EQ(x.started, y.started) << at << ": note start";
            if (x.started && y.started) {
                EXPECT_EQ(x.playable, y.playable) << at << ": the note plays a sample";
                soundingInBoth[c] = x.playable && y.playable;
            }
            if (!soundingInBoth[c]) continue;
            EXPECT_EQ(x.instrument, y.instrument) << at << ": instrument";
            EXPECT_GT(y.frequency, 0) << at;
            if (y.frequency > 0) {
                EXPECT_LT(std::abs(x.frequency / y.frequency - 1), PITCH_TOLERANCE)
                    << at << ": pitch " << x.frequency << " Hz against " << y.frequency << " Hz";
            }
            ++compared.channelRows;
            compareLoopPlace(load.song, x, y, loops[c], a, at, compared);
        }
    }
    return compared;
}

// The notes C-1 to B-3 of the usual period table.
constexpr int PERIODS[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Notes with and without instrument, rests and speeds 1..31, nothing else.
std::vector<std::uint8_t> randomSong(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    ModBuilder mod;
    constexpr int SAMPLES = 5;
    for (int n = 1; n <= SAMPLES; ++n) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(pick(100, 3000)) * 2);
        for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(pick(0, 255));
        ModSample sample{.lengthWords = static_cast<std::uint16_t>(data.size() / 2),
                         .volume = static_cast<std::uint8_t>(pick(0, 64)), .data = data};
        if (n % 2 == 0) {
            sample.loopStartWords = static_cast<std::uint16_t>(sample.lengthWords / 4);
            sample.loopLengthWords = static_cast<std::uint16_t>(sample.lengthWords / 2);
        }
        mod.sample(n, sample);
    }
    constexpr int PATTERNS = 3;
    for (int p = 0; p < PATTERNS; ++p) {
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
                int roll = pick(0, 99);
                ModCell cell;
                if (roll < 45) {
                    cell.period = PERIODS[pick(0, std::size(PERIODS) - 1)];
                    // The first note of a channel names its instrument; later ones may not.
                    cell.instrument = (p == 0 && row < 4) || roll < 30 ? pick(1, SAMPLES) : 0;
                }
                if (pick(0, 99) < 4) {
                    cell.effect = 0xF;
                    cell.param = pick(1, 31);
                }
                mod.cell(p, row, channel, cell);
            }
        }
    }
    std::vector<int> orders = {0};
    for (int k = 0; k < 5; ++k) orders.push_back(pick(0, PATTERNS - 1));
    mod.orders(orders);
    return mod.build();
}

TEST(AgainstLibxmp, GeneratedSongsOfNotesInstrumentsAndSpeedsAgreeRowByRow) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        Compared compared = compareWithLibxmp(randomSong(seed), "song " + std::to_string(seed));
        EXPECT_GT(compared.channelRows, 1000) << "seed " << seed;
        EXPECT_GT(compared.wrappedLoopRows, 100) << "seed " << seed << ": too few rows of a looping voice after its wrap";
    }
}

// Whether every cell the song plays is a note, an instrument with a note, a rest or a
// speed of 1..31, and no sample it plays is finetuned (the KV engine has no finetune).
bool usesOnlyNotesInstrumentsAndSpeeds(const std::vector<std::uint8_t>& module) {
    ModSource source = ModSource::fromMemory(module);
    ModuleCheck check = checkModule(source);
    if (check.verdict != ModuleCheck::Verdict::Accepted) return false;
    const OrderList& orders = check.header.orderList;
    for (int k = 0; k < std::min<int>(orders.songLength, ORDER_TABLE_SIZE); ++k) {
        int pattern = orders.orders[static_cast<std::size_t>(k)];
        if (pattern >= check.header.patternCount) return false;
        std::size_t at = static_cast<std::size_t>(MOD_HEADER_SIZE + pattern * PATTERN_SIZE);
        for (int cellIndex = 0; cellIndex < ROWS_PER_PATTERN * CHANNEL_COUNT; ++cellIndex) {
            PatternCell cell = decodeCell(&module[at + static_cast<std::size_t>(cellIndex) * 4]);
            bool note = cell.effect == EFFECT_NONE && cell.param == 0;
            bool speed = cell.effect == EFFECT_SET_SPEED && cell.param >= SPEED_PARAM_MIN &&
                         cell.param <= SPEED_PARAM_MAX;
            if (!note && !speed) return false;
            if (cell.instrument > SAMPLE_SLOTS) return false;
            if (cell.instrument != 0 && cell.period == 0) return false;  // dropped by the converter
            if (cell.period != 0 && cell.period <= FREQ_MIN_PERIOD) return false;
            if (cell.instrument != 0) {
                std::size_t header = static_cast<std::size_t>(SAMPLE_HEADERS_OFFSET +
                                                              (cell.instrument - 1) * SAMPLE_HEADER_SIZE);
                if ((module[header + MOD_FINETUNE_FIELD] & 0x0F) != 0) return false;
            }
        }
    }
    return orders.songLength > 0;
}

TEST(AgainstLibxmp, CorpusModulesOfOnlyNotesInstrumentsAndSpeedsAgreeRowByRow) {
    std::filesystem::path corpus = KAVRIN_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "no module corpus at " << corpus << " (set KAVRIN_CORPUS_DIR)";
    }
    std::vector<std::filesystem::path> files = corpusFiles(corpus);
    int modules = 0;
    Compared compared;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!usesOnlyNotesInstrumentsAndSpeeds(bytes)) continue;
        Compared one = compareWithLibxmp(bytes, file.filename().string());
        compared.channelRows += one.channelRows;
        compared.wrappedLoopRows += one.wrappedLoopRows;
        ++modules;
    }
    if (modules == 0) GTEST_SKIP() << "no module of the corpus uses only notes, instruments and speeds";
    EXPECT_GT(compared.channelRows, 0);
    std::cout << modules << " corpus modules, " << compared.channelRows << " channel rows compared with libxmp, "
              << compared.wrappedLoopRows << " of a looping voice after its wrap\n";
}

}  // namespace
