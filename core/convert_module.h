#pragma once
// One conversion, from the KV file header to the end marker, on a source whose tag has
// been accepted. The source is read front to back, the target written front to back,
// and the progress drawn at every point the console shows.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/progress_sink.h"
#include "kvout/kv_sink.h"
#include "modin/mod_header.h"
#include "modin/mod_source.h"

// Writes the whole KV file through `sink` and flushes it. Throws ConversionError on a
// failed read or write, or when the module is refused; what was given to the sink before
// stays given.
void convertModule(ModSource& source, KvSink& sink, ModHeader& header, ProgressSink progress);

// A whole conversion of a module held in memory, as the program does it on files:
// refused tag, converted, or refused module.
struct MemoryConversion {
    enum class Outcome { NotAMod, Converted, Refused };
    Outcome outcome = Outcome::NotAMod;
    std::vector<std::uint8_t> kv;           // what reached the target, also when refused
    std::vector<std::int32_t> positions;    // every progress drawing, in order
    std::string reason;                     // why a module was refused
};

MemoryConversion convertInMemory(std::span<const std::uint8_t> module);
