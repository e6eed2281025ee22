// B through libopenmpt's C interface, loaded when --play begins (a WAV render never loads
// it): the module played once through (no repeat), its messages kept off the screen line.
#include "kvplay/tracker_voice.h"

#include <libopenmpt/libopenmpt.h>

#include "platform/shared_library.h"

namespace {

// The calls kvplay makes, found in the library by the names and types of its header.
#define OPENMPT_FUNCTIONS(CALL)                                                                   \
    CALL(openmpt_module_create_from_memory2) CALL(openmpt_module_destroy) CALL(openmpt_free_string)   \
    CALL(openmpt_log_func_silent) CALL(openmpt_error_func_ignore)                                   \
    CALL(openmpt_module_set_repeat_count) CALL(openmpt_module_set_position_order_row)               \
    CALL(openmpt_module_read_mono) CALL(openmpt_module_read_interleaved_stereo)                     \
    CALL(openmpt_module_get_current_order) CALL(openmpt_module_get_current_pattern)                 \
    CALL(openmpt_module_get_current_row) CALL(openmpt_module_get_position_seconds)                  \
    CALL(openmpt_module_get_duration_seconds)
// A call made through an OpenmptCalls pointer has to be in the list above, which is where its
// members come from.
SHARED_LIBRARY_CALLS(OpenmptCalls, OPENMPT_FUNCTIONS);

// Loaded once; nothing, with the reason, when it cannot be.
const OpenmptCalls* openmpt(std::string& why) {
    // Kept apart from `why`, which is written only on failure and then with the library named in
    // front.
    std::string reason;
    const OpenmptCalls* calls =
        loadedCalls<OpenmptCalls>({"libopenmpt.so.0", "libopenmpt.0.dylib", "libopenmpt.so"}, reason);
    if (calls == nullptr) why = "the tracker (libopenmpt) cannot be loaded: " + reason;
    return calls;
}

}  // namespace

// Owns the libopenmpt handle together with the table of calls needed to free it. The handle stays
// null until the library has read the module, so an early return from open() destroys this object
// without a call into the library.
struct TrackerVoice::Module {
    const OpenmptCalls* calls = nullptr;
    openmpt_module* module = nullptr;
    std::int32_t rate = 44100;
    int channels = 2;

    ~Module() {
        if (module != nullptr) calls->openmpt_module_destroy(module);
    }
};

bool trackerBuiltIn() { return true; }

std::unique_ptr<TrackerVoice> TrackerVoice::open(std::span<const std::uint8_t> bytes, std::int32_t rate, int channels,
                                                 std::string& reason) {
    const OpenmptCalls* calls = openmpt(reason);
    if (calls == nullptr) return nullptr;
    // Made before the handle exists, so that the handle has an owner from the moment it is
    // created.
    auto module = std::make_unique<Module>();
    module->calls = calls;
    module->rate = rate;
    module->channels = channels;
    int error = 0;
    const char* message = nullptr;
    module->module = calls->openmpt_module_create_from_memory2(bytes.data(), bytes.size(),
                                                               calls->openmpt_log_func_silent, nullptr,
                                                               calls->openmpt_error_func_ignore, nullptr, &error,
                                                               &message, nullptr);
    if (module->module == nullptr) {
        // The message is copied into `reason` before it is freed, and it can be null even on
        // failure. It is the library's own allocation, so it goes back through openmpt_free_string
        // and not through free or delete.
        reason = std::string("the tracker (libopenmpt) cannot read the module") +
                 (message != nullptr ? std::string(": ") + message : std::string());
        if (message != nullptr) calls->openmpt_free_string(message);
        return nullptr;
    }
    // A message may come with a successful load too, and is released here unread.
    if (message != nullptr) calls->openmpt_free_string(message);
    // A repeat count of 0 means one pass with no repeats; it is what lets render() come to its 0
    // at the end of the song.
    calls->openmpt_module_set_repeat_count(module->module, 0);
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<TrackerVoice>(new TrackerVoice(std::move(module)));
}

TrackerVoice::TrackerVoice(std::unique_ptr<Module> module) : module_(std::move(module)) {}
TrackerVoice::~TrackerVoice() = default;

void TrackerVoice::seek(int position, int row) {
    module_->calls->openmpt_module_set_position_order_row(module_->module, position, row);
}

std::size_t TrackerVoice::render(std::span<std::int16_t> out) {
    const Module& m = *module_;
    // The library counts frames, not samples: a span of 1024 samples holds 512 stereo frames or
    // 1024 mono ones. The division also means that `channels` must not be 0.
    std::size_t frames = out.size() / static_cast<std::size_t>(m.channels);
    if (m.channels == 1) return m.calls->openmpt_module_read_mono(m.module, m.rate, frames, out.data());
    // Each channel count other than 1 comes here, where two samples are written per frame, so
    // open() should be given 1 or 2.
    return m.calls->openmpt_module_read_interleaved_stereo(m.module, m.rate, frames, out.data());
}

// These ask the library where its decoding stands, which is the end of what render() has produced
// and may be ahead of what is heard.
int TrackerVoice::position() const { return module_->calls->openmpt_module_get_current_order(module_->module); }
int TrackerVoice::pattern() const { return module_->calls->openmpt_module_get_current_pattern(module_->module); }
int TrackerVoice::row() const { return module_->calls->openmpt_module_get_current_row(module_->module); }
double TrackerVoice::seconds() const { return module_->calls->openmpt_module_get_position_seconds(module_->module); }
double TrackerVoice::lengthSeconds() const {
    return module_->calls->openmpt_module_get_duration_seconds(module_->module);
}
