// B through libopenmpt's C interface, loaded when --play begins (a WAV render never loads
// it): the module played once through (no repeat), its messages kept off the screen line.
#include "kvplay/tracker_voice.h"

#include <libopenmpt/libopenmpt.h>
#include <type_traits>

#include "platform/shared_library.h"

namespace {

// The calls kvplay makes, found in the library by the names and types of its header.
struct OpenmptCalls {
    decltype(&openmpt_module_create_from_memory2) create = nullptr;
    decltype(&openmpt_module_destroy) destroy = nullptr;
    decltype(&openmpt_free_string) freeString = nullptr;
    decltype(&openmpt_log_func_silent) logSilent = nullptr;
    decltype(&openmpt_error_func_ignore) errorIgnore = nullptr;
    decltype(&openmpt_module_set_repeat_count) setRepeatCount = nullptr;
    decltype(&openmpt_module_set_position_order_row) setPosition = nullptr;
    decltype(&openmpt_module_read_mono) readMono = nullptr;
    decltype(&openmpt_module_read_interleaved_stereo) readStereo = nullptr;
    decltype(&openmpt_module_get_current_order) currentOrder = nullptr;
    decltype(&openmpt_module_get_current_pattern) currentPattern = nullptr;
    decltype(&openmpt_module_get_current_row) currentRow = nullptr;
    decltype(&openmpt_module_get_position_seconds) positionSeconds = nullptr;
    decltype(&openmpt_module_get_duration_seconds) durationSeconds = nullptr;
};

// Loaded once; nothing, with the reason, when it cannot be.
const OpenmptCalls* openmpt(std::string& why) {
    static std::string reason;
    static SharedLibrary library({"libopenmpt.so.0", "libopenmpt.0.dylib", "libopenmpt.so"}, reason);
    static const OpenmptCalls calls = [] {
        OpenmptCalls found;
        auto get = [](auto& slot, const char* name) {
            slot = library.find<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>(name, reason);
        };
        get(found.create, "openmpt_module_create_from_memory2");
        get(found.destroy, "openmpt_module_destroy");
        get(found.freeString, "openmpt_free_string");
        get(found.logSilent, "openmpt_log_func_silent");
        get(found.errorIgnore, "openmpt_error_func_ignore");
        get(found.setRepeatCount, "openmpt_module_set_repeat_count");
        get(found.setPosition, "openmpt_module_set_position_order_row");
        get(found.readMono, "openmpt_module_read_mono");
        get(found.readStereo, "openmpt_module_read_interleaved_stereo");
        get(found.currentOrder, "openmpt_module_get_current_order");
        get(found.currentPattern, "openmpt_module_get_current_pattern");
        get(found.currentRow, "openmpt_module_get_current_row");
        get(found.positionSeconds, "openmpt_module_get_position_seconds");
        get(found.durationSeconds, "openmpt_module_get_duration_seconds");
        return found;
    }();
    if (!reason.empty()) {
        why = "the tracker (libopenmpt) cannot be loaded: " + reason;
        return nullptr;
    }
    return &calls;
}

}  // namespace

struct TrackerVoice::Module {
    const OpenmptCalls* calls = nullptr;
    openmpt_module* module = nullptr;
    std::int32_t rate = 44100;
    int channels = 2;

    ~Module() {
        if (module != nullptr) calls->destroy(module);
    }
};

bool trackerBuiltIn() { return true; }

std::unique_ptr<TrackerVoice> TrackerVoice::open(std::span<const std::uint8_t> bytes, std::int32_t rate, int channels,
                                                 std::string& reason) {
    const OpenmptCalls* calls = openmpt(reason);
    if (calls == nullptr) return nullptr;
    auto module = std::make_unique<Module>();
    module->calls = calls;
    module->rate = rate;
    module->channels = channels;
    int error = 0;
    const char* message = nullptr;
    module->module = calls->create(bytes.data(), bytes.size(), calls->logSilent, nullptr, calls->errorIgnore, nullptr,
                                   &error, &message, nullptr);
    if (module->module == nullptr) {
        reason = std::string("the tracker (libopenmpt) cannot read the module") +
                 (message != nullptr ? std::string(": ") + message : std::string());
        if (message != nullptr) calls->freeString(message);
        return nullptr;
    }
    if (message != nullptr) calls->freeString(message);
    calls->setRepeatCount(module->module, 0);
    return std::unique_ptr<TrackerVoice>(new TrackerVoice(std::move(module)));
}

TrackerVoice::TrackerVoice(std::unique_ptr<Module> module) : module_(std::move(module)) {}
TrackerVoice::~TrackerVoice() = default;

void TrackerVoice::seek(int position, int row) { module_->calls->setPosition(module_->module, position, row); }

std::size_t TrackerVoice::render(std::span<std::int16_t> out) {
    const Module& m = *module_;
    std::size_t frames = out.size() / static_cast<std::size_t>(m.channels);
    if (m.channels == 1) return m.calls->readMono(m.module, m.rate, frames, out.data());
    return m.calls->readStereo(m.module, m.rate, frames, out.data());
}

int TrackerVoice::position() const { return module_->calls->currentOrder(module_->module); }
int TrackerVoice::pattern() const { return module_->calls->currentPattern(module_->module); }
int TrackerVoice::row() const { return module_->calls->currentRow(module_->module); }
double TrackerVoice::seconds() const { return module_->calls->positionSeconds(module_->module); }
double TrackerVoice::lengthSeconds() const { return module_->calls->durationSeconds(module_->module); }
