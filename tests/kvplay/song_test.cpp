// What the player takes from a file: samples turned back to their original order with
// their loops, the refusal of damaged KV files in the strict reader's words, modules
// converted in memory; and the WAV header and progress line it writes.
#include <gtest/gtest.h>

#include <variant>

#include "kvplay/progress_text.h"
#include "render/song.h"
#include "render/wav_format.h"
#include "modbuild/mod_builder.h"
#include "tests/kvplay/kv_song.h"

namespace {

// One stored loop and the loop it must play as. The stored offsets count through reversed data, so
// the played start is length minus storedEnd and the played end is length minus storedStart.
struct LoopCase {
    const char* what;
    std::int32_t length;
    std::uint16_t storedStart, storedEnd;
    PlayedLoop played;
};

// With length 100, stored 50 and 80 give a start of 100 - 80 = 20 and an exclusive end of 100 - 50
// = 50. An empty loop, or one whose start would fall below zero (100 - 65516), is expected as {0,
// 0}, like the 0xFFFF pair. In the last row 39000 read as signed 16-bit would be -26536; unsigned,
// it gives 40000 - 39000 = 1000.
const LoopCase LOOPS[] = {
    {"no loop", 100, 0xFFFF, 0xFFFF, {0, 0}},
    {"the last 30 bytes", 100, 0, 30, {70, 100}},
    {"the whole sample", 100, 0, 100, {0, 100}},
    {"bytes 20..49", 100, 50, 80, {20, 50}},
    {"a loop that started past the end (end -20 stored as 0xFFEC)", 100, 0, 0xFFEC, {0, 0}},
    {"an empty loop", 100, 50, 50, {0, 0}},
    {"a loop end above 32767 is a length, not a negative number", 40000, 100, 39000, {1000, 39900}},
};

TEST(SongSamples, StoredLoopsTurnBackIntoOriginalOffsets) {
    for (const LoopCase& c : LOOPS) {
        PlayedLoop loop = playedLoop(c.length, c.storedStart, c.storedEnd);
        EXPECT_EQ(loop.start, c.played.start) << c.what;
        EXPECT_EQ(loop.end, c.played.end) << c.what;
    }
}

TEST(SongSamples, DataPlaysFirstByteFirst) {
    KvSong kv;
    kv.orders({}).sample(4, {1, 2, 3, -4});
    // The end marker is a single byte, so the four sample bytes lie at size - 5 to size - 2 as
    // 0xFC, 3, 2, 1.
    std::vector<std::uint8_t> file = kv.bytes();
    // Stored back to front: the chunk's data ends the file, before the end marker.
    EXPECT_EQ(file[file.size() - 5], 0xFC);
    Song song = kv.song();
    EXPECT_EQ(song.samples[4].data, (std::vector<std::int8_t>{1, 2, 3, -4}));
    // A sample number that the file gives no data still has its slot, with empty data.
    EXPECT_TRUE(song.samples[3].data.empty());
}

TEST(SongLoading, DamagedKvFileIsRefusedWithTheStrictReadersOffsetAndText) {
    KvSong kv;
    kv.orders({0}).channel(0, 0, 1, channelEvent(1, EV_NOTE, ARG_NO_INSTRUMENT, 8000, 0));
    std::vector<std::uint8_t> file = kv.bytes();
    file[20] = 0x85;  // the first channel slot of pattern 0: no such code
    // std::get throws if the reader accepts the file, which fails the test here. The fault then
    // supplies the offset and wording that loadSong must repeat.
    auto fault = std::get<KvFault>(readKvFile(file));
    SongLoad load = loadSong(file, false);
    EXPECT_EQ(load.source, SongLoad::Source::Kv);
    char place[64];
    std::snprintf(place, sizeof place, "at byte %lld (0x%llX)", static_cast<long long>(fault.offset),
                  static_cast<unsigned long long>(fault.offset));
    EXPECT_EQ(load.problem, "not a valid KV file: " + std::string(place) + " expected " + fault.expected);
    file.pop_back();  // the end marker: a cut file
    EXPECT_NE(loadSong(file, false).problem.find("not a valid KV file"), std::string::npos);
}

TEST(SongLoading, ModuleIsConvertedInMemoryAndPlaysAsItsKvFile) {
    ModBuilder mod;
    // Lengths are in 16-bit words, so 50 words become the 100 bytes checked below.
    mod.sample(1, {.lengthWords = 50, .volume = 40});
    mod.orders({0});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    SongLoad load = loadSong(mod.build(), false);
    EXPECT_EQ(load.problem, "");
    EXPECT_EQ(load.source, SongLoad::Source::Module);
    ASSERT_EQ(load.song.patterns.size(), 1u);
    EXPECT_EQ(load.song.patterns[0][0][0].code, EV_NOTE_INSTRUMENT);
    // Period 428 has become a frequency of 8268 Hz, the unit the KV events hold.
    EXPECT_EQ(load.song.patterns[0][0][0].value, 8268);
    EXPECT_EQ(load.song.samples[1].data.size(), 100u);
}

TEST(SongLoading, RefusedModuleAndUnknownFileSayWhy) {
    ModBuilder mod;
    // 0x8000 words are 65536 bytes, one more than a 16-bit count can hold.
    mod.sample(1, {.lengthWords = 0x8000});
    mod.orders({0}).patterns(1);
    SongLoad refused = loadSong(mod.build(), false);
    EXPECT_EQ(refused.source, SongLoad::Source::Module);
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // reason after it open.
    EXPECT_EQ(refused.problem.rfind("the module cannot be converted: ", 0), 0u) << refused.problem;

    // 2000 bytes reach past offset 1084, so the module tag position exists and holds the wrong
    // letters.
    std::vector<std::uint8_t> text(2000, 'x');
    SongLoad neither = loadSong(text, false);
    EXPECT_EQ(neither.source, SongLoad::Source::Neither);
    EXPECT_EQ(neither.problem, "neither a KV file (\"Mus1\" at offset 0) nor a MOD module "
                               "(\"M.K.\" or \"FLT4\" at offset 1080)");
    // Named .kv, the same bytes are a KV file damaged at its first byte.
    EXPECT_EQ(loadSong(text, true).problem.rfind("not a valid KV file: at byte 0 (0x0)", 0), 0u);
}

TEST(WavHeader, FieldsForStereoAndMonoAndNoFileBeyond4GiB) {
    auto header = wavHeader(2, 44100, 10);
    ASSERT_TRUE(header);
    // Fields are little-endian. Ten stereo frames of 16-bit samples take 10 * 2 * 2 = 40 data
    // bytes, and the RIFF size is 36 + 40 = 76. The byte rate is 44100 * 4 = 176400, or 0x2B110.
    const std::uint8_t expected[44] = {
        'R', 'I', 'F', 'F', 76, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
        'd', 'a', 't', 'a', 40, 0, 0, 0};
    EXPECT_TRUE(std::equal(header->begin(), header->end(), expected));
    auto mono = wavHeader(1, 8000, 3);
    ASSERT_TRUE(mono);
    EXPECT_EQ((*mono)[32], 2);  // block size
    EXPECT_EQ((*mono)[40], 6);  // data size
    // The RIFF size, 36 plus the data, must fit in 32 bits. 1073741814 frames give 4294967292,
    // which fits; one more frame gives 4294967296, which is one too many.
    EXPECT_TRUE(wavHeader(2, 192000, (0xFFFFFFFFll - 36) / 4));
    EXPECT_FALSE(wavHeader(2, 192000, (0xFFFFFFFFll - 36) / 4 + 1));
}

TEST(ProgressLine, DrawnOnlyAfterHalfASecondThenAtMostFiveTimesASecondAndCleared) {
    ProgressText progress(44100 * 200, 44100);
    EXPECT_FALSE(progress.update(44100 * 10, 499));
    EXPECT_EQ(progress.finish(), "");  // a quick render leaves no trace
    std::optional<std::string> line = progress.update(44100 * 65, 500);
    ASSERT_TRUE(line);
    // 65 of 200 seconds is 32.5 %, shown as 32.
    EXPECT_EQ(*line, "\rkvplay: rendering 1:05 of 3:20 (32 %)");
    // 199 ms after the last drawn line is too soon; 200 ms is enough.
    EXPECT_FALSE(progress.update(44100 * 66, 699));
    EXPECT_TRUE(progress.update(44100 * 67, 700));
    // The cleanup overwrites the text with blanks, one fewer than the string's size because its
    // leading carriage return takes no column. The line drawn at 1:07 is as long as the one saved
    // at 1:05, so the saved size still fits.
    EXPECT_EQ(progress.finish(), "\r" + std::string(line->size() - 1, ' ') + "\r");
}

}  // namespace
