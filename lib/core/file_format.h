#pragma once
// What a file is, told from its first bytes: the programs refuse to replace one of the
// project's own formats, and kvinfo names what it was given.
#include <cstddef>
#include <cstdint>

#include "modin/mod_header.h"

// What a file's first bytes say it is: a MOD module of any known kind (four channels or
// more), a KV file, or neither.
enum class FileFormat { Module, Kv, Other };
FileFormat formatOfFileStart(const std::uint8_t* bytes, std::size_t count);
// The word kvinfo's JSON gives it: "mod", "kv" or "other".
const char* formatWord(FileFormat format);
// Bytes enough for formatOfFileStart.
inline constexpr auto FORMAT_PROBE_SIZE = static_cast<std::size_t>(MOD_HEADER_SIZE);
