// Any byte string is a KV file to the strict reader: it is accepted or faulted at one
// offset inside it (or at its end). Every file it accepts must give a summary, a grid of
// each pattern, a dump and a JSON object as kvinfo shows them, with every summary and
// grid line within 80 columns. A check that fails stops the run with the finding on
// standard error, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <variant>

#include "kvinfo/kv_dump.h"
#include "kvinfo/pattern_grid.h"
#include "kvinfo/text_style.h"
#include "kvread/kv_reader.h"
#include "report/json_writer.h"
#include "report/kv_summary.h"

namespace {

[[noreturn]] void found(const std::string& finding) {
    std::fprintf(stderr, "kavrin_fuzz_kv: %s\n", finding.c_str());
    __builtin_trap();
}

void checkWidth(const std::string& text, const char* what) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > 80) found(std::string(what) + " line of " + std::to_string(line.size()) + " columns: " + line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    std::variant<KvFile, KvFault> read = readKvFile(bytes);
    if (const KvFault* fault = std::get_if<KvFault>(&read)) {
        if (fault->offset < 0 || fault->offset > static_cast<std::int64_t>(size)) {
            found("a fault at offset " + std::to_string(fault->offset) + " of " + std::to_string(size) + " bytes");
        }
        if (fault->expected.empty()) found("a fault that says nothing of what was expected");
        return 0;
    }
    const KvFile& file = std::get<KvFile>(read);
    if (file.size != static_cast<std::int64_t>(size)) found("the file's size is not the input's");

    TextStyle plain = TextStyle::plain();
    checkWidth(describeKvFile("F.KV", file, plain), "summary");
    for (const KvPatternChunk& pattern : file.patterns) {
        if (pattern.rows.size() != 64) found("a pattern without 64 rows");
        checkWidth(drawPatternGrid("F.KV", pattern, plain), "grid");
    }
    std::string dump = dumpKvFile(file);
    if (dump.rfind("kv Mus1 ", 0) != 0 || dump.back() != '\n') found("a dump that does not start and end as one");
    JsonWriter json;
    json.beginObject();
    writeKvJson(json, file);
    json.endObject();
    if (json.text().back() != '\n') found("a JSON document without its line end");

    SongPlay play = playOrderList(file);
    if (play.rows > 64 * static_cast<std::int64_t>(file.orders.size())) found("more rows played than the order list holds");
    return 0;
}
