// ConvertOptions::adapt and KAVRIN_ADAPT: the bytes of the library's own adapted
// conversion, the notes and the report of kvinfo --mod --adapt, and the kinds named
// adaptable alike in both APIs.
#include <kavrin/kavrin.h>
#include <kavrin/kavrin_c.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "report/mod_report.h"
#include "modbuild/mod_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A finetuned sample, a pitch slide at speed 3 and a vibrato (which stays).
Bytes adaptableModule() {
    ModBuilder mod;
    mod.orders({0});
    mod.sample(1, {.lengthWords = 100, .volume = 64, .data = Bytes(200, 3), .finetune = 3});
    // Effect 0xF sets speed 3 on row 0, so it already holds when the slide (effect 1, argument 4)
    // comes on row 1.
    mod.cell(0, 0, 1, cellOf(428, 1, 0xF, 3));
    mod.cell(0, 1, 1, cellOf(0, 0, 1, 4));
    mod.cell(0, 2, 2, cellOf(428, 1, 4, 0x44));
    return mod.build();
}

// Keeps order and repeats, so comparing two results also compares the order in which the changes
// are listed.
std::vector<std::string> kindsOf(const std::vector<kavrin::Change>& changes) {
    std::vector<std::string> kinds;
    for (const kavrin::Change& change : changes) kinds.push_back(change.kind);
    return kinds;
}

TEST(AdaptApi, TheCppApiConvertsAndReportsAsKavrinAdaptDoes) {
    Bytes module = adaptableModule();
    kavrin::Conversion plain = kavrin::convert(module);
    kavrin::Conversion adapted = kavrin::convert(module, kavrin::ConvertOptions{.adapt = true});
    ASSERT_TRUE(adapted);
    // The global ConvertOptions is the library's internal one, not the API's type of the same
    // name.
    EXPECT_EQ(adapted.kv, convertInMemory(module, ::ConvertOptions{true}).kv);
    EXPECT_EQ(plain.kv, convertInMemory(module).kv);
    // Without this, an adapt option that did nothing on either side would still pass the
    // comparisons above. The size must stay equal: adapting changes values, not the layout's
    // length.
    EXPECT_NE(adapted.kv, plain.kv);
    EXPECT_EQ(adapted.kv.size(), plain.kv.size());
    auto hasNote = [](const kavrin::Conversion& c, const std::string& kind) {
        return std::any_of(c.notes.begin(), c.notes.end(), [&](const kavrin::Note& n) { return n.kind == kind; });
    };
    // Both notes must be there without adapting, or their absence from the adapted conversion
    // would prove nothing.
    EXPECT_TRUE(hasNote(plain, "finetune") && hasNote(plain, "pitch-slide-speed"));
    EXPECT_FALSE(hasNote(adapted, "finetune") || hasNote(adapted, "pitch-slide-speed"));
    EXPECT_TRUE(hasNote(adapted, "effect")) << "the vibrato stays";

    kavrin::ModuleReport report = kavrin::reportModule(module, kavrin::ConvertOptions{.adapt = true});
    ModReport inside = reportModule("M", module, false, TextStyle::plain(), true);
    std::vector<std::string> insideKinds;
    // What is left after adapting must not be marked adaptable, since the option would already
    // have dealt with it.
    for (const Loss& loss : inside.losses) {
        insideKinds.push_back(loss.kind);
        EXPECT_FALSE(loss.adaptable) << loss.kind << ": adapted, yet named";
    }
    EXPECT_EQ(kindsOf(report.changes), insideKinds);
    // Goes through the report made without adapting: each kind must be either adaptable or still
    // listed afterwards, never both and never neither. For "finetune" adaptable is true and kept
    // is false; for "effect" it is the other way round.
    for (const kavrin::Change& change : kavrin::reportModule(module).changes) {
        bool kept = std::count(insideKinds.begin(), insideKinds.end(), change.kind) > 0;
        EXPECT_NE(kavrin::adaptable(change.kind), kept) << change.kind;
    }
}

TEST(AdaptApi, TheCApiTakesTheAdaptOptionAndRefusesOptionsTooSmall) {
    Bytes module = adaptableModule();
    kavrin_options adapt = KAVRIN_OPTIONS_INIT;
    adapt.adapt = 1;
    kavrin_conversion* conversion = nullptr;
    ASSERT_EQ(kavrin_convert_with(module.data(), module.size(), &adapt, &conversion), KAVRIN_OK)
        << kavrin_last_error();
    std::size_t size = 0;
    const std::uint8_t* kv = kavrin_conversion_kv(conversion, &size);
    // Copied and compared before the free below, after which kv is not read until it is set again.
    EXPECT_TRUE(Bytes(kv, kv + size) == kavrin::convert(module, kavrin::ConvertOptions{.adapt = true}).kv);
    kavrin_conversion_free(conversion);
    // Null options must give the same bytes as the C++ call with its default options.
    ASSERT_EQ(kavrin_convert_with(module.data(), module.size(), nullptr, &conversion), KAVRIN_OK);
    kv = kavrin_conversion_kv(conversion, &size);
    EXPECT_TRUE(Bytes(kv, kv + size) == kavrin::convert(module).kv);
    kavrin_conversion_free(conversion);

    kavrin_report* report = nullptr;
    ASSERT_EQ(kavrin_report_module_with(module.data(), module.size(), &adapt, &report), KAVRIN_OK);
    kavrin::ModuleReport expected = kavrin::reportModule(module, kavrin::ConvertOptions{.adapt = true});
    // An assertion rather than an expectation, because the loop uses one index for both lists.
    ASSERT_EQ(kavrin_report_change_count(report), expected.changes.size());
    for (std::size_t k = 0; k < expected.changes.size(); ++k) {
        kavrin_change change = KAVRIN_CHANGE_INIT;
        ASSERT_EQ(kavrin_report_change(report, k, &change), KAVRIN_OK);
        EXPECT_EQ(change.kind, expected.changes[k].kind);
    }
    kavrin_report_free(report);
    // A copy of the options that worked above, so struct_size alone can be the cause of the
    // refusal.
    kavrin_options tooSmall = adapt;
    tooSmall.struct_size = 4;
    // Any non-null address will do, as it is never followed: it shows that a refused call sets the
    // result to null instead of leaving the old value. The earlier report is already freed, so
    // nothing is lost by overwriting the pointer.
    report = reinterpret_cast<kavrin_report*>(&size);
    EXPECT_EQ(kavrin_report_module_with(module.data(), module.size(), &tooSmall, &report), KAVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(report, nullptr);

    EXPECT_EQ(kavrin_kind_adaptable("finetune"), 1);
    // This kind does not depend on the module above; the function is asked by name alone.
    EXPECT_EQ(kavrin_kind_adaptable("volume-slide-speed"), 1);
    EXPECT_EQ(kavrin_kind_adaptable("effect"), 0);
    // An unknown name and a null pointer both answer 0, the same as a known kind that cannot be
    // adapted, so a caller cannot tell them apart by the result.
    EXPECT_EQ(kavrin_kind_adaptable("no-such-kind"), 0);
    EXPECT_EQ(kavrin_kind_adaptable(nullptr), 0);
}

}  // namespace
