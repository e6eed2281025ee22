// The public C++ API (include/kavrin/kavrin.h) over the library: its own plain types,
// filled from the internal ones, so that no internal header is ever installed.
#include <kavrin/kavrin.h>

#include <algorithm>
#include <stdexcept>

#include "api/api_texts.h"
#include "common/conversion_error.h"
#include "core/convert_module.h"
#include "kvread/kv_reader.h"
#include "render/renderer.h"
#include "render/song.h"
#include "report/mod_report.h"
#include "report/module_messages.h"

namespace kavrin {

// The public event codes and shapes are those of the format's own description.
static_assert(EVENT_EMPTY == EV_EMPTY && EVENT_TONE_PORTA == EV_TONE_PORTA && EVENT_BREAK == EV_BREAK &&
              EVENT_SPEED == EV_SPEED && EVENT_NOTE == EV_NOTE && EVENT_NOTE_PASSED == EV_NOTE_PASSED &&
              EVENT_NOTE_INSTRUMENT == EV_NOTE_INSTRUMENT && EVENT_INSTRUMENT == EV_INSTRUMENT &&
              EVENT_VOLUME == EV_VOLUME);
// The copy loops in readKv and playedSong use one index for both the public rows and the
// library's, bounded by the library's constants, so the two shapes must have equal sizes. Inside
// this namespace a bare name finds the public constant first, and the leading :: picks the
// library's.
static_assert(CHANNELS == CHANNEL_COUNT && SLOTS_PER_ROW == ::SLOTS_PER_ROW &&
              ROWS_PER_PATTERN == ::ROWS_PER_PATTERN);
// The constructor of Preview tests against the library's pair, while its message spells out
// 8000..192000 as plain text, so a changed limit needs that text changed as well.
static_assert(PREVIEW_MIN_RATE == MIN_RATE && PREVIEW_MAX_RATE == MAX_RATE);

Version version() {
    return {KAVRIN_VERSION_MAJOR, KAVRIN_VERSION_MINOR, KAVRIN_VERSION_PATCH};
}

const char* versionText() { return KAVRIN_VERSION_STRING; }

namespace {

// Converted means only that the module was accepted; checkedAgainst may still turn it into
// Refused. The switch has no default, so that a compiler can warn when a verdict is added and not
// handled here.
Outcome outcomeOf(::ModuleCheck::Verdict verdict) {
    switch (verdict) {
        case ::ModuleCheck::Verdict::Accepted: return Outcome::Converted;
        case ::ModuleCheck::Verdict::Refused: return Outcome::Refused;
        case ::ModuleCheck::Verdict::NotAMod: break;
    }
    return Outcome::NotAModule;
}

// The length matters only for the text about a file that is no module. An accepted module gives an
// empty reason, which checkedAgainst relies on when it appends the damage lines.
std::string reasonOf(const ::ModuleCheck& check, std::int64_t length) {
    switch (check.verdict) {
        case ::ModuleCheck::Verdict::NotAMod: return notAModuleReason(check, length);
        case ::ModuleCheck::Verdict::Refused: return check.reason;
        case ::ModuleCheck::Verdict::Accepted: break;
    }
    return {};
}

}  // namespace

ModuleCheck checkModule(std::span<const std::uint8_t> module) {
    ModSource source = ModSource::fromMemory(module);
    ::ModuleCheck check = ::checkModule(source);
    ModuleCheck result;
    result.outcome = outcomeOf(check.verdict);
    result.reason = reasonOf(check, static_cast<std::int64_t>(module.size()));
    // The title is taken from the raw bytes whatever the verdict, so a refused module is given one
    // too.
    result.title = moduleTitle(module);
    result.tag.assign(check.tag.begin(), check.tag.end());
    return result;
}

namespace {

// The slice the options name, or none for the whole order list.
std::optional<PositionSlice> sliceOf(const ConvertOptions& options) {
    // Only the pair -1, -1 stands for the whole list. With just one of them at -1, such as 5 and
    // -1, the pair goes on to isPositionSlice like any other.
    if (options.positionsFirst == -1 && options.positionsLast == -1) return std::nullopt;
    PositionSlice slice{options.positionsFirst, options.positionsLast};
    // A bad slice is the caller's mistake and is thrown, not returned as an outcome; the stream
    // overload of convert catches ConversionError alone, so this exception reaches its caller too.
    if (!isPositionSlice(slice)) {
        throw std::invalid_argument("kavrin::convert: positions " + std::to_string(options.positionsFirst) + "-" +
                                    std::to_string(options.positionsLast) +
                                    " are not two song positions from 0 to 127 with the first not after the last");
    }
    return slice;
}

// The check and what the options make of it, before anything is written: the outcome
// is Converted when the conversion may go ahead with `check.header`.
Conversion checkedAgainst(ModSource& source, ::ModuleCheck& check, const ConvertOptions& options) {
    // Worked out before the source is looked at, so bad options throw whatever the module holds.
    std::optional<PositionSlice> slice = sliceOf(options);
    Conversion result;
    // Filled through the reference, because the caller goes on to convert with check.header after
    // this returns.
    check = ::checkModule(source);
    result.outcome = outcomeOf(check.verdict);
    result.reason = reasonOf(check, source.length());
    if (result.outcome != Outcome::Converted) return result;
    if (slice) {
        // The slice itself is not handed on to convertAndAnalyze, so check.header is all that can
        // carry it there. This has to come before headerNotes, so that damage is judged on the
        // header as it stands after this step.
        if (std::optional<std::string> wrong = keepPositions(check.header, *slice)) {
            result.outcome = Outcome::Refused;
            result.reason = "positions " + std::to_string(slice->first) + "-" + std::to_string(slice->last) + ": " +
                            *wrong;
            return result;
        }
    }
    ConversionNotes known = headerNotes(check.header, source.length());
    // Without strict, damage does not stop the conversion. With it, two damage lines A and B give
    // the reason "A; B; damaged, not converted (strict)".
    if (options.strict && known.damaged()) {
        result.outcome = Outcome::Refused;
        for (const std::string& line : damageLines(known)) result.reason += line + "; ";
        result.reason += "damaged, not converted (strict)";
    }
    return result;
}

}  // namespace

Conversion convert(std::span<const std::uint8_t> module) {
    return convert(module, ConvertOptions{});
}

Conversion convert(std::span<const std::uint8_t> module, const ConvertOptions& options) {
    ModSource source = ModSource::fromMemory(module);
    ::ModuleCheck check;
    Conversion result = checkedAgainst(source, check, options);
    if (result.outcome != Outcome::Converted) return result;
    // Room for the whole file at once: it is about as long as the module.
    result.kv.reserve(module.size() + module.size() / 8 + 4096);
    // The sink keeps a pointer to result.kv, so result must stay in place until convertAndAnalyze
    // has returned.
    KvSink sink = KvSink::toMemory(result.kv);
    // Only adapt is passed on, since checkedAgainst has already dealt with the slice and strict.
    // No exception is caught in this overload, unlike in the stream one.
    result.notes = notesOf(convertAndAnalyze(source, check.header, sink, ProgressSink{}, ::ConvertOptions{options.adapt}));
    return result;
}

namespace {

// The caller's reader as the library's: whole blocks, short only where the module ends.
std::size_t readFromStream(void* context, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    const ModuleStream& stream = *static_cast<const ModuleStream*>(context);
    std::size_t done = 0;
    // The caller's reader may deliver in pieces. Asked for 1000 bytes and giving 600, it is called
    // again for 400 at offset + 600.
    while (done < count) {
        std::size_t got = 0;
        try {
            got = stream.read(offset + static_cast<std::int64_t>(done), {buffer + done, count - done});
        } catch (const ConversionError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            throw ConversionError(ErrorSide::Source, error.what());
        }
        if (got == READ_FAILED) throw ConversionError(ErrorSide::Source, "the module's reader failed");
        // Checked before done grows, otherwise the function would report more bytes than the
        // buffer holds.
        if (got > count - done) throw ConversionError(ErrorSide::Source, "the module's reader gave more bytes than asked");
        // Zero bytes mean the end of the module, and the short total tells the library so.
        if (got == 0) break;
        done += got;
    }
    return done;
}

void writeToStream(void* context, const ByteRun* runs, std::size_t count) {
    const KvWrite& write = *static_cast<const KvWrite*>(context);
    for (std::size_t k = 0; k < count; ++k) {
        // The caller's writer is never called with an empty run.
        if (runs[k].size == 0) continue;
        bool taken = false;
        try {
            taken = write({runs[k].data, runs[k].size});
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            throw ConversionError(ErrorSide::Target, error.what());
        }
        // The first failure ends the loop; the runs before it have already been handed to the
        // caller.
        if (!taken) throw ConversionError(ErrorSide::Target, "the KV file's writer failed");
    }
}

}  // namespace

Conversion convert(const ModuleStream& module, const KvWrite& write, const ConvertOptions& options) {
    // Thrown outside the try block below. A length of 0 is allowed and left to the module check.
    if (!module.read || !write || module.length < 0) {
        throw std::invalid_argument("kavrin::convert: a stream without a reader, a writer or a length");
    }
    // The context pointer is a plain void*, hence the const_cast; readFromStream casts it back to
    // const, so the caller's object is not changed through it. writeToStream does the same with
    // the writer.
    ModSource source = ModSource::fromReader(ByteReader{readFromStream, const_cast<ModuleStream*>(&module)},
                                             module.length);
    try {
        ::ModuleCheck check;
        Conversion result = checkedAgainst(source, check, options);
        if (result.outcome != Outcome::Converted) return result;
        KvSink sink = KvSink::toWriter(ByteWriter{writeToStream, const_cast<KvWrite*>(&write)});
        // The KV bytes go to the caller's writer as they are made, so result.kv is not filled
        // here.
        result.notes =
            notesOf(convertAndAnalyze(source, check.header, sink, ProgressSink{}, ::ConvertOptions{options.adapt}));
        return result;
    } catch (const ConversionError& error) {
        // A fresh result, so no notes from the broken run are returned. Bytes the writer has
        // already taken stay with the caller.
        Conversion failed;
        failed.outcome = error.side() == ErrorSide::Source ? Outcome::ReadFailed : Outcome::WriteFailed;
        failed.reason = error.what();
        return failed;
    }
}

std::string KvFault::message() const { return faultText(::KvFault{offset, expected}); }

namespace {

// Which volume byte belongs to a slot depends on its index: slot 1 reads volumeB, slot 2 reads
// volumeA. slotOf must keep the same split, or a song that is read and then previewed would swap
// them.
Event eventOf(const KvSlot& slot, int slotIndex) {
    Event event;
    event.code = slot.code;
    event.argument = slot.arg;
    event.value = slot.value;
    // Only the channel's own volume byte is ever set; the reader refuses the other.
    event.volume = slotIndex < 2 ? slot.volumeB : slot.volumeA;
    return event;
}

KvSlot slotOf(const Event& event, int slotIndex) {
    KvSlot slot;
    slot.code = event.code;
    slot.arg = event.argument;
    slot.value = event.value;
    // A volume set on a slot past the channels, or on an empty or tone portamento event, is
    // dropped without an error, and the slot keeps its default volume bytes.
    if (slotIndex < CHANNEL_COUNT && event.code != EV_TONE_PORTA && event.code != EV_EMPTY) {
        (slotIndex < 2 ? slot.volumeB : slot.volumeA) = event.volume;
    }
    return slot;
}

}  // namespace

KvRead readKv(std::span<const std::uint8_t> kvFile) {
    KvRead result;
    std::variant<KvFile, ::KvFault> read = readKvFile(kvFile);
    // Exactly one of fault and song is filled in: on a fault the function returns before song is
    // created.
    if (const ::KvFault* fault = std::get_if<::KvFault>(&read)) {
        result.fault = {fault->offset, fault->expected};
        return result;
    }
    // A reference into read, which therefore has to outlive the loops below.
    const KvFile& file = std::get<KvFile>(read);
    ::Song played = songFromKvFile(file);
    Song& song = result.song.emplace();
    song.orders = played.orders;
    song.patterns.reserve(file.patterns.size());
    for (const KvPatternChunk& chunk : file.patterns) {
        Pattern& pattern = song.patterns.emplace_back();
        pattern.number = chunk.number;
        pattern.rows.resize(chunk.rows.size());
        for (std::size_t r = 0; r < chunk.rows.size(); ++r) {
            for (int s = 0; s < ::SLOTS_PER_ROW; ++s) {
                auto k = static_cast<std::size_t>(s);
                pattern.rows[r][k] = eventOf(chunk.rows[r][k], s);
            }
        }
    }
    song.samples.reserve(file.samples.size());
    for (const KvSampleChunk& chunk : file.samples) {
        SongSample& from = played.samples[static_cast<std::size_t>(chunk.number)];
        Sample& sample = song.samples.emplace_back();
        sample.number = chunk.number;
        // Moved, not copied, since played is not needed after this loop.
        sample.data = std::move(from.data);
        sample.loopStart = from.loopStart;
        sample.loopEnd = from.loopEnd;
        // The loop as the chunk holds it, beside the one songFromKvFile worked out. The file's
        // fields have 16 bits, so a loop end of 70000 is written as 70000 - 65536 = 4464.
        sample.storedLoopStart = chunk.loopStart;
        sample.storedLoopEnd = chunk.loopEnd;
    }
    return result;
}

// ---- Preview ------------------------------------------------------------------------------

// The renderer keeps a reference to the song: both live here, at one address.
struct Preview::State {
    ::Song song;
    RenderOptions options;
    Renderer renderer;

    // Members are built in the order they are declared, so song and options must stay above
    // renderer. The renderer is given the member song, because the parameter has been moved from
    // by then.
    State(::Song played, RenderOptions chosen) : song(std::move(played)), options(chosen), renderer(song, options) {}
};

namespace {

// The player walks patterns by number and samples by their slot; a song made by hand
// must have the shape a KV file gives.
::Song playedSong(const Song& song) {
    ::Song played;
    played.orders = song.orders;
    for (int order : song.orders) {
        if (order < 0 || order >= MAX_PATTERN_CHUNKS) throw std::invalid_argument("kavrin::Preview: an order entry outside 0..255");
    }
    played.patterns.reserve(song.patterns.size());
    for (std::size_t n = 0; n < song.patterns.size(); ++n) {
        const Pattern& pattern = song.patterns[n];
        // With the number equal to the index, patterns[n] is pattern n and no lookup is needed.
        if (pattern.number != static_cast<int>(n) || pattern.rows.size() != ::ROWS_PER_PATTERN) {
            throw std::invalid_argument("kavrin::Preview: patterns must be numbered 0, 1, 2 ... and hold 64 rows each");
        }
        std::vector<KvRow>& rows = played.patterns.emplace_back(pattern.rows.size());
        for (std::size_t r = 0; r < pattern.rows.size(); ++r) {
            for (int s = 0; s < ::SLOTS_PER_ROW; ++s) {
                auto k = static_cast<std::size_t>(s);
                rows[r][k] = slotOf(pattern.rows[r][k], s);
            }
        }
    }
    for (const Sample& sample : song.samples) {
        if (sample.number < 1 || sample.number > SAMPLE_SLOTS) {
            throw std::invalid_argument("kavrin::Preview: a sample number outside 1..31");
        }
        auto size = static_cast<std::int64_t>(sample.data.size());
        // The end may equal the size: with 100 bytes of data, a loop end of 100 passes and 101 is
        // refused.
        if (sample.loops() && (sample.loopStart < 0 || sample.loopEnd > size)) {
            throw std::invalid_argument("kavrin::Preview: a loop outside its sample's data");
        }
        SongSample& into = played.samples[static_cast<std::size_t>(sample.number)];
        into.data = sample.data;
        // The loop fields of a sample that does not loop were not checked above, so zeros go to
        // the player in their place.
        into.loopStart = sample.loops() ? sample.loopStart : 0;
        into.loopEnd = sample.loops() ? sample.loopEnd : 0;
    }
    return played;
}

}  // namespace

Preview::Preview(const Song& song, PreviewSettings settings) {
    if (settings.rate < MIN_RATE || settings.rate > MAX_RATE) {
        throw std::invalid_argument("kavrin::Preview: a rate outside 8000..192000");
    }
    RenderOptions options;
    options.rate = settings.rate;
    options.layout = settings.mono ? Layout::Mono : Layout::Stereo;
    // Every negative limit becomes -1, so -5 and -1 act alike, while 0 is passed on as 0.
    options.frameLimit = settings.frameLimit < 0 ? -1 : settings.frameLimit;
    state_ = std::make_unique<State>(playedSong(song), options);
}

// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it. A
// Preview that has been moved from holds no state, so it may only be assigned to or destroyed.
Preview::Preview(Preview&&) noexcept = default;
Preview& Preview::operator=(Preview&&) noexcept = default;
Preview::~Preview() = default;

int Preview::channels() const { return outputChannels(state_->options.layout); }
std::int32_t Preview::rate() const { return state_->options.rate; }
std::int64_t Preview::totalFrames() const { return state_->renderer.totalFrames(); }
std::int64_t Preview::framesDone() const { return state_->renderer.framesDone(); }
bool Preview::finished() const { return state_->renderer.finished(); }
const std::vector<int>& Preview::skippedPositions() const { return state_->renderer.length().skippedPositions; }

std::size_t Preview::render(std::span<std::int16_t> out) { return state_->renderer.render(out); }

}  // namespace kavrin
