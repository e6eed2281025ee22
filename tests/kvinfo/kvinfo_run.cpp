/*
 * Runs the two programs in the caller's folder: kvinfo's result is handed back whatever its
 * status, while a failing kavrin throws, so no test goes on with a song that was not converted.
 */
#include "tests/kvinfo/kvinfo_run.h"

#include <filesystem>
#include <stdexcept>

RunResult runKvinfo(const TempFolder& folder, const std::vector<std::string>& arguments) {
    return runProgram(folder.path(), KVINFO_BINARY, arguments);
}

std::vector<std::uint8_t> convertWithKavrin(const TempFolder& folder,
                                            const std::vector<std::uint8_t>& module) {
    // The names are fixed, so a second conversion in the same folder replaces the first.
    folder.write("SONG.MOD", module);
    // kavrin asks before replacing a target; a fresh one needs no answer.
    std::filesystem::remove(folder / "SONG.KV");
    RunResult result = runProgram(folder.path(), KAVRIN_BINARY, {"SONG.MOD", "SONG.KV"});
    if (result.status != 0) throw std::runtime_error("kavrin failed: " + result.err);
    return folder.readBytes("SONG.KV");
}
