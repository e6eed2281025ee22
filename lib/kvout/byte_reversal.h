#pragma once
// Byte order reversal of a whole block, the one pass over every sample byte: the KV
// engine plays its samples from the last byte to the first.
#include <cstddef>
#include <cstdint>

// `count` bytes of `in` into `out`, last byte first; the two do not overlap. Vector code
// where the processor has it (AVX2, chosen at run time), eight bytes a step elsewhere.
void reverseBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// The same for `count` bytes where they stand: a sample is read straight into the output
// stage and reversed there, with no buffer and no copy between.
void reverseBytesInPlace(std::uint8_t* data, std::size_t count);

// The two forms reverseBytes and reverseBytesInPlace can take: eight bytes a step, or 32 with AVX2.
enum class ReversalForm : std::uint8_t { Plain, Avx2 };

// The form reverseBytes takes now; until it is set, the fastest the processor runs.
ReversalForm reversalForm();
// Makes both take `form`, so that a test checks both forms on a machine that
// has AVX2. A form the processor cannot run is refused: false, and nothing changes.
bool setReversalForm(ReversalForm form);
