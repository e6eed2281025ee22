// The module report of the public API: the report's one model (report/mod_report.h),
// its words, places and renderings handed on as the API's plain types.
#include <kavrin/kavrin.h>

#include <algorithm>

#include "report/adapt_report.h"
#include "report/mod_report.h"

namespace kavrin {

namespace {

// Turns the bytes of a module into the API's plain report. The shorter overloads fill in a
// placeholder name or default options and end in the three-argument one, which bounds the input,
// has the internal report built from it, and copies that model field by field into API types. The
// verdict decides the outcome and whether the timing and listener fields are filled.
constexpr const char* UNNAMED = "module";

Outcome outcomeOf(ModReport::Verdict verdict) {
    switch (verdict) {
        case ModReport::Verdict::Converts: return Outcome::Converted;
        case ModReport::Verdict::Refused: return Outcome::Refused;
        // Leaves the switch for the shared return, so a value outside the enumerators also ends as
        // NotAModule.
        case ModReport::Verdict::NotAMod: break;
    }
    return Outcome::NotAModule;
}

Change changeOf(const Loss& loss) {
    Change change;
    change.kind = loss.kind;
    change.effect = loss.effect;
    change.effectKind = loss.effectKind;
    change.heardRows = loss.heardRows;
    change.slight = loss.slight;
    change.count = loss.count;
    change.unit = loss.unit;
    change.units = loss.units;
    change.what = loss.what;
    change.advice = loss.advice;
    for (const LossPlace& at : loss.places) {
        ReportPlace place;
        place.pattern = at.pattern;
        place.row = at.row;
        place.channel = at.channel;
        place.position = at.position;
        place.sample = at.sample;
        place.effect = at.effect;
        place.parameter = at.parameter;
        place.value = at.value;
        place.limit = at.limit;
        place.text = at.text;
        change.places.push_back(place);
    }
    return change;
}

}  // namespace

ModuleReport reportModule(std::span<const std::uint8_t> module) { return reportModule(module, UNNAMED); }

ModuleReport reportModule(std::span<const std::uint8_t> module, const std::string& name) {
    return reportModule(module, name, ConvertOptions{});
}

ModuleReport reportModule(std::span<const std::uint8_t> module, const ConvertOptions& options) {
    return reportModule(module, UNNAMED, options);
}

// Looks the key up by exact, case-sensitive match and asks the internal overload about the kind
// found; an unknown key gives false.
bool adaptable(std::string_view kind) {
    for (const ChangeKindInfo& info : CHANGE_KINDS) {
        if (kind == info.key) return ::adaptable(info.kind);
    }
    return false;
}

ModuleReport reportModule(std::span<const std::uint8_t> module, const std::string& name, const ConvertOptions& options) {
    // As kvinfo reads a file: no more than the largest module that converts.
    auto largest = static_cast<std::size_t>(largestConvertibleModule());
    // Taken before the cut, since the image's own size can no longer tell. With a limit of 1000,
    // 1200 bytes give true and a 1000-byte image; exactly 1000 give false.
    bool longer = module.size() > largest;
    std::span<const std::uint8_t> image = longer ? module.first(largest) : module;
    // The leading :: reaches the internal function; unqualified, the name would find this
    // namespace's overloads.
    ModReport inside = ::reportModule(name, image, longer, TextStyle::plain(), options.adapt);

    ModuleReport report;
    report.outcome = outcomeOf(inside.verdict);
    report.reason = inside.reason;
    report.tag = inside.tag;
    report.title = inside.title;
    report.songLength = inside.songLength;
    report.orders = inside.orders;
    report.patternCount = inside.patternCount;
    for (const ModSampleHeader& from : inside.samples) {
        // Values are matched by position, so their order must follow the API type's.
        report.samples.push_back({from.number, from.name, from.length, from.volume, from.loopStart, from.loopLength});
    }
    for (const Loss& loss : inside.losses) report.changes.push_back(changeOf(loss));
    // For other verdicts these fields keep their defaults.
    if (inside.verdict == ModReport::Verdict::Converts) {
        // The cast makes the division floating-point: 960 units give 0.12 s.
        report.kvSeconds = static_cast<double>(inside.analysis.kvUnits) / SPEED_UNITS_PER_SECOND;
        report.trackerSeconds = inside.analysis.tracker.seconds;
        report.trackerLoops = inside.analysis.tracker.loops;
        report.listener = inside.listener.lines;
    }
    report.text = std::move(inside.text);
    // Receives the bounded image, the same bytes the report was built from.
    report.json = modJsonDocument(name, image, inside);
    return report;
}

}  // namespace kavrin
