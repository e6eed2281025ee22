#pragma once
// For C calls made over the C++ API outside this library (the file conversion of
// kavrin_files): the status of a result, its reason left as this thread's last error,
// and the conversion handle that holds its notes.
#include <kavrin/kavrin.h>
#include <kavrin/kavrin_c.h>

// Never throws: memory running out is KAVRIN_OUT_OF_MEMORY.
kavrin_status conversionHandleOf(kavrin::Conversion&& result, kavrin_conversion** conversion) noexcept;

// A failure of the caller's own (a bad argument), said as the C API says its own.
kavrin_status invalidArgument(const char* what) noexcept;
kavrin_status outOfMemory() noexcept;
