#pragma once
// Note names for KV frequencies. A KV event carries a frequency, not a period; the period
// that gave it is FREQ_DIVIDEND / frequency, and the note shown is the one of the standard
// Amiga period table (C-1 856 ... B-3 113) that lies nearest to that period.
#include <cstdint>
#include <string>

// "C-2", "F#1" ...; "---" for frequency 0, which no period gives.
std::string nearestNoteName(std::uint32_t frequency);
