// The page's way into the library: one dropped file at a time, held in a Session that
// answers in JSON (the same documents kvinfo --json writes, and the pattern grid) and in
// byte arrays (the KV file, the WAV file, the preview's frames). Nothing here decides what
// a conversion does: the library's public API converts, reads and renders; the library's
// report and its renderings (lib/report) say what kvinfo and kavrin say.
//
// Two things the public API does not tell are taken from the library's own parts: where
// in the song each row starts (the renderer's player, so that the grid follows the sound
// row for row) and the module's cells as the translator decodes them.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <kavrin/kavrin.h>

#include "common/ascii_case.h"
#include "core/convert_module.h"
#include "core/file_format.h"
#include "kvformat/kv_format.h"
#include "kvread/kv_reader.h"
#include "modin/mod_header.h"
#include "modin/mod_reader.h"
#include "patterns/pattern_event.h"
#include "patterns/unplayed_effects.h"
#include "platform/shown_name.h"
#include "render/playback_model.h"
#include "render/song.h"
#include "render/wav_format.h"
#include "report/json_writer.h"
#include "report/kv_summary.h"
#include "report/mod_report.h"
#include "report/module_analysis.h"
#include "report/module_messages.h"
#include "report/note_names.h"
#include "report/text_style.h"

using emscripten::val;

namespace {

std::vector<std::uint8_t> bytesOf(const val& array) {
    return emscripten::convertJSArrayToNumberVector<std::uint8_t>(array);
}

val uint8ArrayOf(const std::vector<std::uint8_t>& bytes) {
    val view(emscripten::typed_memory_view(bytes.size(), bytes.data()));
    return val::global("Uint8Array").new_(view);  // a copy: the heap may move
}

bool namedKv(const std::string& name) {
    std::size_t dot = name.rfind('.');
    return dot != std::string::npos && toUpperAscii(name.substr(dot)) == ".KV";
}

// What kavrin says on its error stream, "kavrin: NAME: reason", the name as it was given.
std::string programLine(const std::string& name, const std::string& reason) {
    return "kavrin: " + shownName(name) + ": " + reason;
}

// A frequency as kvinfo's grid names it: the note, else the number.
std::string pitchName(std::uint32_t frequency) {
    if (std::optional<std::string> note = noteNameOf(frequency)) return *note;
    return std::to_string(frequency);
}

// A frequency as a musician reads it: the nearest note (octaves below C-1 and above B-3
// go on by the same steps) and how many cents it lies above (+) or below (-) that note.
struct NearestNote {
    std::string name;
    int cents = 0;
};

NearestNote nearestNote(std::uint32_t frequency) {
    if (std::optional<std::string> note = noteNameOf(frequency)) return {*note, 0};
    if (frequency == 0) return {"---", 0};
    constexpr double C1_PERIOD = 856.0;
    constexpr const char* NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    double period = static_cast<double>(FREQ_DIVIDEND) / frequency;
    double semitones = 12.0 * std::log2(C1_PERIOD / period);
    auto nearest = static_cast<long>(std::lround(semitones));
    int cents = static_cast<int>(std::lround(100.0 * (semitones - static_cast<double>(nearest))));
    long step = ((nearest % 12) + 12) % 12;
    long octave = 1 + (nearest - step) / 12;
    return {NAMES[step] + std::to_string(octave), cents};
}

}  // namespace

class Session {
public:
    Session(const val& array, const std::string& name) : name_(name), bytes_(bytesOf(array)) {
        bool kvMagic = bytes_.size() >= KV_MAGIC.size() &&
                       std::equal(KV_MAGIC.begin(), KV_MAGIC.end(), bytes_.begin());
        isKv_ = namedKv(name_) || kvMagic;
        if (isKv_) {
            describeKv();
        } else {
            describeModule();
        }
    }

    // {"kind": "mod" | "kv", "file": the file's object as kvinfo --json (or --mod --json)
    // writes it, "text": the --mod report as kvinfo prints it, "program": what kavrin does
    // with the module and says about it, "playable": whether a song loaded}
    std::string describe() const { return description_; }

    val kv() const { return uint8ArrayOf(kv_); }
    bool playable() const { return song_.has_value(); }
    int patternCount() const { return song_ ? static_cast<int>(song_->patterns.size()) : 0; }

    // Pattern n as the grid shows it: per row, the module's four cells (when the file is a
    // module) beside the KV slots they became.
    std::string pattern(int number) const { return patternOf(number, false); }
    // The same of the conversion kavrin --adapt makes: its events and its report's marks.
    std::string adaptedPattern(int number) {
        adapt();
        return patternOf(number, adaptedSong_.has_value());
    }

    std::string patternOf(int number, bool adapted) const {
        const std::optional<kavrin::Song>& song = adapted ? adaptedSong_ : song_;
        const std::vector<std::uint32_t>& cellKinds = adapted ? adaptedCellKinds_ : cellKinds_;
        JsonWriter json;
        json.beginObject();
        json.field("number", number);
        const kavrin::Pattern* kvPattern = nullptr;
        if (song) {
            for (const kavrin::Pattern& candidate : song->patterns) {
                if (candidate.number == number) kvPattern = &candidate;
            }
        }
        std::int64_t modStart = MOD_HEADER_SIZE + std::int64_t{number} * PATTERN_SIZE;
        bool haveCells = !isKv_ && number >= 0 && modStart + PATTERN_SIZE <= static_cast<std::int64_t>(bytes_.size());
        json.key("rows");
        json.beginArray();
        for (int row = 0; row < kavrin::ROWS_PER_PATTERN; ++row) {
            json.beginObject();
            json.key("mod");
            if (haveCells) {
                json.beginArray();
                for (int channel = 0; channel < kavrin::CHANNELS; ++channel) {
                    const std::uint8_t* bytes =
                        bytes_.data() + modStart + (row * kavrin::CHANNELS + channel) * CELL_SIZE;
                    PatternCell cell = decodeCell(bytes);
                    json.beginInlineArray();
                    json.value(cell.period);
                    json.value(cell.instrument);
                    json.value(cell.effect);
                    json.value(cell.param);
                    json.value(isUnplayedEffect(cell));
                    json.value(cell.period > 0 ? pitchName(static_cast<std::uint32_t>(FREQ_DIVIDEND / cell.period))
                                               : std::string());
                    // The report's kinds of change at this cell, and whether the KV song
                    // plays it (bits as changeKinds() lists them; CELL_PLAYED).
                    auto index = static_cast<std::size_t>(number) * kavrin::ROWS_PER_PATTERN * kavrin::CHANNELS +
                                 static_cast<std::size_t>(row * kavrin::CHANNELS + channel);
                    json.value(static_cast<std::int64_t>(index < cellKinds.size() ? cellKinds[index] : 0));
                    // Which of the dropped effects it is (E6x and EEx apart from the other Ex).
                    json.value(unplayedKind(cell));
                    json.endArray();
                }
                json.endArray();
            } else {
                json.null();
            }
            json.key("kv");
            if (kvPattern != nullptr && static_cast<std::size_t>(row) < kvPattern->rows.size()) {
                json.beginArray();
                const kavrin::Row& slots = kvPattern->rows[static_cast<std::size_t>(row)];
                for (int slot = 0; slot < kavrin::SLOTS_PER_ROW; ++slot) {
                    const kavrin::Event& event = slots[static_cast<std::size_t>(slot)];
                    json.beginInlineArray();
                    json.value(event.code);
                    json.value(event.argument);
                    json.value(event.value);
                    json.value(event.volume);
                    // A volume event keeps the channel's pitch: its value is not played.
                    bool pitched = slot < kavrin::CHANNELS && event.code != kavrin::EVENT_EMPTY &&
                                   event.code != kavrin::EVENT_VOLUME;
                    json.value(pitched ? pitchName(event.value) : std::string());
                    NearestNote note = pitched ? nearestNote(event.value) : NearestNote{};
                    json.value(note.name);
                    json.value(note.cents);
                    json.endArray();
                }
                json.endArray();
            } else {
                json.null();
            }
            json.endObject();
        }
        json.endArray();
        json.endObject();
        return json.text();
    }

    // Every row the song plays, four numbers each: its first frame at `rate`, the song
    // position, the pattern, the row. A last entry holds the song's frame count.
    val timeline(int rate) const {
        std::vector<std::int32_t> out;
        if (playedSong_) {
            Player player(*playedSong_);
            std::int64_t end = 0;
            while (player.nextRow()) {
                const RowPlace& place = player.place();
                out.insert(out.end(), {static_cast<std::int32_t>(frameAt(player.rowStart(), rate)), place.position,
                                       place.pattern, place.row});
                end = player.rowEnd();
            }
            out.insert(out.end(), {static_cast<std::int32_t>(frameAt(end, rate)), -1, -1, -1});
        }
        val view(emscripten::typed_memory_view(out.size(), out.data()));
        return val::global("Int32Array").new_(view);
    }

    // The preview, from `startFrame` on, a block at a time.
    bool startPreview(int rate, double startFrame) { return startPreviewOf(song_, rate, startFrame); }

    bool startPreviewOf(const std::optional<kavrin::Song>& song, int rate, double startFrame) {
        if (!song || rate < kavrin::PREVIEW_MIN_RATE || rate > kavrin::PREVIEW_MAX_RATE) return false;
        kavrin::PreviewSettings settings;
        settings.rate = rate;
        preview_ = std::make_unique<kavrin::Preview>(*song, settings);
        auto skip = static_cast<std::int64_t>(startFrame);
        std::vector<std::int16_t> scratch(BLOCK_FRAMES * 2);
        while (skip > 0) {
            std::size_t frames = static_cast<std::size_t>(std::min<std::int64_t>(skip, BLOCK_FRAMES));
            std::size_t got = preview_->render(std::span<std::int16_t>(scratch.data(), frames * 2));
            if (got == 0) break;
            skip -= static_cast<std::int64_t>(got);
        }
        return true;
    }

    // Up to `frames` stereo frames, interleaved, as 16-bit numbers; empty at the end.
    val renderPreview(int frames) {
        std::vector<std::int16_t> out;
        if (preview_ && frames > 0) {
            out.resize(static_cast<std::size_t>(frames) * 2);
            std::size_t got = preview_->render(out);
            out.resize(got * 2);
        }
        val view(emscripten::typed_memory_view(out.size(), out.data()));
        return val::global("Int16Array").new_(view);
    }

    // The conversion kavrin --adapt makes of the module, worked out when first asked for:
    // {"file": the file's object as kvinfo --mod --adapt --json writes it, "text": that
    // report as kvinfo prints it, "lines": what kavrin --adapt says}, or null where the
    // module does not convert.
    std::string describeAdapted() {
        adapt();
        return adaptedDescription_;
    }
    val kvAdapted() {
        adapt();
        return uint8ArrayOf(adaptedKv_);
    }
    // The adapted report's marks, cell by cell, as the plain ones in pattern().
    val adaptedCellKinds() {
        adapt();
        val view(emscripten::typed_memory_view(adaptedCellKinds_.size(), adaptedCellKinds_.data()));
        return val::global("Uint32Array").new_(view);
    }
    // The adapted song's preview from `startFrame` on: its rows fall where the plain
    // song's do (the same events, only their pitches and volumes differ).
    bool startAdaptedPreview(int rate, double startFrame) {
        adapt();
        return startPreviewOf(adaptedSong_, rate, startFrame);
    }

    // The whole preview as kvplay writes it: a 16-bit stereo WAV file.
    val wav(int rate) const { return wavOf(song_, rate); }
    // The adapted song's, as kvplay --adapt writes it.
    val adaptedWav(int rate) {
        adapt();
        return wavOf(adaptedSong_, rate);
    }

    val wavOf(const std::optional<kavrin::Song>& song, int rate) const {
        std::vector<std::uint8_t> out;
        if (song && rate >= kavrin::PREVIEW_MIN_RATE && rate <= kavrin::PREVIEW_MAX_RATE) {
            kavrin::PreviewSettings settings;
            settings.rate = rate;
            kavrin::Preview preview(*song, settings);
            if (auto header = wavHeader(preview.channels(), rate, preview.totalFrames())) {
                out.reserve(WAV_HEADER_SIZE + static_cast<std::size_t>(preview.totalFrames()) * 4);
                out.insert(out.end(), header->begin(), header->end());
                std::vector<std::int16_t> block(BLOCK_FRAMES * 2);
                while (std::size_t got = preview.render(block)) {
                    appendSamplesLE16(std::span<const std::int16_t>(block.data(), got * 2), out);
                }
            }
        }
        return uint8ArrayOf(out);
    }

private:
    static constexpr std::size_t BLOCK_FRAMES = 16384;

    // The song the preview plays, from the KV bytes in kv_.
    void loadSong() {
        kavrin::KvRead read = kavrin::readKv(kv_);
        if (!read) return;
        song_ = std::move(read.song);
        std::variant<KvFile, KvFault> file = readKvFile(kv_);
        if (const KvFile* checked = std::get_if<KvFile>(&file)) {
            playedSong_ = std::make_unique<::Song>(songFromKvFile(*checked));
        }
    }

    void describeKv() {
        JsonWriter json;
        json.beginObject();
        json.field("kind", "kv");
        json.key("file");
        json.beginObject();
        json.nameField("name", name_);
        json.field("kind", formatWord(formatOfFileStart(bytes_.data(), bytes_.size())));
        std::variant<KvFile, KvFault> result = readKvFile(bytes_);
        if (const KvFault* fault = std::get_if<KvFault>(&result)) {
            json.field("status", 1);
            json.field("error", "not a valid KV file: " + faultText(*fault));
            json.key("fault");
            json.beginObject();
            json.field("offset", fault->offset);
            json.field("expected", fault->expected);
            json.endObject();
        } else {
            json.field("status", 0);
            json.key("error");
            json.null();
            writeKvJson(json, std::get<KvFile>(result));
            kv_ = bytes_;
            loadSong();
        }
        json.endObject();
        json.key("program");
        json.null();
        json.field("playable", song_.has_value());
        json.endObject();
        description_ = json.text();
    }

    void describeModule() {
        JsonWriter json;
        json.beginObject();
        json.field("kind", "mod");

        // The report, on at most the bytes kvinfo reads of a module.
        std::int64_t largest = largestConvertibleModule();
        bool longer = static_cast<std::int64_t>(bytes_.size()) > largest;
        std::span<const std::uint8_t> image(bytes_.data(), longer ? static_cast<std::size_t>(largest) : bytes_.size());
        ModReport report = reportModule(name_, image, longer, TextStyle::plain());
        json.key("file");
        json.beginObject();
        json.nameField("name", name_);
        json.field("kind", formatWord(formatOfFileStart(bytes_.data(), bytes_.size())));
        writeModJson(json, report);
        json.endObject();
        json.field("text", report.text);
        cellKinds_ = report.analysis.cellKinds;
        // Each sample's finetune, -8..7, as the header gives it (for the sample table).
        json.key("finetunes");
        if (static_cast<std::int64_t>(bytes_.size()) >= MOD_HEADER_SIZE) {
            json.beginInlineArray();
            ModFileHeader file = parseModFileHeader(bytes_);
            for (int k = 1; k <= SAMPLE_COUNT; ++k) json.value(finetuneOf(file.samples[static_cast<std::size_t>(k)].finetune));
            json.endArray();
        } else {
            json.null();
        }

        // The conversion, and what kavrin says about the module in its own words.
        json.key("program");
        json.beginObject();
        std::vector<std::string> lines;
        const char* outcome = "converted";
        std::string moduleKind;  // for a tag of another kind of module: which kind
        if (bytes_.empty()) {
            outcome = "not-found";
            lines.push_back(FILE_NOT_FOUND);
            lines.push_back(programLine(name_, IS_EMPTY));
        } else {
            kavrin::Conversion conversion = kavrin::convert(bytes_);
            ModSource source = ModSource::fromMemory(bytes_);
            ::ModuleCheck check = ::checkModule(source);
            switch (conversion.outcome) {
                case kavrin::Outcome::NotAModule:
                    outcome = "not-a-mod";
                    moduleKind = check.kind;
                    lines.push_back(NOT_A_MOD);
                    lines.push_back(programLine(name_, foundInsteadOfTag(check, static_cast<std::int64_t>(bytes_.size()))));
                    break;
                case kavrin::Outcome::Refused:
                    outcome = "refused";
                    lines.push_back(programLine(name_, check.reason));
                    break;
                case kavrin::Outcome::ReadFailed:
                case kavrin::Outcome::WriteFailed:
                case kavrin::Outcome::TargetRefused:  // streams and files only, never from memory
                    outcome = "refused";
                    lines.push_back(programLine(name_, conversion.reason));
                    break;
                case kavrin::Outcome::Converted: {
                    kv_ = std::move(conversion.kv);
                    // kavrin's own lines, from the conversion's own counts (the API gives
                    // each kind apart, in its words rather than the program's).
                    ConversionNotes notes = convertInMemory(bytes_).notes;
                    for (const std::string& line : warningLines(notes)) lines.push_back(programLine(name_, line));
                    for (const std::string& line : changeNoteLines(report.analysis, shellWord(name_))) {
                        lines.push_back(programLine(name_, line));
                    }
                    adaptable_ = true;
                    break;
                }
            }
        }
        json.field("outcome", outcome);
        json.key("moduleKind");
        if (moduleKind.empty()) json.null();
        else json.value(moduleKind);
        json.key("lines");
        json.beginArray();
        for (const std::string& line : lines) json.value(line);
        json.endArray();
        json.endObject();

        if (!kv_.empty()) loadSong();
        json.field("playable", song_.has_value());
        json.endObject();
        description_ = json.text();
    }

    // As kavrin --adapt and kvinfo --mod --adapt: the same calls with the option on.
    void adapt() {
        if (adapted_) return;
        adapted_ = true;
        adaptedDescription_ = "null";
        if (!adaptable_) return;
        kavrin::ConvertOptions options;
        options.adapt = true;
        kavrin::Conversion conversion = kavrin::convert(bytes_, options);
        if (conversion.outcome != kavrin::Outcome::Converted) return;
        adaptedKv_ = std::move(conversion.kv);
        kavrin::KvRead read = kavrin::readKv(adaptedKv_);
        if (read) adaptedSong_ = std::move(read.song);

        // The module converts, so it is no longer than kvinfo reads.
        ModReport report = reportModule(name_, bytes_, false, TextStyle::plain(), true);
        adaptedCellKinds_ = report.analysis.cellKinds;
        JsonWriter json;
        json.beginObject();
        json.key("file");
        json.beginObject();
        json.nameField("name", name_);
        json.field("kind", formatWord(formatOfFileStart(bytes_.data(), bytes_.size())));
        writeModJson(json, report);
        json.endObject();
        json.field("text", report.text);
        json.key("lines");
        json.beginArray();
        ::ConvertOptions adapting{true};
        for (const std::string& line : warningLines(convertInMemory(bytes_, adapting).notes)) {
            json.value(programLine(name_, line));
        }
        for (const std::string& line : changeNoteLines(report.analysis, shellWord(name_))) {
            json.value(programLine(name_, line));
        }
        json.endArray();
        json.endObject();
        adaptedDescription_ = json.text();
    }

    std::string name_;
    std::vector<std::uint8_t> bytes_;
    bool isKv_ = false;
    std::vector<std::uint8_t> kv_;
    std::optional<kavrin::Song> song_;      // what the preview plays and the grid shows
    std::unique_ptr<::Song> playedSong_;    // the same, as the renderer's player walks it
    std::unique_ptr<kavrin::Preview> preview_;
    std::vector<std::uint32_t> cellKinds_;  // the report's marks, cell by cell
    std::string description_;
    bool adaptable_ = false;  // the module converts, so kavrin --adapt converts it too
    bool adapted_ = false;    // the adapted conversion below has been made
    std::vector<std::uint8_t> adaptedKv_;
    std::optional<kavrin::Song> adaptedSong_;
    std::vector<std::uint32_t> adaptedCellKinds_;
    std::string adaptedDescription_;
};

// The kinds of change the grid's cells are marked with, by bit: the report's table.
std::string changeKinds() {
    JsonWriter json;
    json.beginObject();
    json.field("played", static_cast<std::int64_t>(CELL_PLAYED));
    json.key("kinds");
    json.beginArray();
    for (const ChangeKindInfo& info : CHANGE_KINDS) {
        json.beginObject();
        json.field("bit", static_cast<std::int64_t>(cellKindBit(info.kind)));
        json.field("key", info.key);
        json.field("slight", info.severity == Severity::Slight);
        json.field("what", info.what);
        json.field("advice", info.advice);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text();
}

EMSCRIPTEN_BINDINGS(kavrin) {
    emscripten::function("changeKinds", &changeKinds);
    emscripten::class_<Session>("Session")
        .constructor<const val&, const std::string&>()
        .function("describe", &Session::describe)
        .function("kv", &Session::kv)
        .function("playable", &Session::playable)
        .function("patternCount", &Session::patternCount)
        .function("pattern", &Session::pattern)
        .function("timeline", &Session::timeline)
        .function("startPreview", &Session::startPreview)
        .function("renderPreview", &Session::renderPreview)
        .function("wav", &Session::wav)
        .function("describeAdapted", &Session::describeAdapted)
        .function("adaptedPattern", &Session::adaptedPattern)
        .function("adaptedWav", &Session::adaptedWav)
        .function("kvAdapted", &Session::kvAdapted)
        .function("adaptedCellKinds", &Session::adaptedCellKinds)
        .function("startAdaptedPreview", &Session::startAdaptedPreview);
}
