/*
 * Works out from a module's raw bytes what its conversion must yield, and compares that with the
 * outcome, KV bytes and progress positions in a MemoryConversion. factsOf runs first, and its
 * verdict decides which outcome is acceptable. A converted result is then parsed back with
 * readKvFile and compared chunk by chunk. The answer is the text of the first mismatch, or an
 * empty string when everything agrees.
 */
#include "fuzz/conversion_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>
#include <vector>

#include "kvread/kv_reader.h"

namespace {

using Outcome = MemoryConversion::Outcome;


// What the module's own bytes say, read as the converter must read them: every byte past
// the end of the module counts as 0.
struct ModuleFacts {
    bool isMod = false;
    bool refused = false;
    // Zero or negative when the module is shorter than its sample lengths claim, so it is clamped
    // before use as a count.
    std::int64_t patternCount = 0;
    // In bytes, twice the word count in the header.
    std::array<std::int64_t, 32> sampleLength{};  // by sample number; 0 unused
    std::vector<std::int32_t> drawings;           // every drawing a conversion makes
};

std::uint8_t byteAt(std::span<const std::uint8_t> module, std::size_t offset) {
    return offset < module.size() ? module[offset] : 0;
}

// Returns as soon as the verdict is certain, so lengths, pattern count and drawings are complete
// only when isMod is true and refused is false.
ModuleFacts factsOf(std::span<const std::uint8_t> module) {
    ModuleFacts facts;
    char tag[4];
    for (std::size_t i = 0; i < 4; ++i) tag[i] = static_cast<char>(byteAt(module, 1080 + i));
    // The zeros byteAt supplies cannot complete either tag, so an accepted module has at least
    // 1084 bytes. After this point only reads of sample data can run past the end.
    facts.isMod = !module.empty() && (std::memcmp(tag, "M.K.", 4) == 0 || std::memcmp(tag, "FLT4", 4) == 0);
    if (!facts.isMod) return facts;

    facts.drawings.push_back(1084);  // the driver's first, just past the tag
    std::int64_t sampleBytes = 0;
    for (int k = 1; k <= 31; ++k) {
        std::size_t header = 20 + 30 * static_cast<std::size_t>(k - 1);
        facts.drawings.push_back(static_cast<std::int32_t>(header));
        // High byte first, counting two-byte words: 01 00 means 256 words, 512 bytes. The largest
        // accepted word, 0x7FFF, gives 65,534 bytes.
        int word = byteAt(module, header + 22) << 8 | byteAt(module, header + 23);
        if (word >= 0x8000) facts.refused = true;
        if (facts.refused) return facts;
        facts.sampleLength[static_cast<std::size_t>(k)] = 2 * word;
        sampleBytes += 2 * word;
    }
    // Truncating division: a module short of its sample data gives 0 or fewer patterns.
    facts.patternCount = (static_cast<std::int64_t>(module.size()) - 1084 - sampleBytes) / 1024;
    // A remainder under 1024 bytes adds no pattern: 2,500 bytes left after header and samples make
    // 2. A module 3,000 bytes short gives -2, which is not refused.
    if (facts.patternCount > 256) {
        facts.refused = true;
        return facts;
    }
    facts.drawings.push_back(1084);  // after the order chunk
    std::int64_t position = 1084;
    for (std::int64_t q = 0; q < facts.patternCount; ++q, position += 1024) {
        facts.drawings.push_back(static_cast<std::int32_t>(position));
    }
    // A sample without data still gets a drawing, at the same position as the next one. A module
    // with 20 patterns thus has 1 + 31 + 1 + 20 + 31 = 84 drawings.
    for (int k = 1; k <= 31; ++k) {
        facts.drawings.push_back(static_cast<std::int32_t>(position));
        position += facts.sampleLength[static_cast<std::size_t>(k)];
    }
    return facts;
}

std::string str(std::int64_t value) { return std::to_string(value); }

std::string checkConverted(std::span<const std::uint8_t> module, const ModuleFacts& facts,
                           const MemoryConversion& result) {
    std::variant<KvFile, KvFault> read = readKvFile(result.kv);
    if (const KvFault* fault = std::get_if<KvFault>(&read)) {
        return "the reader finds at offset " + str(fault->offset) + " no " + fault->expected;
    }
    const KvFile& file = std::get<KvFile>(read);

    // Summing the parsed chunks exposes bytes that belong to none of them. With 3 orders, one
    // 64-byte pattern payload and one 10-byte sample: 20 + 77 + 26 = 123.
    std::int64_t expectedSize = 7 + static_cast<std::int64_t>(file.orders.size()) + 9 + 1;
    for (const KvPatternChunk& pattern : file.patterns) {
        expectedSize += static_cast<std::int64_t>(pattern.payload.size()) + 13;
    }
    for (const KvSampleChunk& sample : file.samples) expectedSize += sample.length + 16;
    if (static_cast<std::int64_t>(result.kv.size()) != expectedSize) {
        return "the KV file is " + str(static_cast<std::int64_t>(result.kv.size())) +
               " bytes, its chunks add up to " + str(expectedSize);
    }

    // The song length byte, limited to the 128 entries of the order table.
    std::size_t entryCount = std::min<std::size_t>(byteAt(module, 950), 128);
    std::vector<std::uint8_t> orders(entryCount);
    // Even with 128 entries the last read is at 1079, just before the tag.
    for (std::size_t i = 0; i < entryCount; ++i) orders[i] = byteAt(module, 952 + i);
    if (file.orders != orders) return "the order entries are not the module's";

    std::int64_t patternCount = std::max<std::int64_t>(facts.patternCount, 0);
    if (static_cast<std::int64_t>(file.patterns.size()) != patternCount) {
        return str(static_cast<std::int64_t>(file.patterns.size())) + " pattern chunks for " +
               str(patternCount) + " patterns";
    }
    for (std::size_t n = 0; n < file.patterns.size(); ++n) {
        if (file.patterns[n].number != static_cast<int>(n) || file.patterns[n].rows.size() != 64) {
            return "pattern chunk " + str(static_cast<std::int64_t>(n)) + " is not pattern " +
                   str(static_cast<std::int64_t>(n)) + " of 64 rows";
        }
    }

    // Each sample's data lies back to back after the last pattern, and is stored last
    // byte first.
    std::size_t next = 0;
    // Needs the clamped count: a negative one would wrap in the cast to size_t.
    std::size_t dataAt = 1084 + 1024 * static_cast<std::size_t>(patternCount);
    // k visits all sample numbers, while next advances only past stored chunks: if just samples 2
    // and 5 have data, they must be chunks 0 and 1.
    for (int k = 1; k <= 31; ++k) {
        auto length = static_cast<std::size_t>(facts.sampleLength[static_cast<std::size_t>(k)]);
        if (length == 0) continue;
        if (next >= file.samples.size() || file.samples[next].number != k) {
            return "no sample chunk for sample " + str(k);
        }
        const KvSampleChunk& chunk = file.samples[next++];
        // Must come before the byte loop, which indexes chunk.data by the module's length.
        if (static_cast<std::size_t>(chunk.length) != length) {
            return "sample " + str(k) + " has " + str(chunk.length) + " bytes, not " +
                   str(static_cast<std::int64_t>(length));
        }
        for (std::size_t j = 0; j < length; ++j) {
            // For 4 bytes at 2108, j = 0 is compared with offset 2111 and j = 3 with 2108. Data
            // cut off by the module's end therefore appears as zeros at the front of the chunk.
            if (chunk.data[j] != byteAt(module, dataAt + length - 1 - j)) {
                return "sample " + str(k) + " byte " + str(static_cast<std::int64_t>(j)) +
                       " is not the module's byte, back to front";
            }
        }
        dataAt += length;
    }
    if (next != file.samples.size()) return "a sample chunk for a sample without data";

    // Compares whole sequences, so order and repeated positions count too.
    if (result.positions != facts.drawings) {
        return str(static_cast<std::int64_t>(result.positions.size())) +
               " progress drawings that are not the " +
               str(static_cast<std::int64_t>(facts.drawings.size())) + " of the module";
    }
    return "";
}

}  // namespace

std::string checkConversion(std::span<const std::uint8_t> module, const MemoryConversion& result) {
    ModuleFacts facts = factsOf(module);
    if (!facts.isMod) {
        if (result.outcome != Outcome::NotAMod) return "a module without an accepted tag was taken";
        if (!result.kv.empty() || !result.positions.empty()) return "output for a module not taken";
        return "";
    }
    if (result.outcome == Outcome::NotAMod) return "a module with an accepted tag was not taken";
    // With NotAMod ruled out above, one inequality covers both wrong verdicts, and facts.refused
    // tells which occurred.
    if (facts.refused != (result.outcome == Outcome::Refused)) {
        return facts.refused ? "a module to refuse was converted" : "a convertible module was refused";
    }
    if (result.outcome == Outcome::Refused) {
        // A refusal is known from the header alone, before anything is written or drawn.
        if (!result.kv.empty()) {
            return "a refusal left " + str(static_cast<std::int64_t>(result.kv.size())) + " bytes";
        }
        if (!result.positions.empty()) return "a refusal drew progress";
        return "";
    }
    return checkConverted(module, facts, result);
}
