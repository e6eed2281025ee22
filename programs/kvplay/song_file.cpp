#include "kvplay/song_file.h"

#include "kvplay/command_line.h"
#include "platform/bounded_read.h"

namespace {

constexpr const char* MODULE_NAMED_KV = "is a MOD module, not a KV file";

}  // namespace

SongFile readSongFile(const std::string& path, bool adapt) {
    SongFile file;
    InputFile input = readBoundedFile(path, MAX_PLAYABLE_FILE_SIZE);
    if (input.longer) {
        file.problem = "longer than any KV file or module that converts (more than " +
                       std::to_string(MAX_PLAYABLE_FILE_SIZE) + " bytes)";
        return file;
    }
    file.bytes = std::move(input.bytes);
    file.load = loadSong(file.bytes, namedLikeKv(path), ConvertOptions{adapt});
    // The bytes decide what the file is; a module under a KV file's name is a mislabelled
    // asset that the game would not play, so it is not played here either.
    if (namedLikeKv(path) && file.load.source == SongLoad::Source::Module) {
        file.problem = MODULE_NAMED_KV;
    } else if (!file.load.problem.empty()) {
        file.problem = file.load.problem;
    } else if (adapt && file.load.source == SongLoad::Source::Kv) {
        file.problem = "is a KV file, played as it stands: --adapt converts a MOD module";
    }
    return file;
}

std::vector<std::string> skippedNotes(const Song& song, const SongLength& length) {
    std::vector<std::string> notes;
    for (int position : length.skippedPositions) {
        int pattern = song.orders[static_cast<std::size_t>(position)];
        notes.push_back("song position " + std::to_string(position) + " names pattern " + std::to_string(pattern) +
                        ", which the file lacks; skipped");
    }
    return notes;
}
