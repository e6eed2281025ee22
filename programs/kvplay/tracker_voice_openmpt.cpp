// B through libopenmpt's C interface: the module played once through (no repeat), its
// messages kept off the screen line.
#include "kvplay/tracker_voice.h"

#include <libopenmpt/libopenmpt.h>

struct TrackerVoice::Module {
    openmpt_module* module = nullptr;
    std::int32_t rate = 44100;
    int channels = 2;

    ~Module() {
        if (module != nullptr) openmpt_module_destroy(module);
    }
};

bool trackerBuiltIn() { return true; }

std::unique_ptr<TrackerVoice> TrackerVoice::open(std::span<const std::uint8_t> bytes, std::int32_t rate, int channels,
                                                 std::string& reason) {
    auto module = std::make_unique<Module>();
    module->rate = rate;
    module->channels = channels;
    int error = 0;
    const char* message = nullptr;
    module->module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                                        openmpt_error_func_ignore, nullptr, &error, &message, nullptr);
    if (module->module == nullptr) {
        reason = std::string("the tracker (libopenmpt) cannot read the module") +
                 (message != nullptr ? std::string(": ") + message : std::string());
        if (message != nullptr) openmpt_free_string(message);
        return nullptr;
    }
    if (message != nullptr) openmpt_free_string(message);
    openmpt_module_set_repeat_count(module->module, 0);
    return std::unique_ptr<TrackerVoice>(new TrackerVoice(std::move(module)));
}

TrackerVoice::TrackerVoice(std::unique_ptr<Module> module) : module_(std::move(module)) {}
TrackerVoice::~TrackerVoice() = default;

void TrackerVoice::seek(int position, int row) {
    openmpt_module_set_position_order_row(module_->module, position, row);
}

std::size_t TrackerVoice::render(std::span<std::int16_t> out) {
    std::size_t frames = out.size() / static_cast<std::size_t>(module_->channels);
    if (module_->channels == 1) return openmpt_module_read_mono(module_->module, module_->rate, frames, out.data());
    return openmpt_module_read_interleaved_stereo(module_->module, module_->rate, frames, out.data());
}

int TrackerVoice::position() const { return openmpt_module_get_current_order(module_->module); }
int TrackerVoice::pattern() const { return openmpt_module_get_current_pattern(module_->module); }
int TrackerVoice::row() const { return openmpt_module_get_current_row(module_->module); }
double TrackerVoice::seconds() const { return openmpt_module_get_position_seconds(module_->module); }
double TrackerVoice::lengthSeconds() const { return openmpt_module_get_duration_seconds(module_->module); }
