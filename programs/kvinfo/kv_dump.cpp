/*
 * Formats a parsed KvFile as text in pieces that each end in a line break, so they can be joined
 * or written one after another. The values are printed as the parsed chunks hold them; nothing is
 * checked here.
 */
#include "kvinfo/kv_dump.h"

#include <algorithm>

#include "kvformat/kv_format.h"
#include "report/text_format.h"

namespace {

constexpr std::size_t DATA_BYTES_PER_LINE = 32;

// An empty slot is a bare dash and its other fields are not printed; otherwise the code is in hex
// and the rest in decimal.
std::string slotText(const KvSlot& slot) {
    if (slot.code == EV_EMPTY) return "-";
    return format("%02x:%u:%u:%u:%u", slot.code, slot.arg, slot.value, slot.volumeA, slot.volumeB);
}

}  // namespace

std::string dumpFileStart(const KvFile& file) {
    std::string out = format("kv %c%c%c%c format 0x%02x header %d, %lld bytes\n", KV_MAGIC[0],
                             KV_MAGIC[1], KV_MAGIC[2], KV_MAGIC[3], KV_FORMAT_BYTE, KV_HEADER_SIZE,
                             static_cast<long long>(file.size));
    out += format("orders at %d, %zu entries:", KV_HEADER_SIZE, file.orders.size());
    // to_string takes the byte as a number, so entry 1 prints as "1" and not as a control
    // character.
    for (std::uint8_t entry : file.orders) out += " " + std::to_string(entry);
    return out + "\n";
}

std::string dumpPattern(const KvPatternChunk& pattern) {
    std::string out = format("pattern %d at %lld, %zu bytes of rows, %zu rows\n", pattern.number,
                             static_cast<long long>(pattern.offset), pattern.payload.size(),
                             pattern.rows.size());
    for (std::size_t row = 0; row < pattern.rows.size(); ++row) {
        out += format("p%d r%02zu", pattern.number, row);
        for (int k = 0; k < SLOTS_PER_ROW; ++k) {
            // The bar goes before the slot with index CHANNEL_COUNT, splitting the row in two
            // groups.
            if (k == CHANNEL_COUNT) out += " |";
            out += " " + slotText(pattern.rows[row][static_cast<std::size_t>(k)]);
        }
        out += "\n";
    }
    return out;
}

std::string dumpSample(const KvSampleChunk& sample) {
    std::string out = format("sample %d at %lld, %d bytes, loop fields %u %u\n", sample.number,
                             static_cast<long long>(sample.offset), sample.length, sample.loopStart,
                             sample.loopEnd);
    // 40 bytes give two lines, +0000 with 32 bytes and +0020 with the last 8; empty data leaves
    // only the header line.
    for (std::size_t at = 0; at < sample.data.size(); at += DATA_BYTES_PER_LINE) {
        out += format("s%d +%04zx ", sample.number, at);
        std::size_t end = std::min(sample.data.size(), at + DATA_BYTES_PER_LINE);
        for (std::size_t k = at; k < end; ++k) out += format("%02x", sample.data[k]);
        out += "\n";
    }
    return out;
}

std::string dumpFileEnd(const KvFile& file) {
    return format("end at %lld\n", static_cast<long long>(file.endOffset));
}

// kvinfo's showKvFile writes the same pieces in the same order itself, so a change to the sequence
// belongs in both places.
std::string dumpKvFile(const KvFile& file) {
    std::string out = dumpFileStart(file);
    for (const KvPatternChunk& pattern : file.patterns) out += dumpPattern(pattern);
    for (const KvSampleChunk& sample : file.samples) out += dumpSample(sample);
    return out + dumpFileEnd(file);
}
