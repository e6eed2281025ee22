// The program run end to end against damaged modules, odd names and failing files. Each
// row of the matrix is one situation: what the folder holds, the command line, standard
// input, how standard output is connected, and what must come of it: the text after the
// banner, the one error line, the exit status and what the folder holds afterwards.
//
// Every entry of the folder that a row does not name must be exactly as before: same
// kind, same inode, same bytes (a source is never written, a target never touched unless
// it is replaced). Entries the row names hold the KV file the conversion gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string BANNER = "MOD to KV converter\nWritten by Orvin Kastell and Jarl Emmerick\n\n";
const std::string QUESTION = "File already exists, do you wish to overwrite(Y/N)?";
const Bytes KV_HEADER = {'M', 'u', 's', '1', 0x10, 0x07, 0x00};

// ---- modules -------------------------------------------------------------------------

Bytes ramp(std::size_t count, std::uint8_t start) {
    Bytes data(count);
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(start + i);
    return data;
}

ModSample sampleOf(std::uint16_t lengthWords, std::uint8_t volume, Bytes data) {
    ModSample sample;
    sample.lengthWords = lengthWords;
    sample.volume = volume;
    sample.data = std::move(data);
    return sample;
}

// Two patterns with notes on every channel, samples 1 (1,000 bytes, looped) and 3 (500):
// 1084 + 2 x 1024 + 1500 = 4632 bytes.
Bytes songModule(const Bytes& trailing = {}) {
    ModBuilder mod;
    ModSample looped = sampleOf(500, 64, ramp(1000, 1));
    looped.loopStartWords = 100;
    looped.loopLengthWords = 50;
    mod.sample(1, looped);
    mod.sample(3, sampleOf(250, 40, ramp(500, 0x80)));
    mod.orders({0, 1, 0});
    mod.cell(0, 0, 1, cellOf(428, 1));
    mod.cell(0, 16, 3, cellOf(214, 3, 12, 40));
    mod.cell(1, 0, 2, cellOf(320, 1, 15, 6));
    mod.cell(1, 63, 4, cellOf(0, 0, 13));
    mod.trailing(trailing);
    return mod.build();
}

constexpr std::size_t SONG_PATTERNS_END = 1084 + 2 * 1024;

Bytes cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// A sample length word of 0x8000 declares 65,536 bytes, more than a sample chunk holds.
Bytes overlongSampleModule() {
    Bytes bytes = songModule();
    const std::size_t lengthField = 20 + 30 * (2 - 1) + 22;  // sample 2
    bytes[lengthField] = 0x80;
    bytes[lengthField + 1] = 0x00;
    return bytes;
}

// ---- the folder ----------------------------------------------------------------------

void writeFile(const fs::path& path, const Bytes& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::close(fd), 0);
}

Bytes readFile(const fs::path& path) {
    Bytes bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    std::uint8_t chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    ::close(fd);
    return bytes;
}

// FNV-1a over the offset and bytes of every data extent, so that a sparse file of some
// gigabytes is checksummed without reading its holes.
std::uint64_t contentDigest(const fs::path& path) {
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const std::uint8_t* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::vector<std::uint8_t> chunk(1 << 16);
    for (off_t at = 0;;) {
        off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) break;  // no data after `at`
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        mix(reinterpret_cast<const std::uint8_t*>(&data), sizeof data);
        for (off_t pos = data; pos < hole;) {
            auto want = static_cast<std::size_t>(std::min<off_t>(hole - pos, static_cast<off_t>(chunk.size())));
            ssize_t n = ::pread(fd, chunk.data(), want, pos);
            if (n <= 0) break;
            mix(chunk.data(), static_cast<std::size_t>(n));
            pos += n;
        }
        at = hole;
    }
    ::close(fd);
    return hash;
}

// Every entry below `folder`, by relative path: its kind, and for a file its inode, size
// and content digest, for a symbolic link where it points.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        struct stat info;
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            entries[name] = "folder";
        } else {
            entries[name] = "file inode " + std::to_string(info.st_ino) + " size " +
                            std::to_string(info.st_size) + " digest " +
                            std::to_string(contentDigest(entry.path()));
        }
    }
    return entries;
}

// ---- running the program -------------------------------------------------------------

// How a row connects the program's standard streams, as a setting of the shared runner.
enum class StreamSetup {
    Normal,          // standard input from the row's text, output and error captured
    OutputClosed,    // descriptor 1 closed
    OutputBroken,    // standard output a pipe whose read end is closed
    InputClosed,     // descriptor 0 closed
};

Streams runnerStreams(StreamSetup setup) {
    switch (setup) {
        case StreamSetup::Normal: break;
        case StreamSetup::OutputClosed: return {.out = Stream::Closed};
        case StreamSetup::OutputBroken: return {.out = Stream::ReaderGone};
        case StreamSetup::InputClosed: return {.in = Stream::Closed};
    }
    return {};
}

std::vector<std::string> splitAtBlanks(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
        std::size_t end = text.find(' ', start);
        words.push_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

RunResult runKavrin(const fs::path& folder, const std::string& arguments, const std::string& input,
                    StreamSetup streams) {
    return runProgram(folder.string(), KAVRIN_BINARY, splitAtBlanks(arguments), input,
                      runnerStreams(streams));
}

// ---- the matrix ----------------------------------------------------------------------

// An entry that the run creates or replaces. `kvOf` is the module whose conversion the
// entry must hold; empty, the entry must hold only the 7-byte KV header (a refusal).
struct Written {
    std::string name;
    Bytes kvOf;
};

struct Situation {
    std::string name;
    std::function<void(const fs::path&)> setup;
    std::string arguments;
    std::string input;
    StreamSetup streams = StreamSetup::Normal;
    std::string outAfterBanner;  // all of standard output after the banner (Normal, InputClosed)
    std::string errLine;         // all of standard error; empty: nothing
    int status = 0;
    std::vector<Written> written;

    Situation(std::string rowName, std::function<void(const fs::path&)> folderSetup, std::string args)
        : name(std::move(rowName)), setup(std::move(folderSetup)), arguments(std::move(args)) {}

    Situation& typing(std::string text) { input = std::move(text); return *this; }
    Situation& on(StreamSetup kind) { streams = kind; return *this; }
    Situation& prints(std::string text) { outAfterBanner = std::move(text); return *this; }
    // Ends with status 1 and this one line on standard error.
    Situation& fails(std::string line) {
        errLine = std::move(line);
        status = 1;
        return *this;
    }
    Situation& writes(std::string entry, Bytes module) {
        written.push_back({std::move(entry), std::move(module)});
        return *this;
    }
};

std::ostream& operator<<(std::ostream& out, const Situation& s) { return out << s.name; }

auto withFile(std::string name, Bytes bytes) {
    return [name = std::move(name), bytes = std::move(bytes)](const fs::path& folder) {
        writeFile(folder / name, bytes);
    };
}

auto both(std::function<void(const fs::path&)> first, std::function<void(const fs::path&)> second) {
    return [first = std::move(first), second = std::move(second)](const fs::path& folder) {
        first(folder);
        second(folder);
    };
}

// A valid header followed by a hole: a file of 2 GiB and more that no conversion should
// read through.
void sparseModule(const fs::path& folder) {
    writeFile(folder / "big.mod", cut(songModule(), 1084));
    int fd = ::open((folder / "big.mod").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (off_t{1} << 31) + 5000), 0);
    ::close(fd);
}

const std::string CONVERTING_SONG = "Converting SONG.MOD to SONG.KV\n";
const std::string COMPLETE = " 100 % complete\n";

std::vector<Situation> matrix() {
    const Bytes song = songModule();
    const Bytes shortOfHeader = cut(song, 1083);  // ends with "M.K", the tag's last byte missing
    const Bytes cutInPatterns = cut(song, 1084 + 1024 + 300);
    const Bytes cutInSamples = cut(song, SONG_PATTERNS_END + 700);
    const Bytes fewTrailing = songModule(ramp(1023, 7));
    const Bytes manyTrailing = songModule(ramp(1500, 7));
    const auto withSong = withFile("song.mod", song);
    const auto withOldKv = withFile("song.kv", Bytes{'o', 'l', 'd'});

    const auto noFiles = [](const fs::path&) {};
    const auto symlinkTo = [](std::string target, std::string name) {
        return [target, name](const fs::path& f) { fs::create_symlink(target, f / name); };
    };
    const auto folderNamed = [](std::string name) {
        return [name](const fs::path& f) { fs::create_directory(f / name); };
    };
    const auto hardLink = [](const fs::path& f) { fs::create_hard_link(f / "song.mod", f / "hard.kv"); };

    return {
        Situation("missing_source", noFiles, "song").prints("File not found.\n"),
        Situation("empty_source", withFile("song.mod", {}), "song").prints("File not found.\n"),
        Situation("source_is_a_character_device", symlinkTo("/dev/zero", "zero.mod"), "zero")
            .prints("File not found.\n"),
        Situation("source_is_a_directory", folderNamed("song.mod"), "song")
            .fails("kavrin: SONG.MOD: Is a directory\n"),
        Situation("source_one_byte_short_of_the_header", withFile("song.mod", shortOfHeader), "song")
            .prints("File not a reconizeable MOD file\n"),
        Situation("source_cut_inside_the_pattern_data", withFile("song.mod", cutInPatterns), "song")
            .prints(CONVERTING_SONG + COMPLETE)
            .writes("song.kv", cutInPatterns),
        Situation("source_cut_inside_the_sample_data", withFile("song.mod", cutInSamples), "song")
            .prints(CONVERTING_SONG + COMPLETE)
            .writes("song.kv", cutInSamples),
        // Fewer than 1024 bytes after the samples change nothing at all.
        Situation("fewer_than_1024_trailing_bytes", withFile("song.mod", fewTrailing), "song")
            .prints(CONVERTING_SONG + COMPLETE)
            .writes("song.kv", song),
        Situation("more_than_1024_trailing_bytes", withFile("song.mod", manyTrailing), "song")
            .prints(CONVERTING_SONG + COMPLETE)
            .writes("song.kv", manyTrailing),
        // Refused from the header alone: no target is created.
        Situation("sample_longer_than_a_chunk_holds", withFile("song.mod", overlongSampleModule()), "song")
            .fails("kavrin: SONG.MOD: sample 2 is longer than 65534 bytes\n"),
        Situation("sparse_source_beyond_2_GiB", sparseModule, "big")
            .fails("kavrin: BIG.MOD: the file length gives 2097154 patterns, more than 256\n"),
        Situation("target_in_a_missing_directory", withSong, "song nodir/out")
            .fails("kavrin: NODIR/OUT.KV: No such file or directory\n"),
        Situation("target_is_a_directory", both(withSong, folderNamed("out.kv")), "song out")
            .fails("kavrin: OUT.KV: Is a directory\n"),
        Situation("target_a_link_to_nothing", both(withSong, symlinkTo("missing.bin", "out.kv")), "song out")
            .fails("kavrin: OUT.KV: a symbolic link to a file that does not exist\n"),
        Situation("target_on_a_full_device", both(withSong, symlinkTo("/dev/full", "full.kv")), "song full")
            .prints("Converting SONG.MOD to FULL.KV\n")
            .fails("kavrin: FULL.KV: No space left on device\n"),
        Situation("target_on_a_device_that_takes_everything",
                  both(withSong, symlinkTo("/dev/null", "null.kv")), "song null")
            .prints("Converting SONG.MOD to NULL.KV\n" + COMPLETE),
        Situation("standard_output_closed", withSong, "song")
            .on(StreamSetup::OutputClosed)
            .fails("kavrin: standard output: Bad file descriptor\n"),
        Situation("standard_output_a_broken_pipe", withSong, "song")
            .on(StreamSetup::OutputBroken)
            .fails("kavrin: standard output: Broken pipe\n"),
        Situation("standard_input_ends_at_the_question", both(withSong, withOldKv), "song")
            .prints(QUESTION)
            .fails("kavrin: standard input: input ended before an answer\n"),
        Situation("standard_input_closed_at_the_question", both(withSong, withOldKv), "song")
            .on(StreamSetup::InputClosed)
            .prints(QUESTION)
            .fails("kavrin: standard input: input ended before an answer\n"),
        Situation("existing_target_kept_on_no", both(withSong, withOldKv), "song")
            .typing("N\n")
            .prints(QUESTION + "\n"),
        Situation("existing_target_replaced_on_yes", both(withSong, withOldKv), "song")
            .typing("Y\n")
            .prints(QUESTION + "\n" + CONVERTING_SONG + COMPLETE)
            .writes("song.kv", song),
        Situation("same_file_in_another_spelling", withSong, "song.mod SONG.MOD")
            .typing("Y\n")
            .prints(QUESTION + "\n")
            .fails("kavrin: SONG.MOD: the file is already open as the source\n"),
        Situation("same_file_through_a_symbolic_link", both(withSong, symlinkTo("song.mod", "link.kv")),
                  "song link")
            .typing("Y\n")
            .prints(QUESTION + "\n")
            .fails("kavrin: LINK.KV: the file is already open as the source\n"),
        Situation("same_file_through_a_hard_link", both(withSong, hardLink), "song hard")
            .typing("Y\n")
            .prints(QUESTION + "\n")
            .fails("kavrin: HARD.KV: the file is already open as the source\n"),
    };
}

class FaultMatrix : public ::testing::TestWithParam<Situation> {
protected:
    TempFolder temp_{"kavrin-faults-"};
    const fs::path folder_{temp_.path()};
};

TEST_P(FaultMatrix, EndsAsExpectedAndLeavesTheFolderAsExpected) {
    const Situation& row = GetParam();
    row.setup(folder_);
    if (HasFatalFailure()) return;
    std::map<std::string, std::string> before = snapshot(folder_);

    RunResult outcome = runKavrin(folder_, row.arguments, row.input, row.streams);

    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.err, row.errLine);
    if (row.streams == StreamSetup::Normal || row.streams == StreamSetup::InputClosed) {
        EXPECT_EQ(outcome.out, BANNER + row.outAfterBanner);
    }

    std::map<std::string, std::string> after = snapshot(folder_);
    for (const Written& entry : row.written) {
        Bytes expected = KV_HEADER;
        if (!entry.kvOf.empty()) {
            MemoryConversion conversion = convertInMemory(entry.kvOf);
            ASSERT_EQ(conversion.outcome, MemoryConversion::Outcome::Converted) << entry.name;
            expected = conversion.kv;
        }
        EXPECT_TRUE(after.contains(entry.name)) << entry.name << " is missing";
        EXPECT_TRUE(readFile(folder_ / entry.name) == expected) << entry.name << " holds the wrong bytes";
        before.erase(entry.name);
        after.erase(entry.name);
    }
    EXPECT_EQ(after, before) << "entries the run should have left alone";
}

INSTANTIATE_TEST_SUITE_P(Situations, FaultMatrix, ::testing::ValuesIn(matrix()),
                         [](const ::testing::TestParamInfo<Situation>& row) { return row.param.name; });

}  // namespace
