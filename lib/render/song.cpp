/*
 * Turns the bytes of a KV file or a MOD module into the Song that the player and mixer read. A
 * module is first converted to KV in memory, so both kinds pass through the same strict reader and
 * the same step that builds the song. That step turns the samples round into playing order and
 * mirrors their loop points to match. Failures come back as text in the result's problem.
 */
#include "render/song.h"

#include <algorithm>

#include "core/convert_module.h"

PlayedLoop playedLoop(std::int32_t length, std::uint16_t storedStart, std::uint16_t storedEnd) {
    if (storedStart == KV_NO_LOOP && storedEnd == KV_NO_LOOP) return {};
    // A MOD loop that started past the sample's end is stored with its end above the
    // length; an empty one (loop length 0) with start and end equal. Neither loops.
    if (storedEnd > length || storedStart >= storedEnd) return {};
    // Reversing the data swaps the loop's ends: with length 100, a stored loop 10 to 40 is played
    // from 60 up to, not including, 90.
    return {length - storedEnd, length - storedStart};
}

Song songFromKvFile(const KvFile& file) {
    Song song;
    song.orders.assign(file.orders.begin(), file.orders.end());
    song.patterns.reserve(file.patterns.size());
    for (const KvPatternChunk& chunk : file.patterns) song.patterns.push_back(chunk.rows);
    for (const KvSampleChunk& chunk : file.samples) {
        // The chunk's number is the slot that events name; a slot without a chunk keeps empty
        // data, which a note start treats as silence.
        SongSample& sample = song.samples[static_cast<std::size_t>(chunk.number)];
        sample.data.resize(chunk.data.size());
        // Stored last byte first; played first byte first.
        std::transform(chunk.data.rbegin(), chunk.data.rend(), sample.data.begin(),
                       [](std::uint8_t byte) { return static_cast<std::int8_t>(byte); });
        PlayedLoop loop = playedLoop(chunk.length, chunk.loopStart, chunk.loopEnd);
        sample.loopStart = loop.start;
        sample.loopEnd = loop.end;
    }
    return song;
}

namespace {

bool startsWithMagic(std::span<const std::uint8_t> bytes) {
    // The size is compared first because std::equal reads the magic's full length from the bytes.
    return bytes.size() >= KV_MAGIC.size() && std::equal(KV_MAGIC.begin(), KV_MAGIC.end(), bytes.begin());
}

// On a fault only the problem is set and the song stays as it was; on success the problem is left
// untouched, so an empty one means the song was read.
void readKv(std::span<const std::uint8_t> bytes, SongLoad& load) {
    std::variant<KvFile, KvFault> result = readKvFile(bytes);
    if (const KvFault* fault = std::get_if<KvFault>(&result)) {
        load.problem = "not a valid KV file: " + faultText(*fault);
        return;
    }
    load.song = songFromKvFile(std::get<KvFile>(result));
}

}  // namespace

SongLoad loadSong(std::span<const std::uint8_t> bytes, bool namedKv, ConvertOptions options) {
    SongLoad load;
    if (startsWithMagic(bytes)) {
        load.source = SongLoad::Source::Kv;
        readKv(bytes, load);
        return load;
    }
    MemoryConversion conversion = convertInMemory(bytes, options);
    switch (conversion.outcome) {
        case MemoryConversion::Outcome::Converted:
            load.source = SongLoad::Source::Module;
            readKv(conversion.kv, load);
            // The converter writes only what the strict reader accepts.
            if (!load.problem.empty()) load.problem = "the converted module: " + load.problem;
            return load;
        case MemoryConversion::Outcome::Refused:
            load.source = SongLoad::Source::Module;
            load.problem = "the module cannot be converted: " + conversion.reason;
            return load;
        case MemoryConversion::Outcome::NotAMod: break;
    }
    // The name counts only once the content has matched neither kind; the problem is then the KV
    // reader's own fault text, not the general message below.
    if (namedKv) {
        load.source = SongLoad::Source::Kv;
        readKv(bytes, load);
        return load;
    }
    load.problem = "neither a KV file (\"Mus1\" at offset 0) nor a MOD module "
                   "(\"M.K.\" or \"FLT4\" at offset 1080)";
    return load;
}
