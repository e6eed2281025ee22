// The module report of the public API: the converter's check, the module analysis's
// changes with the words of their table, and the header as the file holds it.
#include <kavrin/kavrin.h>

#include <algorithm>

#include "api/api_texts.h"
#include "common/byte_order.h"
#include "core/convert_module.h"
#include "patterns/unplayed_effects.h"
#include "report/adapt_report.h"
#include "report/module_analysis.h"

namespace kavrin {

namespace {

constexpr std::size_t SAMPLE_NAME_SIZE = 22;  // at the start of each sample header

// A name field as the file holds it: up to its first 0 byte, without trailing blanks.
std::string nameAt(std::span<const std::uint8_t> module, std::int64_t offset, std::size_t size) {
    std::string name;
    for (std::size_t k = 0; k < size; ++k) {
        std::uint8_t byte = module[static_cast<std::size_t>(offset) + k];
        if (byte == 0) break;
        name += static_cast<char>(byte);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Called only for an accepted tag, which means the whole MOD header is there.
void readHeader(std::span<const std::uint8_t> module, ModuleReport& report) {
    report.title = nameAt(module, 0, static_cast<std::size_t>(SAMPLE_HEADERS_OFFSET));
    report.songLength = module[static_cast<std::size_t>(SONG_LENGTH_OFFSET)];
    for (int k = 0; k < std::min(report.songLength, ORDER_TABLE_SIZE); ++k) {
        report.orders.push_back(module[static_cast<std::size_t>(ORDER_TABLE_OFFSET + k)]);
    }
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const std::uint8_t* header = module.data() + sampleHeaderOffset(k);
        ModuleSample sample;
        sample.number = k;
        sample.name = nameAt(module, sampleHeaderOffset(k), SAMPLE_NAME_SIZE);
        sample.length = 2 * std::int64_t{readWordBE(header + SAMPLE_LENGTH_FIELD)};
        sample.volume = header[SAMPLE_VOLUME_FIELD];
        sample.loopStart = 2 * std::int64_t{readWordBE(header + SAMPLE_LOOP_START_FIELD)};
        sample.loopLength = 2 * std::int64_t{readWordBE(header + SAMPLE_LOOP_LENGTH_FIELD)};
        if (sample.length > 0 || !sample.name.empty()) report.samples.push_back(std::move(sample));
    }
}

// The table's words, and for the kinds whose words depend on the module, those words.
std::string whatOf(const ::Change& change, const ModuleAnalysis& analysis) {
    const ChangeKindInfo& info = changeKindInfo(change.kind);
    switch (change.kind) {
        case ChangeKind::Effect: return effectName(change.effect);
        case ChangeKind::SongLength:
            return "song length " + std::to_string(change.count + ORDER_TABLE_SIZE) + " is above " +
                   std::to_string(ORDER_TABLE_SIZE);
        case ChangeKind::ShortFile:
            return "the file's length holds " + std::to_string(analysis.patternCount) + " of the " +
                   std::to_string(analysis.namedPatterns) + " patterns the order table names";
        case ChangeKind::ExtraPatterns:
            return "the file's length gives " + std::to_string(analysis.patternCount) +
                   " patterns, the order table names " + std::to_string(analysis.namedPatterns);
        case ChangeKind::SongTiming:
            return "the game plays the order list straight through, for another length than a tracker";
        default: return info.what;
    }
}

Change changeOf(const ::Change& from, const ModuleAnalysis& analysis) {
    const ChangeKindInfo& info = changeKindInfo(from.kind);
    Change change;
    change.kind = info.key;
    change.effect = publicEffect(from.effect);
    change.slight = info.severity == Severity::Slight;
    change.count = from.count;
    change.unit = info.unit;
    change.units = info.units;
    change.what = whatOf(from, analysis);
    change.advice = adviceFor(from, analysis);
    for (const ChangePlace& at : from.places) {
        ReportPlace place;
        place.pattern = at.pattern;
        place.row = at.row;
        place.channel = at.channel;
        place.position = at.position;
        place.sample = at.sample;
        if (at.pattern >= 0 && at.row >= 0) {
            place.effect = at.cell.effect;
            place.parameter = at.cell.param;
        }
        place.value = at.value;
        place.limit = at.limit;
        change.places.push_back(place);
    }
    return change;
}

}  // namespace

ModuleReport reportModule(std::span<const std::uint8_t> module) { return reportModule(module, ConvertOptions{}); }

bool adaptable(std::string_view kind) {
    for (const ChangeKindInfo& info : CHANGE_KINDS) {
        if (kind == info.key) return ::adaptable(info.kind);
    }
    return false;
}

ModuleReport reportModule(std::span<const std::uint8_t> module, const ConvertOptions& options) {
    ModuleReport report;
    ModSource source = ModSource::fromMemory(module);
    ::ModuleCheck check = ::checkModule(source);
    report.tag.assign(check.tag.begin(), check.tag.end());
    if (check.verdict == ::ModuleCheck::Verdict::NotAMod) {
        report.reason = notAModuleReason(check, static_cast<std::int64_t>(module.size()));
        return report;
    }
    readHeader(module, report);
    if (check.verdict == ::ModuleCheck::Verdict::Refused) {
        report.outcome = Outcome::Refused;
        report.reason = check.reason;
        return report;
    }
    report.outcome = Outcome::Converted;
    report.patternCount = std::max<int>(check.header.patternCount, 0);
    ModuleAnalysis analysis = analyzeModule(source, check.header);
    if (options.adapt) adaptAnalysis(analysis, source, check.header);
    for (const ::Change& change : analysis.changes) report.changes.push_back(changeOf(change, analysis));
    report.kvSeconds = static_cast<double>(analysis.kvUnits) / SPEED_UNITS_PER_SECOND;
    report.trackerSeconds = analysis.tracker.seconds;
    report.trackerLoops = analysis.tracker.loops;
    return report;
}

}  // namespace kavrin
