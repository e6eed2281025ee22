// A small module converted end to end and compared with a KV image worked out by hand:
// every effect with a translation of its own, passed-over and unused effects, a looping
// and a plain sample with an empty slot between them.
#include <gtest/gtest.h>

#include <vector>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "mod_samples.h"
#include "test_support.h"

namespace {

using coretest::Bytes;
using coretest::bytes;
using coretest::hex;
using coretest::holding;
using coretest::looping;
using coretest::operator+;
using coretest::sampleOf;

std::vector<std::uint8_t> smallModule() {
    ModBuilder mod;
    // 8 bytes, volume 20, loop over bytes 2..5 (start word 1, length word 2).
    mod.sample(1, holding(looping(sampleOf(4, 40), 1, 2), bytes({1, 2, 3, 4, 5, 6, 7, 8})));
    // 6 bytes, volume 32, no loop.
    mod.sample(3, holding(sampleOf(3, 64), bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5})));
    mod.orders({0, 0});

    // Cells as {period, instrument, effect, param}.
    mod.cell(0, 0, 1, {428, 1, 0, 0});     // plain note
    mod.cell(0, 0, 2, {0, 0, 1, 16});      // porta up
    mod.cell(0, 0, 3, {0, 0, 3, 0x21});    // tone porta
    mod.cell(0, 0, 4, {300, 3, 15, 6});    // speed, with a note

    mod.cell(0, 1, 1, {0, 0, 10, 0x01});   // volume slide down
    mod.cell(0, 1, 2, {0, 0, 2, 0x20});    // porta down
    mod.cell(0, 1, 3, {0, 0, 3, 0});       // tone porta, remembered speed
    mod.cell(0, 1, 4, {0, 0, 12, 0x30});   // set volume

    mod.cell(0, 2, 1, {0, 0, 13, 0x10});   // pattern break
    mod.cell(0, 2, 2, {90, 0, 4, 0x11});   // vibrato on period 90
    mod.cell(0, 2, 3, {0, 3, 8, 0});       // effect 8
    mod.cell(0, 2, 4, {0, 3, 14, 0x12});   // extended command

    mod.cell(0, 3, 1, {0, 1, 10, 0x20});   // volume slide up
    mod.cell(0, 3, 2, {0, 5, 0, 0});       // instrument alone
    mod.cell(0, 3, 3, {254, 0, 12, 0xFF}); // set volume beyond 32
    mod.cell(0, 3, 4, {0, 0, 15, 0x40});   // a tempo, which KV lacks
    return mod.build();
}

Bytes expectedKv() {
    Bytes pattern =
        // Row 0. Frequencies: 428 -> 8268 (4C 20); channel 2 slides 428 to 412 -> 8589
        // (8D 21); channel 4's note 300 -> 11796 (14 2E).
        bytes({0x82, 0x01, 0x4C, 0x20, 0x00, 0x14}) +  // instrument 1, volume 20
        bytes({0x81, 0x00, 0x8D, 0x21, 0x00, 0x20}) +  // no note: default volume 32
        bytes({0x04, 0x10, 0x8D, 0x21, 0x00, 0x00}) +  // speed 33 halved
        bytes({0x82, 0x03, 0x14, 0x2E, 0x20, 0x00}) +  // instrument 3, volume 32 in byte 4
        bytes({0x08, 0x00, 0xC0, 0x03, 0x00, 0x00}) +  // speed 6 x 160 = 960
        bytes({0x00, 0x00, 0x00}) +
        // Row 1. Channel 2 slides 412 to 444 -> 7970 (22 1F).
        bytes({0x87, 0x00, 0x14, 0x2E, 0x00, 0x12}) +  // 20 - 2.5 = 17.5, to the even 18
        bytes({0x81, 0x00, 0x22, 0x1F, 0x00, 0x20}) +
        bytes({0x04, 0x10, 0x22, 0x1F, 0x00, 0x00}) +  // remembered speed 33
        bytes({0x87, 0x00, 0x22, 0x1F, 0x18, 0x00}) +  // 0x30 / 2 = 24
        bytes({0x00, 0x00, 0x00, 0x00}) +
        // Row 2. Period 90 gives no frequency, so 7970 stays.
        bytes({0x00}) +                                // break without note
        bytes({0x81, 0x00, 0x22, 0x1F, 0x00, 0x00}) +
        bytes({0x00}) +                                // effect 8
        bytes({0x83, 0x03, 0x22, 0x1F, 0x20, 0x00}) +
        bytes({0x06, 0x00, 0x00, 0x00, 0x00, 0x00}) +
        bytes({0x00, 0x00, 0x00}) +
        // Row 3. Channel 3's note 254 -> 13932 (6C 36).
        bytes({0x83, 0x01, 0x22, 0x1F, 0x00, 0x17}) +  // 18 + 5 = 23
        bytes({0x00}) +                                // instrument without note
        bytes({0x82, 0xFF, 0x6C, 0x36, 0x7F, 0x00}) +  // 0xFF / 2 = 127, no bound
        bytes({0x00}) +                                // speed 64 is a tempo
        bytes({0x00, 0x00, 0x00, 0x00});
    pattern = pattern + Bytes(60 * 8, 0);  // rows 4..63 empty
    EXPECT_EQ(pattern.size(), 582u);

    return bytes({0x4D, 0x75, 0x73, 0x31, 0x10, 0x07, 0x00}) +
           bytes({0x02, 0x0B, 0x00, 0x00, 0x00, 0x09, 0x00, 0x02, 0x00, 0x00, 0x00}) +
           bytes({0x03, 0x53, 0x02, 0x00, 0x00, 0x0D, 0x00, 0x46, 0x02, 0x00, 0x40, 0x00, 0x08}) +
           pattern +
           // Sample 1: loop start 8 - 2 - 4 = 2, loop end 8 - 2 = 6.
           bytes({0x01, 0x18, 0x00, 0x00, 0x00, 0x10, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x02,
                  0x00, 0x06, 0x00}) +
           bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}) +
           // Sample 3, no loop; sample 2 has no chunk.
           bytes({0x01, 0x16, 0x00, 0x00, 0x00, 0x10, 0x00, 0x06, 0x00, 0x00, 0x00, 0x03, 0xFF,
                  0xFF, 0xFF, 0xFF}) +
           bytes({0xA5, 0xA4, 0xA3, 0xA2, 0xA1, 0xA0}) +
           bytes({0x00});
}

TEST(WholeModule, KvImageMatchesHandWorkedBytes) {
    std::vector<std::uint8_t> image = smallModule();
    ASSERT_EQ(image.size(), 1084u + 1024 + 8 + 6);
    MemoryConversion result = convertInMemory(image);
    ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;
    Bytes expected = expectedKv();
    ASSERT_EQ(expected.size(), 660u);
    EXPECT_EQ(hex(result.kv), hex(expected));
}

}  // namespace
