#pragma once
// Turns MOD patterns into KV pattern payloads. The memories (per channel the volume and
// period, shared by all channels the frequency and the last tone-portamento speed) live
// for the whole conversion: pattern n + 1 starts with what pattern n left.
#include <array>
#include <cstdint>
#include <span>

#include "core/progress_sink.h"
#include "kvout/kv_writer.h"
#include "modin/mod_header.h"
#include "modin/mod_source.h"
#include "patterns/pattern_event.h"

class PatternTranslator {
public:
    explicit PatternTranslator(const ModHeader& header) : header_(header) { reset(); }

    void reset();

    // Translates the 1024 bytes of one pattern; the payload stays valid until the next call.
    std::span<const std::uint8_t> translatePattern(const std::uint8_t* patternBytes);

    // One cell's frequency update and exactly one slot. Public for the row tests.
    void translateCell(int channel, const PatternCell& cell);
    void appendRowTail();
    void startRow();
    void startPattern() { payloadSize_ = 0; }
    std::span<const std::uint8_t> payload() const { return {payload_.data(), payloadSize_}; }

    // The memories, readable by tests.
    std::array<ChannelState, CHANNEL_COUNT> channels;  // channel 1 at index 0
    std::int32_t frequency = 0;
    std::int16_t lastPortaSpeed = -1;
    std::int16_t rowSpeed = -1;
    bool rowBreak = false;

private:
    ChannelState& channel(int number) { return channels[static_cast<std::size_t>(number - 1)]; }
    std::int16_t sampleVolume(std::int16_t instrument) const;
    void updateFrequency(std::int32_t period);

    void appendEmpty();
    void appendChannelEvent(std::uint8_t code, std::uint8_t arg, int channelNumber,
                            std::int16_t volume);
    void appendEvent(const PatternEvent& event);

    void plainNote(int channelNumber, const PatternCell& cell);
    void passOver(int channelNumber, const PatternCell& cell);
    void slidePitch(int channelNumber, const PatternCell& cell);
    void tonePortamento(const PatternCell& cell);
    void slideVolume(int channelNumber, const PatternCell& cell);
    void setVolume(int channelNumber, const PatternCell& cell);
    void patternBreak(int channelNumber, const PatternCell& cell);
    void setSpeed(int channelNumber, const PatternCell& cell);
    void noteWithRowFlag(int channelNumber, const PatternCell& cell);

    const ModHeader& header_;
    std::array<std::uint8_t, MAX_PAYLOAD_SIZE> payload_{};
    std::size_t payloadSize_ = 0;
};

// Converts the header's patternCount patterns from the source's position on, writing
// each as a pattern chunk and drawing the progress before each.
void convertPatterns(ModSource& source, KvWriter& writer, const ModHeader& header,
                     ProgressSink progress);
