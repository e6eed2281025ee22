// The C API (include/kavrin/kavrin_c.h) over the C++ one: each handle holds the C++
// result, every call catches what the C++ side can throw, and the last failure's message
// is kept per thread.
#include <kavrin/kavrin_c.h>

#include <kavrin/kavrin.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

struct kavrin_conversion {
    kavrin::Conversion result;
};

struct kavrin_report {
    kavrin::ModuleReport report;
};

struct kavrin_song {
    kavrin::Song song;
};

struct kavrin_preview {
    kavrin::Preview preview;
};

namespace {

thread_local std::string lastError;
thread_local std::int64_t lastFaultOffset = -1;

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

std::span<const std::uint8_t> bytesOf(const std::uint8_t* bytes, std::size_t size) {
    return bytes == nullptr ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(bytes, size);
}

kavrin::ConvertOptions optionsOf(unsigned options) {
    kavrin::ConvertOptions result;
    result.adapt = (options & KAVRIN_ADAPT) != 0;
    return result;
}

}  // namespace

extern "C" {

const char* kavrin_version(void) {
    return kavrin::versionText();
}

int kavrin_version_number(void) {
    kavrin::Version v = kavrin::version();
    return v.major * 10000 + v.minor * 100 + v.patch;
}

const char* kavrin_status_text(kavrin_status status) {
    switch (status) {
        case KAVRIN_OK: return "done";
        case KAVRIN_NOT_A_MODULE: return "not a MOD module";
        case KAVRIN_REFUSED: return "a module that cannot be converted";
        case KAVRIN_INVALID_KV: return "not a valid KV file";
        case KAVRIN_INVALID_ARGUMENT: return "an invalid argument";
        case KAVRIN_OUT_OF_MEMORY: return "out of memory";
    }
    return "an unknown status";
}

const char* kavrin_last_error(void) {
    return lastError.c_str();
}

int64_t kavrin_last_fault_offset(void) {
    return lastFaultOffset;
}

kavrin_status kavrin_convert(const uint8_t* module, size_t size, kavrin_conversion** conversion) {
    return kavrin_convert_with(module, size, 0, conversion);
}

kavrin_status kavrin_convert_with(const uint8_t* module, size_t size, unsigned options,
                                  kavrin_conversion** conversion) {
    if (conversion == nullptr) return invalid("kavrin_convert: no place for the conversion");
    *conversion = nullptr;
    if (!validBytes(module, size)) return invalid("kavrin_convert: no module bytes");
    if ((options & ~KAVRIN_ADAPT) != 0) return invalid("kavrin_convert_with: an unknown option");
    return guarded([&] {
        kavrin::Conversion result = kavrin::convert(bytesOf(module, size), optionsOf(options));
        switch (result.outcome) {
            case kavrin::Outcome::NotAModule: return fail(KAVRIN_NOT_A_MODULE, result.reason);
            case kavrin::Outcome::Refused: return fail(KAVRIN_REFUSED, result.reason);
            case kavrin::Outcome::Converted: break;
        }
        *conversion = new kavrin_conversion{std::move(result)};
        return KAVRIN_OK;
    });
}

const uint8_t* kavrin_conversion_kv(const kavrin_conversion* conversion, size_t* size) {
    if (conversion == nullptr) {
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
    if (conversion == nullptr || note == nullptr) return invalid("kavrin_conversion_note: a null pointer");
    if (index >= conversion->result.notes.size()) return invalid("kavrin_conversion_note: no note of that index");
    const kavrin::Note& from = conversion->result.notes[index];
    *note = {from.kind.c_str(), from.effect, from.count, from.text.c_str()};
    return KAVRIN_OK;
}

void kavrin_conversion_free(kavrin_conversion* conversion) {
    delete conversion;
}

kavrin_status kavrin_report_module(const uint8_t* module, size_t size, kavrin_report** report) {
    return kavrin_report_module_with(module, size, 0, report);
}

int kavrin_kind_adaptable(const char* kind) {
    return kind != nullptr && kavrin::adaptable(kind) ? 1 : 0;
}

kavrin_status kavrin_report_module_with(const uint8_t* module, size_t size, unsigned options,
                                        kavrin_report** report) {
    if (report == nullptr) return invalid("kavrin_report_module: no place for the report");
    *report = nullptr;
    if (!validBytes(module, size)) return invalid("kavrin_report_module: no module bytes");
    if ((options & ~KAVRIN_ADAPT) != 0) return invalid("kavrin_report_module_with: an unknown option");
    return guarded([&] {
        kavrin::ModuleReport result = kavrin::reportModule(bytesOf(module, size), optionsOf(options));
        switch (result.outcome) {
            case kavrin::Outcome::NotAModule: return fail(KAVRIN_NOT_A_MODULE, result.reason);
            case kavrin::Outcome::Refused: return fail(KAVRIN_REFUSED, result.reason);
            case kavrin::Outcome::Converted: break;
        }
        *report = new kavrin_report{std::move(result)};
        return KAVRIN_OK;
    });
}

const char* kavrin_report_title(const kavrin_report* report) {
    return report == nullptr ? "" : report->report.title.c_str();
}

double kavrin_report_kv_seconds(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.kvSeconds;
}

double kavrin_report_tracker_seconds(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.trackerSeconds;
}

size_t kavrin_report_change_count(const kavrin_report* report) {
    return report == nullptr ? 0 : report->report.changes.size();
}

kavrin_status kavrin_report_change(const kavrin_report* report, size_t index, kavrin_change* change) {
    if (report == nullptr || change == nullptr) return invalid("kavrin_report_change: a null pointer");
    if (index >= report->report.changes.size()) return invalid("kavrin_report_change: no change of that index");
    const kavrin::Change& from = report->report.changes[index];
    *change = {from.kind.c_str(), from.effect, from.slight ? 1 : 0, from.count, from.unit.c_str(),
               from.units.c_str(), from.what.c_str(), from.advice.c_str(), from.places.size()};
    return KAVRIN_OK;
}

kavrin_status kavrin_report_place(const kavrin_report* report, size_t change, size_t place, kavrin_place* where) {
    if (report == nullptr || where == nullptr) return invalid("kavrin_report_place: a null pointer");
    if (change >= report->report.changes.size() || place >= report->report.changes[change].places.size()) {
        return invalid("kavrin_report_place: no change or place of that index");
    }
    const kavrin::ReportPlace& from = report->report.changes[change].places[place];
    *where = {from.pattern, from.row, from.channel, from.position, from.sample, from.effect, from.parameter,
              from.value, from.limit};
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
            return fail(KAVRIN_INVALID_KV, "not a valid KV file: " + read.fault.message(), read.fault.offset);
        }
        *song = new kavrin_song{std::move(*read.song)};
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
    if (song == nullptr || event == nullptr) return invalid("kavrin_song_event: a null pointer");
    if (pattern >= song->song.patterns.size() || row < 0 || row >= kavrin::ROWS_PER_PATTERN || slot < 0 ||
        slot >= kavrin::SLOTS_PER_ROW) {
        return invalid("kavrin_song_event: no such pattern, row or slot");
    }
    const kavrin::Event& from =
        song->song.patterns[pattern].rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(slot)];
    *event = {from.code, from.argument, from.value, from.volume};
    return KAVRIN_OK;
}

size_t kavrin_song_sample_count(const kavrin_song* song) {
    return song == nullptr ? 0 : song->song.samples.size();
}

kavrin_status kavrin_song_sample(const kavrin_song* song, size_t index, kavrin_sample* sample) {
    if (song == nullptr || sample == nullptr) return invalid("kavrin_song_sample: a null pointer");
    if (index >= song->song.samples.size()) return invalid("kavrin_song_sample: no sample of that index");
    const kavrin::Sample& from = song->song.samples[index];
    *sample = {from.number, from.data.data(), from.data.size(), from.loopStart, from.loopEnd};
    return KAVRIN_OK;
}

void kavrin_song_free(kavrin_song* song) {
    delete song;
}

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
        *preview = new kavrin_preview{kavrin::Preview(song->song, settings)};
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
    return preview->preview.render({frames, capacity * channels});
}

void kavrin_preview_free(kavrin_preview* preview) {
    delete preview;
}

}  // extern "C"
