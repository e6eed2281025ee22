#pragma once
// Byte order reversal of a whole block, the one pass over every sample byte: the KV
// engine plays its samples from the last byte to the first.
#include <cstddef>
#include <cstdint>

// `count` bytes of `in` into `out`, last byte first; the two do not overlap. Vector code
// where the processor has it (AVX2, chosen at run time), eight bytes a step elsewhere.
void reverseBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// The eight-bytes-a-step form that machines without AVX2 take; named so that the tests
// check it on every machine.
void reverseBytesPlain(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
