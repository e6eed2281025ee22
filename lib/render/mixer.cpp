// lib/render: the preview: song loading, the model of the engine, the mixer (this file),
// the renderer and the WAV layout.

#include "render/mixer.h"

#include <algorithm>

namespace {

// Two voices a side, each at most 128 x 32 from zero: times 4 reaches -32768 at most.
constexpr std::int32_t STEREO_GAIN = 4;
constexpr std::int32_t MONO_GAIN = 2;

// The events pair the channels by where they carry the volume (1 and 2 in the last byte,
// 3 and 4 in the one before): 1 and 2 sound on the left, 3 and 4 on the right.
constexpr bool isLeft(int channelIndex) { return channelIndex < 2; }

}  // namespace

void addVoice(ChannelPlay& channel, const Song& song, std::int32_t rate,
              std::span<std::int32_t> out) {
    if (channel.sample == 0 || channel.frequency == 0) return;
    const SongSample& sample = song.samples[static_cast<std::size_t>(channel.sample)];
    const std::int8_t* data = sample.data.data();
    const std::int32_t end = sample.loops() ? sample.loopEnd : sample.length();
    const std::int32_t loopLength = sample.loopEnd - sample.loopStart;
    const std::int32_t frequency = channel.frequency;
    const std::int32_t volume = channel.volume;
    std::int32_t position = channel.position;
    std::int32_t remainder = channel.remainder;
    for (std::int32_t& value : out) {
        value += data[position] * volume;
        remainder += frequency;
        while (remainder >= rate) {
            remainder -= rate;
            ++position;
        }
        if (position >= end) {
            if (!sample.loops()) {
                channel.sample = 0;  // the rest of the span stays silent
                break;
            }
            position = sample.loopStart + (position - sample.loopEnd) % loopLength;
        }
    }
    channel.position = position;
    channel.remainder = remainder;
}

void Mixer::mix(PlayState& state, const Song& song, std::span<std::int16_t> out) {
    std::size_t frames = out.size() / static_cast<std::size_t>(outputChannels(layout_));
    left_.assign(frames, 0);
    right_.assign(frames, 0);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        std::vector<std::int32_t>& side = isLeft(channel) ? left_ : right_;
        addVoice(state.channels[static_cast<std::size_t>(channel)], song, rate_, side);
    }
    if (layout_ == Layout::Stereo) {
        for (std::size_t k = 0; k < frames; ++k) {
            out[2 * k] = static_cast<std::int16_t>(left_[k] * STEREO_GAIN);
            out[2 * k + 1] = static_cast<std::int16_t>(right_[k] * STEREO_GAIN);
        }
    } else {
        for (std::size_t k = 0; k < frames; ++k) {
            out[k] = static_cast<std::int16_t>((left_[k] + right_[k]) * MONO_GAIN);
        }
    }
}
