#pragma once
// Where each chunk of a KV file lies and the pattern payloads, as the writer records them
// while it writes: all a report shows of the file or walks in it, known without keeping or
// reading back the file (the sample data, nine tenths of it, is never looked at). A payload
// walk here checks nothing; it is only for payloads a conversion wrote or the strict reader
// accepted.
#include <cstdint>
#include <span>
#include <vector>

#include "kvformat/kv_format.h"

struct KvPatternPlace {
    std::int64_t offset = 0;  // of the chunk's type byte; the payload follows its header
    int number = 0;
    std::int32_t payloadSize = 0;
    std::size_t payloadAt = 0;  // where its payload starts in KvLayout::payloads
    bool operator==(const KvPatternPlace&) const = default;
};

struct KvSamplePlace {
    std::int64_t offset = 0;  // of the chunk's type byte
    int number = 0;
    std::int32_t length = 0;
    std::uint16_t loopStart = 0;  // as stored: offsets into the reversed data
    std::uint16_t loopEnd = 0;
    bool operator==(const KvSamplePlace&) const = default;
};

struct KvLayout {
    std::vector<std::uint8_t> orders;
    std::vector<KvPatternPlace> patterns;  // in the file's order, which is their numbers'
    std::vector<KvSamplePlace> samples;
    std::vector<std::uint8_t> payloads;    // every pattern's, one after the other
    std::int64_t size = 0;       // of the whole file
    std::int64_t endOffset = 0;  // of the end marker
    bool operator==(const KvLayout&) const = default;
};

inline std::span<const std::uint8_t> payloadOf(const KvLayout& layout, const KvPatternPlace& place) {
    return std::span<const std::uint8_t>(layout.payloads).subspan(place.payloadAt,
                                                                   static_cast<std::size_t>(place.payloadSize));
}

// The slot at `at` into `slot` (EV_EMPTY: the one-byte slot); returns the byte after it.
inline const std::uint8_t* decodeSlot(const std::uint8_t* at, PatternEvent& slot) {
    slot.code = at[0];
    if (slot.code == EV_EMPTY) {
        slot = PatternEvent{};
        return at + EMPTY_SLOT_SIZE;
    }
    slot.arg = at[1];
    slot.value = static_cast<std::uint16_t>(at[2] | at[3] << 8);
    slot.volumeA = at[4];
    slot.volumeB = at[5];
    return at + EVENT_SIZE;
}
