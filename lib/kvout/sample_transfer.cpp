#include "kvout/sample_transfer.h"

#include "kvout/byte_reversal.h"

void transferSampleData(ModSource& source, KvWriter& writer, std::int32_t length) {
    auto count = static_cast<std::size_t>(length);
    std::uint8_t* data = writer.sampleDataRoom(count);
    if (data == nullptr) {  // a sink that keeps nothing: the data need not even be read
        source.seek(source.position() + length);
        return;
    }
    source.read(data, count);
    reverseBytesInPlace(data, count);
}

void transferSamples(const ModHeader& header, ModSource& source, KvWriter& writer,
                     ProgressSink progress) {
    // The position shown follows the lengths the header declares, not the bytes a short
    // file delivers, so it can pass 100 %.
    auto inputPosition = static_cast<std::int32_t>(source.position());
    for (int n = 1; n <= SAMPLE_COUNT; ++n) {
        progress.draw(inputPosition);
        const SampleInfo& sample = header.samples[static_cast<std::size_t>(n)];
        if (sample.length > 0) {
            writer.writeSampleChunkHeader(n, sample);
            transferSampleData(source, writer, sample.length);
        }
        inputPosition += sample.length;
    }
}
