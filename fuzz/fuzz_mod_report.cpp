// Any byte string is a module to kvinfo --mod as to the converter, and the two must agree:
// not a module, refused, or converted to the same KV file (what the report recorded of it
// is what the reader finds in the converter's bytes). The report's exit status
// follows its verdict and losses, and every line fits 80 columns. A check that fails stops
// the run with the finding on standard error, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <variant>

#include "core/convert_module.h"
#include "kvread/kv_reader.h"
#include "kvinfo/text_style.h"
#include "report/json_writer.h"
#include "report/mod_report.h"

namespace {

using Outcome = MemoryConversion::Outcome;
using Verdict = ModReport::Verdict;

[[noreturn]] void found(const std::string& finding) {
    std::fprintf(stderr, "kavrin_fuzz_mod: %s\n", finding.c_str());
    __builtin_trap();
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::NotAMod: return "not a module";
        case Outcome::Refused: return "refused";
        default: return "converted";
    }
}

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::NotAMod: return "not a module";
        case Verdict::Refused: return "refused";
        default: return "converted";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> module(data, size);
    MemoryConversion conversion = convertInMemory(module);
    ModReport report = reportModule("F.MOD", module, false, TextStyle::plain());

    bool agree = (conversion.outcome == Outcome::NotAMod && report.verdict == Verdict::NotAMod) ||
                 (conversion.outcome == Outcome::Refused && report.verdict == Verdict::Refused) ||
                 (conversion.outcome == Outcome::Converted && report.verdict == Verdict::Converts);
    if (!agree) {
        found(std::string("the converter says ") + outcomeName(conversion.outcome) + ", the report " +
              verdictName(report.verdict));
    }
    if (report.verdict == Verdict::NotAMod) {
        if (report.status != 1 || report.reason.empty()) found("not a module without status 1 and a reason");
        return 0;
    }
    if (report.verdict == Verdict::Refused) {
        if (report.status != 1) found("a refused module without status 1");
        if (report.reason != conversion.reason) found("the report refuses for another reason: " + report.reason);
    } else {
        std::variant<KvFile, KvFault> read = readKvFile(conversion.kv);
        if (!std::holds_alternative<KvFile>(read)) found("the converter's KV file does not read back");
        else if (!(report.kvLayout == layoutOf(std::get<KvFile>(read)))) {
            found("the report's KV file is not the converter's");
        }
        int expected = report.losses.empty() ? 0 : 2;
        if (report.status != expected) found("status " + std::to_string(report.status) + " for " +
                                             std::to_string(report.losses.size()) + " kinds of loss");
    }
    for (const Loss& loss : report.losses) {
        if (loss.count < 0) found("a negative count for " + loss.kind);
        if (loss.places.size() > 3 || static_cast<std::int64_t>(loss.places.size()) > std::max<std::int64_t>(loss.count, 1)) {
            found("more places than shown or found for " + loss.kind);
        }
    }
    std::istringstream lines(report.text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > 80) found("a report line of " + std::to_string(line.size()) + " columns: " + line);
    }
    JsonWriter json;
    json.beginObject();
    writeModJson(json, report);
    json.endObject();
    // Names of any bytes still give JSON that is UTF-8 text throughout.
    if (!isUtf8(json.text())) found("JSON that is not UTF-8");
    return 0;
}
