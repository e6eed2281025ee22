#pragma once
// A checked KV file as stable text, for `git diff` through a textconv driver: a line per
// chunk header, a line per pattern row (all eight slots), and the sample data as stored,
// 32 bytes a line. The same bytes always give the same text, and the file's name is not
// part of it, so that two versions of a file differ only where their bytes do.
//
//   kv Mus1 format 0x10 header 7, 1168 bytes
//   orders at 7, 3 entries: 0 1 0
//   pattern 0 at 19, 537 bytes of rows, 64 rows
//   p0 r00 82:1:8268:0:32 - - - | 08:0:960:0:0 - - -      code(hex):arg:value:volA:volB
//   sample 1 at 1099, 16 bytes, loop fields 65535 65535
//   s1 +0000 0102...                                      hex, last byte of the sample first
//   end at 1167
#include <string>

#include "kvread/kv_reader.h"

// The dump in pieces, in file order, so that a large file is written out as it goes
// instead of held whole as text: the file header and orders, each pattern, each sample,
// the end.
std::string dumpFileStart(const KvFile& file);
std::string dumpPattern(const KvPatternChunk& pattern);
std::string dumpSample(const KvSampleChunk& sample);
std::string dumpFileEnd(const KvFile& file);

// The whole dump at once.
std::string dumpKvFile(const KvFile& file);
