// The sound device through SDL2's audio subsystem. SDL converts to what the device takes,
// so the frames pulled are always those asked for; its disk driver (SDL_AUDIODRIVER=disk)
// writes them to a file, which is how the tests hear them.
#include "platform/audio_out.h"

#include <SDL.h>
#include <csignal>
#include <pthread.h>
#include <string>

#include "platform/platform_error.h"

namespace {

// About 46 ms at 44,100 Hz: a key acts soon, and a busy machine does not starve the device.
constexpr int BUFFER_SECONDS_DIVISOR = 20;

Uint16 bufferFramesFor(std::int32_t rate) {
    Uint16 frames = 256;
    while (frames < 16384 && frames < rate / BUFFER_SECONDS_DIVISOR) frames = static_cast<Uint16>(frames * 2);
    return frames;
}

std::string sdlError() {
    std::string text = SDL_GetError();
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
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signalNumber);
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
    // The program's own handlers for SIGINT and SIGTERM stay in place.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "kvplay");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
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
        device_->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    if (device_->id == 0) {
        std::string reason = "cannot open the sound device: " + sdlError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw PlatformError(AUDIO_OPTION_NAME, reason);
    }
}

AudioOut::~AudioOut() {
    // Waits for the device's thread: no pull runs after this.
    SDL_CloseAudioDevice(device_->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::start() { SDL_PauseAudioDevice(device_->id, 0); }

bool AudioOut::lost() const { return SDL_GetAudioDeviceStatus(device_->id) == SDL_AUDIO_STOPPED; }
