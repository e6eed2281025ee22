#include "kvout/kv_sink.h"

KvSink KvSink::toWriter(ByteWriter writer) {
    KvSink sink;
    sink.writer_ = writer;
    sink.staged_.reserve(STAGE_CAPACITY);
    return sink;
}

KvSink KvSink::toMemory(std::vector<std::uint8_t>& out) {
    KvSink sink;
    sink.memory_ = &out;
    return sink;
}

void KvSink::write(const std::uint8_t* data, std::size_t count) {
    if (memory_ != nullptr) {
        memory_->insert(memory_->end(), data, data + count);
    } else if (staged_.size() + count <= STAGE_CAPACITY) {
        staged_.insert(staged_.end(), data, data + count);
    } else {
        writeThrough(data, count);
    }
}

void KvSink::flush() {
    if (memory_ == nullptr && !staged_.empty()) writeThrough(nullptr, 0);
}

void KvSink::writeThrough(const std::uint8_t* data, std::size_t count) {
    const ByteRun runs[2] = {{staged_.data(), staged_.size()}, {data, count}};
    writer_.writeAll(writer_.context, runs, 2);
    staged_.clear();
}
