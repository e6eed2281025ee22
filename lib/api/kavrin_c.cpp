// The C API (include/kavrin/kavrin_c.h) over the C++ one: each handle holds the C++
// result, every call catches what the C++ side can throw, and the last failure's message
// is kept per thread.
#include <kavrin/kavrin_c.h>

#include <kavrin/kavrin.h>

#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/allocation_seam.h"
#include "api/c_handles.h"
#include "report/change_kinds.h"

// The handle owns the whole result. The byte pointer from kavrin_conversion_kv and the strings in
// a kavrin_note point into it without a copy, so they hold until kavrin_conversion_free.
struct kavrin_conversion {
    kavrin::Conversion result;
};

// The strings that the kavrin_report accessors return point into this report, and they end with
// kavrin_report_free. A report can also stand for a module that did not convert: its outcome and
// reason are then what matters.
struct kavrin_report {
    kavrin::ModuleReport report;
};

// Owns the song that kavrin_read_kv moved in. The data pointer of a kavrin_sample points into it
// and ends with kavrin_song_free.
struct kavrin_song {
    kavrin::Song song;
};

struct kavrin_preview {
    kavrin::Preview preview;
};

namespace {

// A call that succeeds does not clear this, so it is meaningful only right after a call that
// reported a failure on the same thread.
thread_local std::string lastError;
// The byte offset of the fault in a rejected KV file, or -1 when the last failure had none.
thread_local std::int64_t lastFaultOffset = -1;

// Records the failure and hands the status back, so a caller can write "return fail(...)". Both
// values are set together: a failure without an offset puts -1 over an earlier one, and the
// message and offset always belong to the same failure.
kavrin_status fail(kavrin_status status, std::string message, std::int64_t faultOffset = -1) {
    lastError = std::move(message);
    lastFaultOffset = faultOffset;
    return status;
}

kavrin_status invalid(const char* what) {
    return fail(KAVRIN_INVALID_ARGUMENT, what);
}

// Runs `body`, turning what it throws into a status; nothing crosses into C.
template <typename Body>
kavrin_status guarded(Body body) noexcept {
    // The order of the handlers matters. std::bad_alloc and std::invalid_argument both derive from
    // std::exception, so with the general handler first, running out of memory would be reported
    // as an invalid argument.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail(KAVRIN_OUT_OF_MEMORY, "out of memory");
    } catch (const std::invalid_argument& error) {
        return fail(KAVRIN_INVALID_ARGUMENT, error.what());
    } catch (const std::exception& error) {
        // Not reached with the streams in memory: kept so that nothing escapes.
        return fail(KAVRIN_INVALID_ARGUMENT, error.what());
    }
}

// A null pointer with a size of 0 is an empty file, not a fault.
bool validBytes(const std::uint8_t* bytes, std::size_t size) {
    return bytes != nullptr || size == 0;
}

// Call validBytes first. A null pointer gives an empty span whatever the size says, so without
// that check a null pointer with a size of 100 would pass as an empty file.
std::span<const std::uint8_t> bytesOf(const std::uint8_t* bytes, std::size_t size) {
    return bytes == nullptr ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(bytes, size);
}

// How many more handles this thread may make before one fails; -1 turns the seam off. Being per
// thread, it has to be set on the thread that makes the calls under test.
thread_local int allocationsBeforeFailure = -1;

// Every handle is made here, where the tests' seam can make the allocation fail.
template <typename Handle, typename... Args>
Handle* newHandle(Args&&... args) {
    // The seam is switched off before the throw, so one setting causes one failure. With 2, two
    // handles are made while the count falls to 0, the third throws, and the fourth is made as
    // usual.
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    return new Handle{std::forward<Args>(args)...};
}

// A struct the caller sized: too small for this header's is misuse.
template <typename Struct>
bool sized(const Struct* out) {
    // The caller must set struct_size before the call. A larger value is accepted, as it comes
    // from a header with further fields; a smaller one is refused, because fill writes
    // sizeof(Struct) bytes and would run past the caller's struct.
    return out != nullptr && out->struct_size >= sizeof(Struct);
}

// Fills the fields this library knows, leaving a newer header's further ones alone.
template <typename Struct>
void fill(Struct* out, Struct full) {
    // Needs sized(out) to have held. The caller's size is read first and put into the copy,
    // because the memcpy covers that field too; this is why callers can pass 0 for it. With a
    // struct_size of 64 and a Struct of 48 bytes, 48 are written, the last 16 stay as they were,
    // and struct_size still reads 64.
    std::size_t size = out->struct_size;
    full.struct_size = size;
    std::memcpy(static_cast<void*>(out), &full, sizeof(Struct));
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new outcome that has no status here. The return after it covers a value outside the enum.
kavrin_status statusOf(kavrin::Outcome outcome) {
    switch (outcome) {
        case kavrin::Outcome::Converted: return KAVRIN_OK;
        case kavrin::Outcome::NotAModule: return KAVRIN_NOT_A_MODULE;
        case kavrin::Outcome::Refused: return KAVRIN_REFUSED;
        case kavrin::Outcome::ReadFailed: return KAVRIN_READ_FAILED;
        case kavrin::Outcome::WriteFailed: return KAVRIN_WRITE_FAILED;
        case kavrin::Outcome::TargetRefused: return KAVRIN_TARGET_REFUSED;
    }
    return KAVRIN_INVALID_ARGUMENT;
}

// The C enum follows the library's table of kinds, entry for entry.
static_assert(KAVRIN_CHANGE_KIND_COUNT == CHANGE_KIND_COUNT);
// changeCode casts the library's number straight to the C one, so the two must agree. The count
// catches an entry added on one side alone; these pin chosen entries, so that one of them moving
// on one side stops the build.
static_assert(KAVRIN_CHANGE_REFUSED == static_cast<int>(ChangeKind::Refused) &&
              KAVRIN_CHANGE_SONG_LENGTH == static_cast<int>(ChangeKind::SongLength) &&
              KAVRIN_CHANGE_SAMPLE_TOO_LONG == static_cast<int>(ChangeKind::SampleTooLong) &&
              KAVRIN_CHANGE_NOT_EXAMINED == static_cast<int>(ChangeKind::NotExamined) &&
              KAVRIN_CHANGE_LOOP_OUTSIDE_SAMPLE == static_cast<int>(ChangeKind::LoopOutsideSample) &&
              KAVRIN_CHANGE_EFFECT == static_cast<int>(ChangeKind::Effect) &&
              KAVRIN_CHANGE_SET_VOLUME_ABOVE_64 == static_cast<int>(ChangeKind::SetVolumeAbove64) &&
              KAVRIN_CHANGE_SONG_TIMING == static_cast<int>(ChangeKind::SongTiming) &&
              KAVRIN_CHANGE_FINETUNE_SLIGHT == static_cast<int>(ChangeKind::FinetuneSlight) &&
              KAVRIN_CHANGE_ADAPT_OTHER_SPEED == static_cast<int>(ChangeKind::AdaptOtherSpeed) &&

              KAVRIN_CHANGE_VOLUME_SLIDE_ROW_START == static_cast<int>(ChangeKind::VolumeSlideRowStart));

// Looks the key up by its text, entry by entry. A key that is not in the table gives
// KAVRIN_CHANGE_UNKNOWN rather than an error, and kavrin_report_change still passes the key's text
// along, so the caller can tell which kind it was.
kavrin_change_kind changeCode(const std::string& key) {
    for (const ChangeKindInfo& info : CHANGE_KINDS) {
        if (key == info.key) return static_cast<kavrin_change_kind>(info.kind);
    }
    return KAVRIN_CHANGE_UNKNOWN;
}

// The options as the C++ API takes them; NULL is the defaults.
bool optionsOf(const kavrin_options* options, kavrin::ConvertOptions& into) {
    // Leaves the caller's ConvertOptions as it was constructed, which is what makes NULL mean the
    // defaults.
    if (options == nullptr) return true;
    // Nothing has been written to the target yet, so a refused struct does not leave half of its
    // options behind.
    if (!sized(options)) return false;
    into.strict = options->strict != 0;
    into.positionsFirst = options->positions_first;
    into.positionsLast = options->positions_last;
    into.adapt = options->adapt != 0;
    return true;
}

// Makes a handle for a conversion that succeeded and for nothing else. On failure the reason
// becomes the thread's message and *conversion is not touched, so callers set it to null
// beforehand. Run it inside guarded, because newHandle can throw.
kavrin_status conversionStatus(kavrin::Conversion&& result, kavrin_conversion** conversion) {
    kavrin_status status = statusOf(result.outcome);
    if (status != KAVRIN_OK) return fail(status, result.reason);
    *conversion = newHandle<kavrin_conversion>(std::move(result));
    return KAVRIN_OK;
}

}  // namespace

// Lets other source files of the library turn a C++ conversion into a C handle under the same
// rules as the calls below. The conversion pointer must not be null, as it is written to without a
// check.
kavrin_status conversionHandleOf(kavrin::Conversion&& result, kavrin_conversion** conversion) noexcept {
    *conversion = nullptr;
    return guarded([&] { return conversionStatus(std::move(result), conversion); });
}

// Storing the message can itself run out of memory. The caller then gets KAVRIN_OUT_OF_MEMORY, and
// the thread's earlier message and offset stay in place.
kavrin_status invalidArgument(const char* what) noexcept {
    try {
        return invalid(what);
    } catch (...) {
        return KAVRIN_OUT_OF_MEMORY;
    }
}

// Returns the same status whether or not the message could be stored, so a caller can rely on the
// status even when the text is an older one.
kavrin_status outOfMemory() noexcept {
    try {
        return fail(KAVRIN_OUT_OF_MEMORY, "out of memory");
    } catch (...) {
        return KAVRIN_OUT_OF_MEMORY;
    }
}

// The count is the number of handles that still succeed: 0 makes the next one fail, and -1
// switches the failure off again.
void failHandleAllocationAfter(int count) {
    allocationsBeforeFailure = count;
}

extern "C" {

const char* kavrin_version(void) {
    return kavrin::versionText();
}

int kavrin_version_number(void) {
    kavrin::Version v = kavrin::version();
    // Two decimal digits each for minor and patch, so 1.2.3 gives 10203. The numbers sort in
    // version order as long as both stay below 100.
    return v.major * 10000 + v.minor * 100 + v.patch;  // as KAVRIN_VERSION_NUMBER
}

// The text is a fixed string for the status, independent of the thread's last failure;
// kavrin_last_error has the details of that one. A value outside the list gets a text too, never
// null.
const char* kavrin_status_text(kavrin_status status) {
    switch (status) {
        case KAVRIN_OK: return "done";
        case KAVRIN_NOT_A_MODULE: return "not a MOD module";
        case KAVRIN_REFUSED: return "a module that cannot be converted";
        case KAVRIN_INVALID_KV: return "not a valid KV file";
        case KAVRIN_INVALID_ARGUMENT: return "an invalid argument";
        case KAVRIN_OUT_OF_MEMORY: return "out of memory";
        case KAVRIN_READ_FAILED: return "the module could not be read";
        case KAVRIN_WRITE_FAILED: return "the KV file could not be written";
        case KAVRIN_TARGET_REFUSED: return "a target that is never replaced";
    }
    return "an unknown status";
}

// The pointer is into this thread's own string, so the next failure on the thread can change or
// invalidate it. Copy the text to keep it. It is empty before the first failure.
const char* kavrin_last_error(void) {
    return lastError.c_str();
}

// Only a KV file rejected by kavrin_read_kv sets an offset; after any other recorded failure this
// is -1.
int64_t kavrin_last_fault_offset(void) {
    return lastFaultOffset;
}

// The struct is filled for a module that cannot be converted as well, with its outcome, title and
// tag, and the same status is returned. When an argument is refused or something throws before the
// fill, the struct is left alone.
kavrin_status kavrin_check_module(const uint8_t* module, size_t size, kavrin_module_check* check) {
    if (!sized(check)) return invalid("kavrin_check_module: no check, or its struct_size too small");
    if (!validBytes(module, size)) return invalid("kavrin_check_module: no module bytes");
    return guarded([&] {
        kavrin::ModuleCheck result = kavrin::checkModule(bytesOf(module, size));
        kavrin_module_check filled{};
        filled.outcome = statusOf(result.outcome);
        // copy does not write a terminating zero. The struct starts zeroed and the last byte is
        // left out of the copy, so a title that is too long is cut and still ends in a zero. The
        // tag is handled the same way.
        result.title.copy(filled.title, sizeof filled.title - 1);
        result.tag.copy(filled.tag, sizeof filled.tag - 1);
        fill(check, filled);
        return filled.outcome == KAVRIN_OK ? KAVRIN_OK : fail(filled.outcome, result.reason);
    });
}

kavrin_status kavrin_convert(const uint8_t* module, size_t size, kavrin_conversion** conversion) {
    return kavrin_convert_with(module, size, nullptr, conversion);
}

kavrin_status kavrin_convert_with(const uint8_t* module, size_t size, const kavrin_options* options,
                                  kavrin_conversion** conversion) {
    if (conversion == nullptr) return invalid("kavrin_convert: no place for the conversion");
    *conversion = nullptr;
    if (!validBytes(module, size)) return invalid("kavrin_convert: no module bytes");
    kavrin::ConvertOptions chosen;
    if (!optionsOf(options, chosen)) return invalid("kavrin_convert: the options' struct_size is too small");
    return guarded([&] { return conversionStatus(kavrin::convert(bytesOf(module, size), chosen), conversion); });
}

kavrin_status kavrin_convert_stream(const kavrin_reader* reader, const kavrin_writer* writer,
                                    const kavrin_options* options, kavrin_conversion** conversion) {
    if (conversion == nullptr) return invalid("kavrin_convert_stream: no place for the conversion");
    *conversion = nullptr;
    // A length of 0 is let through, like an empty file in memory; a negative one is refused before
    // any callback is called.
    if (reader == nullptr || reader->read == nullptr || reader->length < 0) {
        return invalid("kavrin_convert_stream: no reader, or a negative length");
    }
    if (writer == nullptr || writer->write == nullptr) return invalid("kavrin_convert_stream: no writer");
    kavrin::ConvertOptions chosen;
    if (!optionsOf(options, chosen)) return invalid("kavrin_convert_stream: the options' struct_size is too small");
    return guarded([&] {
        kavrin::ModuleStream stream;
        stream.length = reader->length;
        // The reader and writer structs are captured by pointer, and both lambdas are handed to a
        // conversion that runs inside this call. The context pointer goes back to the caller's
        // functions unchanged.
        stream.read = [reader](std::int64_t offset, std::span<std::uint8_t> into) {
            return reader->read(reader->context, offset, into.data(), into.size());
        };
        kavrin::KvWrite write = [writer](std::span<const std::uint8_t> bytes) {
            // The C callback reports success as 0, while the C++ side wants true, hence the
            // comparison.
            return writer->write(writer->context, bytes.data(), bytes.size()) == 0;
        };
        return conversionStatus(kavrin::convert(stream, write, chosen), conversion);
    });
}

const uint8_t* kavrin_conversion_kv(const kavrin_conversion* conversion, size_t* size) {
    if (conversion == nullptr) {
        // The size is set even without a conversion, so a caller that loops over it sees an empty
        // range. A caller that does not want the size may pass NULL.
        if (size != nullptr) *size = 0;
        return nullptr;
    }
    if (size != nullptr) *size = conversion->result.kv.size();
    return conversion->result.kv.data();
}

size_t kavrin_conversion_note_count(const kavrin_conversion* conversion) {
    return conversion == nullptr ? 0 : conversion->result.notes.size();
}

kavrin_status kavrin_conversion_note(const kavrin_conversion* conversion, size_t index, kavrin_note* note) {
    if (conversion == nullptr || !sized(note)) return invalid("kavrin_conversion_note: a null pointer or a small struct_size");
    if (index >= conversion->result.notes.size()) return invalid("kavrin_conversion_note: no note of that index");
    const kavrin::Note& from = conversion->result.notes[index];
    // The leading 0 stands in the struct_size field, which fill replaces with the caller's value.
    fill(note, kavrin_note{0, from.kind.c_str(), from.effect, from.count, from.text.c_str()});
    return KAVRIN_OK;
}

void kavrin_conversion_free(kavrin_conversion* conversion) {
    delete conversion;
}

int kavrin_kind_adaptable(const char* kind) {
    return kind != nullptr && kavrin::adaptable(kind) ? 1 : 0;
}

namespace {

// Succeeds for a module that does not convert too: the outcome and reason are then in the report.
// The kavrin_report_module calls pass the result through reportOfConverting, which turns such a
// report into a failure.
kavrin_status openReport(const uint8_t* module, size_t size, const char* name, const kavrin::ConvertOptions& options,
                         kavrin_report** report) {
    if (report == nullptr) return invalid("kavrin_report_open: no place for the report");
    *report = nullptr;
    if (!validBytes(module, size)) return invalid("kavrin_report_open: no module bytes");
    // A missing name becomes "module". The handle is assigned once it is complete, so if anything
    // throws, *report stays null.
    return guarded([&] {
        *report = newHandle<kavrin_report>(kavrin::reportModule(bytesOf(module, size), name == nullptr ? "module" : name,
                                                                options));
        return KAVRIN_OK;
    });
}

// A module that does not convert as a failure with its reason, and no report.
kavrin_status reportOfConverting(kavrin_status opened, kavrin_report** report) {
    if (opened != KAVRIN_OK) return opened;
    kavrin_status status = kavrin_report_outcome(*report);
    if (status == KAVRIN_OK) return KAVRIN_OK;
    // Copied before the free, because the report owns the string.
    std::string reason = (*report)->report.reason;
    kavrin_report_free(*report);
    *report = nullptr;
    return fail(status, reason);
}

}  // namespace

kavrin_status kavrin_report_open_named(const uint8_t* module, size_t size, const char* name,
                                       kavrin_report** report) {
    return openReport(module, size, name, {}, report);
}

kavrin_status kavrin_report_open(const uint8_t* module, size_t size, kavrin_report** report) {
    return openReport(module, size, nullptr, {}, report);
}

kavrin_status kavrin_report_module_named(const uint8_t* module, size_t size, const char* name,
                                         kavrin_report** report) {
    if (report == nullptr) return invalid("kavrin_report_module: no place for the report");
    return reportOfConverting(openReport(module, size, name, {}, report), report);
}

kavrin_status kavrin_report_module(const uint8_t* module, size_t size, kavrin_report** report) {
    return kavrin_report_module_named(module, size, nullptr, report);
}

kavrin_status kavrin_report_module_with(const uint8_t* module, size_t size, const kavrin_options* options,
                                        kavrin_report** report) {
    // openReport checks this as well, but its message would name kavrin_report_open. The null
    // check also has to come before the write to *report below.
    if (report == nullptr) return invalid("kavrin_report_module: no place for the report");
    *report = nullptr;
    kavrin::ConvertOptions chosen;
    if (!optionsOf(options, chosen)) return invalid("kavrin_report_module_with: the options' struct_size is too small");
    return reportOfConverting(openReport(module, size, nullptr, chosen, report), report);
}

// A null report gives KAVRIN_INVALID_ARGUMENT without recording a message, so kavrin_last_error
// does not describe this case.
kavrin_status kavrin_report_outcome(const kavrin_report* report) {
    return report == nullptr ? KAVRIN_INVALID_ARGUMENT : statusOf(report->report.outcome);
}

const char* kavrin_report_reason(const kavrin_report* report) {
    return report == nullptr ? "" : report->report.reason.c_str();
}

const char* kavrin_report_text(const kavrin_report* report) {
    return report == nullptr ? "" : report->report.text.c_str();
}

const char* kavrin_report_json(const kavrin_report* report) {
    return report == nullptr ? "" : report->report.json.c_str();
}

const char* kavrin_report_title(const kavrin_report* report) {
    return report == nullptr ? "" : report->report.title.c_str();
}

const char* kavrin_report_tag(const kavrin_report* report) {
    return report == nullptr ? "" : report->report.tag.c_str();
}

int kavrin_report_song_length(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.songLength;
}

size_t kavrin_report_order_count(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.orders.size();
}

// Returns -1 for a null report or a position past the end, so the caller needs no separate error
// call.
int kavrin_report_order(const kavrin_report* report, size_t position) {
    if (report == nullptr || position >= report->report.orders.size()) return -1;
    return report->report.orders[position];
}

int kavrin_report_pattern_count(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.patternCount;
}

size_t kavrin_report_sample_count(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.samples.size();
}

kavrin_status kavrin_report_sample(const kavrin_report* report, size_t index, kavrin_module_sample* sample) {
    if (report == nullptr || !sized(sample)) return invalid("kavrin_report_sample: a null pointer or a small struct_size");
    if (index >= report->report.samples.size()) return invalid("kavrin_report_sample: no sample of that index");
    const kavrin::ModuleSample& from = report->report.samples[index];
    fill(sample, kavrin_module_sample{0, from.number, from.name.c_str(), from.length, from.volume, from.loopStart,
                                      from.loopLength});
    return KAVRIN_OK;
}

double kavrin_report_kv_seconds(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.kvSeconds;
}

double kavrin_report_tracker_seconds(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.trackerSeconds;
}

int kavrin_report_tracker_loops(const kavrin_report* report) {
    return report != nullptr && report->report.trackerLoops ? 1 : 0;
}

size_t kavrin_report_listener_count(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.listener.size();
}

// Past the end this gives NULL, not the empty string that the other text accessors give for a null
// report, so a loop can stop on it.
const char* kavrin_report_listener_line(const kavrin_report* report, size_t index) {
    if (report == nullptr || index >= report->report.listener.size()) return nullptr;
    return report->report.listener[index].c_str();
}

size_t kavrin_report_change_count(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.changes.size();
}

kavrin_status kavrin_report_change(const kavrin_report* report, size_t index, kavrin_change* change) {
    if (report == nullptr || !sized(change)) return invalid("kavrin_report_change: a null pointer or a small struct_size");
    if (index >= report->report.changes.size()) return invalid("kavrin_report_change: no change of that index");
    const kavrin::Change& from = report->report.changes[index];
    // The last field is the number of places, the bound for the place index of kavrin_report_place
    // with this same change index.
    fill(change, kavrin_change{0, changeCode(from.kind), from.kind.c_str(), from.effect, from.slight ? 1 : 0,
                               from.count, from.unit.c_str(), from.units.c_str(), from.what.c_str(),
                               from.advice.c_str(), from.places.size()});
    return KAVRIN_OK;
}

kavrin_status kavrin_report_place(const kavrin_report* report, size_t change, size_t place, kavrin_place* where) {
    if (report == nullptr || !sized(where)) return invalid("kavrin_report_place: a null pointer or a small struct_size");
    // The change index is tested first: the places are looked up through it, and the || stops
    // before that lookup when it is out of range.
    if (change >= report->report.changes.size() || place >= report->report.changes[change].places.size()) {
        return invalid("kavrin_report_place: no change or place of that index");
    }
    const kavrin::ReportPlace& from = report->report.changes[change].places[place];
    fill(where, kavrin_place{0, from.pattern, from.row, from.channel, from.position, from.sample, from.effect,
                             from.parameter, from.value, from.limit});
    return KAVRIN_OK;
}

void kavrin_report_free(kavrin_report* report) {
    delete report;
}

kavrin_status kavrin_read_kv(const uint8_t* kv, size_t size, kavrin_song** song) {
    if (song == nullptr) return invalid("kavrin_read_kv: no place for the song");
    *song = nullptr;
    if (!validBytes(kv, size)) return invalid("kavrin_read_kv: no KV bytes");
    return guarded([&] {
        kavrin::KvRead read = kavrin::readKv(bytesOf(kv, size));
        if (!read) {
            // The fault is read only when there is no song. Its offset goes to
            // kavrin_last_fault_offset along with the message.
            return fail(KAVRIN_INVALID_KV, "not a valid KV file: " + read.fault.message(), read.fault.offset);
        }
        *song = newHandle<kavrin_song>(std::move(*read.song));
        return KAVRIN_OK;
    });
}

size_t kavrin_song_order_count(const kavrin_song* song) {
    return song == nullptr ? 0 : song->song.orders.size();
}

int kavrin_song_order(const kavrin_song* song, size_t position) {
    if (song == nullptr || position >= song->song.orders.size()) return -1;
    return song->song.orders[position];
}

size_t kavrin_song_pattern_count(const kavrin_song* song) {
    return song == nullptr ? 0 : song->song.patterns.size();
}

kavrin_status kavrin_song_event(const kavrin_song* song, size_t pattern, int row, int slot, kavrin_event* event) {
    if (song == nullptr || !sized(event)) return invalid("kavrin_song_event: a null pointer or a small struct_size");
    // Row and slot are signed, so they are checked against 0 as well. The casts below would turn a
    // row of -1 into a huge index.
    if (pattern >= song->song.patterns.size() || row < 0 || row >= kavrin::ROWS_PER_PATTERN || slot < 0 ||
        slot >= kavrin::SLOTS_PER_ROW) {
        return invalid("kavrin_song_event: no such pattern, row or slot");
    }
    const kavrin::Event& from =
        song->song.patterns[pattern].rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(slot)];
    fill(event, kavrin_event{0, from.code, from.argument, from.value, from.volume});
    return KAVRIN_OK;
}

size_t kavrin_song_sample_count(const kavrin_song* song) {
    return song == nullptr ? 0 : song->song.samples.size();
}

kavrin_status kavrin_song_sample(const kavrin_song* song, size_t index, kavrin_sample* sample) {
    if (song == nullptr || !sized(sample)) return invalid("kavrin_song_sample: a null pointer or a small struct_size");
    if (index >= song->song.samples.size()) return invalid("kavrin_song_sample: no sample of that index");
    const kavrin::Sample& from = song->song.samples[index];
    fill(sample, kavrin_sample{0, from.number, from.data.data(), from.data.size(), from.loopStart, from.loopEnd});
    return KAVRIN_OK;
}

void kavrin_song_free(kavrin_song* song) {
    delete song;
}

// The output is set to null before the song is checked, so a failure after that point leaves no
// stale handle. If the Preview constructor throws std::invalid_argument, guarded returns its text
// as the message with KAVRIN_INVALID_ARGUMENT.
kavrin_status kavrin_preview_open(const kavrin_song* song, int32_t rate, int mono, int64_t frame_limit,
                                  kavrin_preview** preview) {
    if (preview == nullptr) return invalid("kavrin_preview_open: no place for the preview");
    *preview = nullptr;
    if (song == nullptr) return invalid("kavrin_preview_open: no song");
    return guarded([&] {
        kavrin::PreviewSettings settings;
        settings.rate = rate;
        settings.mono = mono != 0;
        settings.frameLimit = frame_limit;
        *preview = newHandle<kavrin_preview>(kavrin::Preview(song->song, settings));
        return KAVRIN_OK;
    });
}
int kavrin_preview_channels(const kavrin_preview* preview) {
    return preview == nullptr ? 0 : preview->preview.channels();
}

int64_t kavrin_preview_total_frames(const kavrin_preview* preview) {
    return preview == nullptr ? 0 : preview->preview.totalFrames();
}

int64_t kavrin_preview_frames_done(const kavrin_preview* preview) {
    return preview == nullptr ? 0 : preview->preview.framesDone();
}

size_t kavrin_preview_render(kavrin_preview* preview, int16_t* frames, size_t capacity) {
    if (preview == nullptr || frames == nullptr) return 0;
    auto channels = static_cast<std::size_t>(preview->preview.channels());
    // The capacity counts frames, while the span counts single 16-bit values, one per channel.
    // With 2 channels, a capacity of 512 needs room for 1024 values in the caller's buffer.
    return preview->preview.render({frames, capacity * channels});
}

// NULL is allowed here as in the other free calls, since deleting a null pointer does nothing.
void kavrin_preview_free(kavrin_preview* preview) {
    delete preview;
}

}  // extern "C"
