// kvplay as a user runs it: the WAV it writes read back by an independent reader
// (Python's wave module), its refusals, and that nothing is left half-written.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "common/byte_order.h"
#include "kvplay/command_line.h"
#include "render/renderer.h"
#include "render/song.h"
#include "render/wav_format.h"
#include "modbuild/mod_builder.h"
#include "tests/kvplay/kv_song.h"
#include "tests/support/program_run.h"
#include "tests/support/system_faults.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs the built kvplay in a temporary folder and checks its exit status, what it prints and which
// files remain. Tests typically write a song made by songOf74Rows, start the program with names
// relative to that folder, and compare the WAV with expectedWav, which drives the Renderer in the
// test's own process, or have Python read it. The signal tests run kvplay under strace, and
// waitForRenderWrite tells them when it is in the middle of writing. The tests at the end start no
// process and call the command-line parser and the naming function directly.
RunResult runKvplay(const TempFolder& folder, const std::vector<std::string>& arguments) {
    return runProgram(folder.path(), KVPLAY_BINARY, arguments);
}

// channels, sample width, rate, frames, and the bytes of the frames, as Python sees them.
struct WavSeen {
    int channels = 0, width = 0, rate = 0;
    long long frames = 0, dataBytes = 0;
};

// Python prints five numbers on one line, in the order of the fields of WavSeen. The frame count
// comes from the header while the byte count comes from data really read, so a header that
// promises more than the file holds shows up as a mismatch. If Python rejects the file, the
// failure is recorded here and the fields stay 0, so the caller's comparisons fail too.
WavSeen readWithPython(const TempFolder& folder, const std::string& name) {
    RunResult run = runCommand(folder.path(), {"python3", "-c",
        "import sys, wave\n"
        "w = wave.open(sys.argv[1], 'rb')\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(),"
        " len(w.readframes(w.getnframes())))\n",
        name});
    EXPECT_EQ(run.status, 0) << run.err;
    WavSeen seen;
    std::sscanf(run.out.c_str(), "%d %d %d %lld %lld", &seen.channels, &seen.width, &seen.rate,
                &seen.frames, &seen.dataBytes);
    return seen;
}

// Pattern 0 at speed 3 breaks after row 9; pattern 1 plays all 64 rows at that speed:
// 74 rows of 480 units (1/8000 s), 35,520 units in all.
KvSong songOf74Rows() {
    KvSong kv;
    std::vector<std::int8_t> wave(2000);
    // A sawtooth from -32 to 31 that repeats each 64 samples, so the notes give a signal that is
    // not silent and wrong frames show in a byte comparison.
    for (std::size_t k = 0; k < wave.size(); ++k) wave[k] = static_cast<std::int8_t>(k % 64 - 32);
    kv.orders({0, 1}).speed(0, 0, 3).breakAfter(0, 9).patterns(2);
    kv.sample(1, wave, 1000, 1000);
    kv.channel(0, 0, 1, channelEvent(1, EV_NOTE_INSTRUMENT, 1, 8268, 32));
    kv.channel(0, 4, 3, channelEvent(3, EV_NOTE_INSTRUMENT, 1, 11025, 20));
    return kv;
}

// Builds the file that kvplay should have written: the header for the renderer's total, then the
// frames in blocks. Comparing with it checks the program's path from options to file; the
// rendering itself is shared by both sides.
std::vector<std::uint8_t> expectedWav(const Song& song, RenderOptions options) {
    Renderer renderer(song, options);
    int channels = outputChannels(options.layout);
    auto header = wavHeader(channels, options.rate, renderer.totalFrames());
    std::vector<std::uint8_t> bytes(header->begin(), header->end());
    std::vector<std::int16_t> samples(4096 * static_cast<std::size_t>(channels));
    // render returns the number of frames it put into the buffer and 0 at the end. The last block
    // is usually shorter than 4096 frames, so just the filled part is appended; the rest of the
    // buffer still holds samples of the block before.
    while (std::size_t frames = renderer.render(samples)) {
        appendSamplesLE16(std::span(samples).first(frames * static_cast<std::size_t>(channels)), bytes);
    }
    return bytes;
}

TEST(KvplayProgram, WavReadBackHasTheLengthOfTheRowsAndSpeedsAndTheRenderersFrames) {
    TempFolder folder("kvplay-test-");
    KvSong kv = songOf74Rows();
    folder.write("SONG.KV", kv.bytes());
    struct Case {
        std::vector<std::string> options;
        int channels, rate;
        long long frames;  // 35520 x rate / 8000
    };
    // The song lasts 35,520 / 8000 = 4.44 seconds, which at 44,100 Hz is 195,804 frames. --seconds
    // can shorten that but not lengthen it: 0.25 seconds at 8000 Hz gives 2000 frames, while 600
    // seconds gives the whole song with no silence added.
    const Case cases[] = {
        {{}, 2, 44100, 195804},
        {{"--rate", "22050", "--mono"}, 1, 22050, 97902},
        {{"--rate=11025"}, 2, 11025, 48951},
        {{"--seconds", "1"}, 2, 44100, 44100},
        {{"--seconds", "0.25", "--rate", "8000"}, 2, 8000, 2000},
        {{"--seconds", "600"}, 2, 44100, 195804},  // longer than the song
    };
    Song song = kv.song();
    for (const Case& c : cases) {
        // --force is needed from the second case on, because out.wav is then still there from the
        // case before.
        std::vector<std::string> arguments = {"--force", "SONG.KV", "-o", "out.wav"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        RunResult run = runKvplay(folder, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        WavSeen seen = readWithPython(folder, "out.wav");
        EXPECT_EQ(seen.channels, c.channels);
        EXPECT_EQ(seen.width, 2);
        EXPECT_EQ(seen.rate, c.rate);
        EXPECT_EQ(seen.frames, c.frames);
        EXPECT_EQ(seen.dataBytes, c.frames * 2 * c.channels);
        // The limit is the expected frame count itself. For the cases that play the whole song it
        // equals the song's length and cuts nothing off, so one set of options serves the whole
        // table.
        RenderOptions options{.rate = c.rate,
                              .layout = c.channels == 1 ? Layout::Mono : Layout::Stereo,
                              .frameLimit = c.frames};
        EXPECT_TRUE(folder.readBytes("out.wav") == expectedWav(song, options)) << c.rate;
    }
    // Nothing but the song and the last WAV may remain after the repeated overwriting, so a
    // temporary file left by any of the runs would show here.
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"SONG.KV", "out.wav"}));
}

// Renders one tune by three routes: the module directly, the KV file that kavrin makes of it, and
// that KV file sent to standard output. The three results have to agree byte for byte.
TEST(KvplayProgram, ModuleRendersAsTheKvFileKavrinMakesOfItAndStandardOutputAsAFile) {
    ModBuilder mod;
    std::vector<std::uint8_t> wave(400);
    for (std::size_t k = 0; k < wave.size(); ++k) wave[k] = static_cast<std::uint8_t>(k * 7);
    // 400 bytes are 200 words, and the loop of 150 words from word 50 runs exactly to the end of
    // the sample, so a note that starts once keeps sounding through the rows that follow.
    mod.sample(1, {.lengthWords = 200, .volume = 48, .loopStartWords = 50, .loopLengthWords = 150,
                   .data = wave});
    mod.orders({0, 0});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    // Effect F with 3 sets the speed from row 8 on, and effect D on row 16 ends the pattern there,
    // which leaves 17 of its 64 rows. Playing the pattern twice shows whether the speed is kept
    // across song positions.
    mod.cell(0, 8, 2, {.period = 214, .instrument = 1, .effect = 0xF, .param = 3});
    mod.cell(0, 16, 4, {.effect = 0xD});
    TempFolder folder("kvplay-test-");
    folder.write("tune.mod", mod.build());
    RunResult converted = runProgram(folder.path(), KAVRIN_BINARY, {"tune.mod", "tune.kv"});
    ASSERT_EQ(converted.status, 0) << converted.err;

    RunResult fromModule = runKvplay(folder, {"tune.mod"});  // to tune.wav
    ASSERT_EQ(fromModule.status, 0) << fromModule.err;
    RunResult fromKv = runKvplay(folder, {"tune.kv", "-o", "kv.wav"});
    ASSERT_EQ(fromKv.status, 0) << fromKv.err;
    RunResult piped = runKvplay(folder, {"tune.kv", "-o", "-"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    std::vector<std::uint8_t> wav = folder.readBytes("tune.wav");
    // Rows 0..16 twice (the break on row 16): 8 rows at speed 6 (5,292 frames), then 26 at
    // speed 3, which carries into the second song position.
    EXPECT_EQ(wav.size(), 44u + 4 * (8 * 5292 + 26 * 2646));
    EXPECT_TRUE(wav == folder.readBytes("kv.wav"));
    // The captured output is a string holding binary data, zero bytes included, so it is copied by
    // its range and not treated as text.
    EXPECT_TRUE(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()) == wav);
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"kv.wav", "tune.kv", "tune.mod", "tune.wav"}));
}

// --adapt renders the module as kavrin --adapt converts it; a KV file plays as it stands.
TEST(KvplayProgram, AdaptRendersTheAdaptedConversionOfAModuleOnly) {
    ModBuilder mod;
    std::vector<std::uint8_t> wave(400);
    for (std::size_t k = 0; k < wave.size(); ++k) wave[k] = static_cast<std::uint8_t>(k * 7);
    mod.sample(1, {.lengthWords = 200, .volume = 48, .loopStartWords = 50, .loopLengthWords = 150,
                   .data = wave, .finetune = 5});
    mod.orders({0});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    mod.cell(0, 1, 1, {.effect = 0xA, .param = 0x02});
    mod.cell(0, 4, 4, {.effect = 0xD});
    TempFolder folder("kvplay-test-");
    folder.write("tune.mod", mod.build());
    RunResult converted = runProgram(folder.path(), KAVRIN_BINARY, {"--adapt", "tune.mod", "tune.kv"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    RunResult adapted = runKvplay(folder, {"--adapt", "tune.mod", "-o", "adapted.wav"});
    ASSERT_EQ(adapted.status, 0) << adapted.err;
    RunResult plain = runKvplay(folder, {"tune.mod", "-o", "plain.wav"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    RunResult fromKv = runKvplay(folder, {"tune.kv", "-o", "kv.wav"});
    ASSERT_EQ(fromKv.status, 0) << fromKv.err;
    EXPECT_TRUE(folder.readBytes("adapted.wav") == folder.readBytes("kv.wav"));
    // Adapting may change how the notes sound but not how long the rows last, so both files have
    // the same size.
    EXPECT_EQ(folder.readBytes("adapted.wav").size(), folder.readBytes("plain.wav").size());
    // Without this check, an --adapt that did nothing in either program would still pass the
    // comparison with kv.wav above.
    EXPECT_FALSE(folder.readBytes("adapted.wav") == folder.readBytes("plain.wav"));

    // A KV file is not converted on its way to the renderer, so there is nothing for --adapt to
    // act on. The option is refused rather than ignored, and no.wav must not appear in the listing
    // below.
    RunResult refused = runKvplay(folder, {"--adapt", "tune.kv", "-o", "no.wav"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("tune.kv: is a KV file, played as it stands"), std::string::npos) << refused.err;
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"adapted.wav", "kv.wav", "plain.wav", "tune.kv", "tune.mod"}));
}

TEST(KvplayProgram, DamagedKvFileIsRefusedInTheReadersWordsAndNothingIsWritten) {
    TempFolder folder("kvplay-test-");
    std::vector<std::uint8_t> file = songOf74Rows().bytes();
    // Header 7, order chunk 9 + 2 entries, pattern header 13: the first channel slot.
    file[7 + 11 + 13] = 0x85;  // no such code
    folder.write("BAD.KV", file);
    folder.write("OLD.WAV", std::string("an earlier render"));
    // OLD.WAV exists and --force is not given, yet the complaint is about the song: the input is
    // read and checked before the output is considered.
    RunResult run = runKvplay(folder, {"BAD.KV", "-o", "OLD.WAV"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kvplay: BAD.KV: not a valid KV file: at byte 31 (0x1F) expected pattern 0 "
                       "row 0 channel 1: code 0, 4, 0x80, 0x81, 0x82, 0x83 or 0x87\n");
    EXPECT_EQ(folder.read("OLD.WAV"), "an earlier render");
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"BAD.KV", "OLD.WAV"}));
}

struct Refusal {
    const char* what;
    std::vector<std::string> arguments;
    // The whole of standard error, compared exactly, with its closing newline.
    std::string err;
};

TEST(KvplayProgram, RefusalsNameTheFileAndTheReasonAndLeaveNothingBehind) {
    // Faults in the command line itself end with the pointer to --help, while faults found in a
    // file or in the song name that file and carry no such pointer. The song from songOf74Rows has
    // positions 0 and 1, and its position 0 plays rows 0 to 9, which is why --start 2 and --start
    // 0:10 are the nearest places that fail.
    const Refusal refusals[] = {
        // The same words as kavrin's for a source that is not there.
        {"no such input", {"gone.kv"}, "kvplay: gone.kv: no such file\n"},
        {"no such folder", {"gone/song.kv"}, "kvplay: gone/song.kv: no such file\n"},
        {"input below a file", {"notes.txt/song.kv"}, "kvplay: notes.txt/song.kv: no such file\n"},
        {"input is a folder", {"folder"}, "kvplay: folder: is a folder\n"},
        {"neither kind of file", {"notes.txt"},
         "kvplay: notes.txt: neither a KV file (\"Mus1\" at offset 0) nor a MOD module "
         "(\"M.K.\" or \"FLT4\" at offset 1080)\n"},
        {"a file that never ends", {"/dev/zero"}, "kvplay: /dev/zero: is not a regular file\n"},
        {"a module named as a KV file", {"tune.kv"}, "kvplay: tune.kv: is a MOD module, not a KV file\n"},
        {"a file too long to play", {"huge.kv"},
         "kvplay: huge.kv: longer than any KV file or module that converts (more than " +
             std::to_string(MAX_PLAYABLE_FILE_SIZE) + " bytes)\n"},
        {"output in a missing folder", {"SONG.KV", "-o", "missing/out.wav"},
         "kvplay: missing/out.wav: No such file or directory\n"},
        {"output in a missing folder ending in /", {"SONG.KV", "-o", "missing/"},
         "kvplay: missing/SONG.WAV: No such file or directory\n"},
        {"output is the input", {"SONG.KV", "-o", "SONG.KV"},
         "kvplay: SONG.KV: is the file being played; give another -o\n"},
        {"no file", {}, "kvplay: no file given\nTry 'kvplay --help'.\n"},
        {"two files", {"SONG.KV", "OTHER.KV"},
         "kvplay: only one file at a time\nTry 'kvplay --help'.\n"},
        {"unknown option", {"SONG.KV", "--loud"},
         "kvplay: unknown option '--loud'\nTry 'kvplay --help'.\n"},
        {"rate out of range", {"SONG.KV", "--rate", "4000"},
         "kvplay: --rate needs a rate of 8000 to 192000 Hz, not 4000\nTry 'kvplay --help'.\n"},
        {"seconds not a number", {"SONG.KV", "--seconds", "1.2.3"},
         "kvplay: --seconds needs a number of seconds up to 86400 such as 30 or 2.5, not 1.2.3\n"
         "Try 'kvplay --help'.\n"},
        {"option without value", {"SONG.KV", "-o"},
         "kvplay: option '-o' needs a value\nTry 'kvplay --help'.\n"},
        {"start row out of range", {"SONG.KV", "--start", "1:64"},
         "kvplay: --start needs a song position, or a position and a row 0 to 63, such as 3 or 3:16, "
         "not 1:64\nTry 'kvplay --help'.\n"},
        {"start not a number", {"SONG.KV", "--start=1:"},
         "kvplay: --start needs a song position, or a position and a row 0 to 63, such as 3 or 3:16, "
         "not 1:\nTry 'kvplay --help'.\n"},
        {"start past the song", {"SONG.KV", "--start", "2"}, "kvplay: SONG.KV: --start 2: the song has positions 0 to 1\n"},
        {"start after the break", {"SONG.KV", "--start", "0:10"},
         "kvplay: SONG.KV: --start 0:10: position 0 plays rows 0 to 9 (its pattern breaks there)\n"},
        {"play with an output", {"SONG.KV", "--play", "-o", "out.wav"},
         "kvplay: --play writes no WAV file; leave out -o\nTry 'kvplay --help'.\n"},
        {"tracker without play", {"SONG.KV", "--tracker"},
         "kvplay: --tracker plays through the sound device; add --play\nTry 'kvplay --help'.\n"},
    };
    for (const Refusal& r : refusals) {
        // Each case gets a new folder with the same contents, so a file left by one refusal cannot
        // hide in the next one's listing.
        TempFolder folder("kvplay-test-");
        folder.write("SONG.KV", songOf74Rows().bytes());
        // 2000 bytes reach beyond offset 1080, where a module has its mark. The file is thus long
        // enough to be looked at there and is refused for what it contains.
        folder.write("notes.txt", std::string(2000, 'x'));
        ModBuilder module;
        module.orders({0});
        // A real module under a KV name: the refusal shows that the contents are checked against
        // the extension.
        folder.write("tune.kv", module.build());
        folder.makeFolder("folder");
        // Sparse: one byte more than the longest file kvplay plays, but no room on disk.
        folder.write("huge.kv", std::string());
        ASSERT_EQ(::truncate((folder / "huge.kv").c_str(), MAX_PLAYABLE_FILE_SIZE + 1), 0);
        // Taken after the setup and compared after the run, so the check covers temporary files as
        // well as a WAV file.
        std::vector<std::string> before = folder.listing();
        RunResult run = runKvplay(folder, r.arguments);
        EXPECT_EQ(run.status, 1) << r.what;
        EXPECT_EQ(run.err, r.err) << r.what;
        EXPECT_EQ(run.out, "") << r.what;
        EXPECT_EQ(folder.listing(), before) << r.what;
    }
}

// An output that names a folder gets the default name inside it, as kavrin's target does.
TEST(KvplayProgram, OutputNamingAFolderReceivesTheDefaultNameInsideIt) {
    struct FolderCase {
        std::vector<std::string> arguments;
        std::string written;
    };
    // The default name comes from the last part of the input's path, so ./songs/tune.kv becomes
    // sub/tune.wav and not sub/songs/tune.wav. A folder is recognised with or without a closing
    // slash, and doubled slashes change nothing.
    const FolderCase cases[] = {
        {{"SONG.KV", "-o", "sub/"}, "sub/SONG.WAV"},
        {{"SONG.KV", "-o", "sub"}, "sub/SONG.WAV"},
        {{"--output=sub//", "SONG.KV"}, "sub/SONG.WAV"},
        {{"./songs/tune.kv", "-o", "sub"}, "sub/tune.wav"},
        {{"./songs/tune.kv", "-o", "link"}, "sub/tune.wav"},  // a link to the folder
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        TempFolder folder("kvplay-test-");
        folder.write("SONG.KV", songOf74Rows().bytes());
        folder.makeFolder("songs");
        folder.write("songs/tune.kv", songOf74Rows().bytes());
        folder.makeFolder("sub");
        // The target is relative and is resolved from the folder that holds the link, so it leads
        // to the sub made just above.
        ASSERT_EQ(::symlink("sub", (folder / "link").c_str()), 0);
        std::vector<std::string> arguments = c.arguments;
        // A tenth of a second is enough, since this test asks where the file goes and looks at no
        // more of it than its first four bytes.
        arguments.insert(arguments.end(), {"--seconds", "0.1"});
        RunResult run = runKvplay(folder, arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(folder.read(c.written).substr(0, 4), "RIFF");
        // Before the run there are SONG.KV, songs, songs/tune.kv, sub and link; the WAV is the
        // sixth. A temporary file left beside it would make seven.
        EXPECT_EQ(folder.listing().size(), 6u) << "one file more, in the folder";
    }
}

// As a closed pipe ends a program (| soxi -): at once, without a word, 141 in the shell.
TEST(KvplayProgram, ClosedPipeOnStandardOutputEndsTheProgramAsSigpipeDoes) {
    TempFolder folder("kvplay-test-");
    folder.write("SONG.KV", songOf74Rows().bytes());
    RunResult run = runProgram(folder.path(), KVPLAY_BINARY, {"SONG.KV", "-o", "-"}, "",
                               Streams{.out = Stream::ReaderGone});
    // SIGPIPE is 13, so the status is 141. An ordinary write error would instead end with a
    // message and status 1.
    EXPECT_EQ(run.status, 128 + SIGPIPE);
    EXPECT_EQ(run.err, "");
}

TEST(KvplayProgram, OnATerminalStandardOutputIsRefusedAndAQuickRenderDrawsNoProgress) {
    TempFolder folder("kvplay-test-");
    folder.write("SONG.KV", songOf74Rows().bytes());
    RunResult toTerminal = runOnTerminal(folder.path(), KVPLAY_BINARY, {"SONG.KV", "-o", "-"});
    EXPECT_EQ(toTerminal.status, 1);
    // The message is expected in out: on a terminal, standard error arrives in the same stream.
    // That also makes the empty out of the quick run below proof that neither a message nor a
    // progress line was drawn.
    EXPECT_EQ(toTerminal.out,
              "kvplay: standard output: is a terminal; give -o OUT.WAV or send it to a pipe\n");
    RunResult quick = runOnTerminal(folder.path(), KVPLAY_BINARY, {"SONG.KV"});
    EXPECT_EQ(quick.status, 0);
    EXPECT_EQ(quick.out, "");
    // Shows that the silence above comes from a render that succeeded, not from one that did not
    // take place.
    EXPECT_TRUE(folder.exists("SONG.WAV"));
}

TEST(KvplayProgram, SkippedSongPositionIsNamedAndTheRestRenders) {
    KvSong kv;
    // The file has pattern 0 alone, so the middle position points at nothing. This is a warning
    // and not a refusal: the status stays 0, and the two positions around the gap play one after
    // the other.
    kv.orders({0, 4, 0}).patterns(1);
    TempFolder folder("kvplay-test-");
    folder.write("GAPS.KV", kv.bytes());
    RunResult run = runKvplay(folder, {"GAPS.KV"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "kvplay: GAPS.KV: song position 1 names pattern 4, which the file lacks; "
                       "skipped\n");
    // Two full patterns of 64 rows at 5292 frames a row make 677,376 frames; the skipped position
    // adds no time.
    EXPECT_EQ(readWithPython(folder, "GAPS.WAV").frames, 2 * 64 * 5292);
}

// --start: the WAV holds the whole render's frames from the row's first frame on, with the
// voices as they stand there (the note of row 0 still sounds at row 5 of position 1).
TEST(KvplayProgram, StartWritesTheWholeRendersFramesFromThatRow) {
    TempFolder folder("kvplay-test-");
    KvSong kv = songOf74Rows();
    folder.write("SONG.KV", kv.bytes());
    Song song = kv.song();
    // Default options match what kvplay uses when it is given neither --rate nor --mono, so this
    // one render serves as the reference for all the cases.
    std::vector<std::uint8_t> whole = expectedWav(song, {});
    struct StartCase {
        const char* start;
        std::int64_t units;  // the row's start: rows of 480 units, 10 of them at position 0
    };
    // Position 0 has 10 rows because of its break, so position 1 starts at row 10 of the song and
    // 1:5 is row 15. The last case starts at row 73 and leaves a single row of 2646 frames.
    for (const StartCase& c : {StartCase{"0", 0}, StartCase{"0:9", 9 * 480}, StartCase{"1", 10 * 480},
                               StartCase{"1:5", 15 * 480}, StartCase{"1:63", 73 * 480}}) {
        SCOPED_TRACE(c.start);
        RunResult run = runKvplay(folder, {"SONG.KV", "--force", "--start", c.start, "-o", "part.wav"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::uint8_t> part = folder.readBytes("part.wav");
        // Frames before the start, times 4 bytes for a stereo frame of 16-bit samples. For 1:5
        // that is 7200 units, 39,690 frames and 158,760 bytes.
        auto skipped = static_cast<std::ptrdiff_t>(frameAt(c.units, DEFAULT_RATE) * 4);
        // This has to stop the test on a mismatch: the comparison below takes its length from part
        // alone and would otherwise read past the end of whole.
        ASSERT_EQ(part.size(), whole.size() - static_cast<std::size_t>(skipped));
        // The headers are left out on both sides, since they record different lengths. The rest of
        // part must equal the tail of the whole render, which fails if the renderer began at that
        // row with silent voices.
        EXPECT_TRUE(std::equal(part.begin() + WAV_HEADER_SIZE, part.end(), whole.begin() + WAV_HEADER_SIZE + skipped));
        EXPECT_EQ(readWithPython(folder, "part.wav").frames, 74 * 2646 - frameAt(c.units, DEFAULT_RATE));
    }
}

TEST(KvplayProgram, HelpSaysItPlaysTheProjectsModelNotTheEngine) {
    TempFolder folder("kvplay-test-");
    RunResult help = runKvplay(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("model of the game's engine"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("not the engine"), std::string::npos);
    // Goes through the help text line by line and holds each line to 80 characters, the usual
    // width of a terminal.
    for (std::size_t start = 0, end; start < help.out.size(); start = end + 1) {
        end = help.out.find('\n', start);
        EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
    }
    RunResult version = runKvplay(folder, {"--version"});
    // rfind from position 0 tests for a prefix. The version number after it is left open, so a new
    // release does not break the test.
    EXPECT_EQ(version.out.rfind("kvplay ", 0), 0u);
}

// A tmpfs of 64 KiB: the song's WAV of about 780 KB cannot fit.
TEST(KvplayProgram, FullDiskNamesTheFileAndLeavesTheOldOneAndNothingElse) {
    TempFolder folder("kvplay-test-");
    // Declared after the folder and so destroyed before it, which keeps the mount within the
    // lifetime of the folder it lies in.
    SmallFileSystem disk(folder / "small");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (it needs root): " << disk.error();
    folder.write("SONG.KV", songOf74Rows().bytes());
    // Written after the mount, so the old file lies on the small file system itself; written
    // earlier, it would be hidden beneath the mount.
    folder.write("small/out.wav", std::string("an earlier render"));
    RunResult run = runKvplay(folder, {"--force", "SONG.KV", "-o", "small/out.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kvplay: small/out.wav: No space left on device\n");
    // The new WAV has to be written under another name until it is complete. Writing straight into
    // out.wav would already have destroyed the old contents when the space ran out.
    EXPECT_EQ(folder.read("small/out.wav"), "an earlier render");
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"SONG.KV", "small", "small/out.wav"}));
}

struct StopCase {
    int signalNumber;
    // The words kvplay prints after "not written, " for this signal.
    const char* reason;
};

// The event a signal test waits for: the traced kvplay inside a write() to a file in
// `folder`, which strace holds back, that is with the render under way. Returns kvplay's
// process, or -1 when it is not seen there within `timeoutMs`.
pid_t waitForRenderWrite(const RunningProgram& run, const std::string& folder, int timeoutMs) {
    constexpr int STEP_MS = 10;
    // The links under /proc give resolved paths, so the folder is resolved too, in case the
    // temporary directory is reached through a link. The closing slash keeps a folder whose name
    // merely begins the same from matching.
    std::string inside = std::filesystem::canonical(folder).string() + "/";
    for (int waited = 0; waited < timeoutMs; waited += STEP_MS) {
        // strace is the process the test started, and kvplay is its child. Until the child exists
        // there is nothing to look at, and the loop tries again.
        pid_t kvplay = childOf(run.pid());
        if (kvplay > 0) {
            std::ifstream syscall("/proc/" + std::to_string(kvplay) + "/syscall");
            long number = -1;
            std::string fd;
            // The kernel gives the number of the call the process is blocked in, then its
            // arguments in hexadecimal, the first of which is the descriptor for write. A process
            // that is running shows a word instead of a number, so the reading fails and this
            // round is passed over.
            if (syscall >> number >> fd && number == SYS_write) {
                std::string link = "/proc/" + std::to_string(kvplay) + "/fd/" + std::to_string(std::stol(fd, nullptr, 16));
                std::error_code error;
                std::string target = std::filesystem::read_symlink(link, error).string();
                // The descriptor alone does not tell a WAV file from standard error, so its link
                // is followed. It may vanish if the process moves on between the two looks; then
                // error is set and the polling continues.
                if (!error && target.rfind(inside, 0) == 0) return kvplay;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(STEP_MS));
    }
    return -1;
}

// Every write of the WAV file is held back by strace for 0.3 s, so the signal arrives in
// the middle of the render. The program ends of the signal, as a shell expects. A
// sanitizer build's leak check cannot run under ptrace and is turned off there.
TEST(KvplayProgram, SignalDuringTheRenderLeavesTheOldFileAndNothingBehind) {
    if (std::string why = whyNoSlowWrites(); !why.empty()) GTEST_SKIP() << why << "; strace slows the writes down";
    // INT, TERM and HUP stop the render; the others end it at once, the staged file removed.
    const StopCase cases[] = {{SIGINT, "interrupted"}, {SIGTERM, "terminated"}, {SIGHUP, "the terminal hung up"},
                              {SIGQUIT, "quit"},       {SIGUSR1, "user signal 1"}, {SIGXFSZ, "file size limit exceeded"}};
    // Limits pass to child processes, so setting this one here also covers strace and the kvplay
    // it starts. Without it a core file could land in the folder and upset the listing.
    rlimit noCore{0, 0};  // QUIT and XFSZ dump core by default
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const StopCase& c : cases) {
        SCOPED_TRACE(strsignal(c.signalNumber));
        TempFolder folder("kvplay-test-");
        folder.write("SONG.KV", songOf74Rows().bytes());
        folder.write("out.wav", std::string("an earlier render"));
        // 12 writes of 0.3 s each: the signal comes while the first is held back.
        RunningProgram run(folder.path(), withSlowWrites("write", 300, KVPLAY_BINARY,
                                                         {"--force", folder / "SONG.KV", "-o", folder / "out.wav"}));
        pid_t kvplay = waitForRenderWrite(run, folder.path(), 10000);
        ASSERT_GT(kvplay, 0) << "the render's first write was not seen";
        // The signal goes to kvplay itself and not to strace, so what is tested is kvplay's own
        // handling of it.
        ASSERT_EQ(::kill(kvplay, c.signalNumber), 0);
        RunResult result = run.finish();
        // strace ends of the signal that ended the program it traced.
        EXPECT_EQ(result.status, 128 + c.signalNumber);
        // The path is joined first, because / binds tighter than +. The message is searched for
        // rather than compared whole, as strace takes part in this run too.
        EXPECT_NE(result.err.find("kvplay: " + folder / "out.wav" + ": not written, " + c.reason + "\n"),
                  std::string::npos) << result.err;
        EXPECT_EQ(folder.read("out.wav"), "an earlier render");
        EXPECT_EQ(folder.listing(), (std::vector<std::string>{"SONG.KV", "out.wav"}));
    }
}

// A hang-up that the caller had ignored (nohup) stays ignored: the render goes on and the
// WAV file is written whole. About a second and a half: strace holds each of the render's
// writes back by 0.1 s, so that the hang-up comes while it runs.
TEST(KvplayProgram, HangUpUnderNohupIsIgnoredAndTheRenderCompletes) {
    if (std::string why = whyNoSlowWrites(); !why.empty()) GTEST_SKIP() << why << "; strace slows the writes down";
    TempFolder folder("kvplay-test-");
    folder.write("SONG.KV", songOf74Rows().bytes());
    folder.write("out.wav", std::string("an earlier render"));
    // nohup sets the hang-up to be ignored and then turns into kvplay by exec, which keeps both
    // the process number and the ignored signal. So the child that waitForRenderWrite finds is
    // kvplay by the time it writes into the folder.
    RunningProgram run(folder.path(), withSlowWrites("write", 100, "nohup",
                                                     {KVPLAY_BINARY, "--force", folder / "SONG.KV", "-o", folder / "out.wav"}));
    pid_t kvplay = waitForRenderWrite(run, folder.path(), 10000);
    ASSERT_GT(kvplay, 0) << "the render's first write was not seen";
    ASSERT_EQ(::kill(kvplay, SIGHUP), 0);
    RunResult result = run.finish();
    // A hang-up that took effect would give 128 + 1 = 129 here, and the old contents would still
    // be in out.wav.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.read("out.wav").rfind("RIFF", 0), 0u) << "the new WAV file is in place";
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"SONG.KV", "out.wav"}));
}

struct PlaySpelling {
    // The arguments after the program's name, which the test puts in front itself.
    std::vector<std::string> words;
    std::string input, output;
    // -1 stands for no --seconds given, which keeps it apart from any length a user can ask for.
    std::int64_t milliseconds;
    std::int32_t rate;
    bool mono;
    // Empty when the words are accepted. Otherwise it is the exact complaint, and the other
    // expected values of the case are not looked at.
    std::string fault;
};

// Every spelling of each option, before and after the file; a number reads alike however
// many leading zeros it has.
TEST(KvplayCommandLine, OptionsInEverySpellingAndPosition) {
    // Time is cut to the millisecond and not rounded: 1.2345 gives 1234. The limit has to be
    // tested before that cut, or 86400.0001 would shrink to 86400.000 and pass. The twenty-digit
    // rate exceeds 64 bits and must be refused rather than wrap into the range. After -- the word
    // -o is a file name, with -o.wav as its default output.
    const PlaySpelling cases[] = {
        {{"a.kv", "-o", "x.wav"}, "a.kv", "x.wav", -1, 44100, false, ""},
        {{"-ox.wav", "a.kv"}, "a.kv", "x.wav", -1, 44100, false, ""},
        {{"--output", "x.wav", "a.kv"}, "a.kv", "x.wav", -1, 44100, false, ""},
        {{"a.kv", "--output=-"}, "a.kv", "-", -1, 44100, false, ""},
        {{"a.kv", "-o", "-"}, "a.kv", "-", -1, 44100, false, ""},
        {{"a.kv", "--rate", "8000"}, "a.kv", "a.wav", -1, 8000, false, ""},
        {{"a.kv", "--rate", "008000"}, "a.kv", "a.wav", -1, 8000, false, ""},
        {{"a.kv", "--rate=0008000"}, "a.kv", "a.wav", -1, 8000, false, ""},
        {{"a.kv", "--rate", "0000000192000"}, "a.kv", "a.wav", -1, 192000, false, ""},
        {{"--seconds", "0002.5", "a.kv", "--mono"}, "a.kv", "a.wav", 2500, 44100, true, ""},
        {{"a.kv", "--seconds=86400"}, "a.kv", "a.wav", 86400000, 44100, false, ""},
        // Every plain decimal spelling; time is kept to the millisecond.
        {{"a.kv", "--seconds", ".5"}, "a.kv", "a.wav", 500, 44100, false, ""},
        {{"a.kv", "--seconds", "2."}, "a.kv", "a.wav", 2000, 44100, false, ""},
        {{"a.kv", "--seconds", "1.2345"}, "a.kv", "a.wav", 1234, 44100, false, ""},
        {{"a.kv", "--seconds", "86400.000"}, "a.kv", "a.wav", 86400000, 44100, false, ""},
        {{"a.kv", "--seconds=86401"}, "", "", -1, 44100, false,
         "--seconds needs a number of seconds up to 86400 such as 30 or 2.5, not 86401"},
        // The limit holds exactly, decimals included.
        {{"a.kv", "--seconds", "86400.9"}, "", "", -1, 44100, false,
         "--seconds needs a number of seconds up to 86400 such as 30 or 2.5, not 86400.9"},
        {{"a.kv", "--seconds", "86400.0001"}, "", "", -1, 44100, false,
         "--seconds needs a number of seconds up to 86400 such as 30 or 2.5, not 86400.0001"},
        {{"a.kv", "--seconds", "."}, "", "", -1, 44100, false,
         "--seconds needs a number of seconds up to 86400 such as 30 or 2.5, not ."},
        {{"a.kv", "--seconds", "-1"}, "", "", -1, 44100, false,
         "--seconds needs a number of seconds up to 86400 such as 30 or 2.5, not -1"},
        {{"a.kv", "--seconds", "1e3"}, "", "", -1, 44100, false,
         "--seconds needs a number of seconds up to 86400 such as 30 or 2.5, not 1e3"},
        {{"a.kv", "--rate", "192001"}, "", "", -1, 44100, false, "--rate needs a rate of 8000 to 192000 Hz, not 192001"},
        {{"a.kv", "--rate", "99999999999999999999"}, "", "", -1, 44100, false,
         "--rate needs a rate of 8000 to 192000 Hz, not 99999999999999999999"},
        {{"--", "-o"}, "-o", "-o.wav", -1, 44100, false, ""},
        {{"a.kv", "-m"}, "", "", -1, 44100, false, "unknown option '-m'"},
        {{"a.kv", "--mono=1"}, "", "", -1, 44100, false, "option '--mono' takes no value"},
        {{"a.kv", "--rate"}, "", "", -1, 44100, false, "option '--rate' needs a value"},
    };
    for (const PlaySpelling& c : cases) {
        std::string line;
        for (const std::string& word : c.words) line += " " + word;
        SCOPED_TRACE("kvplay" + line);
        // The parser takes char** as main does, hence the casts. The pointers lead into the
        // strings of the case, which outlive the call.
        std::vector<char*> argv{const_cast<char*>("kvplay")};
        for (const std::string& word : c.words) argv.push_back(const_cast<char*>(word.c_str()));
        PlayRequest request;
        std::optional<std::string> fault = parseCommandLine(static_cast<int>(argv.size()), argv.data(), request);
        EXPECT_EQ(fault.value_or(""), c.fault);
        // After a refusal the request may be partly filled in, so its fields are compared for
        // accepted words only.
        if (fault) continue;
        EXPECT_EQ(request.input, c.input);
        EXPECT_EQ(request.output, c.output);
        EXPECT_EQ(request.milliseconds, c.milliseconds);
        EXPECT_EQ(request.rate, c.rate);
        EXPECT_EQ(request.mono, c.mono);
    }
}

struct NameCase {
    const char* input;
    const char* output;
};

TEST(KvplayNames, DefaultOutputReplacesTheExtensionInTheNamesOwnCase) {
    // Only the last extension of the last path part is replaced: the dot in dir.d does not count,
    // and c.x.kv keeps its .x. A leading dot starts a hidden name and not an extension, so .hidden
    // gains one. Capitals give WAV, while mixed case such as Tune.Kv gives wav. In 1.KV the
    // extension holds the only letters there are, and it still comes out in capitals.
    const NameCase cases[] = {
        {"tune.mod", "tune.wav"},   {"TUNE.MOD", "TUNE.WAV"},   {"Tune.Kv", "Tune.wav"},
        {"song", "song.wav"},       {"dir.d/song", "dir.d/song.wav"},
        {"a/b/c.x.kv", "a/b/c.x.wav"}, {".hidden", ".hidden.wav"}, {"1.KV", "1.WAV"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(defaultOutputName(c.input), c.output) << c.input;
}

}  // namespace
