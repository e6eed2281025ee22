/*
 * Plays a song on the sound device while the program's own thread reads keys and redraws the
 * screen line. The device's thread calls pull, which takes frames from the game's renderer or the
 * tracker's voice in Shared; key presses replace or seek those sources under the same mutex, so a
 * change is heard from a following pull. playLive checks the file and the start before run opens
 * the device, because pull uses the renderer without testing it. At the end pull sets a mark, and
 * run returns after some further pulls have gone by.
 */
#include "kvplay/live_play.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "kvplay/play_screen.h"
#include "kvplay/song_file.h"
#include "kvplay/tracker_voice.h"
#include "kvplay/wav_output.h"
#include "modin/mod_source.h"
#include "platform/audio_out.h"
#include "platform/console.h"
#include "platform/play_terminal.h"
#include "platform/platform_error.h"
#include "platform/stop_request.h"
#include "render/renderer.h"
#include "report/module_analysis.h"

namespace {

constexpr int EXIT_OK = 0;

constexpr int KEY_WAIT_MS = 50;
constexpr std::int64_t REDRAW_MS = 100;
constexpr std::int64_t PIPE_LINE_MS = 1000;  // one line a second into a pipe or a file
constexpr std::int64_t NOTICE_MS = 2000;
constexpr std::int64_t CHANGES_HELD_MS = 1000;  // the rows of the last second count as being played
constexpr std::size_t CHANGES_SHOWN = 3;
// Pulls after the last frame before the device is closed: the one that took it has been
// played out by then.
constexpr std::int64_t DRAIN_PULLS = 2;

constexpr const char* KV_HAS_NO_MODULE = "a KV file holds no module for the tracker to play (B needs the MOD)";

// The rows of the game's version in the order it plays them, each with its first frame,
// so that the screen finds the rows of the last second at any frame.
struct RowAt {
    std::int64_t frame = 0;
    RowPlace place;
};

// Runs a player through the whole song without rendering sound. Frames are counted from the song's
// start at the given rate, not from --start, and rise along the list, which gameChanges needs for
// its binary search.
std::vector<RowAt> rowsOf(const Song& song, std::int32_t rate) {
    std::vector<RowAt> rows;
    Player player(song);
    while (player.nextRow()) rows.push_back({frameAt(player.rowStart(), rate), player.place()});
    return rows;
}

// What the device's thread and the program's share; every field under `mutex`.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int channels = 2;
    std::unique_ptr<Renderer> game;
    std::unique_ptr<TrackerVoice> tracker;
    bool onTracker = false;
    bool paused = false;
    bool ended = false;
    // A jump or a change of version does not refill it.
    std::int64_t framesLeft = -1;  // of --seconds; -1: to the end of the song
    std::int64_t pulls = 0;
    std::int64_t endPull = 0;
};

// Runs on the device's thread and fills the whole buffer, with silence where there is no song to
// play.
void pull(void* context, std::span<std::int16_t> out) {
    auto& shared = *static_cast<Shared*>(context);
    std::lock_guard lock(shared.mutex);
    // Counted while paused and after the end too, since drained waits for this number to grow.
    ++shared.pulls;
    std::size_t done = 0;
    if (!shared.paused && !shared.ended) {
        const auto channels = static_cast<std::size_t>(shared.channels);
        std::span<std::int16_t> room = out;
        if (shared.framesLeft >= 0) {
            // The limit is in frames and the buffer in samples: 100 frames left in stereo leave
            // room for 200 samples. At 0 the room is empty and the song ends on this pull.
            room = out.first(std::min(out.size(), static_cast<std::size_t>(shared.framesLeft) * channels));
        }
        // A render may fill less than it was given, so it is asked again until it returns 0
        // frames, the end of its song.
        while (done < room.size()) {
            std::span<std::int16_t> rest = room.subspan(done);
            std::size_t frames = shared.onTracker ? shared.tracker->render(rest) : shared.game->render(rest);
            if (frames == 0) break;
            done += frames * channels;
        }
        if (shared.framesLeft >= 0) shared.framesLeft -= static_cast<std::int64_t>(done / channels);
        // A short buffer means the song or the limit ran out. A song that stops exactly at the
        // buffer's edge is found out on the next pull.
        if (done < out.size()) {
            shared.ended = true;
            shared.endPull = shared.pulls;
        }
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::int16_t{0});
    // Repeated on the pulls after the end, because the waiter's condition becomes true only
    // DRAIN_PULLS later.
    if (shared.ended) shared.changed.notify_all();
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// The screen line on a terminal, written over itself; into a pipe or a file, a line a
// second.
class ScreenLine {
public:
    ScreenLine() : terminal_(isTerminal(STANDARD_OUTPUT)) {}

    bool due(std::int64_t now) const {
        return lastMs_ < 0 || now - lastMs_ >= (terminal_ ? REDRAW_MS : PIPE_LINE_MS);
    }

    void draw(const PlayView& view, std::int64_t now) {
        lastMs_ = now;
        if (!terminal_) {
            write(playLine(view, 0) + "\n");
            return;
        }
        // One column short of the width, so that the line never wraps.
        std::size_t columns = terminalColumns(STANDARD_OUTPUT);
        std::string line = playLine(view, columns > 1 ? columns - 1 : 79);
        // An unchanged line is not sent again. A shorter one is padded over the old text: 35
        // characters after 40 get 5 blanks, which shown_ leaves out.
        if (line == shown_) return;
        std::size_t width = line.size();
        if (width < shown_.size()) line.append(shown_.size() - width, ' ');
        write("\r" + line);
        shown_ = line.substr(0, width);
    }

    void clear() {
        if (!terminal_ || shown_.empty()) return;
        write("\r" + std::string(shown_.size(), ' ') + "\r");
        shown_.clear();
    }

private:
    static void write(const std::string& text) {
        if (int error = writeAll(STANDARD_OUTPUT, text); error != 0) throw PlatformError(STANDARD_OUTPUT_NAME, error);
    }

    bool terminal_;
    std::int64_t lastMs_ = -1;
    std::string shown_;
};

// Call begin, and run only if it returned true. The request and the file are held by reference and
// must outlive the object.
class LivePlay {
public:
    LivePlay(const PlayRequest& request, const SongFile& file, SongLength length)
        : request_(request), file_(file), length_(std::move(length)) {
        options_.rate = request.rate;
        options_.layout = request.mono ? Layout::Mono : Layout::Stereo;
        shared_.channels = outputChannels(options_.layout);
        rows_ = rowsOf(file.load.song, options_.rate);
        // Only a module has a tracker's version and a report: for a KV file the tracker stays null
        // and cellKinds_ empty.
        if (file.load.source == SongLoad::Source::Module) {
            shared_.tracker = TrackerVoice::open(file.bytes, options_.rate, shared_.channels, trackerReason_);
            ModSource source = ModSource::fromMemory(file.bytes);
            ModuleCheck check = checkModule(source);
            if (check.verdict == ModuleCheck::Verdict::Accepted) cellKinds_ = analyzeModule(source, check.header).cellKinds;
        } else {
            trackerReason_ = KV_HAS_NO_MODULE;
        }
        // Multiplied before dividing to keep the fraction of a second: 2500 ms at 44100 Hz are
        // 110250 frames.
        if (request.milliseconds >= 0) shared_.framesLeft = request.milliseconds * request.rate / 1000;
    }

    const std::string& trackerReason() const { return trackerReason_; }
    bool hasTracker() const { return shared_.tracker != nullptr; }

    // Begins where the request says; false with the reason when the song never gets there.
    bool begin(std::string& reason) {
        // No lock is needed yet, as the device is opened in run. The game's renderer is made for
        // --tracker too, so the start is checked the same way for both versions.
        shared_.game = gameAt(request_.start);
        if (!shared_.game->startPlayed()) {
            reason = startFault(request_.startText, request_.start, length_);
            return false;
        }
        if (request_.tracker) {
            shared_.tracker->seek(request_.start.position, request_.start.row);
            shared_.onTracker = true;
        }
        return true;
    }

    int run() {
        // A local, so that it is gone before shared_, which pull reaches through this bare
        // pointer.
        AudioOut device({options_.rate, shared_.channels}, pull, &shared_);
        // At once: a device that waits to start plays silence meanwhile.
        device.start();
        PlayTerminal terminal;
        ScreenLine screen;
        while (true) {
            if (int stop = stopRequested(); stop != 0) {
                screen.clear();
                terminal.restore();
                throw OutputInterrupted{stop};
            }
            PlayKey key = PlayKey::None;
            if (terminal.readsKeys()) {
                key = terminal.next(KEY_WAIT_MS);
            } else {
                std::unique_lock lock(shared_.mutex);
                shared_.changed.wait_for(lock, std::chrono::milliseconds(KEY_WAIT_MS), [this] { return drained(); });
            }
            if (key == PlayKey::Quit) break;
            // Looked at while looping, because drained relies on pulls that a lost device may not
            // make.
            if (device.lost()) {
                screen.clear();
                throw PlatformError(AUDIO_OPTION_NAME, AUDIO_LOST);
            }
            act(key);
            {
                std::lock_guard lock(shared_.mutex);
                if (drained()) break;
            }
            std::int64_t now = nowMs();
            if (screen.due(now)) screen.draw(view(now), now);
        }
        screen.clear();
        return EXIT_OK;
    }

private:
    std::unique_ptr<Renderer> gameAt(StartRow start) const {
        RenderOptions options = options_;
        options.start = start;
        return std::make_unique<Renderer>(file_.load.song, options);
    }

    // The caller holds the mutex. An end found on pull 120 counts as played out from pull 122.
    bool drained() const { return shared_.ended && shared_.pulls >= shared_.endPull + DRAIN_PULLS; }

    // Where the version playing stands.
    StartRow here() {
        // Takes the lock itself, so it must not be called with the mutex held: std::mutex cannot
        // be locked twice by one thread.
        std::lock_guard lock(shared_.mutex);
        if (shared_.onTracker) return {shared_.tracker->position(), shared_.tracker->row()};
        const RowPlace& place = shared_.game->place();
        return {place.position, place.row};
    }

    void moveTo(std::optional<StartRow> target) {
        if (!target) return;
        bool onTracker = false;
        {
            std::lock_guard lock(shared_.mutex);
            onTracker = shared_.onTracker;
            if (onTracker) shared_.tracker->seek(target->position, target->row);
        }
        // The copy still holds without the lock, since this thread alone changes onTracker.
        if (onTracker) return;
        // The game's version gets there by playing the song up to it, without the lock.
        std::unique_ptr<Renderer> game = gameAt(*target);
        // Declared after game, the lock is released first, so the old renderer is freed without
        // holding up pull.
        std::lock_guard lock(shared_.mutex);
        shared_.game.swap(game);
    }

    void act(PlayKey key) {
        switch (key) {
            case PlayKey::Pause: {
                std::lock_guard lock(shared_.mutex);
                // The device goes on pulling and gets silence; the song and the --seconds count
                // stand still.
                shared_.paused = !shared_.paused;
                return;
            }
            case PlayKey::Left: moveTo(positionStep(length_, here(), -1)); return;
            case PlayKey::Right: moveTo(positionStep(length_, here(), +1)); return;
            case PlayKey::Up: moveTo(rowStep(length_, here(), -ROW_BLOCK)); return;
            case PlayKey::Down: moveTo(rowStep(length_, here(), +ROW_BLOCK)); return;
            case PlayKey::Switch: switchVersion(); return;
            default: return;
        }
    }

    void switchVersion() {
        if (!hasTracker()) {
            notice("b: " + trackerReason_);
            return;
        }
        StartRow at = here();
        bool toTracker = false;
        {
            std::lock_guard lock(shared_.mutex);
            toTracker = !shared_.onTracker;
            // The seek and the flag go under one lock, so that pull never renders the tracker from
            // its old place.
            if (toTracker) {
                shared_.tracker->seek(at.position, at.row);
                shared_.onTracker = true;
            }
        }
        if (toTracker) return;
        // The tracker may stand on a row the game's version does not play, so a nearby played one
        // is looked for; with none, the tracker keeps playing.
        std::optional<StartRow> near = playedRowNear(length_, at);
        if (!near) {
            notice("the game's version has ended before position " + std::to_string(at.position));
            return;
        }
        // Built without the lock while the tracker still sounds; the swap and the flag then change
        // together, so that pull does not fall back on the old renderer.
        std::unique_ptr<Renderer> game = gameAt(*near);
        std::lock_guard lock(shared_.mutex);
        shared_.game.swap(game);
        shared_.onTracker = false;
    }

    void notice(std::string text) {
        notice_ = std::move(text);
        noticeUntil_ = nowMs() + NOTICE_MS;
    }

    // The report's kinds at the rows of the game's version in the second before `frame`.
    std::string gameChanges(std::int64_t frame) const {
        // Finds the first row that starts after the frame; the one before it is sounding. With
        // rows at 0, 5292 and 10584, frame 6000 starts the walk at 5292 and goes back from there,
        // newest first.
        auto after = std::upper_bound(rows_.begin(), rows_.end(), frame,
                                      [](std::int64_t f, const RowAt& row) { return f < row.frame; });
        std::vector<std::string> found;
        for (auto it = after; it != rows_.begin() && found.size() < CHANGES_SHOWN;) {
            --it;
            if (frame - it->frame > options_.rate * CHANGES_HELD_MS / 1000) break;
            for (std::string& change : rowChanges(cellKinds_, it->place.pattern, it->place.row)) {
                if (found.size() < CHANGES_SHOWN) found.push_back(std::move(change));
            }
        }
        return joined(found);
    }

    PlayView view(std::int64_t now) {
        PlayView view;
        view.positions = static_cast<int>(file_.load.song.orders.size());
        {
            // One lock for the whole snapshot keeps position, row and time from the same moment.
            std::lock_guard lock(shared_.mutex);
            view.paused = shared_.paused;
            view.tracker = shared_.onTracker;
            if (shared_.onTracker) {
                const TrackerVoice& tracker = *shared_.tracker;
                view.position = tracker.position();
                view.pattern = tracker.pattern();
                view.row = tracker.row();
                view.milliseconds = static_cast<std::int64_t>(tracker.seconds() * 1000);
                view.lengthMilliseconds = static_cast<std::int64_t>(tracker.lengthSeconds() * 1000);
            } else {
                const Renderer& game = *shared_.game;
                view.position = game.place().position;
                view.pattern = game.place().pattern;
                view.row = game.place().row;
                view.milliseconds = game.songFrame() * 1000 / options_.rate;
                view.lengthMilliseconds = length_.frames * 1000 / options_.rate;
                view.changes = gameChanges(game.songFrame());
            }
        }
        if (view.tracker) {
            // The tracker's rows, held for a second as the game's are.
            std::string changes = joined(rowChanges(cellKinds_, view.pattern, view.row));
            // A row without changes leaves the last ones up until their second is over. There is
            // no list of the tracker's rows to look back in, as rows_ gives for the game.
            if (!changes.empty()) {
                trackerChanges_ = changes;
                trackerChangesUntil_ = now + CHANGES_HELD_MS;
            }
            if (now < trackerChangesUntil_) view.changes = trackerChanges_;
        }
        if (now < noticeUntil_) view.notice = notice_;
        return view;
    }

    const PlayRequest& request_;
    const SongFile& file_;
    SongLength length_;
    RenderOptions options_;
    Shared shared_;
    std::vector<RowAt> rows_;
    std::vector<std::uint32_t> cellKinds_;
    std::string trackerReason_;
    std::string notice_;
    std::int64_t noticeUntil_ = 0;
    std::string trackerChanges_;
    std::int64_t trackerChangesUntil_ = 0;
};

}  // namespace

// The order matters: begin uses the tracker unchecked, so its absence is reported first, and the
// notes go out before run starts drawing the screen line.
int playLive(const PlayRequest& request) {
    if (!audioOutputBuiltIn()) return fail(AUDIO_OPTION_NAME, AUDIO_NOT_BUILT);
    SongFile file = readSongFile(request.input, request.adapt);
    if (!file.problem.empty()) return fail(request.input, file.problem);
    SongLength length = measureSong(file.load.song, request.rate);
    LivePlay play(request, file, length);
    if (request.tracker && !play.hasTracker()) return fail("--tracker", play.trackerReason());
    std::string reason;
    if (!play.begin(reason)) return fail(request.input, reason);
    for (const std::string& note : skippedNotes(file.load.song, length)) reportError(request.input, note);
    return play.run();
}
