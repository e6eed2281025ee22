#pragma once
// The sound of the four voices: integer arithmetic, no interpolation, so every output
// value can be worked out by hand.
//
//   voice value   sample byte (signed 8-bit) x volume (0..32)          -4096..4064
//   position      at frame n of a voice started at frame 0: floor(n x frequency / rate)
//   stereo        left = (channel 1 + channel 2) x 4, right = (channel 3 + channel 4) x 4,
//                 the pairs the events' volume bytes make
//   mono          (channel 1 + 2 + 3 + 4) x 2
// Neither output can leave the 16-bit range.
#include <cstdint>
#include <span>
#include <vector>

#include "render/playback_model.h"
#include "render/song.h"

enum class Layout { Stereo, Mono };

inline int outputChannels(Layout layout) { return layout == Layout::Stereo ? 2 : 1; }

class Mixer {
public:
    Mixer(std::int32_t rate, Layout layout) : rate_(rate), layout_(layout) {}

    // Mixes the next out.size() / outputChannels frames, interleaved left, right, and
    // moves every voice on by as many frames.
    void mix(PlayState& state, const Song& song, std::span<std::int16_t> out);

    std::int32_t rate() const { return rate_; }
    Layout layout() const { return layout_; }

private:
    std::int32_t rate_;
    Layout layout_;
    std::vector<std::int32_t> left_;
    std::vector<std::int32_t> right_;
};

// One voice's values for the next out.size() frames, added to `out`; the voice moves on.
void addVoice(ChannelPlay& channel, const Song& song, std::int32_t rate,
              std::span<std::int32_t> out);
