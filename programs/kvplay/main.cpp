// kvplay: renders a KV file, or a MOD module converted in memory, to a WAV file through
// the project's model of the engine.
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvplay/command_line.h"
#include "kvplay/live_play.h"
#include "kvplay/progress_text.h"
#include "kvplay/song_file.h"
#include "render/renderer.h"
#include "render/song.h"
#include "render/wav_format.h"
#include "kvplay/wav_output.h"
#include "kvplay/tracker_voice.h"
#include "platform/audio_out.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output_target.h"
#include "platform/path_names.h"
#include "platform/platform_error.h"
#include "platform/shown_name.h"
#include "platform/signal_cleanup.h"
#include "platform/stop_request.h"
#include "options/option_table.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;

// Big enough that writes are few, small enough to stay in the cache.
constexpr std::size_t FRAMES_PER_BUFFER = 16384;

bool sameFile(const std::string& input, const std::string& output) {
    try {
        return statPath(input, input).sameFileAs(statPath(output, output));
    } catch (const PlatformError&) {
        return false;  // what cannot be looked at is reported when it is opened
    }
}

// The steady clock keeps the elapsed time right when the system's time of day is changed during a
// render.
std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// An output naming a folder receives the default WAV name inside it, as kavrin's target
// does: `kvplay tune.mod -o previews/` writes previews/tune.wav; on Windows also the
// folder as cmd completes it, "my folder\".
std::string outputInFolder(const std::string& typed, const std::string& input) {
    std::string output = withCmdCompletedFolder(typed);
    bool namesFolder = baseName(output).empty();
    if (!namesFolder && !statPath(output, output).isDirectory) return output;
    return insideFolderNamed(output, baseName(defaultOutputName(input)));
}

int render(PlayRequest request) {
    bool toStandardOutput = request.output == STANDARD_OUTPUT_ARGUMENT;
    if (!toStandardOutput) request.output = outputInFolder(request.output, request.input);
    if (toStandardOutput && isTerminal(STANDARD_OUTPUT)) {
        return fail(STANDARD_OUTPUT_NAME, "is a terminal; give -o OUT.WAV or send it to a pipe");
    }
    SongFile file = readSongFile(request.input, request.adapt);
    if (!file.problem.empty()) return fail(request.input, file.problem);
    const SongLoad& load = file.load;

    RenderOptions options;
    options.rate = request.rate;
    options.layout = request.mono ? Layout::Mono : Layout::Stereo;
    if (request.milliseconds >= 0) options.frameLimit = request.milliseconds * request.rate / 1000;
    options.start = request.start;
    Renderer renderer(load.song, options);
    if (!renderer.startPlayed()) return fail(request.input, startFault(request.startText, request.start, renderer.length()));

    for (const std::string& note : skippedNotes(load.song, renderer.length())) reportError(request.input, note);
    int channels = outputChannels(options.layout);
    auto header = wavHeader(channels, options.rate, renderer.totalFrames());
    std::string outputName = toStandardOutput ? STANDARD_OUTPUT_NAME : request.output;
    if (!header) return fail(outputName, "the render is longer than a WAV file can hold");
    if (!toStandardOutput && sameFile(request.input, request.output)) {
        return fail(request.output, "is the file being played; give another -o");
    }

    // Asked before the render, which may take long; the name is looked at again when the
    // file is put in place.
    if (!toStandardOutput) {
        OutputTarget target = checkOutputTarget(request.output, request.output, OutputFormat::Wav);
        Console console;
        ReplaceRule rule{request.force, !request.quiet && isTerminal(STANDARD_INPUT)};
        if (!mayReplace(console, target, request.output, rule)) return EXIT_OK;  // declined, as kavrin's
    }

    bool showProgress = !request.quiet && isTerminal(STANDARD_ERROR);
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
    // INT, TERM and HUP stop the render in an orderly way; every other signal that ends
    // the program removes the staged file on the way.
    installSignalCleanup();
    installStopRequests();
    PlayRequest request;
    if (std::optional<std::string> reason = parseCommandLine(argc, argv, request)) {
        reportUsageFault(*reason);
        return EXIT_ERROR;
    }
    try {
        switch (request.mode) {
            case PlayRequest::Mode::Help: writeOut(kvplayHelp(audioOutputBuiltIn(), trackerBuiltIn())); return EXIT_OK;
            case PlayRequest::Mode::Version:
                writeOut(std::string("kvplay ") + KAVRIN_VERSION + "\n");
                return EXIT_OK;
            case PlayRequest::Mode::Render: return request.play ? playLive(request) : render(request);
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
