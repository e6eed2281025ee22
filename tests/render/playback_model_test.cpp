// The playback model row by row: one small hand-built song per rule, with the state of
// one channel after each row (its events applied, then its frames mixed) as a table.
// At 8000 frames a second and speed 1 a row is 160 frames, so a voice at 8000 Hz moves
// 160 bytes a row.
#include <gtest/gtest.h>

#include <vector>

#include "render/mixer.h"
#include "render/playback_model.h"
#include "render/renderer.h"
#include "tests/kvplay/kv_song.h"

namespace {

constexpr std::int32_t RATE = 8000;

struct TraceRow {
    int instrument;
    int sample;
    std::int32_t frequency;
    std::int32_t volume;
    bool started;
    std::int32_t position;  // after the row's frames

    bool operator==(const TraceRow&) const = default;
};

void PrintTo(const TraceRow& row, std::ostream* out) {
    *out << "{instrument " << row.instrument << ", sample " << row.sample << ", frequency "
         << row.frequency << ", volume " << row.volume << ", started " << row.started
         << ", position " << row.position << "}";
}

// Plays the song and records `channel` (1..4) after each row.
std::vector<TraceRow> trace(const Song& song, int channel) {
    std::vector<TraceRow> rows;
    Player player(song);
    Mixer mixer(RATE, Layout::Stereo);
    std::vector<std::int16_t> frames;
    while (player.nextRow()) {
        frames.assign(static_cast<std::size_t>(2 * (frameAt(player.rowEnd(), RATE) -
                                                     frameAt(player.rowStart(), RATE))),
                      0);
        mixer.mix(player.state(), song, frames);
        const ChannelPlay& c = player.state().channels[static_cast<std::size_t>(channel - 1)];
        rows.push_back({c.instrument, c.sample, c.frequency, c.volume, c.started, c.position});
    }
    return rows;
}

std::vector<std::int8_t> bytesOf(std::size_t length) { return std::vector<std::int8_t>(length, 1); }

// A song of one pattern at speed 1 that ends after `rows` rows.
KvSong shortSong(int rows) {
    KvSong kv;
    kv.orders({0}).speed(0, 0, 1).breakAfter(0, rows - 1);
    return kv;
}

TEST(PlaybackRules, NoteStartRestartsTheInstrumentAndKeepsTheVolumeWithout0x82) {
    KvSong kv = shortSong(4);
    kv.sample(1, bytesOf(1000));
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 8000, 20));
    kv.channel(0, 2, 1, channelEvent(1, EV_NOTE, ARG_NO_INSTRUMENT, 4000, 0));
    kv.channel(0, 3, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 2, 8000, 30));  // no sample 2
    std::vector<TraceRow> expected = {
        // instrument sample frequency volume started position
        {1, 1, 8000, 20, true, 160},
        {1, 1, 8000, 20, false, 320},   // an empty slot: the voice plays on
        {1, 1, 4000, 20, true, 80},     // restarted, at half the speed, volume kept
        {2, 0, 8000, 30, true, 0},      // an instrument without data: silence
    };
    EXPECT_EQ(trace(kv.song(), 1), expected);
}

TEST(PlaybackRules, KeepPlayingChangesThePitchWithoutRestartOrVolume) {
    KvSong kv = shortSong(5);
    kv.sample(1, bytesOf(1000)).sample(3, bytesOf(200));
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 8000, 20));
    // The converter puts 32 in the volume byte of a slide without note; 0x81 takes none.
    kv.channel(0, 1, 1, channelEvent(1, EV_NOTE_PASSED, 0, 4000, 32));
    kv.channel(0, 2, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 3, 8000, 20));
    kv.channel(0, 4, 1, channelEvent(1, EV_NOTE_PASSED, 0, 8000, 0));
    std::vector<TraceRow> expected = {
        {1, 1, 8000, 20, true, 160},
        {1, 1, 4000, 20, false, 240},  // 80 bytes more, not from 0
        {3, 3, 8000, 20, true, 160},
        {3, 0, 8000, 20, false, 200},  // the 200-byte sample has ended
        {3, 0, 8000, 20, false, 200},  // keep playing starts nothing
    };
    EXPECT_EQ(trace(kv.song(), 1), expected);
}

TEST(PlaybackRules, VolumeOnlyLeavesPitchAndVoiceAndCapsAt32) {
    KvSong kv = shortSong(3);
    kv.sample(1, bytesOf(1000));
    kv.channel(0, 0, 3, channelEvent(3, EV_NOTE_INSTRUMENT, 1, 8000, 20));
    kv.channel(0, 1, 3, channelEvent(3, EV_VOLUME, 0, 1234, 10));  // 1234: not a frequency here
    kv.channel(0, 2, 3, channelEvent(3, EV_VOLUME, 0, 1234, 100));
    std::vector<TraceRow> expected = {
        {1, 1, 8000, 20, true, 160},
        {1, 1, 8000, 10, false, 320},
        {1, 1, 8000, 32, false, 480},
    };
    EXPECT_EQ(trace(kv.song(), 3), expected);
}

TEST(PlaybackRules, InstrumentWithoutRestartIsTheOneTheNextNoteStarts) {
    KvSong kv = shortSong(5);
    kv.sample(1, bytesOf(1000)).sample(2, bytesOf(1000));
    kv.channel(0, 0, 2, channelEvent(2, EV_NOTE_INSTRUMENT, 1, 8000, 20));
    kv.channel(0, 1, 2, channelEvent(2, EV_INSTRUMENT, 2, 4000, 12));
    kv.channel(0, 2, 2, channelEvent(2, EV_NOTE, ARG_NO_INSTRUMENT, 8000, 0));
    kv.channel(0, 3, 2, channelEvent(2, EV_INSTRUMENT, 40, 8000, 5));  // a damaged number
    kv.channel(0, 4, 2, channelEvent(2, EV_NOTE, ARG_NO_INSTRUMENT, 8000, 0));
    std::vector<TraceRow> expected = {
        {1, 1, 8000, 20, true, 160},
        {2, 1, 4000, 12, false, 240},  // sample 1 sounds on, at the event's pitch and volume
        {2, 2, 8000, 12, true, 160},
        {0, 2, 8000, 5, false, 320},
        {0, 0, 8000, 5, true, 0},      // no instrument: the note is silent
    };
    EXPECT_EQ(trace(kv.song(), 2), expected);
}

TEST(PlaybackRules, LoopRepeatsTheTurnedBackRangeAndASampleWithoutOneStops) {
    KvSong kv = shortSong(3);
    kv.sample(1, bytesOf(100), 70, 30).sample(2, bytesOf(100));
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 8000, 20));
    kv.channel(0, 1, 1, channelEvent(1, EV_NOTE_PASSED, 0, 4000, 0));
    kv.channel(0, 2, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 2, 8000, 20));
    std::vector<TraceRow> expected = {
        {1, 1, 8000, 20, true, 70},   // 0..99, then 70..99 twice
        {1, 1, 4000, 20, false, 90},  // 80 bytes on, inside the loop
        {2, 0, 8000, 20, true, 100},  // ended after 100 bytes
    };
    EXPECT_EQ(trace(kv.song(), 1), expected);
}

TEST(PlaybackRules, TonePortamentoStepsThePeriodOncePerRowUntilTheTarget) {
    // Speed 6: a row of 960 frames. Period 428 (8268 Hz) toward period 254 (13932 Hz) with
    // arg 8: 2 x 8 x (6 - 1) = 80 periods a row: 348, 268, then the target.
    KvSong kv;
    kv.orders({0}).breakAfter(0, 4);
    kv.sample(1, bytesOf(20000));
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 8268, 20));
    for (int row = 1; row <= 4; ++row) kv.channel(0, row, 1, tonePortaEvent(8, 13932));
    std::vector<TraceRow> expected = {
        {1, 1, 8268, 20, true, 992},
        {1, 1, 10169, 20, false, 2212},
        {1, 1, 13205, 20, false, 3797},
        {1, 1, 13932, 20, false, 5468},
        {1, 1, 13932, 20, false, 7140},  // at the target: stays
    };
    EXPECT_EQ(trace(kv.song(), 1), expected);
}

TEST(PlaybackRules, TonePortamentoAtSpeed1OrFromNoPitchOrToNoTarget) {
    KvSong kv = shortSong(2);
    kv.sample(1, bytesOf(1000));
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 8000, 20));
    kv.channel(0, 1, 1, tonePortaEvent(8, 4000));  // speed 1: no tick slides
    kv.channel(0, 0, 2, tonePortaEvent(8, 5000));  // a channel without pitch takes it
    kv.channel(0, 0, 3, channelEvent(3, EV_NOTE_INSTRUMENT, 1, 8000, 20));
    kv.channel(0, 1, 3, tonePortaEvent(8, 0));     // no frequency set yet: no target
    Song song = kv.song();
    EXPECT_EQ(trace(song, 1).back().frequency, 8000);
    EXPECT_EQ(trace(song, 2).front().frequency, 5000);
    EXPECT_EQ(trace(song, 3).back().frequency, 8000);
}

// A row that sets the speed and holds a tone portamento slides by the new speed's ticks:
// the speed comes first, then the channels.
TEST(PlaybackRules, TonePortamentoOnARowThatSetsTheSpeedSlidesByTheNewSpeed) {
    KvSong kv;
    kv.orders({0}).breakAfter(0, 1);
    kv.sample(1, bytesOf(20000));
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 8268, 20));  // period 428
    kv.speed(0, 1, 3).channel(0, 1, 1, tonePortaEvent(8, 13932));
    // 2 x 8 x (3 - 1) = 32 periods: 396, 8936 Hz (the old speed 6 would give 80: 10169 Hz).
    EXPECT_EQ(trace(kv.song(), 1).back().frequency, 8936);
}

// A portamento that reaches its target takes the target's frequency exactly, even one
// that no period gives (only a hand-made file holds one), from above and from below.
TEST(PlaybackRules, TonePortamentoArrivesAtItsTargetFrequencyExactly) {
    for (const auto& [start, target] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
             {8268, 13000}, {13932, 5001}}) {
        SCOPED_TRACE(std::to_string(start) + " Hz to " + std::to_string(target) + " Hz");
        ASSERT_NE(FREQ_DIVIDEND / (FREQ_DIVIDEND / target), target) << "a target a period gives";
        KvSong kv;
        kv.orders({0}).breakAfter(0, 1);
        kv.sample(1, bytesOf(20000));
        kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, start, 20));
        kv.channel(0, 1, 1, tonePortaEvent(MAX_PORTA_ARG, target));  // 1270 periods: there in one row
        EXPECT_EQ(trace(kv.song(), 1).back().frequency, target);
    }
}

struct RowTime {
    int position, pattern, row;
    std::int64_t start, end;  // 1/8000 s
    bool operator==(const RowTime&) const = default;
};

void PrintTo(const RowTime& r, std::ostream* out) {
    *out << "{position " << r.position << ", pattern " << r.pattern << ", row " << r.row
         << ", " << r.start << ".." << r.end << "}";
}

std::vector<RowTime> rowTimes(const Song& song) {
    std::vector<RowTime> rows;
    Player player(song);
    while (player.nextRow()) {
        const RowPlace& p = player.place();
        rows.push_back({p.position, p.pattern, p.row, player.rowStart(), player.rowEnd()});
    }
    return rows;
}

TEST(PlaybackRules, SpeedAppliesToItsOwnRowAndAfterDefaultSix) {
    KvSong kv;
    kv.orders({0}).speed(0, 1, 3).speed(0, 3, 31).breakAfter(0, 3);
    std::vector<RowTime> expected = {
        {0, 0, 0, 0, 960},        // speed 6 before any speed event
        {0, 0, 1, 960, 1440},     // speed 3 from its own row
        {0, 0, 2, 1440, 1920},
        {0, 0, 3, 1920, 6880},    // speed 31
    };
    Song song = kv.song();
    EXPECT_EQ(rowTimes(song), expected);
    SongLength length = measureSong(song, 44100);
    EXPECT_EQ(length.units, 6880);
    EXPECT_EQ(length.frames, 37926);  // 6880 x 44100 / 8000
    EXPECT_EQ(measureSong(song, 11025).frames, 9481);  // 9481.5, rounded down once
}

TEST(PlaybackRules, BreakEndsThePatternAfterItsRowAndTheNextStartsAtRow0) {
    KvSong kv;
    kv.orders({0, 1, 0}).speed(0, 0, 1).breakAfter(0, 2).breakAfter(1, 0);
    std::vector<RowTime> expected = {
        {0, 0, 0, 0, 160},    {0, 0, 1, 160, 320},  {0, 0, 2, 320, 480},
        {1, 1, 0, 480, 640},
        {2, 0, 0, 640, 800},  {2, 0, 1, 800, 960},  {2, 0, 2, 960, 1120},
    };
    EXPECT_EQ(rowTimes(kv.song()), expected);
}

TEST(PlaybackRules, PatternWithoutBreakPlays64RowsAndMissingPatternsAreSkipped) {
    KvSong kv;
    kv.orders({0, 7, 0}).patterns(1);
    Song song = kv.song();
    std::vector<RowTime> rows = rowTimes(song);
    ASSERT_EQ(rows.size(), 128u);
    EXPECT_EQ(rows[63].row, 63);
    EXPECT_EQ(rows[64].position, 2);
    EXPECT_EQ(rows[64].row, 0);
    EXPECT_EQ(measureSong(song, 44100).skippedPositions, std::vector<int>{1});
}

TEST(PlaybackRules, EmptyOrderListIsASongOfNoFrames) {
    KvSong kv;
    kv.orders({}).patterns(1);
    Song song = kv.song();
    Renderer renderer(song, {});
    std::vector<std::int16_t> out(64);
    EXPECT_EQ(renderer.totalFrames(), 0);
    EXPECT_EQ(renderer.render(out), 0u);
}

}  // namespace
