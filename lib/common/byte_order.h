#pragma once
// Byte order helpers. A MOD file stores its words big-endian; a KV file stores every
// number little-endian. The names say which, so a reader never has to guess.
#include <cstdint>

inline std::uint16_t readWordBE(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline std::uint8_t* writeLE16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    return out + 2;
}

inline std::uint8_t* writeLE32(std::uint8_t* out, std::uint32_t value) {
    out = writeLE16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    return writeLE16(out, static_cast<std::uint16_t>(value >> 16));
}
