#pragma once
// Small helpers shared by the core tests: byte strings written as numbers, a hex form
// that makes a failing comparison readable, little-endian reads, and a walk over the
// chunk frames of a KV image that does not trust the writer's own framing code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace coretest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    out.reserve(values.size());
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// "82 01 4C 20 00 14": compared as strings, a mismatch shows every byte at once.
inline std::string hex(std::span<const std::uint8_t> data) {
    std::string out;
    char digits[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(data[i]));
        if (i != 0) out += ' ';
        out += digits;
    }
    return out;
}

inline std::uint16_t le16(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

inline std::uint32_t le32(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint32_t>(le16(data, at)) |
           (static_cast<std::uint32_t>(le16(data, at + 2)) << 16);
}

struct Chunk {
    std::uint8_t type = 0;
    std::size_t offset = 0;      // of the type byte
    std::uint32_t size = 0;      // whole chunk, frame included
    std::uint16_t headerSize = 0;

    std::span<const std::uint8_t> payload(std::span<const std::uint8_t> kv) const {
        return kv.subspan(offset + headerSize, size - headerSize);
    }
};

// The chunks after the 7-byte file header, up to and including the end marker. `error`
// is set (and the walk stops) when a frame runs past the image or the end marker is
// missing or not last.
struct ChunkWalk {
    std::vector<Chunk> chunks;
    std::string error;
};

inline ChunkWalk walkChunks(std::span<const std::uint8_t> kv) {
    ChunkWalk walk;
    std::size_t at = 7;
    while (true) {
        if (at >= kv.size()) {
            walk.error = "no end marker";
            return walk;
        }
        Chunk chunk;
        chunk.type = kv[at];
        chunk.offset = at;
        if (chunk.type == 0) {
            walk.chunks.push_back(chunk);
            if (at + 1 != kv.size()) walk.error = "bytes after the end marker";
            return walk;
        }
        if (at + 7 > kv.size()) {
            walk.error = "frame cut short at " + std::to_string(at);
            return walk;
        }
        chunk.size = le32(kv, at + 1);
        chunk.headerSize = le16(kv, at + 5);
        if (chunk.size < chunk.headerSize || chunk.headerSize < 7 || at + chunk.size > kv.size()) {
            walk.error = "bad frame at " + std::to_string(at);
            return walk;
        }
        walk.chunks.push_back(chunk);
        at += chunk.size;
    }
}

}  // namespace coretest
