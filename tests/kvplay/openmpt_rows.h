#pragma once
// What libopenmpt plays on each channel, row by row, heard rather than asked: the module's
// sample data is swapped for a measuring wave (a ramp rising 2 a byte, in whole periods of
// about 64 bytes over a loop, and a spike on the first two bytes of each sample, which only a note start
// reaches), each channel is
// rendered alone with nearest-byte resampling and no volume ramping, and each row's last
// 800 frames give its pitch (the ramp's slope) and level (the ramp's depth), its last 128
// whether it still sounds; a spike in a row's first frames is a note start (which a sample
// that loops from its first byte plays on every pass of the loop as well). Beside it, the KV song as the playback model plays
// it, and the comparison of the two for one channel-row: a note start in one and not the
// other, sound in one and not the other, more than 10 cents or more than 3 dB apart.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kvformat/kv_format.h"
#include "modin/mod_header.h"

struct HeardSound {
    bool onset = false;
    bool sounding = false;
    double frequency = 0;  // Hz: the sample's bytes a second; 0: the ramp does not rise to tell
    double volume = 0;     // 0..64, from the level against a note at volume 64
    int sample = 0;        // the model's: the sample sounding
};

struct HeardRow {
    int order = 0;
    int row = 0;
    std::array<HeardSound, CHANNEL_COUNT> channels{};
};

// The rows libopenmpt plays, in play order, until the song ends or `rowLimit` rows (each
// repeat counted); nullopt when libopenmpt does not load the module. The module's sample
// data must lie where the header's lengths put it after the patterns the order table
// names.
std::optional<std::vector<HeardRow>> openmptRows(const std::vector<std::uint8_t>& module, std::size_t rowLimit);

struct ModelRow {
    int position = 0;
    int row = 0;
    std::array<HeardSound, CHANNEL_COUNT> channels{};  // frequency at the engine's clock
};

// The KV song's rows as the model plays them (the voices moved on by the mixer).
std::vector<ModelRow> modelRows(const std::vector<std::uint8_t>& kv);

inline constexpr double CENTS_HEARD = 10;
inline constexpr double DECIBELS_HEARD = 3;

// Whether the two sound different; `why` says how (empty when alike). Frequencies are
// compared with the engine's clock taken as the usual one.
bool soundsDifferent(const HeardSound& model, const HeardSound& peer, std::string* why = nullptr);

// How far apart, for reports: cents of the model against the peer (clock corrected), dB.
double centsApart(const HeardSound& model, const HeardSound& peer);
double decibelsApart(const HeardSound& model, const HeardSound& peer);

// The bytes a period of the measuring wave spans in each sample: 64, or where the sample
// loops, a whole number of periods of at most 70 in its loop, so that the loop does not
// break the ramp.
std::array<double, SAMPLE_COUNT + 1> rampPeriods(const std::vector<std::uint8_t>& module);

// The patterns the file holds by its order table's highest entry, as a tracker counts them.
int trackerPatternCount(const std::vector<std::uint8_t>& module);
