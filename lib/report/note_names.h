#pragma once
// Note names for KV frequencies. A channel event carries a frequency, FREQ_DIVIDEND /
// period truncated, not a period; a frequency that some period of the standard Amiga table
// (C-1 856 ... B-3 113, finetune 0) gives exactly is shown as that note's name.
#include <cstdint>
#include <optional>
#include <string>

// "C-2", "F#1" ...; none for a frequency that no note of the table gives.
std::optional<std::string> noteNameOf(std::uint32_t frequency);
