// kvplay: renders a KV file, or a MOD module converted in memory, to a WAV file through
// the project's model of the engine.
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvplay/command_line.h"
#include "kvplay/progress_text.h"
#include "render/renderer.h"
#include "render/song.h"
#include "render/wav_format.h"
#include "kvplay/wav_output.h"
#include "platform/bounded_read.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/platform_error.h"
#include "platform/shown_name.h"
#include "platform/stop_request.h"
#include "options/option_table.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;

constexpr const char* USAGE =
    "usage: kvplay FILE.KV [-o OUT.WAV] [--seconds N] [--rate HZ] [--mono]\n"
    "       kvplay FILE.MOD [-o OUT.WAV] ...\n"
    "       kvplay --help | --version\n"
    "\n"
    "Renders a KV file, or a MOD module converted in memory as kavrin would convert\n"
    "it (nothing is written but the WAV), to a 16-bit WAV file. What it plays is the\n"
    "kavrin project's model of the game's engine, not the engine: see kvplay(1) and\n"
    "playback.md, installed with the README (share/doc/kavrin).\n"
    "The file's bytes say which it is, not its name; a module named .kv is refused.\n"
    "Options may stand anywhere before \"--\".\n"
    "\n"
    "  -o, --output OUT.WAV  the WAV file, replaced only once it is complete; never\n"
    "                        a device, FIFO or socket, a MOD module or a KV file;\n"
    "                        - is standard output (kvplay tune.mod -o - | aplay).\n"
    "                        Default: FILE with its extension replaced by .wav,\n"
    "                        put inside OUT.WAV when that names a folder (sub/)\n"
    "      --seconds N       stop after N seconds (2.5 for two and a half), at most\n"
    "                        86400 (a day)\n"
    "      --rate HZ         frames per second, 8000 to 192000 (default 44100)\n"
    "      --mono            one channel; stereo puts 1 and 2 left, 3 and 4 right\n"
    "      --adapt           a module converted as kavrin --adapt converts it: the\n"
    "                        pitches and volumes a tracker reaches at each row\n"
    "  -h, --help            show this text and stop\n"
    "  -V, --version         show the version and stop\n";

constexpr const char* MODULE_NAMED_KV = "is a MOD module, not a KV file";

// Big enough that writes are few, small enough to stay in the cache.
constexpr std::size_t FRAMES_PER_BUFFER = 16384;

int fail(std::string_view name, std::string_view reason) {
    reportError(name, reason);
    return EXIT_ERROR;
}

void writeOut(std::string_view text) {
    if (int error = writeAll(STANDARD_OUTPUT, text); error != 0) {
        throw PlatformError(STANDARD_OUTPUT_NAME, error);
    }
}

bool sameFile(const std::string& input, const std::string& output) {
    try {
        return statPath(input, input).sameFileAs(statPath(output, output));
    } catch (const PlatformError&) {
        return false;  // what cannot be looked at is reported when it is opened
    }
}

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// An output naming a folder receives the default WAV name inside it, as kavrin's target
// does: `kvplay tune.mod -o previews/` writes previews/tune.wav.
std::string outputInFolder(const std::string& output, const std::string& input) {
    bool endsInSlash = !output.empty() && output.back() == '/';
    if (!endsInSlash && !statPath(output, output).isDirectory) return output;
    std::string name = defaultOutputName(input);
    name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    return output + (endsInSlash ? "" : "/") + name;
}

int render(PlayRequest request) {
    bool toStandardOutput = request.output == STANDARD_OUTPUT_ARGUMENT;
    if (!toStandardOutput) request.output = outputInFolder(request.output, request.input);
    if (toStandardOutput && isTerminal(STANDARD_OUTPUT)) {
        return fail(STANDARD_OUTPUT_NAME, "is a terminal; give -o OUT.WAV or send it to a pipe");
    }
    InputFile input = readBoundedFile(request.input, MAX_PLAYABLE_FILE_SIZE);
    if (input.longer) {
        return fail(request.input, "longer than any KV file or module that converts (more than " +
                                       std::to_string(MAX_PLAYABLE_FILE_SIZE) + " bytes)");
    }
    SongLoad load = loadSong(input.bytes, namedLikeKv(request.input), ConvertOptions{request.adapt});
    // The bytes decide what the file is; a module under a KV file's name is a mislabelled
    // asset that the game would not play, so it is not played here either.
    if (namedLikeKv(request.input) && load.source == SongLoad::Source::Module) {
        return fail(request.input, MODULE_NAMED_KV);
    }
    if (!load.problem.empty()) return fail(request.input, load.problem);
    if (request.adapt && load.source == SongLoad::Source::Kv) {
        return fail(request.input, "is a KV file, played as it stands: --adapt converts a MOD module");
    }

    RenderOptions options;
    options.rate = request.rate;
    options.layout = request.mono ? Layout::Mono : Layout::Stereo;
    if (request.milliseconds >= 0) options.frameLimit = request.milliseconds * request.rate / 1000;
    Renderer renderer(load.song, options);

    for (int position : renderer.length().skippedPositions) {
        int pattern = load.song.orders[static_cast<std::size_t>(position)];
        reportError(request.input, "song position " + std::to_string(position) + " names pattern " +
                                std::to_string(pattern) + ", which the file lacks; skipped");
    }
    int channels = outputChannels(options.layout);
    auto header = wavHeader(channels, options.rate, renderer.totalFrames());
    std::string outputName = toStandardOutput ? STANDARD_OUTPUT_NAME : request.output;
    if (!header) return fail(outputName, "the render is longer than a WAV file can hold");
    if (!toStandardOutput && sameFile(request.input, request.output)) {
        return fail(request.output, "is the file being played; give another -o");
    }

    bool showProgress = isTerminal(STANDARD_ERROR);
    ProgressText progress(renderer.totalFrames(), options.rate);
    try {
        WavOutput output = toStandardOutput ? WavOutput::toStandardOutput()
                                            : WavOutput::toFile(request.output);
        output.write(*header);
        auto start = std::chrono::steady_clock::now();
        std::vector<std::int16_t> samples(FRAMES_PER_BUFFER * static_cast<std::size_t>(channels));
        std::vector<std::uint8_t> data;
        while (std::size_t frames = renderer.render(samples)) {
            data.clear();
            appendSamplesLE16(std::span(samples).first(frames * static_cast<std::size_t>(channels)), data);
            output.write(data);
            if (showProgress) {
                if (auto line = progress.update(renderer.framesDone(), millisecondsSince(start))) {
                    writeAll(STANDARD_ERROR, *line);
                }
            }
        }
        if (showProgress) writeAll(STANDARD_ERROR, progress.finish());
        output.commit();
    } catch (const OutputInterrupted& stop) {
        // The staged file is gone by now; the old one, if any, is as it was.
        if (showProgress) writeAll(STANDARD_ERROR, progress.finish());
        reportError(outputName, std::string("not written, ") + stopReason(stop.signalNumber));
        throw;
    } catch (const PlatformError&) {
        if (showProgress) writeAll(STANDARD_ERROR, progress.finish());
        throw;
    }
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    startProgram("kvplay", argc, argv);
    installStopRequests();
    PlayRequest request;
    if (std::optional<std::string> reason = parseCommandLine(argc, argv, request)) {
        reportUsageFault(*reason);
        return EXIT_ERROR;
    }
    try {
        switch (request.mode) {
            case PlayRequest::Mode::Help: writeOut(USAGE); return EXIT_OK;
            case PlayRequest::Mode::Version:
                writeOut(std::string("kvplay ") + KAVRIN_VERSION + "\n");
                return EXIT_OK;
            case PlayRequest::Mode::Render: return render(request);
        }
    } catch (const PlatformError& error) {
        // A reader that has gone (| soxi -) wants no more: end as a closed pipe ends a program.
        if (isBrokenPipe(error)) endOfBrokenPipe();
        return fail(error.name(), error.what());
    } catch (const OutputInterrupted& stop) {
        // Ended of the signal, as a shell expects of a program it interrupted.
        endStopped(stop.signalNumber);
    } catch (const std::bad_alloc&) {
        return fail(request.input, "out of memory");
    }
    return EXIT_ERROR;
}
