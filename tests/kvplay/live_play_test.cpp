// kvplay --play as a user runs it. SDL's disk driver writes every frame sent to the device
// to a file (SDL_DISKAUDIOFILE), as fast as the program gives them with
// SDL_DISKAUDIODELAY=0, in real time without it: the file must hold the WAV render's
// frames exactly, from the right frame on. In tmux, the screen line and the keys, and the
// terminal as it was after q and after Ctrl-C. And a build without a sound device says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "render/playback_model.h"
#include "render/song.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr std::size_t WAV_DATA_START = 44;

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The disk driver, writing into the test's folder.
void useDiskDevice(const TempFolder& folder, bool realTime) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (folder / "device.raw").c_str(), 1);
    if (realTime) {
        ::unsetenv("SDL_DISKAUDIODELAY");
    } else {
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
}

bool hasAudio() { return KVPLAY_HAS_AUDIO; }

// The first module of the corpus (by name) that kvplay renders.
std::string corpusModule(const TempFolder& folder) {
    std::vector<std::filesystem::path> modules;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(KAVRIN_CORPUS_DIR, error)) {
        std::string extension = entry.path().extension().string();
        if (extension == ".mod" || extension == ".MOD") modules.push_back(entry.path());
    }
    std::sort(modules.begin(), modules.end());
    for (const auto& module : modules) {
        if (runProgram(folder.path(), KVPLAY_BINARY, {module.string(), "-o", "probe.wav"}).status == 0) {
            return module.string();
        }
    }
    return "";
}

// The first frame of the row at POSITION:ROW by the model's own walk of the song.
std::int64_t frameOfRow(const std::string& module, int position, int row, std::int32_t rate) {
    std::vector<std::uint8_t> bytes = readFile(module);
    SongLoad load = loadSong(bytes, false);
    EXPECT_TRUE(load.problem.empty()) << load.problem;
    Player player(load.song);
    while (player.nextRow()) {
        if (player.place().position == position && player.place().row == row) return frameAt(player.rowStart(), rate);
    }
    ADD_FAILURE() << "the song never plays " << position << ":" << row;
    return 0;
}

enum class Source { Demo, DemoKv, Corpus };

struct DeviceCase {
    const char* what;
    Source source;  // the demo module, kavrin's KV file of it, or a corpus module
    std::vector<std::string> options;
    std::int32_t rate;
    int channels;
    int startPosition, startRow;
    std::int64_t frameLimit;  // -1: to the end
};

TEST(KvplayLive, DiskDeviceReceivesTheWavRendersFramesFrameForFrame) {
    if (!hasAudio()) GTEST_SKIP() << "kvplay is built without a sound device (no SDL2)";
    const DeviceCase cases[] = {
        {"the demo", Source::Demo, {}, 44100, 2, 0, 0, -1},
        {"the demo, mono at 22050 Hz", Source::Demo, {"--mono", "--rate", "22050"}, 22050, 1, 0, 0, -1},
        {"the demo from 2:16", Source::Demo, {"--start", "2:16"}, 44100, 2, 2, 16, -1},
        {"the demo from 1, mono at 11025 Hz", Source::Demo, {"--start", "1", "--mono", "--rate", "11025"}, 11025, 1, 1, 0, -1},
        {"the demo for 1.5 s from 3:5", Source::Demo, {"--start", "3:5", "--seconds", "1.5"}, 44100, 2, 3, 5, 66150},
        {"the demo's KV file from 4:8", Source::DemoKv, {"--start", "4:8"}, 44100, 2, 4, 8, -1},
        {"a corpus module at 48000 Hz", Source::Corpus, {"--rate", "48000"}, 48000, 2, 0, 0, -1},
        {"a corpus module from 1:32", Source::Corpus, {"--start", "1:32"}, 44100, 2, 1, 32, -1},
    };
    TempFolder probe("kvplay-live-");
    std::string corpus = corpusModule(probe);
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.source == Source::Corpus && corpus.empty()) {
            std::cout << "no corpus module: " << c.what << " skipped\n";
            continue;
        }
        TempFolder folder("kvplay-live-");
        std::string module = c.source == Source::Corpus ? corpus : std::string(KAVRIN_DEMO_MODULE);
        if (c.source == Source::DemoKv) {
            RunResult converted = runProgram(folder.path(), KAVRIN_BINARY, {module, folder / "demo.kv"});
            ASSERT_EQ(converted.status, 0) << converted.err;
            module = folder / "demo.kv";
        }
        useDiskDevice(folder, false);
        // The whole song as the WAV render writes it, at the same rate and channels.
        std::vector<std::string> wavArgs{module, "-o", "whole.wav", "--rate", std::to_string(c.rate)};
        if (c.channels == 1) wavArgs.push_back("--mono");
        RunResult wav = runProgram(folder.path(), KVPLAY_BINARY, wavArgs);
        ASSERT_EQ(wav.status, 0) << wav.err;
        std::vector<std::string> playArgs{"--play", module};
        playArgs.insert(playArgs.end(), c.options.begin(), c.options.end());
        RunResult play = runProgram(folder.path(), KVPLAY_BINARY, playArgs);
        ASSERT_EQ(play.status, 0) << play.err;

        std::vector<std::uint8_t> whole = folder.readBytes("whole.wav");
        std::vector<std::uint8_t> device = folder.readBytes("device.raw");
        const std::size_t frameBytes = static_cast<std::size_t>(c.channels) * 2;
        std::size_t first = WAV_DATA_START +
                            static_cast<std::size_t>(frameOfRow(module, c.startPosition, c.startRow, c.rate)) * frameBytes;
        std::size_t last = whole.size();
        if (c.frameLimit >= 0) last = std::min(last, first + static_cast<std::size_t>(c.frameLimit) * frameBytes);
        // SDL plays silence while the device it has opened waits to start, and after the
        // song until the program closes it; with SDL_DISKAUDIODELAY=0 as fast as it can,
        // so how much depends on the machine. Silence before the first frame of sound is
        // let through on both sides, then every frame must be the WAV's, then silence.
        auto silentFrames = [frameBytes](auto begin, auto end) {
            auto sound = std::find_if(begin, end, [](std::uint8_t b) { return b != 0; });
            return static_cast<std::size_t>(sound - begin) / frameBytes * frameBytes;
        };
        auto played = device.begin() + static_cast<std::ptrdiff_t>(silentFrames(device.begin(), device.end()));
        first += silentFrames(whole.begin() + static_cast<std::ptrdiff_t>(first), whole.begin() + static_cast<std::ptrdiff_t>(last));
        ASSERT_GE(static_cast<std::size_t>(device.end() - played), last - first);
        EXPECT_TRUE(std::equal(whole.begin() + static_cast<std::ptrdiff_t>(first), whole.begin() + static_cast<std::ptrdiff_t>(last),
                               played))
            << "the device's frames differ from the WAV's";
        auto tail = played + static_cast<std::ptrdiff_t>(last - first);
        EXPECT_TRUE(std::all_of(tail, device.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

struct RefusalCase {
    const char* what;
    std::string program;
    std::vector<std::string> arguments;
    const char* driver;     // SDL_AUDIODRIVER, nullptr for the disk driver into a missing folder
    std::string errStart;   // what standard error begins with
    bool needsAudio;
};

TEST(KvplayLive, NoDeviceOrNoWayToPlayIsAClearMessageAndStatus1) {
    const RefusalCase cases[] = {
        {"a build without SDL2", KVPLAY_WITHOUT_AUDIO_BINARY, {"--play", "demo.mod"}, "disk",
         "kvplay: --play: built without audio output\n", false},
        {"a sound system that is not there", KVPLAY_BINARY, {"-p", "demo.mod"}, "nonesuch",
         "kvplay: --play: no sound output: ", true},
        {"a device that cannot be opened", KVPLAY_BINARY, {"-p", "demo.mod"}, nullptr,
         "kvplay: --play: cannot open the sound device: ", true},
        {"--tracker for a KV file", KVPLAY_BINARY, {"-p", "--tracker", "demo.kv"}, "disk",
         "kvplay: --tracker: a KV file holds no module for the tracker to play (B needs the MOD)\n", true},
        {"--start past the song", KVPLAY_BINARY, {"-p", "demo.mod", "--start", "5"}, "disk",
         "kvplay: demo.mod: --start 5: the song has positions 0 to 4\n", true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsAudio && !hasAudio()) continue;
        TempFolder folder("kvplay-live-");
        folder.write("demo.mod", readFile(KAVRIN_DEMO_MODULE));
        RunResult converted = runProgram(folder.path(), KAVRIN_BINARY, {"demo.mod", "demo.kv"});
        ASSERT_EQ(converted.status, 0) << converted.err;
        useDiskDevice(folder, false);
        if (c.driver != nullptr) {
            ::setenv("SDL_AUDIODRIVER", c.driver, 1);
        } else {
            ::setenv("SDL_DISKAUDIOFILE", (folder / "missing/device.raw").c_str(), 1);
        }
        const std::vector<std::string>& arguments = c.arguments;
        RunResult run = runProgram(folder.path(), c.program, arguments);
        EXPECT_EQ(run.status, 1);
        // SDL's disk driver announces itself on standard error; the message is the last line.
        std::string err = run.err;
        std::size_t at = err.find("kvplay: ");
        err = at == std::string::npos ? err : err.substr(at);
        EXPECT_EQ(err.rfind(c.errStart, 0), 0u) << run.err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(folder.exists("device.raw"));
    }
    // The build without SDL2 still writes WAV files, and its help says what it lacks.
    TempFolder folder("kvplay-live-");
    RunResult wav = runProgram(folder.path(), KVPLAY_WITHOUT_AUDIO_BINARY, {KAVRIN_DEMO_MODULE, "-o", "demo.wav"});
    EXPECT_EQ(wav.status, 0) << wav.err;
    EXPECT_TRUE(folder.exists("demo.wav"));
    RunResult help = runProgram(folder.path(), KVPLAY_WITHOUT_AUDIO_BINARY, {"--help"});
    EXPECT_NE(help.out.find("(not in this build: it has no audio output)"), std::string::npos) << help.out;
    if (hasAudio()) {
        RunResult full = runProgram(folder.path(), KVPLAY_BINARY, {"--help"});
        EXPECT_EQ(full.out.find("it has no audio output"), std::string::npos) << full.out;
    }
}

// "A game  pos P/5  pat N  row R  0:0S/0:SS  [16 of = and blank]..." for the demo
// in its first seconds.
bool isPlayLine(const std::string& line) {
    int position = -1, pattern = -1, row = -1, second = -1, length = -1, barEnd = -1;
    char bar[17] = {};
    int read = std::sscanf(line.c_str(), "A game  pos %d/5  pat %d  row %d  0:%2d/0:%2d  [%16[= ]]%n", &position,
                           &pattern, &row, &second, &length, bar, &barEnd);
    return read == 6 && barEnd > 0 && std::string(bar).size() == 16 && position >= 0 && position < 5 && second <= 2;
}

// Into a pipe, a line a second; a stop signal ends the program of the signal, silently.
TEST(KvplayLive, PipeGetsALineASecondAndSigtermEndsIt) {
    if (!hasAudio()) GTEST_SKIP() << "kvplay is built without a sound device (no SDL2)";
    TempFolder folder("kvplay-live-");
    useDiskDevice(folder, true);
    RunResult run = runProgram(folder.path(), KVPLAY_BINARY, {"--play", KAVRIN_DEMO_MODULE, "--seconds", "2.2"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    int count = 0;
    for (std::string text; std::getline(lines, text); ++count) EXPECT_TRUE(isPlayLine(text)) << text;
    EXPECT_GE(count, 2) << run.out;
    EXPECT_LE(count, 4) << run.out;

    RunningProgram playing(folder.path(), {KVPLAY_BINARY, "--play", KAVRIN_DEMO_MODULE});
    ASSERT_TRUE(playing.waitForOutput("A game  pos 0/5", 10000));
    ::kill(playing.pid(), SIGTERM);
    RunResult stopped = playing.finish();
    EXPECT_EQ(stopped.status, 128 + SIGTERM);
}

// A tmux server of the test's own, with a pane of 80 by 24.
class Tmux {
public:
    explicit Tmux(const TempFolder& folder) : folder_(folder) {
        static int serial = 0;
        socket_ = "kavrin-kvplay-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        folder_.write("tmux.conf", "set -g status off\n");
    }
    ~Tmux() { run({"kill-server"}); }

    RunResult run(std::vector<std::string> args) const {
        std::vector<std::string> argv{"tmux", "-L", socket_, "-f", folder_ / "tmux.conf"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runCommand(folder_.path(), argv);
    }
    std::string screen() const { return run({"capture-pane", "-p", "-t", "live"}).out; }
    void keys(const std::string& key) const { run({"send-keys", "-t", "live", key}); }
    // Waits until the screen shows what `seen` looks for; false after 10 s.
    bool waitFor(const std::function<bool(const std::string&)>& seen) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (seen(screen())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool waitFor(const std::string& text) const {
        return waitFor([&text](const std::string& s) { return s.find(text) != std::string::npos; });
    }

private:
    const TempFolder& folder_;
    std::string socket_;
};

// Starts `program` playing the demo in a fresh pane, between two records of the terminal's
// modes; the shell says how it ended.
void startInPane(const Tmux& tmux, const TempFolder& folder, const std::string& program) {
    folder.write("demo.mod", readFile(KAVRIN_DEMO_MODULE));
    // The shell waits out a Ctrl-C that ends the program, and says so.
    folder.write("run.sh", "trap : INT\n"
                           "stty -g > before.txt\n"
                           "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=device.raw '" + program +
                               "' --play demo.mod 2>err.txt\n"
                               "echo \"status $?\"\n"
                               "stty -g > after.txt\n"
                               "sleep 60\n");
    RunResult started = tmux.run({"new-session", "-d", "-x", "80", "-y", "24", "-s", "live", "-c", folder.path(),
                                  "sh " + (folder / "run.sh")});
    ASSERT_EQ(started.status, 0) << started.err;
}

void expectTerminalRestored(const Tmux& tmux, const TempFolder& folder) {
    ASSERT_TRUE(tmux.waitFor([&folder](const std::string&) { return folder.exists("after.txt") && !folder.read("after.txt").empty(); }));
    EXPECT_EQ(folder.read("after.txt"), folder.read("before.txt")) << "the terminal's modes (echo, line mode)";
    EXPECT_EQ(tmux.run({"display-message", "-p", "-t", "live", "#{cursor_flag}"}).out, "1\n") << "the cursor shows";
}

bool skipWithoutTmux() {
    ::unsetenv("TMUX");
    return runCommand("/", {"tmux", "-V"}).status != 0;
}

TEST(KvplayLive, TerminalShowsTheLineTakesTheKeysAndIsRestoredAfterQ) {
    if (!hasAudio()) GTEST_SKIP() << "kvplay is built without a sound device (no SDL2)";
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    TempFolder folder("kvplay-live-");
    Tmux tmux(folder);
    startInPane(tmux, folder, KVPLAY_BINARY);
    ASSERT_TRUE(tmux.waitFor("A game  pos 0/5  pat")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("/0:31  ["), std::string::npos) << "the song's length: " << tmux.screen();
    // Paused, the place holds still, so that every move lands on a row the screen shows.
    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitFor("A game  paused  pos 0/5")) << tmux.screen();
    tmux.keys("Right");
    ASSERT_TRUE(tmux.waitFor("paused  pos 1/5  pat 1  row 0 ")) << tmux.screen();
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitFor("paused  pos 1/5  pat 1  row 16 ")) << tmux.screen();
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitFor("paused  pos 1/5  pat 1  row 32 ")) << tmux.screen();
    // The module report's kinds at the rows of the second before: the vibrato of row 48
    // (an effect the game does not play) first, then those of the rows before it.
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitFor("paused  pos 1/5  pat 1  row 48 ")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("]  effect 1/48/1, "), std::string::npos) << tmux.screen();
    tmux.keys("Up");
    ASSERT_TRUE(tmux.waitFor("paused  pos 1/5  pat 1  row 32 ")) << tmux.screen();
    tmux.keys("Up");
    ASSERT_TRUE(tmux.waitFor("paused  pos 1/5  pat 1  row 16 ")) << tmux.screen();
    tmux.keys("Left");
    ASSERT_TRUE(tmux.waitFor("paused  pos 0/5  pat 0  row 0 ")) << tmux.screen();
    tmux.keys("Right");
    ASSERT_TRUE(tmux.waitFor("paused  pos 1/5  pat 1  row 0 ")) << tmux.screen();
    if (std::string(KVPLAY_WITHOUT_TRACKER_BINARY).empty()) {
        tmux.keys("b");
        ASSERT_TRUE(tmux.waitFor("not built in")) << tmux.screen();
    } else {
        tmux.keys("b");
        ASSERT_TRUE(tmux.waitFor("B tracker  paused  pos 1/5  pat 1  row 0 ")) << tmux.screen();
        tmux.keys("b");
        ASSERT_TRUE(tmux.waitFor("A game  paused  pos 1/5  pat 1  row 0 ")) << tmux.screen();
    }
    // Playing again, the rows move on.
    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitFor([](const std::string& s) {
        const std::string lead = "A game  pos 1/5  pat 1  row ";
        std::size_t at = s.find(lead);
        return at != std::string::npos && std::atoi(s.c_str() + at + lead.size()) > 0;
    })) << tmux.screen();
    tmux.keys("q");
    ASSERT_TRUE(tmux.waitFor("status 0")) << tmux.screen();
    expectTerminalRestored(tmux, folder);
    std::string screen = tmux.screen();
    EXPECT_EQ(screen.find("A game"), std::string::npos) << "the line is cleared: " << screen;
}

TEST(KvplayLive, TerminalIsRestoredAfterCtrlC) {
    if (!hasAudio()) GTEST_SKIP() << "kvplay is built without a sound device (no SDL2)";
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    TempFolder folder("kvplay-live-");
    Tmux tmux(folder);
    startInPane(tmux, folder, KVPLAY_BINARY);
    ASSERT_TRUE(tmux.waitFor("A game  pos 0/5")) << tmux.screen();
    tmux.keys("C-c");
    ASSERT_TRUE(tmux.waitFor("status 130")) << tmux.screen();
    expectTerminalRestored(tmux, folder);
}

// Ctrl-Z gives the shell the terminal as it was; fg gives kvplay its keys again.
TEST(KvplayLive, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
    if (!hasAudio()) GTEST_SKIP() << "kvplay is built without a sound device (no SDL2)";
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    TempFolder folder("kvplay-live-");
    Tmux tmux(folder);
    folder.write("demo.mod", readFile(KAVRIN_DEMO_MODULE));
    folder.write("run.sh", std::string("set -m\n"
                                       "stty -g > before.txt\n"
                                       "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=device.raw '") + KVPLAY_BINARY +
                               "' --play demo.mod 2>err.txt\n"
                               "stopped=$?\n"
                               "stty -g > stopped.txt\n"
                               "echo \"stopped $stopped\"\n"
                               "fg >/dev/null\n"
                               "echo \"status $?\"\n"
                               "stty -g > after.txt\n"
                               "sleep 60\n");
    RunResult started = tmux.run({"new-session", "-d", "-x", "80", "-y", "24", "-s", "live", "-c", folder.path(),
                                  "sh " + (folder / "run.sh")});
    ASSERT_EQ(started.status, 0) << started.err;
    ASSERT_TRUE(tmux.waitFor("A game  pos 0/5")) << tmux.screen();
    tmux.keys("C-z");
    ASSERT_TRUE(tmux.waitFor("stopped " + std::to_string(128 + SIGTSTP))) << tmux.screen();
    EXPECT_EQ(folder.read("stopped.txt"), folder.read("before.txt")) << "the terminal's modes while stopped";
    // Back in the foreground: the keys act again.
    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitFor("A game  paused  pos 0/5")) << tmux.screen();
    tmux.keys("q");
    ASSERT_TRUE(tmux.waitFor("status 0")) << tmux.screen();
    expectTerminalRestored(tmux, folder);
}

// Started in the background of a shell with job control, kvplay leaves the terminal's
// modes alone (the terminal would stop it for touching them) and plays to the end.
TEST(KvplayLive, InTheBackgroundItPlaysWithoutKeysAndIsNotStopped) {
    if (!hasAudio()) GTEST_SKIP() << "kvplay is built without a sound device (no SDL2)";
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    TempFolder folder("kvplay-live-");
    Tmux tmux(folder);
    folder.write("demo.mod", readFile(KAVRIN_DEMO_MODULE));
    folder.write("run.sh", std::string("set -m\n"
                                       "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=device.raw '") + KVPLAY_BINARY +
                               "' --play demo.mod --seconds 0.5 2>err.txt &\n"
                               "wait $!\n"
                               "echo \"background status $?\"\n"
                               "sleep 60\n");
    RunResult started = tmux.run({"new-session", "-d", "-x", "80", "-y", "24", "-s", "live", "-c", folder.path(),
                                  "sh " + (folder / "run.sh")});
    ASSERT_EQ(started.status, 0) << started.err;
    ASSERT_TRUE(tmux.waitFor("background status 0")) << tmux.screen();
}

// Where the build has no libopenmpt, b says so and A plays on.
TEST(KvplayLive, SwitchKeyWithoutTheTrackerSaysItIsNotBuiltIn) {
    std::string program = KVPLAY_WITHOUT_TRACKER_BINARY;
    if (program.empty()) GTEST_SKIP() << "kvplay is built without libopenmpt itself: the main test covers it";
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    TempFolder folder("kvplay-live-");
    Tmux tmux(folder);
    startInPane(tmux, folder, program);
    ASSERT_TRUE(tmux.waitFor("A game  pos 0/5")) << tmux.screen();
    tmux.keys("b");
    ASSERT_TRUE(tmux.waitFor("A game  b: the tracker's version (B) is not built in (no libopenmpt)")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("A game"), std::string::npos);
    tmux.keys("q");
    ASSERT_TRUE(tmux.waitFor("status 0")) << tmux.screen();
    expectTerminalRestored(tmux, folder);
    TempFolder plain("kvplay-live-");
    useDiskDevice(plain, false);
    RunResult run = runProgram(plain.path(), program, {"--play", "--tracker", KAVRIN_DEMO_MODULE});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kvplay: --tracker: the tracker's version (B) is not built in (no libopenmpt)\n"),
              std::string::npos) << run.err;
}

}  // namespace
