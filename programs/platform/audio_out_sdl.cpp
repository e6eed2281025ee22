// The sound device through SDL2's audio subsystem, loaded at the first --play (a WAV
// render never loads it). SDL converts to what the device takes, so the frames pulled are
// always those asked for; its disk driver (SDL_AUDIODRIVER=disk) writes them to a file,
// which is how the tests hear them.
#include "platform/audio_out.h"

#include <SDL.h>
#include <csignal>
#include <pthread.h>
#include <string>

#include "platform/platform_error.h"
#include "platform/shared_library.h"

namespace {

// About 46 ms at 44,100 Hz: a key acts soon, and a busy machine does not starve the device.
constexpr int BUFFER_SECONDS_DIVISOR = 20;

// The calls kvplay makes, found in the library by the names and types of SDL's header.
#define SDL_FUNCTIONS(CALL)                                                                \
    CALL(SDL_SetHint) CALL(SDL_InitSubSystem) CALL(SDL_QuitSubSystem) CALL(SDL_GetError)   \
    CALL(SDL_OpenAudioDevice) CALL(SDL_CloseAudioDevice) CALL(SDL_PauseAudioDevice)        \
    CALL(SDL_GetAudioDeviceStatus)
SHARED_LIBRARY_CALLS(SdlCalls, SDL_FUNCTIONS);

// Loaded once, for the rest of the run; throws PlatformError when it cannot be.
const SdlCalls& sdl() {
    std::string reason;
    const SdlCalls* calls =
        loadedCalls<SdlCalls>({"libSDL2-2.0.so.0", "libSDL2-2.0.0.dylib", "libSDL2.so"}, reason);
    if (calls == nullptr) throw PlatformError(AUDIO_OPTION_NAME, "no sound output: SDL2 cannot be loaded: " + reason);
    return *calls;
}

Uint16 bufferFramesFor(std::int32_t rate) {
    Uint16 frames = 256;
    while (frames < 16384 && frames < rate / BUFFER_SECONDS_DIVISOR) frames = static_cast<Uint16>(frames * 2);
    return frames;
}

std::string sdlError() {
    std::string text = sdl().SDL_GetError();
    return text.empty() ? std::string("unknown failure") : text;
}

// The device's thread is made inside SDL_OpenAudioDevice and takes the signal mask of the
// thread that opens it: with the stop signals held back there, they reach the program's
// own thread, which waits for keys and sees them at once.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&stops, signalNumber);
        pthread_sigmask(SIG_BLOCK, &stops, &previous_);
    }
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

}  // namespace

struct AudioOut::Device {
    SDL_AudioDeviceID id = 0;
    AudioFill fill = nullptr;
    void* context = nullptr;
};

namespace {

void SDLCALL pull(void* user, Uint8* stream, int length) {
    auto* device = static_cast<AudioOut::Device*>(user);
    device->fill(device->context, std::span(reinterpret_cast<std::int16_t*>(stream),
                                            static_cast<std::size_t>(length) / sizeof(std::int16_t)));
}

}  // namespace

bool audioOutputBuiltIn() { return true; }

AudioOut::AudioOut(AudioFormat format, AudioFill fill, void* context) : device_(std::make_unique<Device>()) {
    const SdlCalls& calls = sdl();
    // The program's own handlers for SIGINT and SIGTERM stay in place.
    calls.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    calls.SDL_SetHint(SDL_HINT_APP_NAME, "kvplay");
    if (calls.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        throw PlatformError(AUDIO_OPTION_NAME, "no sound output: " + sdlError());
    }
    device_->fill = fill;
    device_->context = context;
    SDL_AudioSpec wanted{};
    wanted.freq = format.rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = bufferFramesFor(format.rate);
    wanted.callback = pull;
    wanted.userdata = device_.get();
    {
        StopSignalsHeld held;
        // No changes allowed: SDL converts to what the device takes.
        device_->id = calls.SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    if (device_->id == 0) {
        std::string reason = "cannot open the sound device: " + sdlError();
        calls.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw PlatformError(AUDIO_OPTION_NAME, reason);
    }
}

AudioOut::~AudioOut() {
    // Waits for the device's thread: no pull runs after this.
    sdl().SDL_CloseAudioDevice(device_->id);
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::start() { sdl().SDL_PauseAudioDevice(device_->id, 0); }

bool AudioOut::lost() const { return sdl().SDL_GetAudioDeviceStatus(device_->id) == SDL_AUDIO_STOPPED; }
