// The C API through its handles: the same bytes as the C++ API, a status and a message for
// every failure, the handle left NULL, and no call that crashes on a NULL or a bad index.
#include <kavrin/kavrin_c.h>

#include <kavrin/kavrin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lib/api/allocation_seam.h"
#include "lib/report/change_kinds.h"
#include "modbuild/mod_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the file named by KAVRIN_DEMO_MODULE in one pass. Binary mode keeps the bytes as they are
// on platforms that translate line ends. If the file does not open, the stream yields nothing and
// the result is empty, so a test built on it fails at its first conversion rather than here.
Bytes demoModule() {
    std::ifstream in(KAVRIN_DEMO_MODULE, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(CApi, VersionMatchesTheCppApi) {
    EXPECT_STREQ(kavrin_version(), kavrin::versionText());
    // Checks the header's three macros against the number the library returns, so a header and a
    // library out of step show up here. Major 1, minor 2 and patch 3 would give 10203, so minor
    // and patch must each stay below 100 for the numbers to sort as versions.
    EXPECT_EQ(kavrin_version_number(),
              KAVRIN_VERSION_MAJOR * 10000 + KAVRIN_VERSION_MINOR * 100 + KAVRIN_VERSION_PATCH);
}

// Walks the whole chain: module bytes to a conversion, its KV bytes to a song, the song to a
// preview. At each stage the result is held against the C++ API's for the same input, and a handle
// is freed as soon as the next one no longer needs it, which proves that the later handle does not
// borrow from it.
TEST(CApi, ConvertReadAndPreviewTheDemo) {
    Bytes module = demoModule();
    kavrin_conversion* conversion = nullptr;
    ASSERT_EQ(kavrin_convert(module.data(), module.size(), &conversion), KAVRIN_OK) << kavrin_last_error();
    ASSERT_NE(conversion, nullptr);
    std::size_t size = 0;
    // The pointer belongs to the conversion, so kv may be used only until kavrin_conversion_free
    // below.
    const std::uint8_t* kv = kavrin_conversion_kv(conversion, &size);
    EXPECT_TRUE(Bytes(kv, kv + size) == kavrin::convert(module).kv);

    // An ASSERT, since the reads by index that follow make sense only if the counts agree. The
    // same pattern guards the loops over orders, patterns and samples, where an unequal count
    // would index past the C++ vectors.
    ASSERT_EQ(kavrin_conversion_note_count(conversion), kavrin::convert(module).notes.size());
    kavrin_note note = KAVRIN_NOTE_INIT;
    ASSERT_EQ(kavrin_conversion_note(conversion, 0, &note), KAVRIN_OK);
    EXPECT_STREQ(note.kind, "effect");
    EXPECT_EQ(note.effect, 4);
    EXPECT_EQ(note.count, 1);
    EXPECT_NE(std::string(note.text).find("vibrato"), std::string::npos) << note.text;

    kavrin_song* song = nullptr;
    ASSERT_EQ(kavrin_read_kv(kv, size, &song), KAVRIN_OK) << kavrin_last_error();
    // The C++ song has to be read before the conversion is freed, because kv still points into it.
    // The song is copied out of the temporary result, so it stays usable to the end of the test.
    kavrin::Song expected = *kavrin::readKv({kv, size}).song;
    kavrin_conversion_free(conversion);  // the song holds its own bytes

    ASSERT_EQ(kavrin_song_order_count(song), expected.orders.size());
    for (std::size_t k = 0; k < expected.orders.size(); ++k) EXPECT_EQ(kavrin_song_order(song, k), expected.orders[k]);
    ASSERT_EQ(kavrin_song_pattern_count(song), expected.patterns.size());
    for (std::size_t p = 0; p < expected.patterns.size(); ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int slot = 0; slot < 8; ++slot) {
                // A new struct for each cell, so a call that returned KAVRIN_OK without filling it
                // could not pass on the values left by the cell before.
                kavrin_event event = KAVRIN_EVENT_INIT;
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
        kavrin_sample sample = KAVRIN_SAMPLE_INIT;
        ASSERT_EQ(kavrin_song_sample(song, k, &sample), KAVRIN_OK);
        EXPECT_EQ(sample.number, expected.samples[k].number);
        // The C struct gives a pointer and a length in signed bytes. Both are used to build a
        // vector, so the comparison covers the length as well as the contents.
        EXPECT_TRUE(std::vector<std::int8_t>(sample.data, sample.data + sample.length) == expected.samples[k].data);
        EXPECT_EQ(sample.loop_start, expected.samples[k].loopStart);
        EXPECT_EQ(sample.loop_end, expected.samples[k].loopEnd);
    }

    kavrin_preview* preview = nullptr;
    ASSERT_EQ(kavrin_preview_open(song, 11025, 0, -1, &preview), KAVRIN_OK) << kavrin_last_error();
    kavrin_song_free(song);  // the preview holds its own copy
    // Only the rate is set here, so the 0 and -1 passed to kavrin_preview_open have to mean the
    // same as the C++ defaults for the frame counts and blocks below to agree.
    kavrin::Preview cpp(expected, {.rate = 11025});
    ASSERT_EQ(kavrin_preview_channels(preview), 2);
    ASSERT_EQ(kavrin_preview_total_frames(preview), cpp.totalFrames());
    // A frame is one value for each of the two channels, so 777 frames need 1554 values. The C
    // call takes its size in frames, while the C++ call works it out from the length of the
    // vector.
    std::vector<std::int16_t> block(2 * 777);
    std::vector<std::int16_t> cppBlock(2 * 777);
    // Both previews advance by one block a round, so they stay in step, and a return of 0 ends the
    // loop. A full block is compared value by value. The last block may be shorter than 777 frames
    // and is then held to its frame count.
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
    // Without at least one change the loop below would have nothing to compare and would pass
    // whatever the C API returned.
    ASSERT_FALSE(expected.changes.empty());  // the demo's vibrato
    for (std::size_t k = 0; k < expected.changes.size(); ++k) {
        const kavrin::Change& from = expected.changes[k];
        kavrin_change change = KAVRIN_CHANGE_INIT;
        ASSERT_EQ(kavrin_report_change(report, k, &change), KAVRIN_OK);
        EXPECT_EQ(change.kind, from.kind);
        EXPECT_EQ(change.effect, from.effect);
        EXPECT_EQ(change.count, from.count);
        EXPECT_EQ(change.what, from.what);
        EXPECT_EQ(change.advice, from.advice);
        // Must hold before the inner loop, which uses the C count to index the C++ places.
        ASSERT_EQ(change.place_count, from.places.size());
        for (std::size_t p = 0; p < change.place_count; ++p) {
            kavrin_place place = KAVRIN_PLACE_INIT;
            ASSERT_EQ(kavrin_report_place(report, k, p, &place), KAVRIN_OK);
            EXPECT_EQ(place.pattern, from.places[p].pattern);
            EXPECT_EQ(place.row, from.places[p].row);
            EXPECT_EQ(place.channel, from.places[p].channel);
            EXPECT_EQ(place.effect, from.places[p].effect);
            EXPECT_EQ(place.parameter, from.places[p].parameter);
        }
        // The valid places are 0 to place_count - 1, so place_count itself is the first index to
        // be refused.
        kavrin_place beyond = KAVRIN_PLACE_INIT;
        EXPECT_EQ(kavrin_report_place(report, k, change.place_count, &beyond), KAVRIN_INVALID_ARGUMENT);
    }
    kavrin_change none = KAVRIN_CHANGE_INIT;
    EXPECT_EQ(kavrin_report_change(report, expected.changes.size(), &none), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(std::string(kavrin_report_text(report)), expected.text);
    EXPECT_EQ(std::string(kavrin_report_json(report)), expected.json);
    kavrin_report_free(report);

    // Named, the text and JSON are the C++ API's for that name, which kvinfo's are.
    kavrin::ModuleReport named = kavrin::reportModule(module, "demo.mod");
    // The handle was freed just above, so the variable can be filled again without a leak. It is
    // freed once more below, before the failing call.
    ASSERT_EQ(kavrin_report_module_named(module.data(), module.size(), "demo.mod", &report), KAVRIN_OK);
    EXPECT_EQ(std::string(kavrin_report_text(report)), named.text);
    EXPECT_EQ(std::string(kavrin_report_json(report)), named.json);
    // rfind with a start of 0 can match only at the beginning, so this asks whether the text
    // starts with the name and the format.
    EXPECT_EQ(named.text.rfind("demo.mod: MOD module, ", 0), 0u) << named.text;
    kavrin_report_free(report);
    EXPECT_STREQ(kavrin_report_text(nullptr), "");

    // 2000 bytes are more than the 1084 of a MOD header, so the refusal comes from the contents,
    // as the tag at offset 1080 reads as four bytes of 7, and not from the length.
    Bytes notAModule(2000, 7);
    EXPECT_EQ(kavrin_report_module(notAModule.data(), notAModule.size(), &report), KAVRIN_NOT_A_MODULE);
    // The variable still held the address of the freed report, so NULL here shows that the failing
    // call itself cleared it.
    EXPECT_EQ(report, nullptr);
    kavrin_report_free(nullptr);
}

// Builds a small module that plays pattern 0 and carries the given tag, so that the tag is what
// decides how the library takes it.
Bytes withTag(const char* tag) {
    ModBuilder mod;
    mod.tag(tag);
    mod.orders({0});
    return mod.build();
}

// Each failure: its status, a message naming the reason, and no handle.
TEST(CApi, FailuresGiveAStatusAndAMessage) {
    Bytes sixChannels = withTag("6CHN");
    // Starts the handle as an address that is not NULL, so the check below can pass only if the
    // failing call writes to it. The pointer is never followed.
    kavrin_conversion* conversion = reinterpret_cast<kavrin_conversion*>(&sixChannels);
    EXPECT_EQ(kavrin_convert(sixChannels.data(), sixChannels.size(), &conversion), KAVRIN_NOT_A_MODULE);
    EXPECT_EQ(conversion, nullptr);
    EXPECT_NE(std::string(kavrin_last_error()).find("6-channel"), std::string::npos) << kavrin_last_error();
    // A module that is not recognised has no fault offset to give, and -1 says so. Offset 0 could
    // not serve, since it is a real answer for a KV file, as the empty one below shows.
    EXPECT_EQ(kavrin_last_fault_offset(), -1);

    ModBuilder mod;
    mod.orders({0});
    // Length is given in words of two bytes: 32768 words are 65536 bytes, just over the 65534 that
    // the message must name.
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
    // The expected offset and message are taken from the C++ reader on the same damaged bytes, so
    // this test need not be edited when the reader's wording changes. The C API adds only the
    // prefix in front.
    EXPECT_EQ(kavrin_last_fault_offset(), read.fault.offset);
    EXPECT_EQ(std::string(kavrin_last_error()), "not a valid KV file: " + read.fault.message());

    // An empty buffer is an empty file; a missing one with a size is misuse.
    EXPECT_EQ(kavrin_convert(nullptr, 0, &conversion), KAVRIN_NOT_A_MODULE);
    EXPECT_EQ(kavrin_convert(nullptr, 5, &conversion), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_convert(sixChannels.data(), sixChannels.size(), nullptr), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_read_kv(nullptr, 0, &song), KAVRIN_INVALID_KV);
    EXPECT_EQ(kavrin_last_fault_offset(), 0);

    // A sound song is needed from here on, so that each call below has one thing wrong with it and
    // its refusal can have no other cause.
    Bytes good = kavrin::convert(demoModule()).kv;
    ASSERT_EQ(kavrin_read_kv(good.data(), good.size(), &song), KAVRIN_OK);
    kavrin_preview* preview = nullptr;
    // The rate of 4000 is what is refused: the song, and the 0 and -1 after it, are as in the demo
    // test, where 11025 opens.
    EXPECT_EQ(kavrin_preview_open(song, 4000, 0, -1, &preview), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(preview, nullptr);
    EXPECT_NE(std::string(kavrin_last_error()).find("rate"), std::string::npos) << kavrin_last_error();
    EXPECT_EQ(kavrin_preview_open(nullptr, 44100, 0, -1, &preview), KAVRIN_INVALID_ARGUMENT);

    kavrin_event event = KAVRIN_EVENT_INIT;
    kavrin_sample sample = KAVRIN_SAMPLE_INIT;
    // Rows run from 0 to 63 and slots from 0 to 7, so 64 and 8 are the first values outside. The
    // other two indexes are in range in these two calls, and in the next one only the pattern is
    // out.
    EXPECT_EQ(kavrin_song_event(song, 0, 64, 0, &event), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_song_event(song, 0, 0, 8, &event), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_song_event(song, 999, 0, 0, &event), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_song_sample(song, 99, &sample), KAVRIN_INVALID_ARGUMENT);
    // This call returns the order itself and has no status to give, so a bad index is answered
    // with -1, which no pattern number can be.
    EXPECT_EQ(kavrin_song_order(song, 1000), -1);
    kavrin_song_free(song);

    // Frees and queries take NULL.
    kavrin_conversion_free(nullptr);
    kavrin_song_free(nullptr);
    kavrin_preview_free(nullptr);
    EXPECT_EQ(kavrin_song_pattern_count(nullptr), 0u);
    // A caller's render loop ends on 0, so a NULL preview looks like a finished one and the NULL
    // buffer goes unwritten in spite of the 10 frames asked for.
    EXPECT_EQ(kavrin_preview_render(nullptr, nullptr, 10), 0u);
}

TEST(CApi, StatusTextsAreDistinct) {
    std::vector<std::string> texts;
    // The list is kept by hand: a status added to the header is checked only once it is added
    // here.
    for (kavrin_status status : {KAVRIN_OK, KAVRIN_NOT_A_MODULE, KAVRIN_REFUSED, KAVRIN_INVALID_KV,
                                 KAVRIN_INVALID_ARGUMENT, KAVRIN_OUT_OF_MEMORY, KAVRIN_READ_FAILED,
                                 KAVRIN_WRITE_FAILED, KAVRIN_TARGET_REFUSED}) {
        std::string text = kavrin_status_text(status);
        EXPECT_FALSE(text.empty());
        // Each text is looked for among those already gathered and added afterwards, so any two
        // that are equal fail at the second one, which is printed.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
        texts.push_back(text);
    }
}

// An index one past the end is refused and the struct left as it was; so is a struct too
// small for this header's.
TEST(CApi, IndexAtTheCountIsRefused) {
    Bytes module = demoModule();
    kavrin_conversion* conversion = nullptr;
    ASSERT_EQ(kavrin_convert(module.data(), module.size(), &conversion), KAVRIN_OK);
    std::size_t count = kavrin_conversion_note_count(conversion);
    // A count of 0 would make count - 1 below wrap round to the largest size_t. The order counts
    // further down are guarded for the same reason.
    ASSERT_GT(count, 0u);
    kavrin_note note = KAVRIN_NOTE_INIT;
    // A marker put in place of the initial value, so that a refused call that still wrote to the
    // struct would be noticed.
    note.text = "untouched";
    EXPECT_EQ(kavrin_conversion_note(conversion, count, &note), KAVRIN_INVALID_ARGUMENT);
    EXPECT_STREQ(note.text, "untouched");
    EXPECT_EQ(kavrin_conversion_note(conversion, count - 1, &note), KAVRIN_OK);
    kavrin_note small = KAVRIN_NOTE_INIT;
    // One byte short of the struct this header declares, the closest size that must be refused.
    // Index 0 is valid, so the size is the only cause.
    small.struct_size = sizeof(kavrin_note) - 1;
    EXPECT_EQ(kavrin_conversion_note(conversion, 0, &small), KAVRIN_INVALID_ARGUMENT);

    std::size_t kvSize = 0;
    const std::uint8_t* kv = kavrin_conversion_kv(conversion, &kvSize);
    kavrin_song* song = nullptr;
    // The song is read while the conversion is still alive, since kv points into it. Both can then
    // be freed in either order.
    ASSERT_EQ(kavrin_read_kv(kv, kvSize, &song), KAVRIN_OK);
    std::size_t orders = kavrin_song_order_count(song);
    ASSERT_GT(orders, 0u);
    EXPECT_GE(kavrin_song_order(song, orders - 1), 0);
    EXPECT_EQ(kavrin_song_order(song, orders), -1);
    EXPECT_EQ(kavrin_song_order(nullptr, 0), -1);
    kavrin_sample sample = KAVRIN_SAMPLE_INIT;
    EXPECT_EQ(kavrin_song_sample(song, kavrin_song_sample_count(song), &sample), KAVRIN_INVALID_ARGUMENT);
    kavrin_song_free(song);
    kavrin_conversion_free(conversion);

    kavrin_report* report = nullptr;
    ASSERT_EQ(kavrin_report_module(module.data(), module.size(), &report), KAVRIN_OK);
    std::size_t reportOrders = kavrin_report_order_count(report);
    ASSERT_GT(reportOrders, 0u);
    EXPECT_GE(kavrin_report_order(report, reportOrders - 1), 0);
    EXPECT_EQ(kavrin_report_order(report, reportOrders), -1);
    kavrin_module_sample header = KAVRIN_MODULE_SAMPLE_INIT;
    EXPECT_EQ(kavrin_report_sample(report, kavrin_report_sample_count(report), &header), KAVRIN_INVALID_ARGUMENT);
    kavrin_report_free(report);
}

// A library that knows a struct bigger than the caller's fills only the caller's part;
// here the caller's is bigger, and what lies past this header's struct stays untouched.
TEST(CApi, AStructFromANewerHeaderKeepsItsTail) {
    Bytes module = demoModule();
    kavrin_conversion* conversion = nullptr;
    ASSERT_EQ(kavrin_convert(module.data(), module.size(), &conversion), KAVRIN_OK);
    struct Newer {
        // The note has to come first: the library is handed its address and sees the larger struct
        // only through struct_size.
        kavrin_note note;
        std::uint64_t later;
    } newer{};
    // newer{} sets everything to zero and KAVRIN_NOTE_INIT is not used, so the size must be
    // written by hand. It is the size of the whole struct, larger than the kavrin_note this header
    // knows.
    newer.note.struct_size = sizeof newer;
    newer.later = 0x1234;
    ASSERT_EQ(kavrin_conversion_note(conversion, 0, &newer.note), KAVRIN_OK);
    // The size is the caller's to set. A library that wrote back its own would leave the caller
    // with a struct that claims to be smaller than it is.
    EXPECT_EQ(newer.note.struct_size, sizeof newer);
    EXPECT_STREQ(newer.note.kind, "effect");
    EXPECT_EQ(newer.later, 0x1234u);
    kavrin_conversion_free(conversion);
}

// Each kind's C code is its place in the library's table, and the key names the same kind.
TEST(CApi, ChangeKindCodesFollowTheTable) {
    // Each row is looked up by its code, so the order of the rows here does not matter. What
    // matters is that the codes match the order of CHANGE_KINDS.
    const std::pair<kavrin_change_kind, const char*> codes[] = {
        {KAVRIN_CHANGE_REFUSED, "refused"},
        {KAVRIN_CHANGE_SONG_LENGTH, "song-length"},
        {KAVRIN_CHANGE_MISSING_PATTERN, "missing-pattern"},
        {KAVRIN_CHANGE_SHORT_FILE, "short-file"},
        {KAVRIN_CHANGE_EXTRA_PATTERNS, "extra-patterns"},
        {KAVRIN_CHANGE_MISSING_SAMPLE_DATA, "missing-sample-data"},
        {KAVRIN_CHANGE_TRAILING_BYTES, "trailing-bytes"},
        {KAVRIN_CHANGE_SAMPLE_VOLUME, "sample-volume"},
        {KAVRIN_CHANGE_SAMPLE_TOO_LONG, "sample-too-long"},
        {KAVRIN_CHANGE_NOT_EXAMINED, "not-examined"},
        {KAVRIN_CHANGE_LOOP_OUTSIDE_SAMPLE, "loop-outside-sample"},
        {KAVRIN_CHANGE_EFFECT, "effect"},
        {KAVRIN_CHANGE_INSTRUMENT_WITHOUT_NOTE, "instrument-without-note"},
        {KAVRIN_CHANGE_INSTRUMENT_ABOVE_31, "instrument-above-31"},
        {KAVRIN_CHANGE_PITCH_SLIDE_SPEED, "pitch-slide-speed"},
        {KAVRIN_CHANGE_VOLUME_SLIDE_SPEED, "volume-slide-speed"},
        {KAVRIN_CHANGE_FINETUNE, "finetune"},
        {KAVRIN_CHANGE_LOW_PERIOD, "low-period"},
        {KAVRIN_CHANGE_PORTA_NEVER_MOVES, "porta-never-moves"},
        {KAVRIN_CHANGE_PORTA_OTHER_TARGET, "porta-other-target"},
        {KAVRIN_CHANGE_PORTA_SHARED_SPEED, "porta-shared-speed"},
        {KAVRIN_CHANGE_PORTA_INSTRUMENT_VOLUME, "porta-instrument-volume"},
        {KAVRIN_CHANGE_SILENT_NOTE, "silent-note"},
        {KAVRIN_CHANGE_INSTRUMENT_RESTART, "instrument-restart"},
        {KAVRIN_CHANGE_INSTRUMENT_PITCH_JUMP, "instrument-pitch-jump"},
        {KAVRIN_CHANGE_NOTE_NOT_RESTARTED, "note-not-restarted"},
        {KAVRIN_CHANGE_SET_VOLUME_ABOVE_64, "set-volume-above-64"},
        {KAVRIN_CHANGE_SONG_TIMING, "song-timing"},
        {KAVRIN_CHANGE_PORTA_ODD_SPEED, "porta-odd-speed"},
        {KAVRIN_CHANGE_FINETUNE_SLIGHT, "finetune-slight"},
        {KAVRIN_CHANGE_ADAPT_OTHER_SPEED, "adapt-other-speed"},
        {KAVRIN_CHANGE_VOLUME_SLIDE_ROW_START, "volume-slide-row-start"},
    };
    // Makes a kind added to the enum fail here until it has a row in this list. Without it the new
    // code would go unchecked.
    ASSERT_EQ(std::size(codes), static_cast<std::size_t>(KAVRIN_CHANGE_KIND_COUNT));
    for (const auto& [code, key] : codes) {
        EXPECT_STREQ(CHANGE_KINDS[static_cast<std::size_t>(code)].key, key) << code;
    }
}

// A module with one change heard and one heard only side by side: the C report says
// which is which, as the library's table does, and gives each its code.
TEST(CApi, SlightChangesAreMarkedSlight) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 200, .volume = 64});
    mod.orders({0});
    // A note for the portamento in the next row to slide from. The order of arguments is pattern,
    // row, channel, then the cell's period, instrument, effect and parameter.
    mod.cell(0, 0, 1, cellOf(428, 1));
    mod.cell(0, 1, 1, cellOf(404, 0, 3, 3));   // tone portamento of odd speed: slight
    mod.cell(0, 2, 2, cellOf(428, 1, 4, 0x44));  // vibrato: heard
    Bytes module = mod.build();
    kavrin_report* report = nullptr;
    ASSERT_EQ(kavrin_report_module(module.data(), module.size(), &report), KAVRIN_OK) << kavrin_last_error();
    int heard = 0, slight = 0;
    for (std::size_t k = 0; k < kavrin_report_change_count(report); ++k) {
        kavrin_change change = KAVRIN_CHANGE_INIT;
        ASSERT_EQ(kavrin_report_change(report, k, &change), KAVRIN_OK);
        // The code is used as an index on the next line, where a negative one would turn into a
        // huge size_t and read outside the table.
        ASSERT_GE(change.code, 0) << change.kind;
        const ChangeKindInfo& info = CHANGE_KINDS[static_cast<std::size_t>(change.code)];
        EXPECT_STREQ(info.key, change.kind);
        EXPECT_EQ(change.slight, info.severity == Severity::Slight ? 1 : 0) << change.kind;
        (change.slight ? slight : heard) += 1;
    }
    // Both counts must be above 0, or the loop would have compared the slight mark with the table
    // for one severity alone.
    EXPECT_GT(heard, 0);
    EXPECT_GT(slight, 0);
    kavrin_report_free(report);
}

// The header's check, as quick as the header: the outcome, the title and the tag, and
// the reason where the module does not convert.
TEST(CApi, CheckModuleSaysWhatTheHeaderSays) {
    ModBuilder mod;
    mod.title("a tune");
    mod.orders({0});
    mod.sample(1, {.lengthWords = 32768});
    Bytes tooLong = mod.build();
    struct Case {
        Bytes bytes;
        kavrin_status outcome;
        // The tag expected back, also where the module is not accepted: 6CHN is reported although
        // it does not convert. Ten bytes end long before offset 1080, where a tag would stand, so
        // that case gives an empty string.
        const char* tag;
    } cases[] = {
        {demoModule(), KAVRIN_OK, "M.K."},
        {tooLong, KAVRIN_REFUSED, "M.K."},
        {withTag("6CHN"), KAVRIN_NOT_A_MODULE, "6CHN"},
        {Bytes(10, 'x'), KAVRIN_NOT_A_MODULE, ""},
    };
    for (const Case& c : cases) {
        kavrin_module_check check = KAVRIN_MODULE_CHECK_INIT;
        // The outcome comes back twice, as the return value and in the struct, and the two must
        // agree. KAVRIN_REFUSED and KAVRIN_NOT_A_MODULE therefore still fill the struct, unlike
        // KAVRIN_INVALID_ARGUMENT.
        EXPECT_EQ(kavrin_check_module(c.bytes.data(), c.bytes.size(), &check), c.outcome);
        EXPECT_EQ(check.outcome, c.outcome);
        EXPECT_STREQ(check.tag, c.tag);
        kavrin::ModuleCheck cpp = kavrin::checkModule(c.bytes);
        EXPECT_EQ(std::string(check.title), cpp.title);
        // Only a failure sets the message, so after a success there is no reason to compare it
        // with.
        if (c.outcome != KAVRIN_OK) {
            EXPECT_EQ(std::string(kavrin_last_error()), cpp.reason);
        }
    }
    kavrin_module_check check = KAVRIN_MODULE_CHECK_INIT;
    ASSERT_EQ(kavrin_check_module(tooLong.data(), tooLong.size(), &check), KAVRIN_REFUSED);
    EXPECT_STREQ(check.title, "a tune");
    check.struct_size = 4;
    EXPECT_EQ(kavrin_check_module(tooLong.data(), tooLong.size(), &check), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(kavrin_check_module(tooLong.data(), tooLong.size(), nullptr), KAVRIN_INVALID_ARGUMENT);
}

// A refused module still has its report: the header as the file holds it and the reason.
TEST(CApi, ARefusedModuleHasItsReport) {
    ModBuilder mod;
    mod.title("too long");
    mod.orders({0, 1, 0});
    mod.sample(1, {.lengthWords = 32768, .volume = 40, .name = "big"});
    mod.sample(2, {.lengthWords = 10, .volume = 64});
    Bytes module = mod.build();
    kavrin_report* report = nullptr;
    // kavrin_report_open returns KAVRIN_OK once there is a report, and what became of the module
    // is asked of the report. kavrin_report_module, called on the same bytes further down, returns
    // the refusal as its status and gives no handle.
    ASSERT_EQ(kavrin_report_open(module.data(), module.size(), &report), KAVRIN_OK);
    EXPECT_EQ(kavrin_report_outcome(report), KAVRIN_REFUSED);
    EXPECT_NE(std::string(kavrin_report_reason(report)).find("65534"), std::string::npos) << kavrin_report_reason(report);
    EXPECT_STREQ(kavrin_report_title(report), "too long");
    EXPECT_STREQ(kavrin_report_tag(report), "M.K.");
    EXPECT_EQ(kavrin_report_song_length(report), 3);
    // Three orders for two patterns: the list is given as played, 0 1 0, and is not reduced to the
    // patterns it names.
    ASSERT_EQ(kavrin_report_order_count(report), 3u);
    EXPECT_EQ(kavrin_report_order(report, 1), 1);
    ASSERT_EQ(kavrin_report_sample_count(report), 2u);
    kavrin_module_sample sample = KAVRIN_MODULE_SAMPLE_INIT;
    ASSERT_EQ(kavrin_report_sample(report, 0, &sample), KAVRIN_OK);
    // Index 0 holds sample number 1: the index counts from 0 and the number from 1, as in the
    // module.
    EXPECT_EQ(sample.number, 1);
    EXPECT_STREQ(sample.name, "big");
    // In bytes, so the 32768 words given above come back as 65536, the full length from the header
    // even though it is too long to convert.
    EXPECT_EQ(sample.length, 65536);
    EXPECT_EQ(sample.volume, 40);
    // The report's kinds say why: the refusal, the sample, and that the patterns went unread.
    const kavrin_change_kind why[] = {KAVRIN_CHANGE_REFUSED, KAVRIN_CHANGE_SAMPLE_TOO_LONG, KAVRIN_CHANGE_NOT_EXAMINED};
    // Exactly these three changes and in this order, since the loop compares them one by one by
    // index.
    ASSERT_EQ(kavrin_report_change_count(report), std::size(why));
    for (std::size_t k = 0; k < std::size(why); ++k) {
        kavrin_change change = KAVRIN_CHANGE_INIT;
        ASSERT_EQ(kavrin_report_change(report, k, &change), KAVRIN_OK);
        EXPECT_EQ(change.code, why[k]) << change.kind;
    }
    kavrin_report_free(report);

    EXPECT_EQ(kavrin_report_module(module.data(), module.size(), &report), KAVRIN_REFUSED);
    EXPECT_EQ(report, nullptr);

    Bytes notAModule(2000, 7);
    ASSERT_EQ(kavrin_report_open(notAModule.data(), notAModule.size(), &report), KAVRIN_OK);
    EXPECT_EQ(kavrin_report_outcome(report), KAVRIN_NOT_A_MODULE);
    EXPECT_NE(std::string(kavrin_report_reason(report)).find("not a MOD module"), std::string::npos);
    EXPECT_EQ(kavrin_report_order_count(report), 0u);
    kavrin_report_free(report);
}

// Memory running out where a handle is made is KAVRIN_OUT_OF_MEMORY, never a misuse, and
// leaves no handle.
TEST(CApi, OutOfMemoryIsSaidAsSuch) {
    Bytes module = demoModule();
    Bytes kv = kavrin::convert(module).kv;
    // The preview call needs a song, so this one has to be made before any allocation is told to
    // fail.
    kavrin_song* good = nullptr;
    ASSERT_EQ(kavrin_read_kv(kv.data(), kv.size(), &good), KAVRIN_OK);
    struct Call {
        const char* name;
        // The four calls fill four different handle types. Taking a void** lets one table hold
        // them all, and each lambda casts it back to the type its function wants.
        std::function<kavrin_status(void**)> run;
    } calls[] = {
        {"convert", [&](void** out) { return kavrin_convert(module.data(), module.size(), reinterpret_cast<kavrin_conversion**>(out)); }},
        {"report", [&](void** out) { return kavrin_report_open(module.data(), module.size(), reinterpret_cast<kavrin_report**>(out)); }},
        {"read_kv", [&](void** out) { return kavrin_read_kv(kv.data(), kv.size(), reinterpret_cast<kavrin_song**>(out)); }},
        {"preview", [&](void** out) { return kavrin_preview_open(good, 8000, 0, -1, reinterpret_cast<kavrin_preview**>(out)); }},
    };
    for (const Call& call : calls) {
        // Starts as a valid address that is no handle, so that NULL afterwards can only come from
        // the failing call.
        void* handle = &module;
        // Set again before each call, so that every one of the four meets the failure at its first
        // handle allocation and none depends on what the one before used up.
        failHandleAllocationAfter(0);
        EXPECT_EQ(call.run(&handle), KAVRIN_OUT_OF_MEMORY) << call.name;
        EXPECT_EQ(handle, nullptr) << call.name;
        EXPECT_STREQ(kavrin_last_error(), "out of memory") << call.name;
    }
    // Turns the failure off again. The setting lives outside this test, so leaving it on would
    // make later tests in the same process fail to get their handles.
    failHandleAllocationAfter(-1);
    kavrin_song_free(good);
}

// ---- Streams and options ----

struct ByteAtATime {
    // Not owned: the bytes must outlive the reader that is given this struct as its context.
    const Bytes* module;
    int failAt = -1;  // the offset whose read fails
};

// Hands over at most one byte however many are asked for, so the library must keep calling until
// it has enough. The largest size_t means failure and 0 means the end. Because no read covers more
// than one byte, a reader going through the file cannot step over failAt, as it could with larger
// reads.
std::size_t readOneByte(void* context, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    auto& from = *static_cast<ByteAtATime*>(context);
    if (offset == from.failAt) return static_cast<std::size_t>(-1);
    if (count == 0 || offset >= static_cast<std::int64_t>(from.module->size())) return 0;
    *buffer = (*from.module)[static_cast<std::size_t>(offset)];
    return 1;
}

struct Collected {
    Bytes bytes;
    std::size_t failAfter = SIZE_MAX;  // fails the write that would pass this many bytes
};

// Takes a write whole or not at all; a result other than 0 reports failure. With failAfter 7 and 5
// bytes held, a write of 4 would make 9, so it returns 1 and the 5 stay as they are. The bytes
// held therefore never exceed failAfter.
int collect(void* context, const std::uint8_t* data, std::size_t size) {
    auto& into = *static_cast<Collected*>(context);
    if (into.bytes.size() + size > into.failAfter) return 1;
    into.bytes.insert(into.bytes.end(), data, data + size);
    return 0;
}

TEST(CApi, StreamsConvertByteForByte) {
    Bytes module = demoModule();
    kavrin::Conversion expected = kavrin::convert(module);
    ByteAtATime source{&module};
    kavrin_reader reader{readOneByte, &source, static_cast<std::int64_t>(module.size())};
    Collected out;
    kavrin_writer writer{collect, &out};
    kavrin_conversion* conversion = nullptr;
    ASSERT_EQ(kavrin_convert_stream(&reader, &writer, nullptr, &conversion), KAVRIN_OK) << kavrin_last_error();
    EXPECT_TRUE(out.bytes == expected.kv);
    ASSERT_EQ(kavrin_conversion_note_count(conversion), expected.notes.size());
    // A value the call has to replace: the bytes went to the writer, so the conversion keeps its
    // notes but reports 0 bytes of KV.
    std::size_t size = 99;
    kavrin_conversion_kv(conversion, &size);
    EXPECT_EQ(size, 0u);
    kavrin_conversion_free(conversion);

    // A file that is no module: nothing written.
    Bytes notAModule(3000, 1);
    ByteAtATime other{&notAModule};
    kavrin_reader otherReader{readOneByte, &other, static_cast<std::int64_t>(notAModule.size())};
    Collected none;
    kavrin_writer noneWriter{collect, &none};
    EXPECT_EQ(kavrin_convert_stream(&otherReader, &noneWriter, nullptr, &conversion), KAVRIN_NOT_A_MODULE);
    // The library has to decide that the input is a module before its first write, or the caller
    // would be left with part of a file.
    EXPECT_TRUE(none.bytes.empty());
}

// A writer or a reader that fails part-way is never reported as a conversion.
TEST(CApi, StreamsThatFailPartWayAreFailures) {
    Bytes module = demoModule();
    std::size_t kvSize = kavrin::convert(module).kv.size();
    // Fails the first write that carries data, one near the start, one half-way, and last a file
    // that lacks only its final byte.
    for (std::size_t failAfter : {std::size_t{0}, std::size_t{7}, kvSize / 2, kvSize - 1}) {
        ByteAtATime source{&module};
        kavrin_reader reader{readOneByte, &source, static_cast<std::int64_t>(module.size())};
        Collected out;
        out.failAfter = failAfter;
        kavrin_writer writer{collect, &out};
        auto* conversion = reinterpret_cast<kavrin_conversion*>(&out);
        EXPECT_EQ(kavrin_convert_stream(&reader, &writer, nullptr, &conversion), KAVRIN_WRITE_FAILED) << failAfter;
        EXPECT_EQ(conversion, nullptr);
        EXPECT_LE(out.bytes.size(), failAfter);
        EXPECT_NE(std::string(kavrin_last_error()).find("writer"), std::string::npos) << kavrin_last_error();
    }
    // The first byte, the first byte of the tag, a byte soon after the 1084-byte header, and the
    // last byte of the file, so that the failure strikes at different stages of reading.
    for (int failAt : {0, 1080, 1100, static_cast<int>(module.size()) - 1}) {
        ByteAtATime source{&module, failAt};
        kavrin_reader reader{readOneByte, &source, static_cast<std::int64_t>(module.size())};
        Collected out;
        kavrin_writer writer{collect, &out};
        kavrin_conversion* conversion = nullptr;
        EXPECT_EQ(kavrin_convert_stream(&reader, &writer, nullptr, &conversion), KAVRIN_READ_FAILED) << failAt;
        EXPECT_EQ(conversion, nullptr);
    }
    kavrin_conversion* conversion = nullptr;
    // A reader with no function is a mistake by the caller, so it is KAVRIN_INVALID_ARGUMENT and
    // not KAVRIN_READ_FAILED, which is for a function that was called and failed.
    kavrin_reader noRead{nullptr, nullptr, 0};
    Collected out;
    kavrin_writer writer{collect, &out};
    EXPECT_EQ(kavrin_convert_stream(&noRead, &writer, nullptr, &conversion), KAVRIN_INVALID_ARGUMENT);
}

// strict and positions mean what kavrin's --strict and --positions mean.
TEST(CApi, OptionsAsTheProgramsOptions) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 100});
    mod.orders({0, 1, 2, 1});
    mod.cell(0, 0, 1, cellOf(428, 1));
    mod.cell(1, 0, 1, cellOf(404, 1));
    mod.cell(2, 0, 1, cellOf(381, 1));
    Bytes whole = mod.build();
    // The sample is 100 words, or 200 bytes, and sample data comes last in a MOD file, so cutting
    // 150 leaves 50 of them while the header and patterns stay whole.
    Bytes cut(whole.begin(), whole.end() - 150);  // sample data missing: damaged

    kavrin_conversion* conversion = nullptr;
    kavrin_options strict = KAVRIN_OPTIONS_INIT;
    strict.strict = 1;
    // NULL options stand for the defaults, under which the damaged module still converts. The same
    // bytes with strict set are refused next, so the option alone makes the difference.
    EXPECT_EQ(kavrin_convert_with(cut.data(), cut.size(), nullptr, &conversion), KAVRIN_OK);
    kavrin_conversion_free(conversion);
    EXPECT_EQ(kavrin_convert_with(cut.data(), cut.size(), &strict, &conversion), KAVRIN_REFUSED);
    EXPECT_EQ(conversion, nullptr);
    EXPECT_NE(std::string(kavrin_last_error()).find("damaged, not converted"), std::string::npos) << kavrin_last_error();
    // strict lets an undamaged module through, which shows that it refuses damage and not
    // conversion as such.
    ASSERT_EQ(kavrin_convert_with(whole.data(), whole.size(), &strict, &conversion), KAVRIN_OK);
    kavrin_conversion_free(conversion);

    kavrin_options slice = KAVRIN_OPTIONS_INIT;
    // Positions count from 0 and both ends belong to the slice. Of the orders 0 1 2 1, positions 1
    // to 2 play patterns 1 and 2, which are then written as 0 and 1.
    slice.positions_first = 1;
    slice.positions_last = 2;
    ASSERT_EQ(kavrin_convert_with(whole.data(), whole.size(), &slice, &conversion), KAVRIN_OK) << kavrin_last_error();
    std::size_t size = 0;
    const std::uint8_t* kv = kavrin_conversion_kv(conversion, &size);
    kavrin::KvRead read = kavrin::readKv({kv, size});
    ASSERT_TRUE(read);
    // Only the patterns the slice plays, renumbered in the order list as the program writes them.
    EXPECT_EQ(read.song->orders, (std::vector<int>{0, 1}));
    EXPECT_EQ(read.song->patterns.size(), 2u);
    kavrin_conversion_free(conversion);

    slice.positions_first = 4;  // the song has positions 0 to 3
    slice.positions_last = 5;
    // The range is well formed but lies outside this song, so the module is refused. The ranges in
    // the loop below are wrong for any song: one runs backwards, one passes 127, the last position
    // a MOD order list can hold, and one starts below 0. Those are KAVRIN_INVALID_ARGUMENT.
    EXPECT_EQ(kavrin_convert_with(whole.data(), whole.size(), &slice, &conversion), KAVRIN_REFUSED);
    EXPECT_NE(std::string(kavrin_last_error()).find("positions 4-5"), std::string::npos) << kavrin_last_error();
    for (auto [first, last] : {std::pair{2, 1}, std::pair{0, 128}, std::pair{-1, 3}}) {
        slice.positions_first = first;
        slice.positions_last = last;
        EXPECT_EQ(kavrin_convert_with(whole.data(), whole.size(), &slice, &conversion), KAVRIN_INVALID_ARGUMENT)
            << first << "-" << last;
    }
    slice.struct_size = 1;
    EXPECT_EQ(kavrin_convert_with(whole.data(), whole.size(), &slice, &conversion), KAVRIN_INVALID_ARGUMENT);
}

// Several threads at once, each on handles of its own, one shared report read by all:
// each thread's last error is its own.
TEST(CApi, ThreadsKeepTheirOwnLastError) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the page's build has no threads";
#endif
    Bytes module = demoModule();
    kavrin_report* shared = nullptr;
    ASSERT_EQ(kavrin_report_module(module.data(), module.size(), &shared), KAVRIN_OK);
    Bytes notAModule(2000, 7);
    Bytes tooLong = [] {
        ModBuilder mod;
        mod.orders({0});
        mod.sample(1, {.lengthWords = 32768});
        return mod.build();
    }();
    // Sized before the threads start, so each writes to a string of its own and no lock is needed.
    // Growing the vector while they run would move the strings under them.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < seen.size(); ++k) {
        // k is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before any of it goes out of
        // scope.
        threads.emplace_back([&, k] {
            const Bytes& bytes = k % 2 == 0 ? notAModule : tooLong;
            for (int round = 0; round < 20; ++round) {
                kavrin_conversion* conversion = nullptr;
                // A result that is not expected ends the thread early and leaves its entry in seen
                // empty, so the search after the join fails for it.
                if (kavrin_convert(bytes.data(), bytes.size(), &conversion) == KAVRIN_OK) return;
                kavrin_conversion* good = nullptr;
                if (kavrin_convert(module.data(), module.size(), &good) != KAVRIN_OK) return;
                kavrin_conversion_free(good);
                kavrin_change change = KAVRIN_CHANGE_INIT;
                if (kavrin_report_change(shared, 0, &change) != KAVRIN_OK) return;
            }
            // Two successful calls stand between the failure and this read, so the message must
            // survive success. It has to be read in this thread, since another thread would get
            // its own.
            seen[k] = kavrin_last_error();
        });
    }
    // The join must come before seen is read and before the shared report is freed, since the
    // threads use both until they end.
    for (std::thread& thread : threads) thread.join();
    for (std::size_t k = 0; k < seen.size(); ++k) {
        // Even threads converted the bytes that are no module and odd ones the sample that is too
        // long, so a message from a neighbour would show as the wrong text.
        EXPECT_NE(seen[k].find(k % 2 == 0 ? "not a MOD module" : "65534"), std::string::npos) << k << ": " << seen[k];
    }
    kavrin_report_free(shared);
}

}  // namespace

namespace {

// What the listener hears first, line by line as the report's text opens with them; none
// for a refused module, NULL past the last.
TEST(CApi, TheListenersLinesComeFirst) {
    ModBuilder mod;
    mod.orders({0});
    mod.sample(1, {.lengthWords = 10, .volume = 64});
    // Effect F with 8E, which is 142, sets a tracker's tempo in the first row, so the whole
    // pattern plays at 142 instead of the default 125.
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1, .effect = 0xF, .param = 0x8E});
    mod.cell(0, 0, 4, {.period = 428, .instrument = 1});
    Bytes module = mod.build();
    kavrin_report* report = nullptr;
    ASSERT_EQ(kavrin_report_module(module.data(), module.size(), &report), KAVRIN_OK);
    ASSERT_EQ(kavrin_report_listener_count(report), 2u);
    // One pattern of 64 rows at 6 ticks is 384 ticks of 2.5 / tempo seconds. At 125 that is 7.68
    // seconds and at 142 it is 6.76. 7.68 / 6.76 is 1.136, so 14 % longer, and 125 / 142 is 0.88,
    // so 12 % slower.
    EXPECT_STREQ(kavrin_report_listener_line(report, 0),
                 "the song lasts 0:07.68 in the game, 0:06.76 in a tracker: 14 % longer; F8E dropped: 12 % slower");
    EXPECT_EQ(std::string(kavrin_report_listener_line(report, 1)).rfind("channel 4 sits on the other side", 0), 0u);
    EXPECT_EQ(kavrin_report_listener_line(report, 2), nullptr);
    std::string text = kavrin_report_text(report);
    // If the listener's part were absent, find would return npos, the largest value, and the
    // comparison would fail, so this checks its presence as well as its place.
    EXPECT_LT(text.find("what the listener hears:\n  the song lasts 0:07.68"), text.find("dropped or changed")) << text;
    kavrin_report_free(report);
    EXPECT_EQ(kavrin_report_listener_count(nullptr), 0u);
    EXPECT_EQ(kavrin_report_listener_line(nullptr, 0), nullptr);

    // The builder still holds the notes that gave two lines above. Only a second sample of 65536
    // bytes is added, so the count of 0 comes from the refusal. The report has to be opened with
    // kavrin_report_open, as kavrin_report_module gives no handle for such a module.
    mod.sample(2, {.lengthWords = 32768, .volume = 40});
    Bytes refused = mod.build();
    ASSERT_EQ(kavrin_report_open(refused.data(), refused.size(), &report), KAVRIN_OK);
    EXPECT_EQ(kavrin_report_listener_count(report), 0u);
    kavrin_report_free(report);
}

}  // namespace
