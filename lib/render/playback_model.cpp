#include "render/playback_model.h"

#include <algorithm>

namespace {

// A channel code is EV_NOTE plus flags; the five codes the converter writes are the
// combinations it needs.
constexpr std::uint8_t KEEPS_PLAYING = 0x01;   // no restart: position and sample stay
constexpr std::uint8_t TAKES_VOLUME = 0x02;    // the event's volume byte is the volume
constexpr std::uint8_t KEEPS_FREQUENCY = 0x04; // the event's value is not looked at

static_assert(EV_NOTE_PASSED == (EV_NOTE | KEEPS_PLAYING));
static_assert(EV_NOTE_INSTRUMENT == (EV_NOTE | TAKES_VOLUME));
static_assert(EV_INSTRUMENT == (EV_NOTE | KEEPS_PLAYING | TAKES_VOLUME));
static_assert(EV_VOLUME == (EV_NOTE | KEEPS_PLAYING | TAKES_VOLUME | KEEPS_FREQUENCY));

constexpr int FIRST_INSTRUMENT = 1;
constexpr int NO_INSTRUMENT = 0;

// arg 1..31 names an instrument; 0 and 255 keep the channel's; 32..254 come only from a
// damaged module, whose converter gave them volume 0, and name none.
int selectedInstrument(int current, std::uint8_t arg) {
    if (arg == 0 || arg == ARG_NO_INSTRUMENT) return current;
    if (arg >= FIRST_INSTRUMENT && arg <= SAMPLE_SLOTS) return arg;
    return NO_INSTRUMENT;
}

// Channels 1 and 2 carry their volume in the second byte, 3 and 4 in the first.
std::int32_t eventVolume(int channelIndex, const PatternEvent& event) {
    std::int32_t volume = channelIndex < 2 ? event.volumeB : event.volumeA;
    return std::min(volume, FULL_VOLUME);
}

void startNote(ChannelPlay& channel, const Song& song) {
    bool hasData = channel.instrument != NO_INSTRUMENT &&
                   !song.samples[static_cast<std::size_t>(channel.instrument)].data.empty();
    channel.sample = hasData ? channel.instrument : 0;
    channel.position = 0;
    channel.remainder = 0;
    channel.started = true;
}

// One step of a tone portamento: the tracker's slide over one row, done on the period.
void tonePortamento(ChannelPlay& channel, const PatternEvent& event, std::int32_t speed) {
    std::int32_t target = event.value;
    if (target == 0) return;  // no cell had set a frequency yet
    if (channel.frequency == 0) {
        channel.frequency = target;
        return;
    }
    std::int32_t ticks = speed / SPEED_SCALE;
    std::int32_t step = 2 * event.arg * (ticks - 1);
    // Without a step the pitch stays exactly: the way through a whole period would round it.
    if (step == 0) return;
    std::int32_t period = FREQ_DIVIDEND / channel.frequency;
    std::int32_t targetPeriod = FREQ_DIVIDEND / target;
    period = period > targetPeriod ? std::max(period - step, targetPeriod)
                                   : std::min(period + step, targetPeriod);
    channel.frequency = period == targetPeriod ? target : FREQ_DIVIDEND / period;
}

void applyChannelEvent(ChannelPlay& channel, int channelIndex, const PatternEvent& event,
                       const Song& song, std::int32_t speed) {
    if (event.code == EV_EMPTY) return;
    if (event.code == EV_TONE_PORTA) {
        tonePortamento(channel, event, speed);
        return;
    }
    // The strict reader lets only the five channel codes through.
    auto flags = static_cast<std::uint8_t>(event.code & ~EV_NOTE);
    channel.instrument = selectedInstrument(channel.instrument, event.arg);
    if ((flags & KEEPS_FREQUENCY) == 0) channel.frequency = event.value;
    if ((flags & TAKES_VOLUME) != 0) channel.volume = eventVolume(channelIndex, event);
    if ((flags & KEEPS_PLAYING) == 0) startNote(channel, song);
}

}  // namespace

bool applyRow(PlayState& state, const Song& song, const KvRow& row) {
    bool breakRow = false;
    for (int slot = CHANNEL_COUNT; slot < SLOTS_PER_ROW; ++slot) {
        const PatternEvent& event = row[static_cast<std::size_t>(slot)];
        if (event.code == EV_SPEED) state.speed = event.value;
        if (event.code == EV_BREAK) breakRow = true;
    }
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        ChannelPlay& play = state.channels[static_cast<std::size_t>(channel)];
        play.started = false;
        applyChannelEvent(play, channel, row[static_cast<std::size_t>(channel)], song, state.speed);
    }
    return breakRow;
}

bool Player::nextRow() {
    rowStart_ += rowLength_;
    rowLength_ = 0;
    while (true) {
        if (nextPosition_ >= static_cast<int>(song_.orders.size())) return false;
        int pattern = song_.orders[static_cast<std::size_t>(nextPosition_)];
        if (pattern < static_cast<int>(song_.patterns.size())) break;
        // The module lacked this pattern; the position takes no time.
        skipped_.push_back(nextPosition_);
        ++nextPosition_;
        nextRowNumber_ = 0;
    }
    place_ = {nextPosition_, song_.orders[static_cast<std::size_t>(nextPosition_)], nextRowNumber_};
    const KvRow& row = song_.patterns[static_cast<std::size_t>(place_.pattern)]
                                     [static_cast<std::size_t>(place_.row)];
    bool breakRow = applyRow(state_, song_, row);
    rowLength_ = state_.speed;
    if (breakRow || place_.row + 1 == ROWS_PER_PATTERN) {
        ++nextPosition_;
        nextRowNumber_ = 0;
    } else {
        nextRowNumber_ = place_.row + 1;
    }
    return true;
}
