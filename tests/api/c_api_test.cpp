// The C API through its handles: the same bytes as the C++ API, a status and a message for
// every failure, the handle left NULL, and no call that crashes on a NULL or a bad index.
#include <kavrin/kavrin_c.h>

#include <kavrin/kavrin.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modbuild/mod_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes demoModule() {
    std::ifstream in(KAVRIN_DEMO_MODULE, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(CApi, VersionMatchesTheCppApi) {
    EXPECT_STREQ(kavrin_version(), kavrin::versionText());
    EXPECT_EQ(kavrin_version_number(),
              KAVRIN_VERSION_MAJOR * 10000 + KAVRIN_VERSION_MINOR * 100 + KAVRIN_VERSION_PATCH);
}

TEST(CApi, ConvertReadAndPreviewTheDemo) {
    Bytes module = demoModule();
    kavrin_conversion* conversion = nullptr;
    ASSERT_EQ(kavrin_convert(module.data(), module.size(), &conversion), KAVRIN_OK) << kavrin_last_error();
    ASSERT_NE(conversion, nullptr);
    std::size_t size = 0;
    const std::uint8_t* kv = kavrin_conversion_kv(conversion, &size);
    EXPECT_TRUE(Bytes(kv, kv + size) == kavrin::convert(module).kv);

    ASSERT_EQ(kavrin_conversion_note_count(conversion), kavrin::convert(module).notes.size());
    kavrin_note note{};
    ASSERT_EQ(kavrin_conversion_note(conversion, 0, &note), KAVRIN_OK);
    EXPECT_STREQ(note.kind, "effect");
    EXPECT_EQ(note.effect, 4);
    EXPECT_EQ(note.count, 1);
    EXPECT_NE(std::string(note.text).find("vibrato"), std::string::npos) << note.text;

    kavrin_song* song = nullptr;
    ASSERT_EQ(kavrin_read_kv(kv, size, &song), KAVRIN_OK) << kavrin_last_error();
    kavrin::Song expected = *kavrin::readKv({kv, size}).song;
    kavrin_conversion_free(conversion);  // the song holds its own bytes

    ASSERT_EQ(kavrin_song_order_count(song), expected.orders.size());
    for (std::size_t k = 0; k < expected.orders.size(); ++k) EXPECT_EQ(kavrin_song_order(song, k), expected.orders[k]);
    ASSERT_EQ(kavrin_song_pattern_count(song), expected.patterns.size());
    for (std::size_t p = 0; p < expected.patterns.size(); ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int slot = 0; slot < 8; ++slot) {
                kavrin_event event{};
                ASSERT_EQ(kavrin_song_event(song, p, row, slot, &event), KAVRIN_OK);
                const kavrin::Event& e = expected.patterns[p].rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(slot)];
                EXPECT_EQ(event.code, e.code);
                EXPECT_EQ(event.argument, e.argument);
                EXPECT_EQ(event.value, e.value);
                EXPECT_EQ(event.volume, e.volume);
            }
        }
    }
    ASSERT_EQ(kavrin_song_sample_count(song), expected.samples.size());
    for (std::size_t k = 0; k < expected.samples.size(); ++k) {
        kavrin_sample sample{};
        ASSERT_EQ(kavrin_song_sample(song, k, &sample), KAVRIN_OK);
        EXPECT_EQ(sample.number, expected.samples[k].number);
        EXPECT_TRUE(std::vector<std::int8_t>(sample.data, sample.data + sample.length) == expected.samples[k].data);
        EXPECT_EQ(sample.loop_start, expected.samples[k].loopStart);
        EXPECT_EQ(sample.loop_end, expected.samples[k].loopEnd);
    }

    kavrin_preview* preview = nullptr;
    ASSERT_EQ(kavrin_preview_open(song, 11025, 0, -1, &preview), KAVRIN_OK) << kavrin_last_error();
    kavrin_song_free(song);  // the preview holds its own copy
    kavrin::Preview cpp(expected, {.rate = 11025});
    ASSERT_EQ(kavrin_preview_channels(preview), 2);
    ASSERT_EQ(kavrin_preview_total_frames(preview), cpp.totalFrames());
    std::vector<std::int16_t> block(2 * 777);
    std::vector<std::int16_t> cppBlock(2 * 777);
    while (std::size_t frames = kavrin_preview_render(preview, block.data(), 777)) {
        ASSERT_EQ(cpp.render(cppBlock), frames);
        ASSERT_TRUE(block == cppBlock || frames < 777);
    }
    EXPECT_EQ(kavrin_preview_frames_done(preview), cpp.totalFrames());
    kavrin_preview_free(preview);
}

// The report through the C API gives the C++ report's changes and places.
TEST(CApi, ReportGivesTheChangesAndTheirPlaces) {
    Bytes module = demoModule();
    kavrin::ModuleReport expected = kavrin::reportModule(module);
    ASSERT_TRUE(expected);
    kavrin_report* report = nullptr;
    ASSERT_EQ(kavrin_report_module(module.data(), module.size(), &report), KAVRIN_OK) << kavrin_last_error();
    EXPECT_EQ(std::string(kavrin_report_title(report)), expected.title);
    EXPECT_DOUBLE_EQ(kavrin_report_kv_seconds(report), expected.kvSeconds);
    EXPECT_DOUBLE_EQ(kavrin_report_tracker_seconds(report), expected.trackerSeconds);
    ASSERT_EQ(kavrin_report_change_count(report), expected.changes.size());
    ASSERT_FALSE(expected.changes.empty());  // the demo's vibrato
    for (std::size_t k = 0; k < expected.changes.size(); ++k) {
        const kavrin::Change& from = expected.changes[k];
        kavrin_change change{};
        ASSERT_EQ(kavrin_report_change(report, k, &change), KAVRIN_OK);
        EXPECT_EQ(change.kind, from.kind);
        EXPECT_EQ(change.effect, from.effect);
        EXPECT_EQ(change.count, from.count);
        EXPECT_EQ(change.what, from.what);
        EXPECT_EQ(change.advice, from.advice);
        ASSERT_EQ(change.place_count, from.places.size());
        for (std::size_t p = 0; p < change.place_count; ++p) {
            kavrin_place place{};
            ASSERT_EQ(kavrin_report_place(report, k, p, &place), KAVRIN_OK);
            EXPECT_EQ(place.pattern, from.places[p].pattern);
            EXPECT_EQ(place.row, from.places[p].row);
            EXPECT_EQ(place.channel, from.places[p].channel);
            EXPECT_EQ(place.effect, from.places[p].effect);
            EXPECT_EQ(place.parameter, from.places[p].parameter);
        }
        kavrin_place beyond{};
        EXPECT_EQ(kavrin_report_place(report, k, change.place_count, &beyond), KAVRIN_INVALID_ARGUMENT);
    }
    kavrin_change none{};
    EXPECT_EQ(kavrin_report_change(report, expected.changes.size(), &none), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(std::string(kavrin_report_text(report)), expected.text);
    EXPECT_EQ(std::string(kavrin_report_json(report)), expected.json);
    kavrin_report_free(report);

    // Named, the text and JSON are the C++ API's for that name, which kvinfo's are.
    kavrin::ModuleReport named = kavrin::reportModule(module, "demo.mod");
    ASSERT_EQ(kavrin_report_module_named(module.data(), module.size(), "demo.mod", &report), KAVRIN_OK);
    EXPECT_EQ(std::string(kavrin_report_text(report)), named.text);
    EXPECT_EQ(std::string(kavrin_report_json(report)), named.json);
    EXPECT_EQ(named.text.rfind("demo.mod: MOD module, ", 0), 0u) << named.text;
    kavrin_report_free(report);
    EXPECT_STREQ(kavrin_report_text(nullptr), "");

    Bytes notAModule(2000, 7);
    EXPECT_EQ(kavrin_report_module(notAModule.data(), notAModule.size(), &report), KAVRIN_NOT_A_MODULE);
    EXPECT_EQ(report, nullptr);
    kavrin_report_free(nullptr);
}

Bytes withTag(const char* tag) {
    ModBuilder mod;
    mod.tag(tag);
    mod.orders({0});
    return mod.build();
}

// Each failure: its status, a message naming the reason, and no handle.
TEST(CApi, FailuresGiveAStatusAndAMessage) {
    Bytes sixChannels = withTag("6CHN");
    kavrin_conversion* conversion = reinterpret_cast<kavrin_conversion*>(&sixChannels);
    EXPECT_EQ(kavrin_convert(sixChannels.data(), sixChannels.size(), &conversion), KAVRIN_NOT_A_MODULE);
    EXPECT_EQ(conversion, nullptr);
    EXPECT_NE(std::string(kavrin_last_error()).find("6-channel"), std::string::npos) << kavrin_last_error();
    EXPECT_EQ(kavrin_last_fault_offset(), -1);

    ModBuilder mod;
    mod.orders({0});
    mod.sample(1, {.lengthWords = 32768});
    Bytes tooLong = mod.build();
    EXPECT_EQ(kavrin_convert(tooLong.data(), tooLong.size(), &conversion), KAVRIN_REFUSED);
    EXPECT_NE(std::string(kavrin_last_error()).find("65534"), std::string::npos) << kavrin_last_error();

    Bytes kv = kavrin::convert(demoModule()).kv;
    kv[7] = 9;  // the order chunk's type
    kavrin_song* song = nullptr;
    EXPECT_EQ(kavrin_read_kv(kv.data(), kv.size(), &song), KAVRIN_INVALID_KV);
    EXPECT_EQ(song, nullptr);
    kavrin::KvRead read = kavrin::readKv(kv);
    EXPECT_EQ(kavrin_last_fault_offset(), read.fault.offset);
    EXPECT_EQ(std::string(kavrin_last_error()), "not a valid KV file: " + read.fault.message());

    // An empty buffer is an empty file; a missing one with a size is misuse.
    EXPECT_EQ(kavrin_convert(nullptr, 0, &conversion), KAVRIN_NOT_A_MODULE);
    EXPECT_EQ(kavrin_convert(nullptr, 5, &conversion), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_convert(sixChannels.data(), sixChannels.size(), nullptr), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_read_kv(nullptr, 0, &song), KAVRIN_INVALID_KV);
    EXPECT_EQ(kavrin_last_fault_offset(), 0);

    Bytes good = kavrin::convert(demoModule()).kv;
    ASSERT_EQ(kavrin_read_kv(good.data(), good.size(), &song), KAVRIN_OK);
    kavrin_preview* preview = nullptr;
    EXPECT_EQ(kavrin_preview_open(song, 4000, 0, -1, &preview), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(preview, nullptr);
    EXPECT_NE(std::string(kavrin_last_error()).find("rate"), std::string::npos) << kavrin_last_error();
    EXPECT_EQ(kavrin_preview_open(nullptr, 44100, 0, -1, &preview), KAVRIN_INVALID_ARGUMENT);

    kavrin_event event{};
    kavrin_sample sample{};
    EXPECT_EQ(kavrin_song_event(song, 0, 64, 0, &event), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_song_event(song, 0, 0, 8, &event), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_song_event(song, 999, 0, 0, &event), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_song_sample(song, 99, &sample), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_song_order(song, 1000), -1);
    kavrin_song_free(song);

    // Frees and queries take NULL.
    kavrin_conversion_free(nullptr);
    kavrin_song_free(nullptr);
    kavrin_preview_free(nullptr);
    EXPECT_EQ(kavrin_song_pattern_count(nullptr), 0u);
    EXPECT_EQ(kavrin_preview_render(nullptr, nullptr, 10), 0u);
}

TEST(CApi, StatusTextsAreDistinct) {
    std::vector<std::string> texts;
    for (kavrin_status status : {KAVRIN_OK, KAVRIN_NOT_A_MODULE, KAVRIN_REFUSED, KAVRIN_INVALID_KV,
                                 KAVRIN_INVALID_ARGUMENT, KAVRIN_OUT_OF_MEMORY}) {
        std::string text = kavrin_status_text(status);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
        texts.push_back(text);
    }
}

}  // namespace
