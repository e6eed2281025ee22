// The mixer's output, sample for sample: integer mixing without interpolation, so each
// frame is worked out here from the formula, independently of the mixer's loop.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/renderer.h"
#include "tests/kvplay/kv_song.h"

namespace {

std::vector<std::int16_t> renderAll(const Song& song, RenderOptions options) {
    Renderer renderer(song, options);
    std::size_t channels = static_cast<std::size_t>(outputChannels(options.layout));
    std::vector<std::int16_t> out(static_cast<std::size_t>(renderer.totalFrames()) * channels);
    // In uneven pieces, so that a buffer end inside a row must not change a thing.
    std::size_t done = 0;
    std::size_t piece = 97;
    while (std::size_t frames = renderer.render(std::span(out).subspan(done * channels,
                                                                       std::min(piece, out.size() / channels - done) * channels))) {
        done += frames;
    }
    EXPECT_EQ(done, static_cast<std::size_t>(renderer.totalFrames()));
    return out;
}

TEST(Mixer, OneVoiceAcrossThreeRowsMatchesFloorOfFrameTimesFrequencyOverRate) {
    // 11025 Hz: the rows of speed 1 are 220, 221 and 220 frames (160 x 11025 / 8000 =
    // 220.5). Row 0 starts the voice at 5000 Hz, row 1 moves it to 7000 Hz without a
    // restart, row 2 lowers the volume.
    constexpr std::int32_t RATE = 11025;
    std::vector<std::int8_t> data(600);
    for (std::size_t k = 0; k < data.size(); ++k) {
        data[k] = static_cast<std::int8_t>(static_cast<int>(k * 37 % 256) - 128);
    }
    KvSong kv;
    kv.orders({0}).speed(0, 0, 1).breakAfter(0, 2);
    kv.sample(1, data);
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 5000, 20));
    kv.channel(0, 1, 1, channelEvent(1, EV_NOTE_PASSED, 0, 7000, 0));
    kv.channel(0, 2, 1, channelEvent(1, EV_VOLUME, 0, 0, 9));
    std::vector<std::int16_t> out = renderAll(kv.song(), {.rate = RATE});
    ASSERT_EQ(out.size(), 2u * 661);

    // The voice's position in 1/RATE bytes, carried across the rows.
    struct Stretch {
        std::int64_t frames, frequency, volume;
    };
    const Stretch stretches[] = {{220, 5000, 20}, {221, 7000, 20}, {220, 7000, 9}};
    std::int64_t numerator = 0;
    std::size_t frame = 0;
    for (const Stretch& s : stretches) {
        for (std::int64_t m = 0; m < s.frames; ++m, ++frame) {
            auto index = static_cast<std::size_t>(numerator / RATE);
            ASSERT_EQ(out[2 * frame], data[index] * s.volume * 4) << "frame " << frame;
            ASSERT_EQ(out[2 * frame + 1], 0) << "channel 1 is on the left only";
            numerator += s.frequency;
        }
    }
}

// The events carry the volume of channels 1 and 2 in byte 5 and of 3 and 4 in byte 4:
// the sides pair them so. Each channel alone, then all four at once.
TEST(Mixer, PanningPutsChannels1And2LeftAnd3And4RightAndMonoSumsAll) {
    struct Voice {
        int sample;
        std::int32_t volume;
        std::int32_t value;  // sample byte x volume
    };
    const Voice voices[CHANNEL_COUNT] = {{1, 1, 10}, {1, 2, 20}, {2, 4, -12}, {2, 32, -96}};
    struct Case {
        std::vector<int> channels;  // 1..4 that play
        std::int32_t left, right;
    };
    const Case cases[] = {
        {{1}, 10, 0},    {{2}, 20, 0},    {{3}, 0, -12},   {{4}, 0, -96},
        {{1, 2, 3, 4}, 10 + 20, -12 - 96},
    };
    for (const Case& c : cases) {
        KvSong kv;
        kv.orders({0}).speed(0, 0, 1).breakAfter(0, 0);
        kv.sample(1, std::vector<std::int8_t>(400, 10)).sample(2, std::vector<std::int8_t>(400, -3));
        std::int32_t sum = 0;
        for (int channel : c.channels) {
            const Voice& voice = voices[channel - 1];
            kv.channel(0, 0, channel, channelEvent(channel, EV_NOTE_INSTRUMENT, static_cast<std::uint8_t>(voice.sample),
                                                   8000, static_cast<std::uint8_t>(voice.volume)));
            sum += voice.value;
        }
        Song song = kv.song();
        std::vector<std::int16_t> stereo = renderAll(song, {.rate = 8000});
        ASSERT_EQ(stereo.size(), 320u);
        EXPECT_EQ(stereo[0], c.left * 4) << "channels " << testing::PrintToString(c.channels);
        EXPECT_EQ(stereo[1], c.right * 4) << "channels " << testing::PrintToString(c.channels);
        std::vector<std::int16_t> mono = renderAll(song, {.rate = 8000, .layout = Layout::Mono});
        ASSERT_EQ(mono.size(), 160u);
        EXPECT_EQ(mono[159], sum * 2);
    }
}

TEST(Mixer, FullScaleVoicesReachTheEndsOfThe16BitRangeWithoutWrapping) {
    for (std::int8_t byte : {std::int8_t{-128}, std::int8_t{127}}) {
        KvSong kv;
        kv.orders({0}).speed(0, 0, 1).breakAfter(0, 0);
        kv.sample(1, std::vector<std::int8_t>(400, byte));
        for (int channel = 1; channel <= 4; ++channel) {
            kv.channel(0, 0, channel, channelEvent(channel, EV_NOTE_INSTRUMENT, 1, 8000, 32));
        }
        Song song = kv.song();
        std::int32_t full = byte * 32 * 2;
        EXPECT_EQ(renderAll(song, {.rate = 8000})[0], full * 4);
        EXPECT_EQ(renderAll(song, {.rate = 8000, .layout = Layout::Mono})[0], full * 2 * 2);
    }
}

TEST(Mixer, VoiceAtFrequency0IsSilentAndHoldsItsPlace) {
    KvSong kv;
    kv.orders({0}).speed(0, 0, 1).breakAfter(0, 1);
    kv.sample(1, std::vector<std::int8_t>(400, 50));
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 0, 32));
    kv.channel(0, 1, 1, channelEvent(1, EV_NOTE_PASSED, 0, 8000, 0));
    std::vector<std::int16_t> out = renderAll(kv.song(), {.rate = 8000});
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2 * 159], 0);
    EXPECT_EQ(out[2 * 160], 50 * 32 * 4);
}

TEST(Mixer, FrameLimitCutsTheRenderShort) {
    KvSong kv;
    kv.orders({0}).patterns(1);
    Song song = kv.song();
    Renderer whole(song, {});
    EXPECT_EQ(whole.totalFrames(), 64 * 5292);
    Renderer cut(song, {.frameLimit = 44100});
    EXPECT_EQ(cut.totalFrames(), 44100);
    Renderer beyond(song, {.frameLimit = 10'000'000});
    EXPECT_EQ(beyond.totalFrames(), 64 * 5292);
}

// A start row: the frames from its first frame on are the whole render's, voices and all,
// at rates where rows are and are not whole numbers of frames; a row the song never plays
// (past a break, a skipped position, past the end) gives no frames.
TEST(Mixer, StartRowGivesTheWholeRendersFramesFromThatRowsFirstFrame) {
    std::vector<std::int8_t> data(3000);
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::int8_t>(static_cast<int>(k * 53 % 251) - 125);
    KvSong kv;
    kv.orders({0, 1, 7, 0, 1}).patterns(2);  // pattern 7 is missing: position 2 is skipped
    kv.sample(1, data, 100, 2900);           // a voice that runs on across the rows
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 8363, 30));
    kv.channel(0, 5, 3, channelEvent(3, EV_NOTE_INSTRUMENT, 1, 4000, 20));
    kv.speed(0, 9, 3).breakAfter(0, 20);
    kv.channel(1, 2, 2, channelEvent(2, EV_NOTE_PASSED, 0, 11025, 0));
    Song song = kv.song();

    struct Case {
        StartRow start;
        bool played;
        std::int64_t units;  // the row's start, in 1/8000 s
    };
    // Position 0: rows 0..8 at speed 6 (960 units), 9..20 at speed 3 (480); then 64 rows
    // of pattern 1 at speed 3, which stays.
    constexpr std::int64_t POSITION_1 = 9 * 960 + 12 * 480;
    const Case cases[] = {
        {{0, 0}, true, 0},
        {{0, 1}, true, 960},
        {{0, 20}, true, 9 * 960 + 11 * 480},
        {{1, 0}, true, POSITION_1},
        {{1, 37}, true, POSITION_1 + 37 * 480},
        {{3, 0}, true, POSITION_1 + 64 * 480},
        {{4, 63}, true, POSITION_1 + (64 + 21 + 63) * 480},  // the speed stays 3 from here
        {{0, 21}, false, 0},  // after the break
        {{2, 0}, false, 0},   // the skipped position
        {{5, 0}, false, 0},   // past the end
        {{1, 64}, false, 0},
    };
    for (std::int32_t rate : {44100, 11025, 8000}) {
        for (Layout layout : {Layout::Stereo, Layout::Mono}) {
            std::vector<std::int16_t> whole = renderAll(song, {.rate = rate, .layout = layout});
            auto channels = static_cast<std::size_t>(outputChannels(layout));
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " channels, start "
                                                  << c.start.position << ":" << c.start.row);
                RenderOptions options{.rate = rate, .layout = layout, .start = c.start};
                Renderer from(song, options);
                EXPECT_EQ(from.startPlayed(), c.played);
                if (!c.played) {
                    EXPECT_EQ(from.totalFrames(), 0);
                    continue;
                }
                std::int64_t first = frameAt(c.units, rate);
                EXPECT_EQ(from.songFrame(), first);
                std::vector<std::int16_t> part = renderAll(song, options);
                ASSERT_EQ(part.size(), whole.size() - static_cast<std::size_t>(first) * channels);
                EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + first * static_cast<std::ptrdiff_t>(channels)));
                // A limit counts from the start row.
                Renderer cut(song, {.rate = rate, .layout = layout, .frameLimit = 100, .start = c.start});
                EXPECT_EQ(cut.totalFrames(), std::min<std::int64_t>(100, from.totalFrames()));
            }
        }
    }
    SongLength length = measureSong(song, 44100);
    EXPECT_EQ(length.positionRows, (std::vector<int>{21, 64, 0, 21, 64}));
}

}  // namespace

namespace {

// Events the strict reader lets through but no conversion writes: any code with any
// instrument number, frequencies up to 38889 Hz, volumes up to 127, portamento speeds up
// to 127, loops of one byte. A render of them must stay inside every sample.
TEST(Mixer, AnyEventsTheReaderAcceptsRenderInsideTheSamplesAtEveryRate) {
    const std::uint8_t CODES[] = {EV_EMPTY, EV_TONE_PORTA, EV_NOTE, EV_NOTE_PASSED,
                                  EV_NOTE_INSTRUMENT, EV_INSTRUMENT, EV_VOLUME};
    std::mt19937 random(7);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    KvSong kv;
    kv.orders({0, 1, 0, 2});
    kv.sample(1, std::vector<std::int8_t>(1, 100), 0, 1);  // a one-byte loop
    kv.sample(2, std::vector<std::int8_t>(3, -7));
    kv.sample(31, std::vector<std::int8_t>(5000, 3), 10, 4990);
    kv.sample(5, std::vector<std::int8_t>(300, 1)).storedLoop(5, 0, 0xFFEC);  // loop past the end
    for (int pattern = 0; pattern < 3; ++pattern) {
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
                std::uint8_t code = CODES[pick(0, std::size(CODES) - 1)];
                if (code == EV_EMPTY) continue;
                auto frequency = static_cast<std::uint16_t>(pick(0, MAX_FREQUENCY));
                if (code == EV_TONE_PORTA) {
                    kv.channel(pattern, row, channel,
                               tonePortaEvent(static_cast<std::uint8_t>(pick(0, MAX_PORTA_ARG)), frequency));
                } else {
                    kv.channel(pattern, row, channel,
                               channelEvent(channel, code, static_cast<std::uint8_t>(pick(0, 255)), frequency,
                                            static_cast<std::uint8_t>(pick(0, MAX_EVENT_VOLUME))));
                }
            }
            if (pick(0, 9) == 0) kv.speed(pattern, row, pick(SPEED_PARAM_MIN, SPEED_PARAM_MAX));
        }
    }
    Song song = kv.song();
    for (std::int32_t rate : {MIN_RATE, 11025, DEFAULT_RATE, MAX_RATE}) {
        std::vector<std::int16_t> out = renderAll(song, {.rate = rate});
        EXPECT_EQ(out.size(), 2 * static_cast<std::size_t>(measureSong(song, rate).frames)) << rate;
    }
}

}  // namespace

namespace {

// A looping voice plays its sample up to the loop's end, then the loop over and over;
// where a frame moves on by more than a byte (a note above the output rate) the wrap
// keeps what it overshot. One without a loop ends at its last byte. Each byte differs
// from every other, so the mono output names the byte played at every frame, whichever
// side a channel is mixed to.
TEST(Mixer, LoopedVoiceWrapsAtItsLoopEndAndKeepsTheOvershoot) {
    struct LoopCase {
        std::int32_t frequency, rate;
        bool loops;
    };
    const LoopCase cases[] = {
        {8000, 8000, true},    // one byte a frame
        {21000, 8000, true},   // 2.625 bytes a frame
        {38889, 8000, true},   // the highest frequency at the lowest rate
        {3000, 44100, true},   // a byte every 14.7 frames
        {21000, 8000, false},
    };
    constexpr int LOOP_START = 20, LOOP_LENGTH = 40, LOOP_END = LOOP_START + LOOP_LENGTH;
    std::vector<std::int8_t> data(200);
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::int8_t>(static_cast<int>(k) - 100);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz at " + std::to_string(c.rate) +
                     (c.loops ? ", looped" : ", not looped"));
        KvSong kv;
        kv.orders({0}).speed(0, 0, 31).breakAfter(0, 0);
        if (c.loops) {
            kv.sample(1, data, LOOP_START, LOOP_LENGTH);
        } else {
            kv.sample(1, data);
        }
        kv.channel(0, 0, 2, channelEvent(2, EV_NOTE_INSTRUMENT, 1, static_cast<std::uint16_t>(c.frequency), 1));
        Song song = kv.song();
        ASSERT_EQ(song.samples[1].loops(), c.loops);
        std::vector<std::int16_t> out = renderAll(song, {.rate = c.rate, .layout = Layout::Mono});
        ASSERT_EQ(out.size(), static_cast<std::size_t>(4960 * c.rate / 8000));
        int wraps = 0;
        for (std::size_t n = 0; n < out.size(); ++n) {
            std::int64_t byte = static_cast<std::int64_t>(n) * c.frequency / c.rate;
            int expected = 0;  // after the end of a sample without a loop
            if (c.loops && byte >= LOOP_END) {
                wraps = static_cast<int>((byte - LOOP_END) / LOOP_LENGTH) + 1;
                byte = LOOP_START + (byte - LOOP_END) % LOOP_LENGTH;
            }
            if (byte < static_cast<std::int64_t>(data.size())) expected = data[static_cast<std::size_t>(byte)] * 2;
            ASSERT_EQ(out[n], expected) << "frame " << n << ", byte " << byte;
        }
        if (c.loops) {
            EXPECT_GT(wraps, 10) << "the loop came round too few times to tell";
        }
    }
}

}  // namespace
