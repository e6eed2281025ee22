// kvinfo --mod prints what the library reports of a module, in its text and its JSON,
// byte for byte, with the report's status; what the report says of each kind of change is
// tested in-process in tests/report/mod_changes_test.cpp.
#include <gtest/gtest.h>

#include "modbuild/mod_builder.h"
#include "report/mod_report.h"
#include "tests/kvinfo/kvinfo_run.h"

namespace {

struct Module {
    const char* name;
    std::vector<std::uint8_t> image;
    int status;
};

TEST(ModChanges, KvinfoPrintsTheLibrarysReport) {
    ModBuilder damaged;  // a pattern the file lacks, bytes left over, and cells of several kinds
    damaged.sample(1, {.lengthWords = 8, .volume = 70, .data = std::vector<std::uint8_t>(16, 30), .finetune = 7});
    damaged.orders({0, 3}).patterns(1).trailing(std::vector<std::uint8_t>(100, 1));
    damaged.cell(0, 0, 1, {.period = 428, .instrument = 1, .effect = 4, .param = 0x44});
    damaged.cell(0, 3, 2, {.instrument = 1});
    damaged.cell(0, 5, 3, {.period = 428, .effect = 0xA, .param = 1});
    ModBuilder clean;
    clean.sample(1, {.lengthWords = 8, .volume = 64, .data = std::vector<std::uint8_t>(16, 30)});
    clean.orders({0}).patterns(1).cell(0, 0, 1, {.period = 428, .instrument = 1});
    const Module modules[] = {{"DAMAGED.MOD", damaged.build(), 2}, {"CLEAN.MOD", clean.build(), 0}};
    TempFolder folder;
    for (const Module& module : modules) {
        SCOPED_TRACE(module.name);
        folder.write(module.name, module.image);
        ModReport report = reportModule(module.name, module.image, false, TextStyle::plain());
        EXPECT_EQ(report.status, module.status);
        RunResult text = runKvinfo(folder, {"--mod", module.name});
        EXPECT_EQ(text.status, module.status) << text.err;
        EXPECT_EQ(text.out, report.text);
        RunResult json = runKvinfo(folder, {"--mod", "--json", module.name});
        EXPECT_EQ(json.status, module.status) << json.err;
        EXPECT_EQ(json.out, modJsonDocument(module.name, module.image, report));
    }
}

}  // namespace
