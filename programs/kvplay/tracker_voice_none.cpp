// A build without libopenmpt: B is not there, and kvplay says so.
#include "kvplay/tracker_voice.h"

// Empty, but it must be a complete type here for the unique_ptr to destroy it.
struct TrackerVoice::Module {};

bool trackerBuiltIn() { return false; }

// The only maker of a voice gives null, so the members below are never reached through it; they
// are defined because the class declares them and callers link against them.
std::unique_ptr<TrackerVoice> TrackerVoice::open(std::span<const std::uint8_t>, std::int32_t, int, std::string& reason) {
    reason = TRACKER_NOT_BUILT;
    return nullptr;
}

TrackerVoice::TrackerVoice(std::unique_ptr<Module> module) : module_(std::move(module)) {}
TrackerVoice::~TrackerVoice() = default;
void TrackerVoice::seek(int, int) {}
std::size_t TrackerVoice::render(std::span<std::int16_t>) { return 0; }
int TrackerVoice::position() const { return 0; }
int TrackerVoice::pattern() const { return 0; }
int TrackerVoice::row() const { return 0; }
double TrackerVoice::seconds() const { return 0; }
double TrackerVoice::lengthSeconds() const { return 0; }
