#pragma once
// Turns MOD patterns into KV pattern payloads. The memories (per channel the volume and
// period, shared by all channels the frequency and the last tone-portamento speed) live
// for the whole conversion: pattern n + 1 starts with what pattern n left.
#include <array>
#include <cstdint>
#include <span>

#include "modin/mod_header.h"
#include "patterns/pattern_event.h"
#include "patterns/row_facts.h"

inline constexpr std::int16_t NO_PORTA_SPEED = -1;  // no tone portamento has set a speed yet
inline constexpr std::int16_t NO_ROW_SPEED = -1;    // no speed cell in the current row

// Everything the translation remembers between cells, as a plain value: a conversion starts
// from TranslatorState{}; what one cell changes is the difference between two states.
struct TranslatorState {
    std::array<ChannelState, CHANNEL_COUNT> channels{};  // channel 1 at index 0
    std::int32_t frequency = 0;  // shared by all channels; always 0..MAX_FREQUENCY
    std::int16_t lastPortaSpeed = NO_PORTA_SPEED;
    std::int16_t rowSpeed = NO_ROW_SPEED;  // for the current row only
    bool rowBreak = false;                 // for the current row only

    bool operator==(const TranslatorState&) const = default;
};

// The one slot a cell gives: EV_EMPTY alone, or a six-byte event.
struct CellSlot {
    std::array<std::uint8_t, EVENT_SIZE> bytes{};
    std::size_t size = 0;

    std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
    bool operator==(const CellSlot&) const = default;
};

class PatternTranslator {
public:
    explicit PatternTranslator(const ModHeader& header) : header_(header) {}

    void reset() {
        state_ = TranslatorState{};
        memories_ = FactMemories{};
    }
    const TranslatorState& state() const { return state_; }
    void setState(const TranslatorState& state) { state_ = state; }

    // Translates the 1024 bytes of one pattern; the payload stays valid until the next call.
    // A row at a time in vector registers (AVX-512, else AVX2) where the processor allows,
    // else cell by cell.
    // With `facts`, also the report's key of every cell and each row's speed and break
    // (patterns/row_facts.h), in the AVX2 form where the processor has it (the AVX-512
    // form gives none).
    std::span<const std::uint8_t> translatePattern(const std::uint8_t* patternBytes, PatternFacts* facts = nullptr);
    // The cell-by-cell form on every machine, which the tests hold the vector ones against.
    std::span<const std::uint8_t> translatePatternPlain(const std::uint8_t* patternBytes, PatternFacts* facts = nullptr);
    // The AVX2 row form; call only where avx2RowsAvailable() (patterns/vector_rows.h).
    std::span<const std::uint8_t> translatePatternAvx2(const std::uint8_t* patternBytes, PatternFacts* facts = nullptr);

    // One cell on its own: its frequency update, its slot and the memories it moves. The
    // row's speed and break stay in the state until startRow() clears them.
    CellSlot translateCell(int channelNumber, const PatternCell& cell);
    void startRow();
    // The four global slots the current row ends with.
    std::span<const std::uint8_t> rowTail();

private:
    const ModHeader& header_;
    TranslatorState state_;
    FactMemories memories_;  // what the keys follow beyond the translation's own memories
    // The sample volumes as the vector form looks them up.
    std::array<std::int32_t, SAMPLE_COUNT + 1> sampleVolumes_{};
    // A cell's slot is written whole (six bytes) before its size is known, a row's empty
    // global slots as four bytes, and in the vector form a whole row as 64, so the last
    // ones can reach past the fullest payload.
    static constexpr int PAYLOAD_SPARE = 64;
    std::array<std::uint8_t, MAX_PAYLOAD_SIZE + PAYLOAD_SPARE> payload_{};
    // The fullest row tail (a speed, a break, two empty slots) and the spare room its empty
    // slots are written with.
    std::array<std::uint8_t, 2 * EVENT_SIZE + GLOBAL_SLOTS * EMPTY_SLOT_SIZE> rowTail_{};
};
