// A build without a sound device interface (no SDL2 found): kvplay --play says so.
#include "platform/audio_out.h"

#include "platform/platform_error.h"

struct AudioOut::Device {};

bool audioOutputBuiltIn() { return false; }

AudioOut::AudioOut(AudioFormat, AudioFill, void*) { throw PlatformError(AUDIO_OPTION_NAME, AUDIO_NOT_BUILT); }

AudioOut::~AudioOut() = default;

void AudioOut::start() {}

bool AudioOut::lost() const { return false; }
