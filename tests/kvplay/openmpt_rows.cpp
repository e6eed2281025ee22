#include "tests/kvplay/openmpt_rows.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "modbuild/mod_builder.h"
#include "modin/mod_header.h"
#include "render/mixer.h"
#include "render/playback_model.h"
#include "render/song.h"

namespace {

constexpr std::int32_t RATE = 44100;
constexpr std::size_t CHUNK = 64;         // frames read at a time; a row's start is known to this
constexpr std::size_t END_WINDOW = 800;   // the frames a row's end is measured over
constexpr std::size_t ONSET_WINDOW = 320;
constexpr int RAMP = 64;                  // bytes of the measuring wave's period
constexpr double USUAL_CLOCK = 3546895.0;

// The measuring wave: a ramp rising 2 a byte from -64, falling back every `period` bytes,
// in phase with the loop's start so that a loop of whole periods plays it without a break,
// and the spike on the first two bytes where the loop does not reach them.
std::uint8_t rampByte(std::int64_t index, double period, std::int64_t loopStart) {
    if (index < 2 && loopStart >= 2) return 127;
    double phase = std::fmod(static_cast<double>(index - loopStart), period);
    if (phase < 0) phase += period;
    // Each period starts at -64 exactly, whole bytes of 2 each from there.
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(-64 + 2 * static_cast<int>(phase)));
}

struct SampleLayout {
    std::int64_t length = 0;
    std::int64_t loopStart = 0;
    std::int64_t loopLength = 0;  // 2 or less: none
};

SampleLayout layoutOf(const std::vector<std::uint8_t>& module, int sample) {
    std::size_t header = static_cast<std::size_t>(SAMPLE_HEADERS_OFFSET + (sample - 1) * SAMPLE_HEADER_SIZE);
    auto word = [&](std::size_t at) { return 2 * std::int64_t{module[header + at] << 8 | module[header + at + 1]}; };
    return {word(22), word(26), word(28)};
}

// The module with every sample's data replaced by the measuring wave.
std::vector<std::uint8_t> measuringModule(const std::vector<std::uint8_t>& module) {
    std::vector<std::uint8_t> out = module;
    std::array<double, SAMPLE_COUNT + 1> periods = rampPeriods(module);
    std::size_t at = static_cast<std::size_t>(MOD_HEADER_SIZE) +
                     static_cast<std::size_t>(trackerPatternCount(module)) * PATTERN_SIZE;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        SampleLayout layout = layoutOf(module, k);
        std::int64_t loopStart = layout.loopLength > 2 ? layout.loopStart : 0;
        for (std::int64_t i = 0; i < layout.length && at + static_cast<std::size_t>(i) < out.size(); ++i) {
            out[at + static_cast<std::size_t>(i)] = rampByte(i, periods[static_cast<std::size_t>(k)], loopStart);
        }
        // A sample that plays once ends on silence: libopenmpt lets a voice's last byte die
        // away over some 1,000 frames where a voice stops (against clicks), which a row's
        // end would otherwise take for the sample still sounding.
        if (layout.loopLength <= 2 && layout.length > 0) {
            std::size_t last = at + static_cast<std::size_t>(layout.length) - 1;
            if (last < out.size()) out[last] = 0;
        }
        at += static_cast<std::size_t>(layout.length);
    }
    return out;
}


// The measuring wave's depth below 0 over frames [from, to): its lowest byte is -64, and
// nothing else goes that low, the spike being above 0.
double depth(const std::vector<float>& frames, std::size_t from, std::size_t to) {
    float lowest = 0;
    for (std::size_t n = from; n < to; ++n) lowest = std::min(lowest, frames[n]);
    return -static_cast<double>(lowest);
}

// The sample's bytes a frame in `frames` from `from` on: the ramp's slope, by least
// squares within each rise between two wraps (a fall from its top to its lowest), against
// its depth (-64 at 2 a byte). 0 where it does not rise.
double rampBytesPerFrame(const std::vector<float>& frames, std::size_t from, double level) {
    double top = -level;
    for (std::size_t n = from; n < frames.size(); ++n) {
        if (frames[n] < 1.2 * level) top = std::max(top, static_cast<double>(frames[n]));
    }
    double fall = 0.5 * (top + level);
    double sxy = 0;
    double sxx = 0;
    double syy = 0;
    std::size_t used = 0;
    std::vector<std::size_t> rise;
    auto close = [&] {
        if (rise.size() >= 6) {
            used += rise.size();
            double meanN = 0;
            double meanX = 0;
            for (std::size_t n : rise) {
                meanN += static_cast<double>(n);
                meanX += frames[n];
            }
            meanN /= static_cast<double>(rise.size());
            meanX /= static_cast<double>(rise.size());
            for (std::size_t n : rise) {
                sxy += (static_cast<double>(n) - meanN) * (frames[n] - meanX);
                sxx += (static_cast<double>(n) - meanN) * (static_cast<double>(n) - meanN);
                syy += (frames[n] - meanX) * (frames[n] - meanX);
            }
        }
        rise.clear();
    };
    for (std::size_t n = from; n < frames.size(); ++n) {
        if (n > from && frames[n - 1] - frames[n] > fall) close();
        if (frames[n] < 1.2 * level) rise.push_back(n);  // not the spike
    }
    close();
    // Too little of a clean rise to tell (a short loop, a sample ending, a slide or vibrato
    // within the window): no pitch.
    if (sxx == 0 || sxy <= 0 || used < 100 || sxy * sxy < 0.95 * sxx * syy) return 0;
    return (sxy / sxx) * 32.0 / level;
}

HeardSound measure(const std::vector<float>& frames, double fullLevel) {
    HeardSound sound;
    if (frames.size() <= CHUNK) return sound;
    std::size_t end = frames.size();
    // A short row (speed 1: 882 frames) only by its second half, so that no frame of the
    // row before, which the row's first chunk may hold, is taken for it.
    std::size_t window = std::min(END_WINDOW, end / 2);
    std::size_t from = std::max(CHUNK, end - window);
    double level = depth(frames, from, end);
    // Sounding when the row ends: a sample that stops within the window does not.
    double last = 0;
    for (std::size_t n = end - std::min<std::size_t>(2 * CHUNK, end - from); n < end; ++n) {
        last = std::max(last, static_cast<double>(std::abs(frames[n])));
    }
    sound.sounding = level > fullLevel * 0.01 && last > fullLevel * 0.01;  // -40 dB
    if (!sound.sounding) return sound;
    sound.volume = 64.0 * level / fullLevel;
    sound.frequency = rampBytesPerFrame(frames, from, level) * RATE;
    std::size_t onsetEnd = std::min(ONSET_WINDOW, frames.size());
    double local = depth(frames, 0, onsetEnd);
    for (std::size_t n = 0; n < onsetEnd; ++n) {
        if (frames[n] > 1.5 * local && frames[n] > fullLevel * 0.05) sound.onset = true;
    }
    return sound;
}

struct Visit {
    int order = 0;
    int row = 0;
    std::vector<float> frames;
};

std::vector<Visit> renderChannel(const std::vector<std::uint8_t>& module, int channel, std::size_t rowLimit) {
    std::ostringstream quiet;
    openmpt::module_ext player(module, quiet);
    player.set_repeat_count(0);
    player.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    player.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, 0);
    try {
        player.ctl_set_boolean("render.resampler.emulate_amiga", false);
    } catch (const openmpt::exception&) {
    }
    auto* interactive = static_cast<openmpt::ext::interactive*>(player.get_interface(openmpt::ext::interactive_id));
    for (int c = 0; c < player.get_num_channels(); ++c) interactive->set_channel_mute_status(c, c != channel);
    std::vector<Visit> visits;
    std::array<float, CHUNK> chunk{};
    while (true) {
        std::size_t got = player.read(RATE, CHUNK, chunk.data());
        if (got == 0) break;
        int order = player.get_current_order();
        int row = player.get_current_row();
        if (visits.empty() || visits.back().order != order || visits.back().row != row) {
            if (visits.size() == rowLimit) break;
            visits.push_back({order, row, {}});
        }
        visits.back().frames.insert(visits.back().frames.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return visits;
}

// The level of the measuring wave at volume 64 on each channel, from a module of one note.
const std::array<double, CHANNEL_COUNT>& fullLevels() {
    static const std::array<double, CHANNEL_COUNT> levels = [] {
        std::array<double, CHANNEL_COUNT> result{};
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            ModBuilder mod;
            mod.sample(1, {.lengthWords = 1000, .volume = 64, .loopStartWords = 32, .loopLengthWords = 960});
            mod.orders({0});
            mod.cell(0, 0, c + 1, cellOf(428, 1));
            std::vector<Visit> visits = renderChannel(measuringModule(mod.build()), c, 4);
            const std::vector<float>& frames = visits.at(2).frames;
            result[static_cast<std::size_t>(c)] = depth(frames, 0, frames.size());
        }
        return result;
    }();
    return levels;
}

}  // namespace

std::array<double, SAMPLE_COUNT + 1> rampPeriods(const std::vector<std::uint8_t>& module) {
    std::array<double, SAMPLE_COUNT + 1> periods{};
    periods.fill(RAMP);
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        SampleLayout layout = layoutOf(module, k);
        if (layout.loopLength <= 2 || layout.loopStart + layout.loopLength > layout.length) continue;
        // At most 70 bytes, so that the ramp's top stays below the spike.
        double passes = std::ceil(static_cast<double>(layout.loopLength) / (RAMP + 6));
        periods[static_cast<std::size_t>(k)] = static_cast<double>(layout.loopLength) / passes;
    }
    return periods;
}


int trackerPatternCount(const std::vector<std::uint8_t>& module) {
    int highest = 0;
    for (int k = 0; k < ORDER_TABLE_SIZE; ++k) {
        highest = std::max<int>(highest, module[static_cast<std::size_t>(ORDER_TABLE_OFFSET + k)]);
    }
    return highest + 1;
}

std::optional<std::vector<HeardRow>> openmptRows(const std::vector<std::uint8_t>& module, std::size_t rowLimit) {
    std::vector<std::uint8_t> measuring = measuringModule(module);
    std::vector<HeardRow> rows;
    try {
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            std::vector<Visit> visits = renderChannel(measuring, c, rowLimit);
            if (c == 0) {
                for (const Visit& visit : visits) rows.push_back({visit.order, visit.row, {}});
            }
            for (std::size_t k = 0; k < visits.size() && k < rows.size(); ++k) {
                rows[k].channels[static_cast<std::size_t>(c)] =
                    measure(visits[k].frames, fullLevels()[static_cast<std::size_t>(c)]);
            }
        }
    } catch (const openmpt::exception&) {
        return std::nullopt;
    }
    return rows;
}

std::vector<ModelRow> modelRows(const std::vector<std::uint8_t>& kv) {
    std::vector<ModelRow> rows;
    SongLoad load = loadSong(kv, true);
    if (!load.problem.empty()) return rows;
    Player player(load.song);
    Mixer mixer(RATE, Layout::Mono);
    std::vector<std::int16_t> frames;
    while (player.nextRow()) {
        ModelRow row{player.place().position, player.place().row, {}};
        frames.assign(static_cast<std::size_t>(frameAt(player.rowEnd(), RATE) - frameAt(player.rowStart(), RATE)), 0);
        mixer.mix(player.state(), load.song, frames);
        for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
            const ChannelPlay& channel = player.state().channels[c];
            HeardSound& sound = row.channels[c];
            sound.onset = channel.started && channel.sample != 0 && channel.frequency > 0 && channel.volume > 0;
            sound.sounding = channel.sample != 0 && channel.frequency > 0 && channel.volume > 0;
            sound.frequency = channel.frequency;
            sound.sample = channel.sample;
            sound.volume = 2.0 * std::min<std::int32_t>(channel.volume, FULL_VOLUME);
        }
        rows.push_back(row);
    }
    return rows;
}

double centsApart(const HeardSound& model, const HeardSound& peer) {
    if (model.frequency <= 0 || peer.frequency <= 0) return 0;
    return 1200.0 * std::log2(model.frequency * (USUAL_CLOCK / FREQ_DIVIDEND) / peer.frequency);
}

double decibelsApart(const HeardSound& model, const HeardSound& peer) {
    if (model.volume <= 0 || peer.volume <= 0) return 0;
    return 20.0 * std::log10(model.volume / peer.volume);
}

bool soundsDifferent(const HeardSound& model, const HeardSound& peer, std::string* why) {
    std::string reason;
    if (model.sounding != peer.sounding) {
        reason = model.sounding ? "sounds only in the KV song" : "sounds only in the tracker";
    } else if (model.sounding && model.onset != peer.onset) {
        reason = model.onset ? "a note start only in the KV song" : "a note start only in the tracker";
    } else if (model.sounding && std::abs(centsApart(model, peer)) > CENTS_HEARD) {
        reason = std::to_string(centsApart(model, peer)) + " cents";
    } else if (model.sounding && std::abs(decibelsApart(model, peer)) > DECIBELS_HEARD) {
        reason = std::to_string(decibelsApart(model, peer)) + " dB";
    }
    if (why != nullptr) *why = reason;
    return !reason.empty();
}
