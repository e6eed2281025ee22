/*
 * Turns the bytes of a MOD file into a verdict, a list of losses and a finished text, and gives
 * the same findings as JSON or as short notes. reportModule leads: it checks the module and reads
 * its header, then either lists what the headers alone show or runs the conversion into a sink
 * that keeps nothing and makes a loss of each change the analysis found. The text is put together
 * last, so the figures, the listener's view and the order of the losses must stand before it. The
 * JSON writers read the finished ModReport, while conversionNotes works straight from an analysis.
 */
#include "report/mod_report.h"

#include <algorithm>
#include <array>

#include "core/convert_module.h"
#include "core/file_format.h"
#include "kvformat/kv_format.h"
#include "modin/mod_header.h"
#include "modin/mod_reader.h"
#include "modin/mod_source.h"
#include "patterns/unplayed_effects.h"
#include "report/kv_summary.h"
#include "report/adapt_report.h"
#include "report/module_analysis.h"
#include "report/module_messages.h"
#include "report/text_format.h"

namespace {

// The report reads the sample headers as the file holds them: the reader keeps only the
// halved volume and refuses long samples outright.
constexpr int MOD_VOLUME_MAX = 64;
constexpr std::int64_t NO_LOOP_LENGTH_BYTES = 2;  // a loop length word of 1 (or 0): no loop
constexpr std::size_t PLACES_SHOWN = PLACES_KEPT;
constexpr std::size_t LABEL_INDENT = 15;          // where the header block's values start
// A payload of the benchmarks' songs (about 1200 bytes) and then some: room for all of
// them at once, most of the time, instead of a growing vector's copies.
constexpr std::size_t EXPECTED_PAYLOAD_SIZE = 1536;

static_assert(MAX_SAMPLE_LENGTH == 65534, "the table's words for sample-too-long name the longest sample");

// A loss of a kind as the table names it.
Loss makeLoss(ChangeKind kind) {
    // Fills in only what the table knows. The count and the places are the caller's: addPlace
    // builds them up one by one, lossOf copies them from a change.
    const ChangeKindInfo& info = changeKindInfo(kind);
    Loss loss;
    loss.change = kind;
    loss.kind = info.key;
    loss.what = info.what;
    loss.unit = info.unit;
    loss.units = info.units;
    loss.slight = info.severity == Severity::Slight;
    loss.advice = info.advice;
    return loss;
}

// Counts every place but stores only the first PLACES_SHOWN. The gap between the count and the
// stored places is what makes lossLine end its list with ", ...", so the count must go up even
// when the place is thrown away.
void addPlace(Loss& loss, LossPlace place) {
    ++loss.count;
    if (loss.places.size() < PLACES_SHOWN) loss.places.push_back(std::move(place));
}

// Lets a loss into the report only when addPlace has counted something for it. The Refused and
// NotExamined losses are pushed directly instead, since they have no places to count.
void keep(std::vector<Loss>& losses, Loss loss) {
    if (loss.count > 0) losses.push_back(std::move(loss));
}

// The readers below look only at a module whose tag was accepted, which holds the whole
// MOD header.

std::array<ModSampleHeader, SAMPLE_COUNT + 1> sampleHeaders(const ModFileHeader& file) {
    // Entry 0 stays unused, so that the index is the sample number as the cells and the report
    // give it, from 1 to SAMPLE_COUNT.
    std::array<ModSampleHeader, SAMPLE_COUNT + 1> samples{};
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const ModSampleFields& fields = file.samples[static_cast<std::size_t>(k)];
        ModSampleHeader& sample = samples[static_cast<std::size_t>(k)];
        sample.number = k;
        sample.name = moduleName(fields.name, 0, fields.name.size());
        // The header counts in words of two bytes, and the product is taken in 64 bits. A length
        // word of 32767 gives 65534 bytes, just the longest sample allowed; 32768 gives 65536,
        // which reportLongSamples lists.
        sample.length = 2 * std::int64_t{fields.lengthWord};
        sample.volume = fields.volume;
        sample.loopStart = 2 * std::int64_t{fields.loopStartWord};
        sample.loopLength = 2 * std::int64_t{fields.loopLengthWord};
    }
    return samples;
}

// The text is what the report prints and the JSON repeats: sample 3 with the detail "volume 70"
// reads "3 (volume 70)". The value is kept beside it as a plain number.
LossPlace atSample(int sample, std::int64_t value, std::string detail) {
    LossPlace place;
    place.sample = sample;
    place.value = value;
    place.text = format("%d (%s)", sample, detail.c_str());
    return place;
}

// Used for a refused module only. One that converts gets its findings from the analysis, by way of
// lossOf, and placeText words a volume there in the same form as here.
void reportSampleHeaders(const std::array<ModSampleHeader, SAMPLE_COUNT + 1>& samples,
                         std::vector<Loss>& losses) {
    Loss loud = makeLoss(ChangeKind::SampleVolume);
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const ModSampleHeader& sample = samples[static_cast<std::size_t>(k)];
        if (sample.volume > MOD_VOLUME_MAX) addPlace(loud, atSample(k, sample.volume, format("volume %d", sample.volume)));
    }
    keep(losses, std::move(loud));
}

// Every sample that would refuse the module on its own, so that all can be fixed at once.
void reportLongSamples(const std::array<ModSampleHeader, SAMPLE_COUNT + 1>& samples,
                       std::vector<Loss>& losses) {
    Loss tooLong = makeLoss(ChangeKind::SampleTooLong);
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const ModSampleHeader& sample = samples[static_cast<std::size_t>(k)];
        // Lengths are even, so with a limit of 65534 the shortest sample listed here has 65536
        // bytes.
        if (sample.length > MAX_SAMPLE_LENGTH) {
            LossPlace place = atSample(k, sample.length, format("%lld bytes", static_cast<long long>(sample.length)));
            addPlace(tooLong, std::move(place));
        }
    }
    keep(losses, std::move(tooLong));
}

// Only values above zero need a sign added: 3 gives "+3", -2 brings its own minus from to_string,
// and 0 stays "0".
std::string signedNumber(std::int64_t value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

std::string secondsText(double seconds) { return minutesText(seconds); }

std::string rangeText(const PositionRange& range) {
    return range.first == range.last ? std::to_string(range.first) : format("%d-%d", range.first, range.last);
}

// "position 7", "positions 13-40", "positions 2, 4, 6, 8, ... (63 in all)".
std::string rangesText(const std::vector<PositionRange>& ranges) {
    constexpr std::size_t RANGES_SHOWN = 4;
    // Counts positions, not ranges, for both the singular and the total. The ranges 2, 4, 6, 8 and
    // 10-12 give "positions 2, 4, 6, 8, ... (7 in all)", while a single range 7-7 gives "position
    // 7".
    int all = 0;
    for (const PositionRange& range : ranges) all += range.last - range.first + 1;
    std::string text = all == 1 ? "position " : "positions ";
    for (std::size_t k = 0; k < ranges.size() && k < RANGES_SHOWN; ++k) {
        text += (k == 0 ? "" : ", ") + rangeText(ranges[k]);
    }
    if (ranges.size() > RANGES_SHOWN) text += format(", ... (%d in all)", all);
    return text;
}

// The sub-songs a tracker finds in the positions the song never reaches: "by tracker rules
// a song of their own, 0:07.68", or the first few of several with their lengths.
std::string subSongsText(const ModuleAnalysis& analysis) {
    constexpr std::size_t SONGS_SHOWN = 4;
    const std::vector<TrackerSong>& songs = analysis.tracker.subSongs;
    if (songs.empty()) return "";
    const std::vector<PositionRange>& unreached = analysis.unreached;
    // When the one sub-song covers exactly the one unreached range, trackerText has just named
    // those positions, so they are not repeated. In every other case each song shown gets its own
    // range, because the reader could not tell which positions it takes.
    if (songs.size() == 1 && unreached.size() == 1 && unreached[0].first == songs[0].first &&
        unreached[0].last == songs[0].last) {
        return ", by tracker rules a song of their own, " + secondsText(songs[0].seconds);
    }
    std::string text = songs.size() == 1 ? std::string(", by tracker rules 1 song of its own:")
                                         : format(", by tracker rules %d songs of their own:", static_cast<int>(songs.size()));
    for (std::size_t k = 0; k < songs.size() && k < SONGS_SHOWN; ++k) {
        text += format("%s %s (%s)", k == 0 ? "" : ",", rangeText({songs[k].first, songs[k].last}).c_str(),
                       secondsText(songs[k].seconds).c_str());
    }
    if (songs.size() > SONGS_SHOWN) text += ", ...";
    return text;
}

// How long a tracker plays the song, and where it goes then.
std::string trackerText(const ModuleAnalysis& analysis) {
    const TrackerTiming& tracker = analysis.tracker;
    // The two early returns come before any length is worded: with no positions there is nothing
    // to time, and for a tangled song the text gives the size of the order list in place of a
    // time.
    if (tracker.positions == 0) return "nothing to play";
    if (tracker.tangled) {
        return "a song too tangled to follow by tracker rules; its order list holds " +
               counted(tracker.positions, "position", "positions");
    }
    // For an endless song the seconds are worded as a lower bound, "more than".
    std::string text = tracker.endless ? "more than " + secondsText(tracker.seconds) + " (loops within loops)"
                                       : secondsText(tracker.seconds);
    text += " by tracker rules";
    if (tracker.speedsReading) {
        text += " reading F20-FFF as speeds, as libopenmpt does in so long a song (" +
                secondsText(tracker.tempoSeconds) + " reading them as tempos)";
    }
    if (tracker.loops) {
        // The common loop, from the last position back to the first, gets the short wording.
        // Positions count from 0, so in a song of 20 positions that is loopFrom 19 and loopTo 0;
        // loopFrom 19 with loopTo 4 reads "then loops to position 4 from position 19".
        text += tracker.loopFrom + 1 == tracker.positions && tracker.loopTo == 0
                    ? ", then starts again"
                    : format(", then loops to position %d from position %d", tracker.loopTo, tracker.loopFrom);
    }
    // subSongsText begins with its own comma or is empty, so it can follow "never reached"
    // directly.
    if (!analysis.unreached.empty()) text += "; " + rangesText(analysis.unreached) + " never reached" + subSongsText(analysis);
    return text;
}

// The sentence that names a kind of change, with what it needs of the analysis.
std::string changeWords(const Change& change, const ModuleAnalysis& analysis) {
    // Kinds whose sentence needs numbers of this module are worded here; the rest take the table's
    // fixed words. A new kind that needs a figure must get its own case, or the default prints the
    // table's words without it.
    const ChangeKindInfo& info = changeKindInfo(change.kind);
    switch (change.kind) {
    case ChangeKind::Effect:
        return effectLabel(change.effect);
    case ChangeKind::SongLength:
        // The count of this change is the excess over the order table, so adding the table's size
        // gives back the song length: a count of 2 reads as ORDER_TABLE_SIZE + 2.
        return format("song length %d is above %d", static_cast<int>(change.count) + ORDER_TABLE_SIZE,
                      ORDER_TABLE_SIZE);
    case ChangeKind::ShortFile:
        // Tested first because missing sample bytes call for a different sentence: the file is cut
        // short, and both the patterns and the samples are affected.
        if (analysis.layout.cutSampleBytes > 0) {
            return "the file is cut short, " + counted(analysis.layout.cutSampleBytes, "byte", "bytes") +
                   format(" of its sample data missing: its length holds %d of the %d patterns the order table "
                          "names, and the samples are read from where patterns were, so they will sound wrong",
                          analysis.patternCount, analysis.namedPatterns);
        }
        // No pattern at all gets words of its own, in place of "holds 0 of the ...". The closing
        // clause on the sample data is joined to both wordings, which is why the choice stands in
        // parentheses.
        return (analysis.patternCount == 0
                    ? "the file is too short to hold any pattern; the order table names " +
                          counted(analysis.namedPatterns, "pattern", "patterns")
                    : format("the file's length holds %d of the %d patterns the order table names",
                             analysis.patternCount, analysis.namedPatterns)) +
               "; the sample data is read from where patterns were";
    case ChangeKind::ExtraPatterns:
        return "the file's length gives " + counted(analysis.patternCount, "pattern", "patterns") +
               format(", the order table names %d; the bytes past them are read as patterns", analysis.namedPatterns);
    case ChangeKind::MissingSampleData:
        return format("%s (%s)", info.what, counted(analysis.layout.missingSampleBytes, "byte", "bytes").c_str());
    case ChangeKind::SongTiming:
        return "the game plays the order list straight through, " +
               durationText(analysis.kvUnits) + ", against " + trackerText(analysis);
    default:
        return info.what;
    }
}

// Kinds that belong to a position or a sample return from the switch with a form of their own. All
// others fall through to the cell form below, which needs a valid pattern, row, channel and cell.
std::string placeText(const Change& change, const ChangePlace& place) {
    switch (change.kind) {
    case ChangeKind::MissingPattern: return format("%d (pattern %d)", place.position, place.pattern);
    case ChangeKind::SampleVolume: return format("%d (volume %lld)", place.sample, static_cast<long long>(place.value));
    case ChangeKind::MissingSampleData:
        // What value and limit mean depends on the kind: here the bytes present and the bytes
        // declared, for a loop the byte it runs to and the sample's length, for a finetune the
        // finetune itself and the number of cells.
        return format("%d (%lld of %lld bytes)", place.sample, static_cast<long long>(place.value),
                      static_cast<long long>(place.limit));
    case ChangeKind::LoopOutsideSample:
        return format("%d (loop to byte %lld of %lld)", place.sample, static_cast<long long>(place.value),
                      static_cast<long long>(place.limit));
    case ChangeKind::Finetune:
    case ChangeKind::FinetuneSlight:
        return format("sample %d (finetune %s, %s)", place.sample, signedNumber(place.value).c_str(),
                      counted(place.limit, "cell", "cells").c_str());
    default: break;
    }
    // The effect is one hex digit and the parameter two, as trackers write them: effect 15 with
    // parameter 142 on pattern 3, row 16, channel 2 gives "3/16/2 (F8E)".
    std::string text = format("%d/%d/%d (%X%02X)", place.pattern, place.row, place.channel,
                              static_cast<unsigned>(place.cell.effect), static_cast<unsigned>(place.cell.param));
    if (change.kind == ChangeKind::InstrumentAbove31) text += format(" instrument %d", place.cell.instrument);
    return text;
}

// Starts from the table's entry and then replaces the words and the advice with ones fitted to
// this module. heardRows is not set here; reportModule adds it from the listener's view before it
// sorts.
Loss lossOf(const Change& change, const ModuleAnalysis& analysis) {
    Loss loss = makeLoss(change.kind);
    loss.what = changeWords(change, analysis);
    // The JSON gives the MOD effect number; E6x and EEx are extended commands.
    loss.effect = change.kind == ChangeKind::Effect ? effectOfKind(change.effect) : -1;
    // Keeps the finer kind, which tells apart extended commands that share one effect number. Both
    // fields are -1 for a change that is not an effect, and the JSON writes a negative one as
    // null.
    loss.effectKind = change.kind == ChangeKind::Effect ? change.effect : -1;
    loss.advice = adviceFor(change, analysis);
    loss.adaptable = adaptable(change.kind);
    // The full count from the analysis, not the number of places copied below, which can be
    // smaller.
    loss.count = change.count;
    for (const ChangePlace& from : change.places) {
        LossPlace place;
        place.pattern = from.pattern;
        place.row = from.row;
        place.channel = from.channel;
        place.position = from.position;
        place.sample = from.sample;
        // The cell is meaningful only when the place points at one. A place that names just a
        // sample or a position keeps the defaults of LossPlace.
        if (from.pattern >= 0 && from.row >= 0) {
            place.effect = from.cell.effect;
            place.parameter = from.cell.param;
        }
        place.value = from.value;
        place.limit = from.limit;
        place.text = placeText(change, from);
        loss.places.push_back(std::move(place));
    }
    return loss;
}

// A place is never broken across lines: its spaces stand in as NO_BREAK while the line
// is wrapped.
constexpr char NO_BREAK = '\x1f';

// Pairs with the replacement in lossLine after wrapping: any text that passes through here must
// have its NO_BREAK turned back into spaces, or the control character would reach the output.
std::string unbroken(std::string text) {
    std::replace(text.begin(), text.end(), ' ', NO_BREAK);
    return text;
}

// The kinds at cells by the channel-rows they make sound different, most first; the file's
// and the song's own findings ahead of them as they stand.
void orderByHeardRows(std::vector<Loss>& losses) {
    // The two kinds of loss told apart here are those tied to cells, whose heardRows can be
    // compared, and those on the file or song as a whole.
    auto atCells = [](const Loss& loss) {
        return loss.change == ChangeKind::Effect || loss.unit == std::string("cell");
    };
    // The slight shifts after all that is heard, as the text shows them.
    std::stable_sort(losses.begin(), losses.end(), [&](const Loss& a, const Loss& b) {
        // Three keys in turn: slight ones last, then findings on the file or song ahead of those
        // at cells, then the larger heardRows first. A song timing loss and two effects with 40
        // and 120 rows come out as timing, 120, 40.
        if (a.slight != b.slight) return !a.slight;
        if (atCells(a) != atCells(b)) return !atCells(a);
        // Two losses that are not at cells compare as equal, as do cell losses with the same
        // heardRows. The stable sort then leaves them in the order of the analysis, so a plain
        // sort would not do here.
        return atCells(a) && a.heardRows > b.heardRows;
    });
}

// Gives the loss as wrapped text: the words, the count, the places, then the advice on lines of
// its own. An empty unit marks a finding that is not counted, and its count is left out.
std::string lossLine(const Loss& loss) {
    std::string line = "  " + loss.what;
    if (!loss.unit.empty()) line += ", " + counted(loss.count, loss.unit, loss.units);
    if (!loss.places.empty()) {
        line += ":";
        for (std::size_t k = 0; k < loss.places.size(); ++k) {
            line += (k == 0 ? " " : ", ") + unbroken(loss.places[k].text);
        }
        // Says that places are left out: a count of 12 with 8 stored places ends in ", ...", a
        // count of 8 does not.
        if (loss.count > static_cast<std::int64_t>(loss.places.size())) line += ", ...";
    }
    // The wrapping must come before the replacement below. With real spaces back in, a place such
    // as "3/16/2 (F8E)" could be split at its space.
    std::string wrapped = wrapText(line, 4);
    std::replace(wrapped.begin(), wrapped.end(), NO_BREAK, ' ');
    if (!loss.advice.empty()) {
        // A command in the advice stays on one line, to be copied whole.
        std::string advice = "    to avoid it: " + loss.advice;
        const std::string command = "kavrin --positions ";
        for (std::size_t at = advice.find(command); at != std::string::npos; at = advice.find(command, at + 1)) {
            // Offset 6 is the space after "kavrin", and the last character of the command is the
            // space before its argument. Replacing both ties the program, the option and the first
            // word of the argument together; later spaces may still break.
            advice[at + 6] = NO_BREAK;
            advice[at + command.size() - 1] = NO_BREAK;
        }
        // Wrapped apart from the loss itself, with a deeper indent for its continuation lines.
        std::string lines = wrapText(advice, 6);
        std::replace(lines.begin(), lines.end(), NO_BREAK, ' ');
        wrapped += lines;
    }
    return wrapped;
}

std::string sampleTable(const std::vector<ModSampleHeader>& samples) {
    std::string out = format("%6s %-22s %6s %6s  %s\n", "sample", "name", "length", "volume", "loop");
    for (const ModSampleHeader& sample : samples) {
        // Strictly greater, so a loop length of 2 bytes (a word of 1) shows "none" and 4 bytes is
        // the shortest loop listed.
        std::string loop = sample.loopLength > NO_LOOP_LENGTH_BYTES
                               ? format("start %lld, length %lld", static_cast<long long>(sample.loopStart),
                                        static_cast<long long>(sample.loopLength))
                               : std::string("none");
        out += format("%6d %-22s %6lld %6d  %s\n", sample.number, printableName(sample.name).c_str(),
                      static_cast<long long>(sample.length), sample.volume, loop.c_str());
    }
    return out;
}

// Two spaces and a field of 13 make 15 characters, the value of LABEL_INDENT, so wrapped values
// line up under their first line. A change to one needs the other changed too.
std::string label(const char* text) { return format("  %-13s", text); }

// The KV figures and the analysis are filled only for a module that converts. A refused one shows
// what its header holds instead: the song length, the order list and the patterns worked out from
// the file's length.
std::string headerBlock(const std::string& name, const ModReport& report, const TextStyle& style) {
    std::string first = name + ": MOD module, " + (report.longer ? "more than " : "") +
                        counted(report.size, "byte", "bytes") + ", ";
    first += report.verdict == ModReport::Verdict::Refused
                 ? "refused by the converter"
                 : "converts to a KV file of " +
                       counted(report.kvFigures.size, "byte", "bytes");
    std::string out = style.heading(wrapHeading(first)) + "\n";
    out += label("title") + "\"" + printableName(report.title) + "\"\n";
    out += label("tag") + printableName(report.tag) + "\n";
    if (report.verdict == ModReport::Verdict::Converts) {
        out += describeKvFigures(report.kvFigures, "KV chunks");
        out += wrapText(label("tracker") + trackerText(report.analysis), LABEL_INDENT);
    } else {
        std::string orders = label("song length") + counted(report.songLength, "position", "positions");
        if (!report.orders.empty()) orders += ":";
        for (int entry : report.orders) orders += " " + std::to_string(entry);
        out += wrapText(orders, LABEL_INDENT);
        out += label("patterns") + std::to_string(report.patternCount) + " in the file's length\n";
    }
    if (!report.samples.empty()) out += sampleTable(report.samples);
    return out;
}

}  // namespace

std::int64_t largestConvertibleModule() {
    // The last term allows for loose bytes: a remainder shorter than one pattern adds no pattern
    // when the count is taken by whole division, so a file may carry up to PATTERN_SIZE - 1 bytes
    // on top of full patterns and samples.
    return MOD_HEADER_SIZE + std::int64_t{MAX_PATTERN_CHUNKS} * PATTERN_SIZE +
           std::int64_t{SAMPLE_SLOTS} * MAX_SAMPLE_LENGTH + (PATTERN_SIZE - 1);
}

std::string moduleName(std::span<const std::uint8_t> module, std::size_t offset, std::size_t size) {
    std::string raw;
    // Stops at the field's size, at the end of the module or at the first zero byte, whichever
    // comes first; the bound is tested before the byte is read. The trailing spaces go afterwards,
    // so "lead  " followed by a zero gives "lead", and a name of spaces alone gives "".
    for (std::size_t k = 0; k < size && offset + k < module.size() && module[offset + k] != 0; ++k) {
        raw += static_cast<char>(module[offset + k]);
    }
    while (!raw.empty() && raw.back() == ' ') raw.pop_back();
    return raw;
}

std::string moduleTitle(std::span<const std::uint8_t> module) {
    return moduleName(parseModFileHeader(module).title, 0, MOD_TITLE_SIZE);
}

// The opening of lossLine without places, advice or wrapping, for callers that need a single line.
std::string lossSentence(const Loss& loss) {
    std::string line = loss.what;
    if (!loss.unit.empty()) line += ", " + counted(loss.count, loss.unit, loss.units);
    return line;
}

ModReport reportModule(const std::string& name, std::span<const std::uint8_t> image, bool longer,
                       const TextStyle& style, bool adapt) {
    // Here the image is the whole file, so its size is the length.
    return reportModule(name, image, static_cast<std::int64_t>(image.size()), longer, style, adapt);
}

ModReport reportModule(const std::string& name, std::span<const std::uint8_t> image, std::int64_t length,
                       bool longer, const TextStyle& style, bool adapt) {
    // `image` may hold only the start of the file, with `length` giving its full size. The status
    // set along the way is 1 when nothing can be converted, 2 when the conversion drops or changes
    // something and 0 when it does not.
    ModReport report;
    report.adapted = adapt;
    // The size is at least the number of bytes at hand, even if the caller's length is smaller.
    report.size = std::max(length, static_cast<std::int64_t>(image.size()));
    report.longer = longer;
    ModSource source = ModSource::fromMemoryStart(image, report.size);
    ModuleCheck check = checkModule(source);
    report.tag = std::string(check.tag.begin(), check.tag.end());
    // Returns before the header is parsed, since without an accepted tag its fields mean nothing.
    // Such a report has a reason and a status but no text, and writeModJson likewise stops after
    // the error.
    if (check.verdict == ModuleCheck::Verdict::NotAMod) {
        report.reason = notAModuleReason(check, report.size);
        report.status = 1;
        return report;
    }
    ModFileHeader file = parseModFileHeader(image);
    report.title = moduleName(file.title, 0, file.title.size());
    report.songLength = file.songLength;
    // The length byte can be larger than the table, so the entries read are capped at
    // ORDER_TABLE_SIZE, while songLength keeps the number as the file holds it.
    for (int k = 0; k < std::min(report.songLength, ORDER_TABLE_SIZE); ++k) {
        report.orders.push_back(file.orders[static_cast<std::size_t>(k)]);
    }
    std::array<ModSampleHeader, SAMPLE_COUNT + 1> samples = sampleHeaders(file);
    std::int64_t sampleBytes = 0;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const ModSampleHeader& sample = samples[static_cast<std::size_t>(k)];
        sampleBytes += sample.length;
        // An empty sample with a name stays in the table, because the name fields are often used
        // for messages; only those with neither data nor a name are left out.
        if (sample.length > 0 || !sample.name.empty()) report.samples.push_back(sample);
    }
    // The patterns are what is left after the header and all the sample data, in whole patterns:
    // room for two and a half counts as 2. In a file cut short the difference can be negative,
    // which becomes 0. For a module that converts, the converter's own count replaces this one
    // below.
    report.patternCount = static_cast<int>(std::max<std::int64_t>(
        0, (report.size - MOD_HEADER_SIZE - sampleBytes) / PATTERN_SIZE));

    // A file longer than the limit is refused whatever the check says, and its length is then
    // given as the reason ahead of the check's.
    if (longer || check.verdict == ModuleCheck::Verdict::Refused) {
        report.verdict = ModReport::Verdict::Refused;
        report.reason = longer ? format("the file is longer than %lld bytes, the most a module that "
                                        "converts can hold",
                                        static_cast<long long>(largestConvertibleModule()))
                               : check.reason;
        // The reason is added to the table's words, so this loss alone tells the reader why the
        // module was refused; headerBlock says only that it was.
        Loss refused = makeLoss(ChangeKind::Refused);
        refused.what += report.reason;
        report.losses.push_back(std::move(refused));
        reportSampleHeaders(samples, report.losses);
        reportLongSamples(samples, report.losses);
        // Closes the list by saying that the rest was not looked at: without a conversion there is
        // no analysis to take changes from.
        report.losses.push_back(makeLoss(ChangeKind::NotExamined));
        report.status = 1;
    } else {
        report.verdict = ModReport::Verdict::Converts;
        // The writer records all the report looks at; the bytes themselves go nowhere, so
        // that the file (the size of the module) is neither kept nor read back.
        report.kvLayout.payloads.reserve(static_cast<std::size_t>(std::max<int>(check.header.patternCount, 0)) *
                                         EXPECTED_PAYLOAD_SIZE);
        // Only the layout and the analysis are wanted from this conversion. Both depend on
        // `adapt`, so the report shows the same losses as a conversion with that option.
        KvSink sink = KvSink::toNowhere();
        ModSource converting = ModSource::fromMemoryStart(image, report.size);
        report.analysis =
            convertAndAnalyze(converting, check.header, sink, ProgressSink{}, ConvertOptions{adapt, &report.kvLayout});
        // From here the order matters: the figures and the listener's view read the layout that
        // the conversion recorded through the pointer in its options, so neither can be worked out
        // earlier.
        report.kvFigures = kvFigures(report.kvLayout);
        report.patternCount = std::max<int>(check.header.patternCount, 0);
        report.listener = listenerView(report.analysis, image, report.kvLayout);
        for (const Change& change : report.analysis.changes) {
            report.losses.push_back(lossOf(change, report.analysis));
            // Must be set before orderByHeardRows, which sorts by it.
            report.losses.back().heardRows = heardRowsOf(report.listener, change);
        }
        orderByHeardRows(report.losses);
        report.status = report.losses.empty() ? 0 : 2;
    }

    // Everything the text draws on is settled by now, for both remaining verdicts.
    report.text = headerBlock(name, report, style);
    if (adapt && report.verdict == ModReport::Verdict::Converts) {
        report.text += "converted as kavrin --adapt converts it: only what the events cannot say is left\n";
    }
    // A refused module has a default view without lines, so this block appears only after a
    // conversion.
    if (!report.listener.lines.empty()) {
        std::string lines;
        for (const std::string& line : report.listener.lines) lines += wrapText("  " + line, 4);
        report.text += style.heading("what the listener hears:") + "\n" + style.warning(lines);
    }
    // Cannot be reached by a refused module, which has at least the Refused and NotExamined
    // losses.
    if (report.losses.empty()) {
        report.text += "nothing is dropped or changed\n";
        return report;
    }
    // What is heard first, then what shifts only a little.
    for (bool slight : {false, true}) {
        std::string lines;
        for (const Loss& loss : report.losses) {
            if (loss.slight == slight) lines += style.warning(lossLine(loss));
        }
        // A heading is printed only when its group has a loss. The order within each group is the
        // one orderByHeardRows left.
        if (lines.empty()) continue;
        report.text += style.heading(slight ? "slight shifts, heard only side by side:"
                                            : "dropped or changed by the conversion (cells as pattern/row/channel):") +
                       "\n" + lines;
    }
    return report;
}

// Wraps one report in the same "files" array a list of files would use, so a reader of the JSON
// handles one module like many. The kind comes from the first bytes of the image, not from the
// verdict.
std::string modJsonDocument(const std::string& name, std::span<const std::uint8_t> image, const ModReport& report) {
    JsonWriter json;
    json.beginObject();
    json.key("files");
    json.beginArray();
    json.beginObject();
    json.nameField("name", name);
    json.field("kind", formatWord(formatOfFileStart(image.data(), image.size())));
    writeModJson(json, report);
    json.endObject();
    json.endArray();
    json.endObject();
    return json.text();
}

namespace {

void writeListenerJson(JsonWriter& json, const ListenerView& view) {
    json.beginObject();
    json.key("timing");
    // An empty sentence means that length and pace are alike, and the whole timing object becomes
    // null, numbers included.
    if (view.timing.empty()) {
        json.null();
    } else {
        json.beginObject();
        json.key("gameSeconds");
        json.number(format("%.3f", view.gameSeconds));
        json.key("trackerSeconds");
        // An endless or tangled song has no length to state, so the number gives way to null while
        // the other fields stay.
        if (view.timingKnown) json.number(format("%.3f", view.trackerSeconds));
        else json.null();
        json.field("gameRows", view.gameRows);
        json.field("trackerRows", view.trackerRows);
        json.field("lengthPercent", view.lengthPercent);
        json.field("pacePercent", view.pacePercent);
        json.field("paceCause", view.paceCause);
        json.field("courseCause", view.lengthCause);
        json.field("text", view.timing);
        json.endObject();
    }
    json.key("quiet");
    json.beginArray();
    for (const QuietChannel& q : view.quiet) {
        json.beginObject();
        json.field("channel", q.channel);
        json.field("rows", q.rows);
        json.field("silentRows", q.silentRows);
        json.field("playedRows", q.playedRows);
        json.field("position", q.position);
        json.field("pattern", q.pattern);
        json.field("row", q.row);
        json.key("cause");
        // Without a named cause the pattern and row are -1, so null is written in place of an
        // object with numbers that point nowhere.
        if (q.cause.empty()) {
            json.null();
        } else {
            json.beginObject();
            json.field("pattern", q.causePattern);
            json.field("row", q.causeRow);
            json.field("channel", q.channel);
            json.field("text", q.cause);
            json.endObject();
        }
        json.field("text", q.text);
        json.endObject();
    }
    json.endArray();
    json.key("otherSide");
    json.beginInlineArray();
    for (int channel : view.otherSide) json.value(channel);
    json.endArray();
    json.key("lines");
    json.beginArray();
    for (const std::string& line : view.lines) json.value(line);
    json.endArray();
    json.endObject();
}

}  // namespace

// Writes its fields into an object the caller has already begun and must end, as modJsonDocument
// does.
void writeModJson(JsonWriter& json, const ModReport& report) {
    json.field("status", report.status);
    json.key("error");
    if (report.verdict == ModReport::Verdict::NotAMod) {
        json.value(report.reason);
        // Leaves only the status and the error in the object. Past this point every key is written
        // for both refused and converted modules, with null where a part does not apply.
        return;
    }
    json.null();
    json.field("verdict", report.verdict == ModReport::Verdict::Refused ? "refused" : "converts");
    json.field("adapted", report.adapted);
    json.key("reason");
    if (report.verdict == ModReport::Verdict::Refused) json.value(report.reason);
    else json.null();
    json.field("size", report.size);
    json.field("longer", report.longer);
    json.nameField("title", report.title);
    json.nameField("tag", report.tag);
    json.field("songLength", report.songLength);
    json.key("orders");
    json.beginInlineArray();
    for (int entry : report.orders) json.value(entry);
    json.endArray();
    json.field("patterns", report.patternCount);
    json.key("samples");
    json.beginArray();
    for (const ModSampleHeader& sample : report.samples) {
        json.beginObject();
        json.field("number", sample.number);
        json.nameField("name", sample.name);
        json.field("length", sample.length);
        json.field("volume", sample.volume);
        json.field("loopStart", sample.loopStart);
        json.field("loopLength", sample.loopLength);
        json.endObject();
    }
    json.endArray();
    json.key("kv");
    // The figures exist only after a conversion; the tracker and listener parts below follow the
    // same rule.
    if (report.verdict == ModReport::Verdict::Converts) {
        json.beginObject();
        writeKvJson(json, report.kvFigures);
        json.endObject();
    } else {
        json.null();
    }
    json.key("tracker");
    if (report.verdict == ModReport::Verdict::Converts) {
        const ModuleAnalysis& analysis = report.analysis;
        const TrackerTiming& tracker = analysis.tracker;
        json.beginObject();
        json.key("seconds");
        json.number(format("%.3f", tracker.seconds));
        json.field("rows", tracker.rows);
        json.field("loops", tracker.loops);
        json.key("loopFrom");
        // The loop's two ends mean something only when the song loops, so they are null otherwise
        // rather than a number that looks like a position.
        if (tracker.loops) json.value(tracker.loopFrom);
        else json.null();
        json.key("loopTo");
        if (tracker.loops) json.value(tracker.loopTo);
        else json.null();
        json.field("endless", tracker.endless);
        json.field("tangled", tracker.tangled);
        json.field("speedsReading", tracker.speedsReading);
        json.key("tempoSeconds");
        json.number(format("%.3f", tracker.tempoSeconds));
        json.key("subSongs");
        json.beginArray();
        for (const TrackerSong& song : tracker.subSongs) {
            json.beginObject();
            json.field("first", song.first);
            json.field("last", song.last);
            json.key("seconds");
            json.number(format("%.3f", song.seconds));
            json.field("rows", song.rows);
            json.field("endless", song.endless);
            json.field("tangled", song.tangled);
            json.endObject();
        }
        json.endArray();
        json.key("unreached");
        json.beginArray();
        for (const PositionRange& range : analysis.unreached) {
            json.beginObject();
            json.field("first", range.first);
            json.field("last", range.last);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    } else {
        json.null();
    }
    json.key("listener");
    if (report.verdict == ModReport::Verdict::Converts) writeListenerJson(json, report.listener);
    else json.null();
    json.key("losses");
    json.beginArray();
    for (const Loss& loss : report.losses) {
        json.beginObject();
        json.field("kind", loss.kind);
        json.key("effect");
        // Negative stands for a loss that is no effect. Zero is a real effect number and must be
        // written, hence the test for >= 0.
        if (loss.effect >= 0) json.value(loss.effect);
        else json.null();
        // Which of the dropped effects: the extended commands apart by what they do.
        json.key("effectKind");
        if (loss.effectKind >= 0) json.value(loss.effectKind);
        else json.null();
        json.field("what", loss.what);
        json.field("slight", loss.slight);
        json.field("adaptable", loss.adaptable);
        json.key("advice");
        if (loss.advice.empty()) json.null();
        else json.value(loss.advice);
        json.key("count");
        if (loss.unit.empty()) json.null();  // a finding that is not counted
        else json.value(loss.count);
        json.field("heardRows", loss.heardRows);
        json.key("places");
        json.beginArray();
        for (const LossPlace& place : loss.places) {
            json.beginObject();
            const std::pair<const char*, int> fields[] = {{"pattern", place.pattern},
                                                          {"row", place.row},
                                                          {"channel", place.channel},
                                                          {"position", place.position},
                                                          {"sample", place.sample}};
            for (const auto& [key, number] : fields) {
                // A negative number marks a coordinate the place does not have, and its key is
                // left out: a place at a sample carries "sample" and "text" alone. Zero is kept,
                // as patterns, rows and positions start there.
                if (number < 0) continue;
                json.field(key, number);
            }
            json.field("text", place.text);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
}

// Gives short notes for a conversion, without building a ModReport: the warnings about the file
// first, then the changes in the order of the analysis.
std::vector<ConversionNote> conversionNotes(const ModuleAnalysis& analysis) {
    std::vector<ConversionNote> out;
    for (FileWarning& warning : fileWarnings(analysis.layout)) {
        // The -1 says that the note concerns no effect. The text is moved, which is why the loop
        // takes its warnings by a reference that is not const.
        out.push_back({warning.key, -1, warning.count, std::move(warning.text)});
    }
    for (const Change& change : analysis.changes) {
        const ChangeKindInfo& info = changeKindInfo(change.kind);
        int effect = change.kind == ChangeKind::Effect ? effectOfKind(change.effect) : -1;
        // Effects and the song's timing are worded here and tested before the table's brief, so
        // theirs is not consulted. A count of 3 begins "3 cells have", a count of 1 "1 cell has".
        if (change.kind == ChangeKind::Effect) {
            out.push_back({info.key, effect, change.count,
                           countOf(change.count, "cell has ", "cells have ") + effectName(change.effect) +
                               ", which the KV engine does not play"});
        } else if (change.kind == ChangeKind::SongTiming) {
            // As kavrin's line gives it: the two lengths, the pace and why.
            out.push_back({info.key, -1, change.count, timingBrief(analysis)});
        } else if (*info.brief != '\0') {
            // A kind with an empty brief in the table gets no note at all, though the full report
            // still lists it.
            out.push_back({info.key, -1, change.count, briefCount(info, change.count)});
        }
    }
    return out;
}
