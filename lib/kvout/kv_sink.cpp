/*
 * Appends a stream to the one target its factory chose: a caller's vector, a ByteWriter behind a
 * stage, or nowhere. write() and room() share the stage and its fill count, and both empty it
 * through writeThrough() when more bytes would not fit. A ByteWriter gets the last gathered bytes
 * only from flush(), which must therefore end the stream.
 */
#include "kvout/kv_sink.h"

#include <cstring>

KvSink KvSink::toWriter(ByteWriter writer) {
    KvSink sink;
    sink.writer_ = writer;
    // new[] leaves the bytes as they are (make_unique_for_overwrite would too, but the C++
    // library of the WebAssembly build lacks it).
    sink.stage_.reset(new std::uint8_t[STAGE_CAPACITY]);
    return sink;
}

KvSink KvSink::toMemory(std::vector<std::uint8_t>& out) {
    KvSink sink;
    sink.memory_ = &out;
    return sink;
}

KvSink KvSink::toNowhere() {
    KvSink sink;
    sink.nowhere_ = true;
    return sink;
}

void KvSink::write(const std::uint8_t* data, std::size_t count) {
    if (nowhere_) return;
    if (memory_ != nullptr) {
        memory_->insert(memory_->end(), data, data + count);
    } else if (staged_ + count <= STAGE_CAPACITY) {
        if (count != 0) std::memcpy(stage_.get() + staged_, data, count);
        staged_ += count;
    } else {
        writeThrough(data, count);
    }
}

std::uint8_t* KvSink::room(std::size_t count) {
    if (nowhere_) return nullptr;
    if (memory_ != nullptr) {
        std::size_t at = memory_->size();
        memory_->resize(at + count);
        return memory_->data() + at;
    }
    if (staged_ + count > STAGE_CAPACITY) writeThrough(nullptr, 0);
    std::uint8_t* at = stage_.get() + staged_;
    staged_ += count;
    return at;
}

void KvSink::flush() {
    if (memory_ == nullptr && staged_ != 0) writeThrough(nullptr, 0);
}

void KvSink::writeThrough(const std::uint8_t* data, std::size_t count) {
    // The stage goes first, then the new data, which is not copied and so may be longer than the
    // stage; room() and flush() pass an empty second run.
    const ByteRun runs[2] = {{stage_.get(), staged_}, {data, count}};
    writer_.writeAll(writer_.context, runs, 2);
    staged_ = 0;
}
