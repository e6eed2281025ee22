// Every kind of change the game plays differently, each on a small module of its own, as
// the report names it in its text and its JSON with the count and the first place, and as
// kavrin's note line counts it, in-process; beside each loss, the clean case at its
// boundary. Then the advice of each kind, and of each dropped effect, word for word.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "report/change_kinds.h"
#include "report/mod_report.h"
#include "report/module_analysis.h"
#include "report/module_messages.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

// For every file of each JSON document given, one line per loss: name kind count
// first-place slight.
constexpr const char* LOSS_LINES = R"(
import json, sys
for path in sys.argv[1:]:
    for f in json.load(open(path))["files"]:
        print("%s|orders|%d" % (f["name"], len(f["orders"])))
        for loss in f.get("losses", []):
            places = loss["places"]
            for place in places:
                for key, value in place.items():
                    if isinstance(value, int) and value < 0: print("NEGATIVE", f["name"], key)
            print("%s|%s|%s|%s|%s" % (f["name"], loss["kind"], loss["count"],
                  places[0]["text"] if places else "", "slight" if loss["slight"] else "heard"))
)";

// Builds a 16-byte sample (8 words) with every byte 30, so it holds data and the cases that need a
// sounding sample get one. No loop is set here; cases that need one set it on the result. The
// finetune is the header's four-bit value, not a signed number: 15 stands for -1 and 8 for -8.
ModSample sampleOf(std::uint8_t volume, std::uint8_t finetune = 0) {
    return {.lengthWords = 8, .volume = volume, .data = std::vector<std::uint8_t>(16, 30), .finetune = finetune};
}

// Two samples, one pattern played once: what each case adds is all that changes.
ModBuilder base() {
    // The common ground of the cases: sample 1 at volume 64, sample 2 at 40, and one empty pattern
    // played once. The two volumes differ so that a change of instrument can be told by volume. A
    // case that calls sample, orders or patterns again replaces what is set here, as the
    // sample-volume case does when it gives sample 2 a volume of 70.
    ModBuilder mod;
    mod.sample(1, sampleOf(64)).sample(2, sampleOf(40)).orders({0}).patterns(1);
    return mod;
}

// Builds the base module with the listed cells added to pattern 0. Each entry is row, channel,
// cell, with rows from 0 and channels from 1, and the report's places read pattern/row/channel: an
// entry {3, 2, ...} is expected back as "0/3/2".
std::vector<std::uint8_t> cells(std::initializer_list<std::tuple<int, int, ModCell>> list) {
    ModBuilder mod = base();
    for (const auto& [row, channel, cell] : list) mod.cell(0, row, channel, cell);
    return mod.build();
}

// One module and the one kind of change looked for in it. The module may give other kinds as well;
// they do not fail the case, which is why the missing-pattern and short-file cases can share the
// same module.
struct Case {
    const char* name;
    // A function rather than finished bytes, so an image is built when a test asks for it. It is
    // called more than once per case and has to give the same bytes each time, since the report
    // and kavrin's lines are made from separate calls.
    std::function<std::vector<std::uint8_t>()> module;
    const char* kind;
    // A negative count means the kind is named but carries no number: the JSON then has null,
    // which the Python script prints as None.
    std::int64_t count;       // 0: the kind must not be named
    // Empty where the loss lists no place; the search for it in the report's text is then skipped,
    // while the JSON must still give an empty place.
    const char* place;        // the first place's text
    // Empty where nothing is asked of kavrin's lines; the check for the closing hint is then left
    // out too.
    const char* kavrinWords;  // what kavrin's notes say of it
    // Decides both the severity expected in the JSON, slight or heard, and which heading the text
    // must contain.
    bool slight = false;
    // When null, the advice is compared with the entry for the kind in ADVICE. A case that sets it
    // does not count as having checked that entry.
    const char* advice = nullptr;  // where it is not the kind's own (ADVICE below)
};

// Every sample the song plays tuned alike: no transposition mends it.
#define ALIKE(tune, cents)                                                                            \
    "every sample the song plays is tuned " tune " (" cents " cents): the game plays the whole song " \
    "that far off, in tune with itself; retune the samples' data by that much and set the finetune "  \
    "to 0, or leave it"

// A case's position in this table gives its file name, CASE0.MOD onward. The song-length case has
// to stay first, because the test looks up the order count of file 0; add new cases further down.
const Case CASES[] = {
    {"song-length", [] {
         ModBuilder mod = base();
         // The order table is full at 128 entries while the header's length says 130, so 130 - 128
         // = 2 positions are expected to be counted as lost.
         mod.orders(std::vector<int>(128, 0)).songLength(130);
         return mod.build();
     }, "song-length", 2, "", "2 positions past 128"},
    {"song-length-128", [] {
         ModBuilder mod = base();
         // The boundary of the case above: a song of exactly 128 positions fills the table and
         // loses nothing.
         mod.orders(std::vector<int>(128, 0));
         return mod.build();
     }, "song-length", 0, "", ""},
    {"missing-pattern", [] { return base().orders({0, 3}).build(); }, "missing-pattern", 1, "1 (pattern 3)",
     "the order list names 1 pattern the file does not hold: 3\n"},
    {"short-file", [] { return base().orders({0, 3}).build(); }, "short-file", -1, "", ""},
    {"extra-patterns", [] { return base().patterns(3).build(); }, "extra-patterns", -1, "", ""},
    // Without its pattern (the file's length counts none), one byte short, or not.
    {"missing-sample-data", [] {
         std::vector<std::uint8_t> image = base().build();
         // Pattern data starts at byte 1084, after the title (20), 31 sample headers of 30, two
         // single bytes, 128 orders and the 4-byte tag. One pattern is 64 rows x 4 channels x 4
         // bytes = 1024. With it cut out, the 32 bytes of sample data follow the header directly.
         image.erase(image.begin() + 1084, image.begin() + 1084 + 1024);
         // Takes the last byte of sample 2, which ends the file: 1116 bytes become 1115, and 15 of
         // that sample's 16 bytes are left.
         image.pop_back();
         return image;
     }, "missing-sample-data", 1, "2 (15 of 16 bytes)", "1 byte of sample data missing at the end of the file"},
    {"sample-data-whole", [] {
         std::vector<std::uint8_t> image = base().build();
         // The same cut as in the case before but with no byte taken off the end, so both samples
         // are whole and the missing pattern alone must not be reported as missing sample data.
         image.erase(image.begin() + 1084, image.begin() + 1084 + 1024);
         return image;
     }, "missing-sample-data", 0, "", ""},
    {"trailing-bytes", [] { return base().trailing(std::vector<std::uint8_t>(100, 1)).build(); },
     "trailing-bytes", 100, "", "100 bytes are left over after the last sample\n"},
    {"sample-volume", [] { return base().sample(2, sampleOf(70)).build(); }, "sample-volume", 1, "2 (volume 70)",
     "1 sample above volume 64"},
    {"sample-volume-64", [] { return base().sample(2, sampleOf(64)).build(); }, "sample-volume", 0, "", ""},
    {"loop-outside-sample", [] {
         ModSample sample = sampleOf(64);
         // Loop fields are in words, the report's place in bytes: (6 + 4) x 2 = 20, which is 4
         // past the sample's 16.
         sample.loopStartWords = 6;
         sample.loopLengthWords = 4;
         return base().sample(2, sample).build();
     }, "loop-outside-sample", 1, "2 (loop to byte 20 of 16)", "the loop of sample 2 runs past the end"},
    {"loop-to-the-end", [] {
         ModSample sample = sampleOf(64);
         // Here (4 + 4) x 2 = 16, so the loop ends exactly where the sample does, which is still
         // inside.
         sample.loopStartWords = 4;
         sample.loopLengthWords = 4;
         return base().sample(2, sample).build();
     }, "loop-outside-sample", 0, "", ""},
    {"effect", [] { return cells({{0, 1, {.period = 428, .instrument = 1, .effect = 4, .param = 0x44}}}); },
     "effect", 1, "0/0/1 (444)", "1 cell has an effect the KV engine does not play (1 vibrato (4))"},
    {"instrument-without-note", [] { return cells({{3, 2, {.instrument = 1}}}); }, "instrument-without-note", 1,
     "0/3/2 (000)", "1 instrument without a note"},
    {"note-and-instrument-under-effect-8", [] { return cells({{3, 2, {.period = 428, .instrument = 1, .effect = 8}}}); },
     "instrument-without-note", 0, "", ""},
    {"instrument-above-31", [] { return cells({{0, 1, {.period = 428, .instrument = 32}}}); }, "instrument-above-31",
     1, "0/0/1 (000) instrument 32", "1 instrument above 31"},
    {"instrument-31", [] { return cells({{0, 1, {.period = 428, .instrument = 31}}}); }, "instrument-above-31", 0,
     "", ""},
    {"pitch-slide-speed", [] { return cells({{1, 1, {.effect = 1, .param = 2}}}); }, "pitch-slide-speed", 1,
     "0/1/1 (102)", "1 pitch slide"},
    {"pitch-slide-at-speed-2", [] { return cells({{0, 2, {.effect = 0xF, .param = 2}}, {1, 1, {.effect = 1, .param = 2}}}); },
     "pitch-slide-speed", 0, "", ""},
    {"volume-slide-speed", [] { return cells({{0, 2, {.effect = 0xF, .param = 3}}, {1, 1, {.effect = 0xA, .param = 1}}}); },
     "volume-slide-speed", 1, "0/1/1 (A01)", "1 volume slide off speed 6"},
    {"volume-slide-at-speed-6", [] { return cells({{1, 1, {.effect = 0xA, .param = 1}}}); }, "volume-slide-speed", 0,
     "", ""},
    // At speed 6 the slide goes as far, but all of it at the row's start, odd depths rounded.
    {"volume-slide-row-start", [] { return cells({{1, 1, {.effect = 0xA, .param = 1}}}); }, "volume-slide-row-start",
     1, "0/1/1 (A01)", "slightly: 1 volume slide at the row's start", true},
    {"volume-slide-row-start-off-speed-6",
     [] { return cells({{0, 2, {.effect = 0xF, .param = 3}}, {1, 1, {.effect = 0xA, .param = 1}}}); },
     "volume-slide-row-start", 0, "", ""},
    {"finetune", [] {
         ModBuilder mod = base();
         // The second note has no instrument number and still counts for sample 1, the one its
         // channel last named, hence 2 cells. A finetune step is an eighth of a semitone, 12.5
         // cents, so +7 is 87.5 and is given as 87. Sample 1 is the only one played, so the advice
         // is the one for a song tuned alike.
         mod.sample(1, sampleOf(64, 7)).cell(0, 0, 1, {.period = 428, .instrument = 1}).cell(0, 4, 1, {.period = 214});
         return mod.build();
     }, "finetune", 2, "sample 1 (finetune +7, 2 cells)", "2 finetuned notes", false, ALIKE("+7", "87")},
    // Counted in cells, per sample too: a cell played twice is one.
    {"finetune-cells-played-twice", [] {
         ModBuilder mod = base();
         // The order list plays pattern 0 twice, but the count stays at 1 because it is the cell
         // that is counted, not each time it sounds.
         mod.sample(1, sampleOf(64, 7)).orders({0, 0}).cell(0, 0, 1, {.period = 428, .instrument = 1});
         return mod.build();
     }, "finetune", 1, "sample 1 (finetune +7, 1 cell)", "1 finetuned note", false, ALIKE("+7", "87")},
    // Another sample plays at finetune 0: the finetuned one alone is off.
    {"finetune-beside-an-untuned-sample", [] {
         ModBuilder mod = base();
         mod.sample(1, sampleOf(64, 5)).cell(0, 0, 1, {.period = 428, .instrument = 1});
         // Sample 2, at finetune 0, sounds on channel 2 at the same time. The samples are then not
         // all tuned alike, so the expected advice is the kind's own from ADVICE.
         mod.cell(0, 0, 2, {.period = 428, .instrument = 2});
         return mod.build();
     }, "finetune", 1, "sample 1 (finetune +5, 1 cell)", "1 finetuned note"},
    {"finetune-slight", [] {
         ModBuilder mod = base();
         // The four-bit value 15 is -1, one step of 12.5 cents, given as 12. A single step falls
         // under the slight kind, whereas the +5 of the case above is reported as finetune.
         mod.sample(1, sampleOf(64, 15)).cell(0, 0, 1, {.period = 428, .instrument = 1});
         return mod.build();
     }, "finetune-slight", 1, "sample 1 (finetune -1, 1 cell)", "slightly: 1 slightly finetuned note", true,
     ALIKE("-1", "12")},
    {"finetune-slight-beside-an-untuned-sample", [] {
         ModBuilder mod = base();
         // One step up instead of down, and still slight. The untuned sample 2 on the other
         // channel turns the expected advice back to the general text, which gives ADVICE's
         // finetune-slight entry its check.
         mod.sample(1, sampleOf(64, 1)).cell(0, 0, 1, {.period = 428, .instrument = 1});
         mod.cell(0, 0, 2, {.period = 428, .instrument = 2});
         return mod.build();
     }, "finetune-slight", 1, "sample 1 (finetune +1, 1 cell)", "slightly: 1 slightly finetuned note", true},
    {"low-period", [] { return cells({{0, 1, {.period = 90, .instrument = 1}}}); }, "low-period", 1, "0/0/1 (000)",
     "1 note too high"},
    {"period-91", [] { return cells({{0, 1, {.period = 91, .instrument = 1}}}); }, "low-period", 0, "", ""},
    {"porta-never-moves", [] { return cells({{0, 1, {.period = 428, .effect = 3, .param = 1}}}); },
     "porta-never-moves", 1, "0/0/1 (301)", "1 tone portamento that never moves"},
    {"porta-odd-speed", [] { return cells({{0, 1, {.period = 428, .effect = 3, .param = 3}}}); }, "porta-odd-speed",
     1, "0/0/1 (303)", "slightly: 1 odd tone-portamento speed", true},
    {"porta-even-speed", [] { return cells({{0, 1, {.period = 428, .effect = 3, .param = 4}}}); }, "porta-odd-speed",
     0, "", ""},
    {"porta-other-target", [] {
         // The portamento on row 1 of channel 1 has no note in its cell, and the last note before
         // it in the pattern is channel 2's 214, not channel 1's own 428. The loss is expected at
         // the portamento, 0/1/1.
         return cells({{0, 1, {.period = 428, .instrument = 1}}, {0, 2, {.period = 214, .instrument = 1}},
                       {1, 1, {.effect = 3, .param = 4}}});
     }, "porta-other-target", 1, "0/1/1 (304)", "1 tone portamento toward another note"},
    {"porta-own-target", [] {
         // Row 1 names the target 214 and row 2 goes on sliding without a note. No other note
         // comes between the two, so the continued slide still heads for its own target.
         return cells({{0, 1, {.period = 428, .instrument = 1}}, {1, 1, {.period = 214, .effect = 3, .param = 4}},
                       {2, 1, {.effect = 3, .param = 4}}});
     }, "porta-other-target", 0, "", ""},
    // The channel's own note since: the tracker slides back toward 214, the KV file stays.
    {"porta-own-later-note", [] {
         return cells({{0, 1, {.period = 428, .instrument = 1}}, {1, 1, {.period = 214, .effect = 3, .param = 4}},
                       {2, 1, {.period = 428, .instrument = 1}}, {3, 1, {.effect = 3, .param = 4}}});
     }, "porta-other-target", 1, "0/3/1 (304)", "1 tone portamento toward another note"},
    {"porta-shared-speed", [] {
         // Channel 2 writes 300, which asks for the speed used before, but it has given none
         // itself. The last speed in the pattern is channel 1's 4, so the loss belongs to channel
         // 2's cell, 0/1/2.
         return cells({{0, 1, {.period = 428, .effect = 3, .param = 4}}, {1, 2, {.period = 428, .effect = 3}}});
     }, "porta-shared-speed", 1, "0/1/2 (300)", "1 tone portamento at another channel's speed"},
    {"porta-instrument-volume", [] { return cells({{0, 1, {.period = 428, .instrument = 2, .effect = 3, .param = 4}}}); },
     "porta-instrument-volume", 1, "0/0/1 (304)", "1 tone portamento keeping the volume"},
    {"silent-note", [] { return cells({{0, 1, {.period = 428, .effect = 1, .param = 1}}}); }, "silent-note", 1,
     "0/0/1 (101)", "1 silent note"},
    {"instrument-restart", [] { return cells({{0, 1, {.instrument = 1, .effect = 0xC, .param = 0x20}}}); },
     "instrument-restart", 1, "0/0/1 (C20)", "1 sample restarted"},
    {"instrument-pitch-jump", [] { return cells({{0, 1, {.instrument = 1, .effect = 0xA, .param = 1}}}); },
     "instrument-pitch-jump", 1, "0/0/1 (A01)", "1 pitch jump"},
    // Under a passed-over effect the instrument takes the frequency another channel's note gave.
    {"instrument-pitch-jump-from-another-channel", [] {
         // Channel 2's note is the last one before channel 1's instrument, and channel 1 has
         // played no note at all, so the frequency in force is not its own.
         return cells({{0, 2, {.period = 214, .instrument = 1}}, {1, 1, {.instrument = 1, .effect = 4, .param = 0x11}}});
     }, "instrument-pitch-jump", 1, "0/1/1 (411)", "1 pitch jump"},
    {"instrument-on-vibrato-after-its-own-note", [] {
         // The counterpart of the case above: the 214 now comes from channel 1 itself, so its
         // instrument on the next row keeps the pitch and no jump may be named.
         return cells({{0, 1, {.period = 214, .instrument = 1}}, {1, 1, {.instrument = 1, .effect = 4, .param = 0x11}}});
     }, "instrument-pitch-jump", 0, "", ""},
    {"note-not-restarted", [] { return cells({{0, 1, {.period = 428, .effect = 0xA, .param = 1}}}); },
     "note-not-restarted", 1, "0/0/1 (A01)", "1 note not restarted"},
    {"set-volume-above-64", [] { return cells({{0, 1, {.period = 428, .instrument = 1, .effect = 0xC, .param = 65}}}); },
     "set-volume-above-64", 1, "0/0/1 (C41)", "1 set volume above 64"},
    {"set-volume-64", [] { return cells({{0, 1, {.period = 428, .instrument = 1, .effect = 0xC, .param = 64}}}); },
     "set-volume-above-64", 0, "", ""},
    {"song-timing", [] { return cells({{10, 1, {.effect = 0xB, .param = 0}}}); }, "song-timing", -1, "",
     "the song lasts 0:07.68 in the game, 0:01.32 in a tracker: 6 times as long; 53 rows more (position jumps "
     "(Bxx) dropped; a tracker's loop not followed)"},
    // A slide of depth 0 moves nothing at any speed.
    {"pitch-slide-depth-0", [] { return cells({{1, 1, {.effect = 1, .param = 0}}}); }, "pitch-slide-speed", 0, "",
     ""},
    // A note without an instrument still slides its volume, reckoned for speed 6.
    {"volume-slide-on-a-note-off-speed-6", [] {
         // The speed is set in channel 2's cell on row 0 but holds for the whole song, so channel
         // 1's slide on row 1 runs at speed 3.
         return cells({{0, 2, {.effect = 0xF, .param = 3}}, {1, 1, {.period = 428, .effect = 0xA, .param = 1}}});
     }, "volume-slide-speed", 1, "0/1/1 (A01)", "1 volume slide off speed 6"},
    // No speed set yet: neither the tracker nor the game moves, which is no change.
    {"first-porta-300-without-speed", [] { return cells({{0, 1, {.period = 428, .effect = 3}}}); },
     "porta-never-moves", 0, "", ""},
    // Nibble 8 is -8, the lowest finetune, not +8.
    {"finetune-nibble-8", [] {
         ModBuilder mod = base();
         // The lowest finetune is eight steps down: 8 x 12.5 = 100 cents, a whole semitone.
         mod.sample(1, sampleOf(64, 8)).cell(0, 0, 1, {.period = 428, .instrument = 1});
         return mod.build();
     }, "finetune", 1, "sample 1 (finetune -8, 1 cell)", "1 finetuned note", false, ALIKE("-8", "100")},
    {"finetune-sample-31", [] {
         ModBuilder mod = base();
         // 31 is the highest sample number a module's headers allow, so this checks that the count
         // per sample reaches the end of its range.
         mod.sample(31, sampleOf(64, 7)).cell(0, 0, 1, {.period = 428, .instrument = 31});
         return mod.build();
     }, "finetune", 1, "sample 31 (finetune +7, 1 cell)", "1 finetuned note", false, ALIKE("+7", "87")},
    // A sample without data plays nothing, finetuned or not.
    {"finetune-of-an-empty-sample", [] {
         ModBuilder mod = base();
         mod.sample(1, {.lengthWords = 0, .volume = 64, .finetune = 7}).cell(0, 0, 1, {.period = 428, .instrument = 1});
         return mod.build();
     }, "finetune", 0, "", ""},
    // The note's instrument is given: the slide plays it at the sample's volume.
    {"pitch-slide-on-note-and-instrument", [] {
         // Differs from the silent-note case in the instrument number alone: the same note and the
         // same 101 slide, now with a volume to play at.
         return cells({{0, 1, {.period = 428, .instrument = 1, .effect = 1, .param = 1}}});
     }, "silent-note", 0, "", ""},
    // The frequency the channel's own slide gave is the channel's, not another channel's.
    {"porta-after-own-slide", [] {
         // Channel 2's 214 is the last note of row 0, but channel 1's slide on row 1 comes after
         // it and sets the frequency anew. When the portamento on row 2 starts, the latest
         // frequency is therefore channel 1's.
         return cells({{0, 1, {.period = 428, .instrument = 1}}, {0, 2, {.period = 214, .instrument = 1}},
                       {1, 1, {.effect = 1, .param = 2}}, {2, 1, {.effect = 3, .param = 4}}});
     }, "porta-other-target", 0, "", ""},
    // The slide starts from the channel's period, the note's: by 0 it stays at the target.
    {"porta-after-slide-by-0-from-own-note", [] {
         return cells({{0, 1, {.period = 214, .instrument = 1}}, {1, 1, {.period = 214, .effect = 3, .param = 4}},
                       {2, 1, {.effect = 2, .param = 0}}, {3, 1, {.effect = 3, .param = 4}}});
     }, "porta-other-target", 0, "", ""},
};

// The file name for a case, built from its index so that two cases of the same kind stay apart.
// The report, the JSON document and the later lookup all have to use this same name.
std::string caseFile(std::size_t index) { return "CASE" + std::to_string(index) + ".MOD"; }

// kavrin's lines on standard error after converting the module: its warnings, then its
// note line, as the converter and the analysis give them.
std::string kavrinLines(const std::string& name, const std::vector<std::uint8_t>& image) {
    ModSource source = ModSource::fromMemory(image);
    ModuleCheck check = checkModule(source);
    EXPECT_EQ(check.verdict, ModuleCheck::Verdict::Accepted) << check.reason;
    // The function returns a string, and gtest's ASSERT macros work only in functions returning
    // void. The failure is therefore recorded with EXPECT, and this return keeps a refused module
    // from being converted.
    if (check.verdict != ModuleCheck::Verdict::Accepted) return "";
    std::vector<std::uint8_t> kv;
    // The converted bytes land in this buffer and are not looked at; the conversion is run for the
    // notes it returns.
    KvSink sink = KvSink::toMemory(kv);
    ConversionNotes notes = convertModule(source, check.header, sink, ProgressSink{});
    // The changes are found by a separate reading of the same source and header. The converter's
    // notes give the warning lines and this analysis gives the note lines, so both are needed to
    // have all that is searched below.
    ModuleAnalysis analysis = analyzeModule(source, check.header);
    std::string lines;
    for (const std::string& line : warningLines(notes)) lines += line + "\n";
    for (const std::string& line : changeNoteLines(analysis, name)) lines += line + "\n";
    return lines;
}

// Works in two passes. The first builds every report and writes its JSON, then a single Python run
// reads all the documents, so the JSON is judged by a parser other than the project's own. The
// second pass compares each case with the script's output, the report's text and kavrin's lines.
TEST(ModChanges, EachKindIsNamedInTheTextTheJsonAndKavrinsNoteLine) {
    TempFolder folder;
    // The script comes first and the documents are appended in the loop; it treats every argument
    // after its own name as a document to read.
    std::vector<std::string> command = {"python3", "losses.py"};
    // Filled in the order of CASES, so the second pass can find a case's report by the same index.
    std::vector<ModReport> reports;
    for (std::size_t k = 0; k < std::size(CASES); ++k) {
        std::vector<std::uint8_t> image = CASES[k].module();
        reports.push_back(reportModule(caseFile(k), image, false, TextStyle::plain()));
        std::string document = caseFile(k) + ".json";
        // The document is made from the report just stored, so the text and the JSON checked later
        // describe one and the same analysis.
        folder.write(document, modJsonDocument(caseFile(k), image, reports.back()));
        command.push_back(document);
    }
    folder.write("losses.py", std::string(LOSS_LINES));
    RunResult python = runCommand(folder.path(), command);
    // Everything below reads the script's output, so a failed run, for instance on a document that
    // does not parse, ends the test here with Python's own message.
    ASSERT_EQ(python.status, 0) << python.err;
    // The script prints such a line for any place with an integer below 0. A field that does not
    // apply to a place must not reach the JSON as -1.
    EXPECT_EQ(python.out.find("NEGATIVE"), std::string::npos) << "a place with a field of -1:\n" << python.out;
    std::map<std::string, std::string> lossOf;  // "CASE3.MOD|kind" -> "count|place|severity"
    std::istringstream lines(python.out);
    for (std::string line; std::getline(lines, line);) {
        // These lines carry the number of orders in a file, not a loss, and are checked separately
        // below.
        if (line.find("|orders|") != std::string::npos) continue;
        // Finds the second bar, which ends the key. "CASE5.MOD|missing-sample-data|1|2 (15 of 16
        // bytes)|heard" splits into "CASE5.MOD|missing-sample-data" and "1|2 (15 of 16
        // bytes)|heard", so count, place and severity are compared as one string.
        std::size_t second = line.find('|', line.find('|') + 1);
        lossOf[line.substr(0, second)] = line.substr(second + 1);
    }

    // The order list holds at most 128 entries, whatever the song length says.
    EXPECT_NE(python.out.find(caseFile(0) + "|orders|128\n"), std::string::npos) << python.out;

    for (std::size_t k = 0; k < std::size(CASES); ++k) {
        const Case& c = CASES[k];
        SCOPED_TRACE(c.name);
        auto found = lossOf.find(caseFile(k) + "|" + c.kind);
        const ModReport& text = reports[k];
        // Made before the branch on the count, so the cases that expect no loss also have to be
        // accepted by the converter's check.
        std::string kavrin = kavrinLines(caseFile(k), c.module());
        if (c.count == 0) {
            // The message is evaluated only when the expectation fails, and then found points at a
            // real entry; when it holds, found is the end iterator and is not dereferenced.
            EXPECT_EQ(found, lossOf.end()) << "named: " << found->second;
            continue;
        }
        // An ASSERT because found is dereferenced below. It ends the whole test, so the cases
        // after a missing kind are not checked in that run.
        ASSERT_NE(found, lossOf.end()) << "not named; the report:\n" << text.text;
        std::string count = c.count < 0 ? "None" : std::to_string(c.count);
        EXPECT_EQ(found->second, count + "|" + c.place + "|" + (c.slight ? "slight" : "heard"));
        // A module that converts with a change gives status 2, and a slight change is expected to
        // give it just as a heard one does.
        EXPECT_EQ(text.status, 2);
        // An empty string is found in any text, so the search would say nothing for a case without
        // a place.
        if (*c.place != '\0') {
            EXPECT_NE(text.text.find(c.place), std::string::npos) << text.text;
        }
        std::string heading = c.slight ? "slight shifts, heard only side by side:" : "dropped or changed";
        EXPECT_NE(text.text.find(heading), std::string::npos) << text.text;
        if (*c.kavrinWords != '\0') {
            EXPECT_NE(kavrin.find(c.kavrinWords), std::string::npos) << kavrin;
        }
        // What the file lacks has warning lines of its own; the rest ends with the hint.
        std::string kind = c.kind;
        // For these four kinds the closing hint is not required, because kavrin may have nothing
        // to say beyond the warning itself. A new kind that gets a warning line of its own belongs
        // in this list.
        bool ownLine = kind == "missing-pattern" || kind == "missing-sample-data" || kind == "trailing-bytes" ||
                       kind == "loop-outside-sample";
        if (!ownLine && *c.kavrinWords != '\0') {
            EXPECT_NE(kavrin.find("shows where\n"), std::string::npos) << kavrin;
        }
    }
}

// What the report advises for each kind, as the musician reads it: every kind a case
// above gives has its advice checked here, word for word ("" where nothing can be done).
const std::map<std::string, std::string> ADVICE = {
    {"song-length", "keep the song to 128 positions"},
    {"missing-pattern", ""},
    {"short-file", ""},
    {"extra-patterns", ""},
    {"missing-sample-data", ""},
    {"trailing-bytes", ""},
    {"sample-volume", "set the sample's volume to 64 or less"},
    {"loop-outside-sample", "end the loop within the sample"},
    {"effect", ""},  // each effect's own: EFFECT_ADVICE below
    {"instrument-without-note", "give the instrument a note, or set the volume with C"},
    {"instrument-above-31", ""},
    {"pitch-slide-speed", "for the same slide in the game, write the depth times (speed-1)"},
    {"volume-slide-speed",
     "for the same slide in the game, write the depth times (speed-1)/5 (at speed 3, A04 as A02)"},
    {"volume-slide-row-start", "slide by even depths, or expect the difference"},
    {"finetune", "retune the sample, or set its finetune to 0 and transpose"},
    // Period 90 and below is too high a note: down, never up.
    {"low-period", "transpose the note down"},
    {"porta-never-moves", "use an even tone-portamento speed"},
    {"porta-other-target", "give the tone portamento its target note on each row"},
    {"porta-shared-speed", "write the speed on every tone portamento"},
    {"porta-instrument-volume", "set the volume with C on the row before"},
    {"silent-note", "give the note its instrument number"},
    {"instrument-restart", "give the instrument its note, or leave the instrument out"},
    {"instrument-pitch-jump", "leave the instrument out, or give it its note"},
    {"note-not-restarted", "give the note its instrument number"},
    {"set-volume-above-64", "set volumes of 64 or less"},
    {"song-timing", "leave out position jumps, pattern loops and delays and tempos, or expect the difference"},
    {"porta-odd-speed", "use an even tone-portamento speed"},
    {"finetune-slight", "retune the sample, or set its finetune to 0"},
};

// Checks the advice in both directions: what a case's kind advises must match the table word for
// word, and at the end every entry of the table must have been reached by some case. A new kind
// therefore needs both a case and an entry.
TEST(ModChanges, EachKindGivesItsAdvice) {
    std::set<std::string> checked;
    for (const Case& c : CASES) {
        if (c.count == 0) continue;
        SCOPED_TRACE(c.name);
        ModReport report = reportModule("CASE.MOD", c.module(), false, TextStyle::plain());
        bool found = false;
        for (const Loss& change : report.losses) {
            // Other kinds the module happens to give are passed over here; they are checked by the
            // cases that name them.
            if (change.kind != c.kind) continue;
            found = true;
            if (c.advice != nullptr) {
                EXPECT_EQ(change.advice, c.advice) << change.kind;
                // Leaves without marking the kind as checked, since the table's text was not
                // compared. The finetune kinds thus depend on their cases beside an untuned sample
                // to cover their entries.
                continue;
            }
            auto expected = ADVICE.find(change.kind);
            ASSERT_NE(expected, ADVICE.end()) << "no advice listed for " << change.kind;
            if (change.kind == "effect") {
                // Marked so that the closing loop accepts the kind, though its entry is an empty
                // placeholder that is not compared: one text could not fit every dropped effect.
                checked.insert(change.kind);
                continue;  // each effect's own advice: DroppedEffectsEachGiveTheirAdvice
            }
            EXPECT_EQ(change.advice, expected->second) << change.kind;
            checked.insert(change.kind);
        }
        EXPECT_TRUE(found) << c.kind;
    }
    // Catches an entry that nothing exercises, for instance one left behind after its last case
    // was removed.
    for (const auto& [kind, advice] : ADVICE) EXPECT_TRUE(checked.count(kind)) << "no case gives " << kind;
}

// Each kind of dropped effect on a cell of its own, with the advice the musician reads,
// word for word; the page prints the same.
struct EffectAdvice {
    ModCell cell;
    // The effect's own number where it is counted as itself, such as 15 for F8E, or a KIND_
    // constant for the E commands and for F00, whose meaning depends on the parameter.
    int effectKind;
    const char* advice;
};

// Has to hold at least one row for every kind that is not played, or the closing loop of the test
// below fails. Parameters are chosen so that the effect is really dropped: D10 and not D00, which
// the game can follow, and F8E, above the speeds 1 to 31. E1x and E2x share one kind and one
// advice and are both listed.
const EffectAdvice EFFECT_ADVICES[] = {
    {{.period = 428, .instrument = 1, .effect = 0x0, .param = 0x37}, 0, "write the arpeggio out as notes on successive rows"},
    {{.period = 428, .instrument = 1, .effect = 0x4, .param = 0x44}, 4,
     "write the vibrato out as small pitch slides (1xx, 2xx), or leave it out"},
    {{.period = 428, .instrument = 1, .effect = 0x5, .param = 0x01}, 5,
     "split it: a tone portamento (3xx) and a volume slide on the rows after"},
    {{.period = 428, .instrument = 1, .effect = 0x6, .param = 0x01}, 6, "keep the volume slide (Axy) and leave the vibrato out"},
    {{.period = 428, .instrument = 1, .effect = 0x7, .param = 0x22}, 7,
     "write the tremolo out as volume changes (Cxx) on successive rows"},
    {{.period = 428, .instrument = 1, .effect = 0x8, .param = 0x80}, 8, "pan in the game instead: the KV engine has no panning"},
    {{.period = 428, .instrument = 1, .effect = 0x9, .param = 0x10}, 9, "cut the sample so that it starts where the offset points"},
    {{.period = 428, .instrument = 1, .effect = 0xA, .param = 0x04}, 10,
     "start the slide on the row after the note, or set the volume with C"},
    {{.effect = 0xB, .param = 0x00}, 11, "arrange the order list so that it plays straight through"},
    {{.effect = 0xD, .param = 0x10}, 13, "break to row 0 only (D00): the engine always goes to row 0"},
    {{.effect = 0xF, .param = 0x8E}, 15,
     "use speeds 1 to 31 (F01-F1F): the engine has no tempo; at tempo T, speed s lasts as speed s*125/T does at 125"},
    {{.effect = 0xE, .param = 0x62}, KIND_PATTERN_LOOP, "write the loop out: copy the rows as many times as they repeat"},
    {{.effect = 0xE, .param = 0xE2}, KIND_PATTERN_DELAY, "write the delay out as empty rows"},
    {{.effect = 0xE, .param = 0x01}, KIND_FILTER, "leave it out: the game has no filter"},
    {{.effect = 0xE, .param = 0x12}, KIND_FINE_SLIDE,
     "write E1x as 10x and E2x as 20x: the game moves a pitch slide once a row, as a fine slide moves"},
    {{.effect = 0xE, .param = 0x22}, KIND_FINE_SLIDE,
     "write E1x as 10x and E2x as 20x: the game moves a pitch slide once a row, as a fine slide moves"},
    {{.effect = 0xE, .param = 0x31}, KIND_GLISSANDO, "leave it out: the game's tone portamento moves in steps of its own"},
    {{.effect = 0xE, .param = 0x41}, KIND_WAVEFORM, "leave it out: the game plays no vibrato or tremolo"},
    {{.effect = 0xE, .param = 0x71}, KIND_WAVEFORM, "leave it out: the game plays no vibrato or tremolo"},
    {{.period = 428, .instrument = 1, .effect = 0xE, .param = 0x53}, KIND_SET_FINETUNE,
     "set the finetune in the sample instead, or retune its data"},
    {{.effect = 0xE, .param = 0x84}, KIND_EXTENDED_PANNING, "leave it out: the KV engine has no panning"},
    {{.period = 428, .instrument = 1, .effect = 0xE, .param = 0x93}, KIND_RETRIGGER,
     "write each retrigger out as a note of its own row (at a higher speed if need be)"},
    {{.effect = 0xE, .param = 0xA2}, KIND_FINE_VOLUME, "write the volume it reaches with C on its row"},
    {{.effect = 0xE, .param = 0xB2}, KIND_FINE_VOLUME, "write the volume it reaches with C on its row"},
    {{.effect = 0xE, .param = 0xC3}, KIND_NOTE_CUT, "write C00 on the row the note should stop (at a higher speed if need be)"},
    {{.period = 428, .instrument = 1, .effect = 0xE, .param = 0xD3}, KIND_NOTE_DELAY,
     "move the note to a later row (at a higher speed if need be)"},
    {{.effect = 0xE, .param = 0xF1}, KIND_INVERT_LOOP, "leave it out: the game plays the sample as it stands"},
    {{.effect = 0xF, .param = 0x00}, KIND_SPEED_ZERO, "leave it out; end the order list where the song should end"},
};

// Puts each cell alone into the base module and reads back the loss of kind "effect". Since the
// module has no other cell, that loss can come from nowhere else. The kinds seen are collected for
// the check of completeness at the end.
TEST(ModChanges, DroppedEffectsEachGiveTheirAdvice) {
    std::set<int> kinds;
    for (const EffectAdvice& c : EFFECT_ADVICES) {
        // Numbers are printed in decimal, so a failure on E62 reads as effect 14, parameter 98.
        SCOPED_TRACE(testing::Message() << "effect " << c.cell.effect << " parameter " << c.cell.param);
        ModReport report = reportModule("CELL.MOD", cells({{1, 1, c.cell}}), false, TextStyle::plain());
        const Loss* found = nullptr;
        for (const Loss& change : report.losses) {
            // The pointer refers into this round's report, which lives until the end of the loop
            // body, so it must not be kept for later rounds.
            if (change.kind == "effect") found = &change;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->effectKind, c.effectKind);
        // The raw effect number is kept beside the finer kind: for E62 the kind is
        // KIND_PATTERN_LOOP while the effect stays 14.
        EXPECT_EQ(found->effect, c.cell.effect);
        EXPECT_EQ(found->advice, c.advice);
        EXPECT_NE(report.text.find("    to avoid it: "), std::string::npos);
        kinds.insert(c.effectKind);
    }
    // Every kind a cell can be counted as but the effects the engine plays, and plain E,
    // which no cell is counted as any more.
    for (int kind = 0; kind < UNPLAYED_KIND_COUNT; ++kind) {
        // Kind 14 is grouped with the played effects because it too must have neither a row nor a
        // text: an E command is counted under the kind its parameter selects.
        bool played = kind == 1 || kind == 2 || kind == 3 || kind == 12 || kind == 14;
        // Holds both ways: a kind that is not played must have been seen above, and a played one
        // must not have been.
        EXPECT_EQ(kinds.count(kind) == 0, played) << "kind " << kind;
        // The program's own table has to agree: an empty text exactly where no advice can be asked
        // for, and a filled one everywhere else.
        EXPECT_EQ(*EFFECT_ADVICE[static_cast<std::size_t>(kind)] == '\0', played) << "kind " << kind;
    }
}

}  // namespace
