// The public C++ API, as a game tool calls it: only <kavrin/kavrin.h>, results as values.
// Each result is compared with what the library's own parts give for the same bytes, so
// the API can neither change the KV bytes nor lose part of a song on the way out.
#include <kavrin/kavrin.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "render/renderer.h"
#include "render/song.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes demoModule() {
    std::ifstream in(KAVRIN_DEMO_MODULE, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A module with one note and a vibrato on it (not played by the KV engine), a pattern the
// order list names and the file lacks, and bytes after the last sample.
Bytes troubledModule() {
    ModBuilder mod;
    mod.title("troubled");
    mod.orders({0, 3});
    mod.sample(1, {.lengthWords = 400, .data = Bytes(300, 9)});
    mod.cell(0, 0, 1, cellOf(428, 1, 4, 0x44));
    mod.trailing({1, 2, 3});
    return mod.build();
}

TEST(Api, VersionIsTheHeadersAndTheProjects) {
    kavrin::Version v = kavrin::version();
    EXPECT_EQ(v.major, KAVRIN_VERSION_MAJOR);
    EXPECT_EQ(v.minor, KAVRIN_VERSION_MINOR);
    EXPECT_EQ(v.patch, KAVRIN_VERSION_PATCH);
    EXPECT_STREQ(kavrin::versionText(), KAVRIN_PROJECT_VERSION);
}

TEST(Api, ConvertGivesTheConvertersBytes) {
    for (const Bytes& module : {demoModule(), troubledModule()}) {
        ASSERT_GT(module.size(), 1084u);
        kavrin::Conversion conversion = kavrin::convert(module);
        MemoryConversion inside = convertInMemory(module);
        ASSERT_TRUE(conversion) << conversion.reason;
        EXPECT_TRUE(conversion.reason.empty());
        EXPECT_TRUE(conversion.kv == inside.kv);
    }
}

TEST(Api, NotesSayWhatTheConversionChanges) {
    ModBuilder plain;
    plain.orders({0});
    plain.cell(0, 0, 1, cellOf(428, 0));
    kavrin::Conversion clean = kavrin::convert(plain.build());
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean.notes.empty());

    kavrin::Conversion demo = kavrin::convert(demoModule());
    ASSERT_TRUE(demo);
    // The demo's one vibrato, on purpose, and what the game plays differently: slides
    // at other speeds, tone portamentos toward another channel's note; slightly, the volume
    // slides at speed 6.
    std::vector<std::string> demoKinds;
    for (const kavrin::Note& note : demo.notes) demoKinds.push_back(note.kind);
    EXPECT_EQ(demoKinds, (std::vector<std::string>{"effect", "pitch-slide-speed", "volume-slide-speed",
                                                   "porta-other-target", "volume-slide-row-start"}));
    EXPECT_EQ(demo.notes[0].effect, 4);

    kavrin::Conversion conversion = kavrin::convert(troubledModule());
    ASSERT_TRUE(conversion);
    std::vector<std::string> kinds;
    for (const kavrin::Note& note : conversion.notes) {
        kinds.push_back(note.kind);
        EXPECT_FALSE(note.text.empty()) << note.kind;
        EXPECT_GT(note.count, 0) << note.kind;
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"missing-pattern", "trailing-bytes", "effect"}));
    EXPECT_EQ(conversion.notes[0].count, 1);  // pattern 3
    EXPECT_EQ(conversion.notes[1].count, 3);
    EXPECT_EQ(conversion.notes[2].effect, 4);   // vibrato
    EXPECT_EQ(conversion.notes[2].count, 1);
}

struct RefusalCase {
    const char* name;
    Bytes module;
    kavrin::Outcome outcome;
    const char* inReason;
};

Bytes withTag(const char* tag) {
    ModBuilder mod;
    mod.tag(tag);
    mod.orders({0});
    return mod.build();
}

Bytes withLongSample() {
    ModBuilder mod;
    mod.orders({0});
    ModSample sample;
    sample.lengthWords = 32768;  // 65,536 bytes: above what a KV sample chunk holds
    mod.sample(2, sample);
    return mod.build();
}

// Expected outcomes come back as values that say why, never as exceptions.
TEST(Api, RefusalsAreValuesWithTheirReason) {
    const std::vector<RefusalCase> cases = {
        {"empty", {}, kavrin::Outcome::NotAModule, "0 bytes long"},
        {"short", Bytes(1083, 0), kavrin::Outcome::NotAModule, "shorter than the 1084-byte header"},
        {"six_channels", withTag("6CHN"), kavrin::Outcome::NotAModule, "\"6CHN\", a 6-channel module"},
        {"unknown_tag", withTag("ABCD"), kavrin::Outcome::NotAModule, "of no known kind of module"},
        {"long_sample", withLongSample(), kavrin::Outcome::Refused, "65534"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        kavrin::Conversion conversion = kavrin::convert(c.module);
        EXPECT_FALSE(conversion);
        EXPECT_EQ(conversion.outcome, c.outcome);
        EXPECT_TRUE(conversion.kv.empty());
        EXPECT_NE(conversion.reason.find(c.inReason), std::string::npos) << conversion.reason;
        kavrin::ModuleCheck check = kavrin::checkModule(c.module);
        EXPECT_EQ(check.outcome, c.outcome);
        EXPECT_EQ(check.reason, conversion.reason);
    }
}

TEST(Api, CheckReadsTitleAndTagAlone) {
    kavrin::ModuleCheck check = kavrin::checkModule(troubledModule());
    EXPECT_TRUE(check);
    EXPECT_TRUE(check.reason.empty());
    EXPECT_EQ(check.title, "troubled");
    EXPECT_EQ(check.tag, "M.K.");
}

// The song the API gives is the whole file: the orders, every slot of every pattern as
// the strict reader saw it, every sample in playing order with its loop.
TEST(Api, ReadKvGivesTheWholeSong) {
    ModBuilder mod;
    mod.orders({1, 0, 1});
    mod.cell(0, 0, 1, cellOf(428, 1));
    mod.cell(1, 5, 3, cellOf(214, 2, 12, 40));
    mod.cell(1, 6, 4, cellOf(0, 0, 15, 3));
    Bytes data(200);
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(k);
    mod.sample(1, {.lengthWords = 100, .volume = 64, .loopStartWords = 10, .loopLengthWords = 20, .data = data});
    mod.sample(2, {.lengthWords = 50, .volume = 32, .data = data});
    Bytes kv = kavrin::convert(mod.build()).kv;

    kavrin::KvRead read = kavrin::readKv(kv);
    ASSERT_TRUE(read) << read.fault.message();
    const kavrin::Song& song = *read.song;
    EXPECT_EQ(song.orders, (std::vector<int>{1, 0, 1}));

    auto file = std::get<KvFile>(readKvFile(kv));
    ASSERT_EQ(song.patterns.size(), file.patterns.size());
    for (std::size_t p = 0; p < song.patterns.size(); ++p) {
        EXPECT_EQ(song.patterns[p].number, static_cast<int>(p));
        ASSERT_EQ(song.patterns[p].rows.size(), 64u);
        for (std::size_t r = 0; r < 64; ++r) {
            for (std::size_t s = 0; s < 8; ++s) {
                const kavrin::Event& e = song.patterns[p].rows[r][s];
                const KvSlot& slot = file.patterns[p].rows[r][s];
                EXPECT_EQ(e.code, slot.code);
                EXPECT_EQ(e.argument, slot.arg);
                EXPECT_EQ(e.value, slot.value);
                EXPECT_EQ(e.volume, s < 2 ? slot.volumeB : slot.volumeA);
            }
        }
    }
    // Channels 3 and 4 keep their volume in the other byte; the API gives it alike.
    EXPECT_EQ(song.patterns[1].rows[5][2].volume, 20);
    EXPECT_EQ(song.patterns[1].rows[6][4 + 0].code, kavrin::EVENT_SPEED);

    ASSERT_EQ(song.samples.size(), 2u);
    const kavrin::Sample& looped = song.samples[0];
    EXPECT_EQ(looped.number, 1);
    ASSERT_EQ(looped.data.size(), 200u);
    EXPECT_EQ(looped.data[0], 0);
    EXPECT_EQ(looped.data[199], static_cast<std::int8_t>(199));
    EXPECT_TRUE(looped.loops());
    EXPECT_EQ(looped.loopStart, 20);
    EXPECT_EQ(looped.loopEnd, 60);
    EXPECT_EQ(looped.storedLoopStart, 140);
    EXPECT_EQ(looped.storedLoopEnd, 180);
    EXPECT_FALSE(song.samples[1].loops());
    EXPECT_EQ(song.samples[1].storedLoopStart, 0xFFFF);
}

TEST(Api, ReadKvNamesTheFirstWrongByte) {
    Bytes kv = kavrin::convert(demoModule()).kv;
    ASSERT_FALSE(kv.empty());
    struct Case {
        const char* name;
        Bytes bytes;
        std::int64_t offset;
    };
    Bytes badMagic = kv;
    badMagic[2] = 'X';
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"magic", badMagic, 2},
        {"cut", Bytes(kv.begin(), kv.end() - 1), static_cast<std::int64_t>(kv.size()) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavrin::KvRead read = kavrin::readKv(c.bytes);
        EXPECT_FALSE(read);
        EXPECT_EQ(read.fault.offset, c.offset);
        EXPECT_FALSE(read.fault.expected.empty());
        EXPECT_EQ(read.fault.message().rfind("at byte " + std::to_string(c.offset) + " (0x", 0), 0u)
            << read.fault.message();
    }
}

// Rendered in blocks of any size, the preview gives the frames the renderer gives at once.
TEST(Api, PreviewInBlocksIsTheRenderersOutput) {
    Bytes kv = kavrin::convert(demoModule()).kv;
    kavrin::KvRead read = kavrin::readKv(kv);
    ASSERT_TRUE(read);
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "stereo");
        RenderOptions options;
        options.rate = 22050;
        options.layout = mono ? Layout::Mono : Layout::Stereo;
        ::Song inside = songFromKvFile(std::get<KvFile>(readKvFile(kv)));
        Renderer renderer(inside, options);
        std::vector<std::int16_t> expected(static_cast<std::size_t>(renderer.totalFrames()) * (mono ? 1u : 2u));
        ASSERT_EQ(renderer.render(expected), static_cast<std::size_t>(renderer.totalFrames()));

        kavrin::Preview preview(*read.song, {.rate = 22050, .mono = mono});
        read.song.reset();  // the preview holds its own copy
        EXPECT_EQ(preview.channels(), mono ? 1 : 2);
        EXPECT_EQ(preview.totalFrames(), renderer.totalFrames());
        std::vector<std::int16_t> got;
        std::vector<std::int16_t> block(2 * 1000 + 1);  // an odd size: part of a frame left over
        while (std::size_t frames = preview.render(block)) {
            got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(frames * static_cast<std::size_t>(preview.channels())));
        }
        EXPECT_TRUE(preview.finished());
        EXPECT_EQ(preview.framesDone(), preview.totalFrames());
        EXPECT_TRUE(got == expected);
        read = kavrin::readKv(kv);
    }
}

TEST(Api, PreviewStopsAtItsLimit) {
    kavrin::KvRead read = kavrin::readKv(kavrin::convert(demoModule()).kv);
    ASSERT_TRUE(read);
    kavrin::Preview preview(*read.song, {.rate = 8000, .frameLimit = 1234});
    std::vector<std::int16_t> block(100000);
    EXPECT_EQ(preview.render(block), 1234u);
    EXPECT_EQ(preview.render(block), 0u);
}

// Misuse is the one thing that throws: a rate out of range, a song no KV file could hold.
TEST(Api, PreviewRefusesMisuse) {
    kavrin::KvRead read = kavrin::readKv(kavrin::convert(demoModule()).kv);
    ASSERT_TRUE(read);
    EXPECT_THROW(kavrin::Preview(*read.song, {.rate = 7999}), std::invalid_argument);
    EXPECT_THROW(kavrin::Preview(*read.song, {.rate = 192001}), std::invalid_argument);
    EXPECT_NO_THROW(kavrin::Preview(*read.song, {.rate = 192000}));

    kavrin::Song renumbered = *read.song;
    renumbered.patterns[0].number = 5;
    EXPECT_THROW(kavrin::Preview{renumbered}, std::invalid_argument);
    kavrin::Song badLoop = *read.song;
    ASSERT_FALSE(badLoop.samples.empty());
    badLoop.samples[0].loopStart = 0;
    badLoop.samples[0].loopEnd = static_cast<std::int32_t>(badLoop.samples[0].data.size()) + 1;
    EXPECT_THROW(kavrin::Preview{badLoop}, std::invalid_argument);
}

// The stream form from C++: the same bytes and notes as in memory; a reader or writer that
// throws or fails ends the conversion as a failure with its reason, never as a success.
TEST(Api, StreamsFromCpp) {
    Bytes module = demoModule();
    kavrin::Conversion expected = kavrin::convert(module);
    kavrin::ModuleStream stream;
    stream.length = static_cast<std::int64_t>(module.size());
    stream.read = [&](std::int64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        if (offset >= stream.length || into.empty()) return 0;
        into[0] = module[static_cast<std::size_t>(offset)];
        return 1;
    };
    std::vector<std::uint8_t> written;
    kavrin::Conversion done = kavrin::convert(stream, [&](std::span<const std::uint8_t> bytes) {
        written.insert(written.end(), bytes.begin(), bytes.end());
        return true;
    });
    ASSERT_TRUE(done) << done.reason;
    EXPECT_TRUE(written == expected.kv);
    EXPECT_TRUE(done.kv.empty());
    EXPECT_EQ(done.notes.size(), expected.notes.size());

    kavrin::ModuleStream throwing = stream;
    throwing.read = [](std::int64_t, std::span<std::uint8_t>) -> std::size_t { throw std::runtime_error("disk gone"); };
    kavrin::Conversion unread = kavrin::convert(throwing, [](std::span<const std::uint8_t>) { return true; });
    EXPECT_EQ(unread.outcome, kavrin::Outcome::ReadFailed);
    EXPECT_EQ(unread.reason, "disk gone");
    EXPECT_FALSE(unread);

    std::size_t taken = 0;
    kavrin::Conversion unwritten = kavrin::convert(stream, [&](std::span<const std::uint8_t> bytes) {
        taken += bytes.size();
        return taken < 100;
    });
    EXPECT_EQ(unwritten.outcome, kavrin::Outcome::WriteFailed);
    EXPECT_FALSE(unwritten);

    kavrin::ConvertOptions wrong;
    wrong.positionsFirst = 3;
    wrong.positionsLast = 2;
    EXPECT_THROW(kavrin::convert(module, wrong), std::invalid_argument);
    EXPECT_THROW(kavrin::convert(kavrin::ModuleStream{}, [](std::span<const std::uint8_t>) { return true; }),
                 std::invalid_argument);
}

}  // namespace
