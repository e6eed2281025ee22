#pragma once
// The sound device, for kvplay --play: 16-bit frames at the rate and channel count asked
// for, pulled by the device from the program as it needs them. SDL2 on POSIX systems
// (it reaches PipeWire, PulseAudio, ALSA and Core Audio), waveOut on Windows (part of
// the system: nothing to ship beside the program); a build with neither has none, and
// says so. A device that cannot be had throws PlatformError naming "--play" and the
// system's reason.
#include <cstdint>
#include <memory>
#include <span>

// Fills all of `out` with the next frames, channels interleaved. Called on the device's
// own thread, never at the same time as another call of it.
using AudioFill = void (*)(void* context, std::span<std::int16_t> out);

struct AudioFormat {
    std::int32_t rate = 44100;
    int channels = 2;
};

inline constexpr const char* AUDIO_OPTION_NAME = "--play";
inline constexpr const char* AUDIO_NOT_BUILT = "built without audio output";
inline constexpr const char* AUDIO_LOST = "the sound device was lost";

// Whether this build has a sound device interface at all.
bool audioOutputBuiltIn();

class AudioOut {
public:
    // Opens the default output device; nothing is pulled before start().
    AudioOut(AudioFormat format, AudioFill fill, void* context);
    // Stops the device: no call of the fill runs once it returns.
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    void start();
    // Whether the device has gone since it started (unplugged, its sound server ended):
    // the fill is called no more.
    bool lost() const;

    struct Device;

private:
    std::unique_ptr<Device> device_;
};
