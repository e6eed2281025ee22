#pragma once
// Modules whose timing is as hard to follow as a MOD file can make it, for the tests of the
// tracker walk behind the report and for its benchmark: each is a legal module a hostile
// or careless file may be, built so that a walk storing a key per row passed, or decoding
// every row, would pay for its layout.
#include <cstdint>
#include <vector>

// Pattern loops nested in four channels (E6F ends one loop a row in each, all starting
// at row 0), so that every combination of the four counts is played.
std::vector<std::uint8_t> nestedLoopsModule();

// Loops nested in four channels over nearly the whole pattern, with a set speed on every
// row between: four million rows, each needing a step of its own, so that the walk runs
// out of steps long before the rows reach their bound.
std::vector<std::uint8_t> stepHeavyLoopsModule();

// Loop starts set late in all four channels, loop ends early in the next pattern (so each
// jumps forward into the last rows), and a jump from there into 126 positions that name a
// pattern the file lacks.
std::vector<std::uint8_t> missingSkipChainModule();

// 128 positions of 128 patterns, every row a position jump with a break, which together
// play every row of the song once, in an order no run of rows can shorten.
std::vector<std::uint8_t> jumpsEveryRowModule();

// 128 positions, every row of every pattern delayed 15 times, in all four channels.
std::vector<std::uint8_t> delaysEveryRowModule();
