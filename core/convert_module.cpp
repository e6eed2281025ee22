#include "core/convert_module.h"

#include "core/conversion_error.h"
#include "kvout/kv_writer.h"
#include "kvout/sample_transfer.h"
#include "modin/mod_reader.h"
#include "patterns/pattern_translator.h"

void convertModule(ModSource& source, KvSink& sink, ModHeader& header, ProgressSink progress) {
    KvWriter writer(sink);
    writer.writeFileHeader();
    readModHeader(source, header, progress);
    writer.writeOrderChunk(header.orderList);
    progress.draw(static_cast<std::int32_t>(source.position()));
    convertPatterns(source, writer, header, progress);
    transferSamples(header, source, writer, progress);
    writer.writeEndChunk();
    writer.flush();
}

namespace {

void recordPosition(void* context, std::int32_t position) {
    static_cast<std::vector<std::int32_t>*>(context)->push_back(position);
}

}  // namespace

MemoryConversion convertInMemory(std::span<const std::uint8_t> module) {
    MemoryConversion result;
    ModSource source = ModSource::fromMemory(module);
    if (module.empty() || !hasModTag(source)) return result;
    ProgressSink progress{recordPosition, &result.positions};
    progress.draw(static_cast<std::int32_t>(source.position()));  // just past the tag
    // The KV file is about as long as the module (pattern payloads run a little longer,
    // the sample chunks as long); room for all of it at once spares the repeated
    // reallocation and copying of a growing vector, which cost more than the conversion.
    result.kv.reserve(module.size() + module.size() / 8 + 4096);
    KvSink sink = KvSink::toMemory(result.kv);
    ModHeader header;
    try {
        convertModule(source, sink, header, progress);
        result.outcome = MemoryConversion::Outcome::Converted;
    } catch (const ConversionError& error) {
        result.outcome = MemoryConversion::Outcome::Refused;
        result.reason = error.what();
    }
    return result;
}
