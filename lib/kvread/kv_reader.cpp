// lib/kvread: the strict reader of KV files, written from the format alone.

#include "kvread/kv_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "kvformat/kv_format.h"

namespace {

constexpr auto u32(std::int64_t value) { return static_cast<std::uint32_t>(value); }
constexpr std::uint32_t SPEED_STEP = u32(SPEED_SCALE);

// Carries a fault from any depth of the walk straight to readKvFile, the one place that catches
// it, so the functions between need no error results.
struct FaultFound {
    KvFault fault;
};

[[noreturn]] void fail(std::int64_t offset, std::string expected) {
    throw FaultFound{KvFault{offset, std::move(expected)}};
}

std::string str(std::int64_t value) { return std::to_string(value); }
// Two digits, for byte values: 10 gives 0x0A, and bits above the low eight are dropped.
std::string hex(unsigned value) {
    const char* digits = "0123456789ABCDEF";
    std::string text = "0x";
    text += digits[(value >> 4) & 0xF];
    text += digits[value & 0xF];
    return text;
}
std::string range(std::int64_t lo, std::int64_t hi) { return str(lo) + ".." + str(hi); }

// Where in a payload a slot lies: the name of that place is built only for a fault, since
// a valid file has thousands of slots and no use for their names.
struct SlotPlace {
    // All three count from 0, but name() shows channels and global slots from 1: with four
    // channels, slot 0 is "channel 1" and slot 4 is "global slot 1".
    int number = 0;
    int row = 0;
    int slot = 0;

    std::string name() const {
        std::string text = "pattern " + str(number) + " row " + str(row) + " ";
        if (slot < CHANNEL_COUNT) return text + "channel " + str(slot + 1);
        return text + "global slot " + str(slot - CHANNEL_COUNT + 1);
    }
};

// What a field must hold, in words: a plain text, or a slot's place and a text after it.
struct Expected {
    // Implicit: most fields are described by a plain text.
    Expected(const char* what) : text(what) {}
    // Only a view of the string is kept. A temporary passed in a call lives until that call
    // returns, which is enough there; an Expected held in a variable needs a text and a SlotPlace
    // that outlive it.
    Expected(const std::string& what) : text(what) {}
    Expected(const SlotPlace& at, std::string_view tail) : text(tail), place(&at) {}

    std::string describe() const {
        return place != nullptr ? place->name() + std::string(text) : std::string(text);
    }

    std::string_view text;
    const SlotPlace* place = nullptr;
};

// The codes a channel slot may hold; speed and break belong to the global slots and are refused
// here.
bool isChannelCode(std::uint8_t code) {
    switch (code) {
        case EV_EMPTY:
        case EV_TONE_PORTA:
        case EV_NOTE:
        case EV_NOTE_PASSED:
        case EV_NOTE_INSTRUMENT:
        case EV_INSTRUMENT:
        case EV_VOLUME: return true;
        default: return false;
    }
}

// Walks the bytes front to back. Every check reports the first byte that cannot belong
// to a valid file: for a multi-byte field that is the first byte (in file order, low byte
// first) after which no value in the allowed range can follow.
class Walker {
public:
    // Holds a view, not a copy: the bytes must outlive the walker and every span that block()
    // hands out.
    explicit Walker(std::span<const std::uint8_t> bytes)
        : bytes_(bytes), size_(static_cast<std::int64_t>(bytes.size())) {}

    std::int64_t size() const { return size_; }

    std::uint8_t byteAt(std::int64_t offset, const Expected& what) const {
        // A missing byte is reported at the end of the file, wherever the field lies, since that
        // is where the file stops being valid.
        if (offset >= size_) fail(size_, what.describe());
        return bytes_[static_cast<std::size_t>(offset)];
    }

    // A little-endian field of `width` bytes whose value must lie in lo..hi.
    std::uint32_t fieldLE(std::int64_t offset, int width, std::uint32_t lo, std::uint32_t hi,
                          const Expected& what) const {
        // Example with two bytes and the range 300..500: a low byte of 0 fails at once, because
        // 256 is too small and 512 too large. A low byte of 44 passes (44 + 256 = 300), and a high
        // byte of 2 then fails at the second offset, as 556 is over 500. The sums take 64 bits
        // because `scale` reaches 2^32 after the fourth byte.
        std::uint64_t value = 0;
        std::uint64_t scale = 1;
        for (int k = 0; k < width; ++k) {
            value += std::uint64_t{byteAt(offset + k, what)} * scale;
            scale *= 256;
            // Can the bytes still to come make a value in range? x is their value.
            std::uint64_t xMax = (std::uint64_t{1} << (8 * (width - 1 - k))) - 1;
            // The smallest x that lifts the value to `lo`, rounded up. After the last byte xMax is
            // 0, so the test becomes plainly lo <= value <= hi.
            std::uint64_t xMin = (lo <= value) ? 0 : (lo - value + scale - 1) / scale;
            if (xMin > xMax || xMin * scale + value > hi) fail(offset + k, what.describe());
        }
        return static_cast<std::uint32_t>(value);
    }

    std::uint32_t exactLE(std::int64_t offset, int width, std::uint32_t expected,
                          const Expected& what) const {
        // With both bounds equal, the fault falls on the first byte that differs from the expected
        // value.
        return fieldLE(offset, width, expected, expected, what);
    }

    std::span<const std::uint8_t> block(std::int64_t offset, std::int64_t count,
                                        const Expected& what) const {
        // The whole range must be there before a view is made; a short file faults at its end, not
        // at the start of the block.
        if (offset + count > size_) fail(size_, what.describe());
        return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::int64_t size_;
};

// Names the types that may come next, for the fault text. readWhole allows patterns only while no
// sample has been read, so patterns are never offered without samples.
std::string chunkTypeChoice(bool patternAllowed, bool sampleAllowed) {
    std::string text = "chunk type ";
    if (patternAllowed) text += str(CHUNK_PATTERN) + " (pattern), ";
    if (sampleAllowed) text += str(CHUNK_SAMPLE) + " (sample)";
    if (patternAllowed || sampleAllowed) text += " or ";
    return text + str(CHUNK_END) + " (end)";
}

void readFileHeader(const Walker& in) {
    // Byte by byte, so that the fault names the first wrong letter and a file shorter than the
    // magic faults at its end.
    for (std::size_t k = 0; k < KV_MAGIC.size(); ++k) {
        auto offset = static_cast<std::int64_t>(k);
        if (in.byteAt(offset, "the magic \"Mus1\"") != KV_MAGIC[k]) {
            fail(offset, "the magic \"Mus1\"");
        }
    }
    in.exactLE(4, 1, KV_FORMAT_BYTE, "the format byte " + hex(KV_FORMAT_BYTE));
    in.exactLE(5, 2, KV_HEADER_SIZE, "the file header size " + str(KV_HEADER_SIZE));
}

// Reads the order chunk at `at` and returns the offset of the next chunk. The size field comes
// first, and the header size and entry count are then held to it: a chunk size of 12 with the
// 9-byte header leaves 3 entries, so the count field must say 3.
std::int64_t readOrderChunk(const Walker& in, std::int64_t at, KvFile& file) {
    in.exactLE(at, 1, CHUNK_ORDERS, "chunk type " + str(CHUNK_ORDERS) + " (orders)");
    const std::string header = str(KV_ORDER_HEADER_SIZE);
    std::uint32_t chunkSize = in.fieldLE(at + 1, 4, KV_ORDER_HEADER_SIZE, u32(MAX_ORDER_CHUNK_SIZE),
                                         "order chunk size " + range(KV_ORDER_HEADER_SIZE, MAX_ORDER_CHUNK_SIZE) +
                                             " (entry count + " + header + ")");
    in.exactLE(at + 5, 2, KV_ORDER_HEADER_SIZE, "order chunk header size " + header);
    // Cannot wrap below zero, since the range check above refuses a chunk size smaller than the
    // header.
    std::uint32_t entryCount = chunkSize - KV_ORDER_HEADER_SIZE;
    in.exactLE(at + 7, 2, entryCount,
               "order entry count " + str(entryCount) + " (chunk size - " + header + ")");
    std::span<const std::uint8_t> entries =
        in.block(at + KV_ORDER_HEADER_SIZE, entryCount, str(entryCount) + " order entries");
    file.orders.assign(entries.begin(), entries.end());
    return at + chunkSize;
}

// Reads the six bytes of an event whose code is already checked; `end` is the payload's
// declared end.
KvSlot readEvent(const Walker& in, std::int64_t at, std::int64_t end, const SlotPlace& place) {
    // With fewer than six bytes of payload left, only the one-byte empty slot could still fit, so
    // the fault is put on the code byte even though the code itself is known. If 4 bytes remain,
    // an event would end 2 bytes into the next chunk.
    if (at + EVENT_SIZE > end) {
        fail(at, place.name() + ": an empty slot 0 (a " + str(EVENT_SIZE) +
                     "-byte event would run past the payload size)");
    }
    Expected where(place, "");
    KvSlot slot;
    slot.code = in.byteAt(at, where);
    slot.arg = in.byteAt(at + 1, where);
    // The full 16-bit range: here only a missing byte can fault, and the limits for each code are
    // checked afterwards by checkChannelEvent or checkGlobalEvent.
    slot.value = static_cast<std::uint16_t>(in.fieldLE(at + 2, 2, 0, 0xFFFF, where));
    slot.volumeA = in.byteAt(at + 4, where);
    slot.volumeB = in.byteAt(at + 5, where);
    return slot;
}

// Checks an event's fields by reading them again from the file, not from `slot`, because fieldLE
// and exactLE know the offset to report. `channelNumber` counts from 1.
void checkChannelEvent(const Walker& in, std::int64_t at, int channelNumber,
                       const KvSlot& slot, const SlotPlace& place) {
    // Static, so that these texts are built once and not for each of the thousands of slots, and
    // so that the views in Expected stay valid.
    static const std::string frequencyText = ": a frequency " + range(0, MAX_FREQUENCY);
    static const std::string portaText = ": a portamento speed " + range(0, MAX_PORTA_ARG);
    static const std::string volumeText = ": a volume " + range(0, MAX_EVENT_VOLUME);
    in.fieldLE(at + 2, 2, 0, u32(MAX_FREQUENCY), {place, frequencyText});
    if (slot.code == EV_TONE_PORTA) {
        in.fieldLE(at + 1, 1, 0, MAX_PORTA_ARG, {place, portaText});
        // Both volume bytes as one 16-bit zero; a nonzero second byte is still reported at its own
        // offset.
        in.exactLE(at + 4, 2, 0, {place, ": no volume on a tone portamento"});
        return;
    }
    // Channels 1 and 2 hold the volume in the second byte, 3 and 4 in the first.
    if (channelNumber <= 2) {
        in.exactLE(at + 4, 1, 0, {place, ": 0 before the volume of channels 1 and 2"});
        in.fieldLE(at + 5, 1, 0, MAX_EVENT_VOLUME, {place, volumeText});
    } else {
        in.fieldLE(at + 4, 1, 0, MAX_EVENT_VOLUME, {place, volumeText});
        in.exactLE(at + 5, 1, 0, {place, ": 0 after the volume of channels 3 and 4"});
    }
}

// A break has nothing but zeros after its code. A speed has a zero argument, a 16-bit multiple of
// the speed scale and two zero bytes.
void checkGlobalEvent(const Walker& in, std::int64_t at, const KvSlot& slot,
                      const SlotPlace& place) {
    if (slot.code == EV_BREAK) {
        in.exactLE(at + 1, 1, 0, {place, ": 0 after the break code"});
        in.exactLE(at + 2, 4, 0, {place, ": 0 after the break code"});
        return;
    }
    in.exactLE(at + 1, 1, 0, {place, ": 0 after the speed code"});
    static const std::string speedRange =
        ": a speed of " + str(SPEED_SCALE) + " x " + range(SPEED_PARAM_MIN, SPEED_PARAM_MAX);
    Expected speedText(place, speedRange);
    // The range comes first, so the test for a multiple below sees only values between the
    // smallest and the largest speed.
    std::uint32_t speed = in.fieldLE(at + 2, 2, SPEED_STEP * u32(SPEED_PARAM_MIN),
                                     SPEED_STEP * u32(SPEED_PARAM_MAX), speedText);
    if (speed % SPEED_STEP != 0) {
        // Only the high byte can still be matched against the low one; blame the first
        // byte after which no multiple of 160 fits.
        bool lowFits = false;
        // A low byte of 0xA1 ends no multiple of 160, so 161 is blamed on the low byte. Where a
        // speed of 160 (0x00A0) is allowed, 416 (0x01A0) has a fitting low byte and the blame
        // falls on the high one.
        for (std::uint32_t p = u32(SPEED_PARAM_MIN); p <= u32(SPEED_PARAM_MAX); ++p) {
            if ((p * SPEED_STEP & 0xFF) == (speed & 0xFF)) lowFits = true;
        }
        fail(lowFits ? at + 3 : at + 2, speedText.describe());
    }
    in.exactLE(at + 4, 2, 0, {place, ": 0 after the speed"});
}

// The payload of one pattern: 64 rows, each of four channel slots and four global slots.
// Returns the offset just past it, which must be `end`.
std::int64_t walkPayload(const Walker& in, std::int64_t at, std::int64_t end, int number,
                         std::vector<KvRow>& rows) {
    // Every slot starts empty, so an empty slot in the file needs no store, and rows left from an
    // earlier call are cleared.
    rows.assign(ROWS_PER_PATTERN, KvRow{});
    for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
        // The row tail holds a speed first, then a break, then empty slots.
        enum { OPEN, AFTER_SPEED, AFTER_BREAK, AFTER_EMPTY } globals = OPEN;
        for (int slotIndex = 0; slotIndex < SLOTS_PER_ROW; ++slotIndex) {
            SlotPlace place{number, row, slotIndex};
            // The payload's declared end came too early while the file goes on. If the file ends
            // here as well, byteAt below reports the missing byte instead.
            if (at >= end && at < in.size()) {
                fail(at, place.name() + " (the payload size ends the pattern before row " + str(ROWS_PER_PATTERN) + ")");
            }
            bool channelSlot = slotIndex < CHANNEL_COUNT;
            std::uint8_t code = in.byteAt(at, {place, ""});
            bool valid = false;
            // Points into static strings, so it stays valid after the switch and costs nothing to
            // set for a slot that turns out valid.
            const char* choice = "";
            if (channelSlot) {
                valid = isChannelCode(code);
                static const std::string channelChoice =
                    "code " + str(EV_EMPTY) + ", " + str(EV_TONE_PORTA) + ", " + hex(EV_NOTE) + ", " +
                    hex(EV_NOTE_PASSED) + ", " + hex(EV_NOTE_INSTRUMENT) + ", " + hex(EV_INSTRUMENT) +
                    " or " + hex(EV_VOLUME);
                choice = channelChoice.c_str();
            } else {
                switch (globals) {
                    case OPEN:
                        valid = code == EV_SPEED || code == EV_BREAK || code == EV_EMPTY;
                        static const std::string openChoice = "code " + str(EV_SPEED) + " (speed), " +
                                                              str(EV_BREAK) + " (break) or " +
                                                              str(EV_EMPTY) + " (empty)";
                        choice = openChoice.c_str();
                        break;
                    case AFTER_SPEED:
                        valid = code == EV_BREAK || code == EV_EMPTY;
                        static const std::string afterSpeed =
                            "code " + str(EV_BREAK) + " (break) or " + str(EV_EMPTY) + " (empty)";
                        choice = afterSpeed.c_str();
                        break;
                    default:
                        valid = code == EV_EMPTY;
                        static const std::string emptyOnly = "code " + str(EV_EMPTY) + " (empty)";
                        choice = emptyOnly.c_str();
                        break;
                }
            }
            if (!valid) fail(at, place.name() + ": " + choice);
            KvSlot& slot = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(slotIndex)];
            if (code == EV_EMPTY) {
                // Only an empty global slot closes the row tail; empty channel slots may lie
                // between events.
                if (!channelSlot) globals = AFTER_EMPTY;
                ++at;
                continue;
            }
            // The slot is stored before its fields are checked. That does no harm, since a fault
            // throws and the rows never reach the caller.
            slot = readEvent(in, at, end, place);
            if (channelSlot) {
                checkChannelEvent(in, at, slotIndex + 1, slot, place);
            } else {
                checkGlobalEvent(in, at, slot, place);
                globals = (code == EV_SPEED) ? AFTER_SPEED : AFTER_BREAK;
            }
            at += EVENT_SIZE;
        }
    }
    // Never past `end`: an empty slot is taken only before it and an event only if it fits whole.
    // A pattern of empty slots takes 64 x 8 = 512 bytes, one full of events 3072.
    return at;
}

// Reads the pattern chunk whose type byte readWhole has already matched, and returns the offset
// after it. `number` is what the chunk must carry, not a hint: a gap, a repeat or a swap in the
// numbering is a fault.
std::int64_t readPatternChunk(const Walker& in, std::int64_t at, int number, KvFile& file) {
    std::string name = "pattern " + str(number);
    const std::string header = str(KV_PATTERN_HEADER_SIZE);
    std::uint32_t chunkSize =
        in.fieldLE(at + 1, 4, u32(MIN_PATTERN_CHUNK_SIZE), u32(MAX_PATTERN_CHUNK_SIZE),
                   name + ": chunk size " + range(MIN_PATTERN_CHUNK_SIZE, MAX_PATTERN_CHUNK_SIZE) +
                       " (payload size + " + header + ")");
    in.exactLE(at + 5, 2, KV_PATTERN_HEADER_SIZE, name + ": header size " + header);
    // The sizes are settled before the walk, because walkPayload relies on this end to tell a
    // short payload from a short file.
    std::uint32_t payloadSize = chunkSize - KV_PATTERN_HEADER_SIZE;
    in.exactLE(at + 7, 2, payloadSize,
               name + ": payload size " + str(payloadSize) + " (chunk size - " + header + ")");
    in.exactLE(at + 9, 1, static_cast<std::uint32_t>(number),
               "pattern number " + str(number) + " (patterns count up from 0)");
    in.exactLE(at + 10, 2, KV_ROW_COUNT, name + ": row count " + str(KV_ROW_COUNT));
    in.exactLE(at + 12, 1, KV_PATTERN_BYTE, name + ": the constant byte " + str(KV_PATTERN_BYTE));

    KvPatternChunk chunk;
    chunk.offset = at;
    chunk.number = number;
    std::int64_t payloadStart = at + KV_PATTERN_HEADER_SIZE;
    std::int64_t end = payloadStart + payloadSize;
    std::int64_t walked = walkPayload(in, payloadStart, end, number, chunk.rows);
    // The walk took all 64 rows and bytes remain: the declared size is too large, and the first
    // spare byte is blamed. A walk cannot come out beyond `end`, so this one comparison is enough.
    if (walked < end) {
        fail(walked, name + ": the end of the payload after row " + str(ROWS_PER_PATTERN) + " (payload size " +
                         str(payloadSize) + " is too large)");
    }
    // Cannot fault any more, as the walk has read every byte up to `end`. The raw payload is kept
    // beside the decoded rows, and layoutOf copies it from there.
    chunk.payload = in.block(payloadStart, payloadSize, name + " payload");
    file.patterns.push_back(std::move(chunk));
    return end;
}

// Reads a sample chunk after its type byte and returns the offset of the next chunk. The length
// field repeats the chunk size less the header and must agree with it.
std::int64_t readSampleChunk(const Walker& in, std::int64_t at, int previousNumber, KvFile& file) {
    const std::string header = str(KV_SAMPLE_HEADER_SIZE);
    std::uint32_t chunkSize = in.fieldLE(at + 1, 4, u32(MIN_SAMPLE_CHUNK_SIZE), u32(MAX_SAMPLE_CHUNK_SIZE),
                                         "sample chunk size " + range(MIN_SAMPLE_CHUNK_SIZE, MAX_SAMPLE_CHUNK_SIZE) +
                                             " (length + " + header + ")");
    in.exactLE(at + 5, 2, KV_SAMPLE_HEADER_SIZE, "sample chunk header size " + header);
    std::uint32_t length = chunkSize - KV_SAMPLE_HEADER_SIZE;
    in.exactLE(at + 7, 4, length, "sample length " + str(length) + " (chunk size - " + header + ")");
    // Gaps are allowed, repeats and steps back are not: after sample 3, number 5 passes and 3
    // faults. The first sample comes with previousNumber 0, so numbers start at 1.
    auto number = static_cast<int>(in.fieldLE(
        at + 11, 1, static_cast<std::uint32_t>(previousNumber + 1), SAMPLE_SLOTS,
        "sample number " + range(previousNumber + 1, SAMPLE_SLOTS) + " (ascending)"));

    KvSampleChunk chunk;
    chunk.offset = at;
    chunk.number = number;
    chunk.length = static_cast<std::int32_t>(length);
    // Any 16-bit value is accepted for both loop fields, the mark for no loop among them; they are
    // kept as stored.
    chunk.loopStart = static_cast<std::uint16_t>(in.fieldLE(at + 12, 2, 0, 0xFFFF, "loop start"));
    chunk.loopEnd = static_cast<std::uint16_t>(in.fieldLE(at + 14, 2, 0, 0xFFFF, "loop end"));
    chunk.data = in.block(at + KV_SAMPLE_HEADER_SIZE, length,
                          str(length) + " bytes of sample " + str(number) + " data");
    file.samples.push_back(chunk);
    return at + chunkSize;
}

// Walks the chunks in the only order allowed: file header, orders, patterns, samples, end marker.
// Each chunk reader returns the offset of the next chunk, and the first fault ends the walk by
// throwing.
KvFile readWhole(const Walker& in) {
    KvFile file;
    file.size = in.size();
    readFileHeader(in);
    std::int64_t at = readOrderChunk(in, KV_HEADER_SIZE, file);

    int nextPattern = 0;
    int lastSample = 0;
    while (true) {
        // The first sample closes the patterns for good, and a sample with the last slot number
        // leaves only the end marker.
        bool patternAllowed = file.samples.empty() && nextPattern < MAX_PATTERN_CHUNKS;
        bool sampleAllowed = lastSample < SAMPLE_SLOTS;
        std::string choice = chunkTypeChoice(patternAllowed, sampleAllowed);
        // A file that stops without an end marker faults here, with the types that could have come
        // next.
        std::uint8_t type = in.byteAt(at, choice);
        if (type == CHUNK_END) break;
        if (type == CHUNK_PATTERN && patternAllowed) {
            // The counter goes up with each chunk, so the number passed is both the count of
            // patterns read so far and the number this one must have.
            at = readPatternChunk(in, at, nextPattern++, file);
        } else if (type == CHUNK_SAMPLE && sampleAllowed) {
            at = readSampleChunk(in, at, lastSample, file);
            lastSample = file.samples.back().number;
        } else {
            fail(at, choice);
        }
    }
    file.endOffset = at;
    // The marker is one byte and must be the last: with the marker at 1000 the size has to be
    // 1001, and byte 1001 would be the first one too many.
    if (at + 1 != in.size()) fail(at + 1, "the end of the file after the end marker");
    return file;
}

}  // namespace

// Gives either the whole file or its first fault, never a part of both. Other exceptions, such as
// running out of memory, pass through to the caller.
std::variant<KvFile, KvFault> readKvFile(std::span<const std::uint8_t> bytes) {
    Walker in(bytes);
    try {
        return readWhole(in);
    } catch (FaultFound& found) {
        return std::move(found.fault);
    }
}

std::string faultText(const KvFault& fault) {
    // Room enough for 64-bit offsets: the fixed text, 20 decimal and 16 hexadecimal digits stay
    // under 64. An offset of 300 reads "at byte 300 (0x12C)".
    char place[64];
    std::snprintf(place, sizeof place, "at byte %lld (0x%llX)", static_cast<long long>(fault.offset),
                  static_cast<unsigned long long>(fault.offset));
    return std::string(place) + " expected " + fault.expected;
}

// Rebuilds from a file read back the same record that KvWriter makes while writing, so that the
// two can be compared with ==. Order, offsets and stored loop fields must therefore be filled in
// as the writer does.
KvLayout layoutOf(const KvFile& file) {
    KvLayout layout;
    layout.orders = file.orders;
    for (const KvPatternChunk& pattern : file.patterns) {
        // The payloads' size before the insert is where this one starts: after a first payload of
        // 512 bytes at 0, the second starts at 512.
        layout.patterns.push_back({pattern.offset, pattern.number, static_cast<std::int32_t>(pattern.payload.size()),
                                   layout.payloads.size()});
        layout.payloads.insert(layout.payloads.end(), pattern.payload.begin(), pattern.payload.end());
    }
    for (const KvSampleChunk& sample : file.samples) {
        layout.samples.push_back({sample.offset, sample.number, sample.length, sample.loopStart, sample.loopEnd});
    }
    layout.size = file.size;
    layout.endOffset = file.endOffset;
    return layout;
}
