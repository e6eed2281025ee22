// The program run end to end against damaged modules, odd names and failing files. Each
// row of the matrix is one situation: what the folder holds, the command line, standard
// input, how standard output is connected, and what must come of it: the text after the
// banner, the one error line, the exit status and what the folder holds afterwards.
//
// Every entry of the folder that a row does not name must be exactly as before: same
// kind, same inode, same bytes (a source is never written, a target never touched unless
// it is replaced). Entries the row names hold the KV file the conversion gives.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/sysmacros.h>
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
        std::string name = entry.path().lexically_relative(folder).string();  // links not followed
        struct stat info;
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            entries[name] = "folder";
        } else if (!S_ISREG(info.st_mode)) {
            // Never opened: a FIFO would wait for a writer, a device is not ours to read.
            entries[name] = "special, mode " + std::to_string(info.st_mode) + " device " + std::to_string(info.st_rdev);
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

RunResult runKavrin(const fs::path& folder, const std::vector<std::string>& arguments, const std::string& input,
                    StreamSetup streams) {
    return runProgram(folder.string(), KAVRIN_BINARY, arguments, input, runnerStreams(streams));
}

// ---- the matrix ----------------------------------------------------------------------

// An entry that the run creates or replaces, and the module whose conversion it must hold.
struct Written {
    std::string name;
    Bytes kvOf;
};

struct Situation {
    std::string name;
    std::function<void(const fs::path&)> setup;
    std::vector<std::string> arguments;
    std::string input;
    StreamSetup streams = StreamSetup::Normal;
    std::string outAfterBanner;  // all of standard output after the banner (Normal, InputClosed)
    bool banner = true;          // false for a run that prints only its own text
    std::string errLines;        // all of standard error; empty: nothing
    int status = 0;
    std::vector<Written> written;

    Situation(std::string rowName, std::function<void(const fs::path&)> folderSetup, std::vector<std::string> args)
        : name(std::move(rowName)), setup(std::move(folderSetup)), arguments(std::move(args)) {}

    Situation& typing(std::string text) { input = std::move(text); return *this; }
    Situation& on(StreamSetup kind) { streams = kind; return *this; }
    Situation& prints(std::string text) { outAfterBanner = std::move(text); return *this; }
    Situation& printsAlone(std::string text) {
        banner = false;
        return prints(std::move(text));
    }
    // Ends with status 1 and these lines on standard error.
    Situation& fails(std::string lines) {
        errLines = std::move(lines);
        status = 1;
        return *this;
    }
    // Converts, status 0, and says on standard error what the module lacks.
    Situation& notes(std::string lines) {
        errLines = std::move(lines);
        return *this;
    }
    // Ends with this status and nothing on standard error.
    Situation& endsBy(int exitStatus) {
        status = exitStatus;
        return *this;
    }
    Situation& writes(std::string entry, Bytes module) {
        written.push_back({std::move(entry), std::move(module)});
        return *this;
    }
};

// The row's name is all that identifies it, in test output and in ctest's test names.
void PrintTo(const Situation& s, std::ostream* out) { *out << s.name; }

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
const std::string NOT_A_MOD = "File not a reconizeable MOD file\n";
const std::string MODULE_TARGET = ": is a MOD module, not replaced by KV data\n";
const std::string EACH_HINT = "kavrin: use --each FILE... to convert each module to its own KV file\n";

// A device node or FIFO made for the row; where the system refuses (no root), the row
// is skipped with the reason.
auto withNode(std::string name, mode_t kind, dev_t device) {
    return [name = std::move(name), kind, device](const fs::path& folder) {
        if (::mknod((folder / name).c_str(), kind | 0644, device) != 0) {
            GTEST_SKIP() << "cannot make " << name << " here: " << std::strerror(errno);
        }
    };
}

std::vector<Situation> matrix() {
    const Bytes song = songModule();
    const Bytes shortOfHeader = cut(song, 1083);  // ends with "M.K", the tag's last byte missing
    const Bytes cutInPatterns = cut(song, 1084 + 1024 + 300);
    const Bytes cutInSamples = cut(song, SONG_PATTERNS_END + 700);
    const Bytes fewTrailing = songModule(ramp(1023, 7));
    const Bytes manyTrailing = songModule(ramp(1500, 7));
    const Bytes goodKv = convertInMemory(song).kv;
    const auto withSong = withFile("song.mod", song);
    const auto withOldKv = withFile("song.kv", Bytes{'o', 'l', 'd'});

    const auto noFiles = [](const fs::path&) {};
    const auto symlinkTo = [](std::string target, std::string name) {
        return [target, name](const fs::path& f) { fs::create_symlink(target, f / name); };
    };
    const auto folderNamed = [](std::string name) {
        return [name](const fs::path& f) { fs::create_directories(f / name); };
    };
    const auto hardLink = [](const fs::path& f) { fs::create_hard_link(f / "song.mod", f / "hard.kv"); };

    return {
        // ---- what the source alone says: the program's own stops, status 1
        Situation("missing_source", noFiles, {"song"}).fails("File not found.\nkavrin: song.mod: no such file\n"),
        Situation("empty_source", withFile("song.mod", {}), {"song"}).fails("File not found.\nkavrin: song.mod: is empty\n"),
        Situation("source_is_a_character_device", symlinkTo("/dev/zero", "zero.mod"), {"zero"})
            .fails("File not found.\nkavrin: zero.mod: is not a regular file\n"),
        Situation("source_is_a_directory", folderNamed("song.mod"), {"song"})
            .fails("File not found.\nkavrin: song.mod: is a folder\n"),
        Situation("source_one_byte_short_of_the_header", withFile("song.mod", shortOfHeader), {"song"})
            .fails(NOT_A_MOD + "kavrin: song.mod: the file is 1083 bytes long, shorter than the 1084-byte "
                               "header of a MOD file\n"),
        Situation("source_not_a_mod_file", withFile("song.mod", Bytes(2000, 'x')), {"song"})
            .fails(NOT_A_MOD + "kavrin: song.mod: the tag at byte 1080 is \"xxxx\", of no known kind of module\n"),
        // ---- damaged modules convert, and say what they lack
        Situation("source_cut_inside_the_pattern_data", withFile("song.mod", cutInPatterns), {"song"})
            .prints(CONVERTING_SONG + COMPLETE)
            .notes("kavrin: song.mod: the order list names 2 patterns the file does not hold: 0, 1\n"
                   "kavrin: song.mod: 176 bytes of sample data missing at the end of the file, converted as silence\n")
            .writes("song.kv", cutInPatterns),
        Situation("source_cut_inside_the_sample_data", withFile("song.mod", cutInSamples), {"song"})
            .prints(CONVERTING_SONG + COMPLETE)
            .notes("kavrin: song.mod: the file is cut short: 800 bytes of its sample data are missing, so the "
                   "samples are read from where the patterns were and will sound wrong; --strict refuses it\n"
                   "kavrin: song.mod: the order list names 1 pattern the file does not hold: 1\n")
            .writes("song.kv", cutInSamples),
        // Fewer than 1024 bytes after the samples change nothing in the KV file.
        Situation("fewer_than_1024_trailing_bytes", withFile("song.mod", fewTrailing), {"song"})
            .prints(CONVERTING_SONG + COMPLETE)
            .notes("kavrin: song.mod: 1023 bytes are left over after the last sample\n")
            .writes("song.kv", song),
        // 1024 of them make one more pattern, of garbage.
        Situation("more_than_1024_trailing_bytes", withFile("song.mod", manyTrailing), {"song"})
            .prints(CONVERTING_SONG + COMPLETE)
            // The song never plays it: its effects are not the musician's concern.
            .notes("kavrin: song.mod: 476 bytes are left over after the last sample\n")
            .writes("song.kv", manyTrailing),
        // ---- refused from the header alone: no target is created, an old one is kept
        Situation("sample_longer_than_a_chunk_holds", withFile("song.mod", overlongSampleModule()), {"song"})
            .fails("kavrin: song.mod: sample 2 is longer than 65534 bytes\n"),
        Situation("overlong_sample_onto_a_good_kv_file_answered_yes",
                  both(withFile("song.mod", overlongSampleModule()), withFile("song.kv", goodKv)), {"song"})
            .typing("Y\n")
            .fails("kavrin: song.mod: sample 2 is longer than 65534 bytes\n"),
        Situation("sparse_source_beyond_2_GiB", sparseModule, {"big"})
            .fails("kavrin: big.mod: the file length gives 2097154 patterns, more than 256\n"),
        // ---- names: a blank belongs to the name, folders keep the target beside the source
        Situation("name_with_a_blank", withFile("my tune.mod", song), {"my tune.mod"})
            .prints("Converting MY TUNE.MOD to MY TUNE.KV\n" + COMPLETE)
            .writes("my tune.kv", song),
        Situation("source_in_a_folder_below", both(folderNamed("mods"), withFile("mods/tune.mod", song)),
                  {"./mods/tune.mod"})
            .prints("Converting ./MODS/TUNE.MOD to ./MODS/TUNE.KV\n" + COMPLETE)
            .writes("mods/tune.kv", song),
        Situation("dots_in_the_folder_names", both(folderNamed("music/v1.2/songs"), withFile("music/v1.2/songs/tune.mod", song)),
                  {"music/v1.2/songs/tune.mod"})
            .prints("Converting MUSIC/V1.2/SONGS/TUNE.MOD to MUSIC/V1.2/SONGS/TUNE.KV\n" + COMPLETE)
            .writes("music/v1.2/songs/tune.kv", song),
        Situation("help_is_not_a_file_name", noFiles, {"--help"})
            .printsAlone("Correct syntax: \nKAVRIN sourcename<.ext> <targetname.ext>\n"
                    "If no target name is entered, KV extension is put on source name, if no\n"
                    "extension is on the source name, it assumes an extension of MOD.\n"
                    "\n"
                    "Usage: kavrin [OPTION]... SOURCE [TARGET]\n"
                    "  or:  kavrin [OPTION]... --each FILE...\n"
                    "Options may stand anywhere before \"--\". The source is the whole first word\n"
                    "that is no option, blanks included; the words after it, joined with single\n"
                    "blanks, are the target. Only a name's last part (after the last \"/\") gets\n"
                    "the default extensions, so a target lands beside its source. Names are found\n"
                    "without regard to letter case. A target that ends in \"/\", or that names a\n"
                    "folder once its extension is added (sub gives sub.kv), receives the default\n"
                    "target inside it.\n"
                    "\n"
                    "  -f, --force    replace an existing target without asking, a write-protected\n"
                    "                 one too (the new file keeps the protection)\n"
                    "  -q, --quiet    no banner, no Converting line, no progress and no effect\n"
                    "                 notes; errors and warnings still go to standard error\n"
                    "      --strict   refuse a damaged module (patterns or sample data the file\n"
                    "                 lacks, a loop running past its sample's end) instead of\n"
                    "                 converting it with a warning\n"
                    "      --positions FIRST-LAST\n"
                    "                 write only song positions FIRST to LAST (from 0) of the\n"
                    "                 order list: one song of several, or what a tracker plays\n"
                    "      --adapt    write the pitches and volumes a tracker reaches at each row\n"
                    "                 (finetune, slides at the row's speed, tone portamento toward\n"
                    "                 the channel's own note) into the same events; the notes then\n"
                    "                 name only what still differs\n"
                    "      --each     convert every FILE to its default target, then count them;\n"
                    "                 a target this run has written is never written again\n"
                    "  -h, --help     show this text and stop\n"
                    "  -V, --version  show the version and stop\n"
                    "      --         end of the options: a name beginning with \"-\" may follow\n"
                    "\n"
                    "The KV file is written beside the target and takes its place only when\n"
                    "complete: a failure or an interrupt leaves an existing target as it was.\n"
                    "A target that holds a MOD module, or is a folder, device, FIFO or socket\n"
                    "(also through a symbolic link), is never replaced; a link to a file is\n"
                    "written through.\n"
                    "\n"
                    "Exit status: 0 converted (also an overwrite declined), 1 not converted,\n"
                    "128+N ended by signal N (141: standard output's reader has gone).\n"),
        // ---- targets that are never replaced
        // `echo y | kavrin *.mod` with a.mod and b.mod: the shell makes b.mod the target.
        Situation("second_module_of_a_glob_as_target", both(withFile("a.mod", song), withFile("b.mod", manyTrailing)),
                  {"a.mod", "b.mod"})
            .typing("y\n")
            .fails("kavrin: b.mod" + MODULE_TARGET + EACH_HINT),
        // `kavrin *.mod` with three modules: the target would be one new file "b.mod c.mod".
        Situation("later_modules_of_a_glob_as_target_words",
                  both(withFile("a.mod", song), both(withFile("b.mod", song), withFile("c.mod", song))),
                  {"a.mod", "b.mod", "c.mod"})
            .fails("kavrin: b.mod c.mod: names MOD modules, not one target\n" + EACH_HINT),
        Situation("target_a_module_of_another_kind", both(withSong, withFile("eight.mod", [] {
                      ModBuilder eight;
                      eight.tag("FLT8").orders({0}).patterns(1);
                      return eight.build();
                  }())),
                  {"--force", "song", "eight.mod"})
            .fails("kavrin: eight.mod" + MODULE_TARGET + EACH_HINT),
        // The channel count written in the tag: "10CH" to "32CH".
        Situation("target_a_module_of_sixteen_channels", both(withSong, withFile("sixteen.mod", [] {
                      ModBuilder sixteen;
                      sixteen.tag("16CH").orders({0}).patterns(1);
                      return sixteen.build();
                  }())),
                  {"--force", "song", "sixteen.mod"})
            .fails("kavrin: sixteen.mod" + MODULE_TARGET + EACH_HINT),
        Situation("target_in_a_missing_directory", withSong, {"song", "nodir/out"})
            .fails("kavrin: nodir/out.kv: No such file or directory\n"),
        Situation("target_below_a_file", withSong, {"song", "song.mod/out"})
            .fails("kavrin: song.mod/out.kv: Not a directory\n"),
        // As cp takes it: the default target inside the folder.
        Situation("target_is_a_directory", both(withSong, folderNamed("out.kv")), {"song", "out"})
            .prints("Converting SONG.MOD to OUT.KV/SONG.KV\n" + COMPLETE)
            .writes("out.kv/song.kv", song),
        Situation("default_target_is_a_directory", both(withSong, folderNamed("song.kv")), {"song"})
            .fails("kavrin: song.kv: Is a directory\n"),
        Situation("target_a_link_to_nothing", both(withSong, symlinkTo("missing.bin", "out.kv")), {"song", "out"})
            .fails("kavrin: out.kv: a symbolic link to a file that does not exist\n"),
        Situation("target_a_link_to_an_empty_file",
                  both(withSong, both(withFile("empty.bin", {}), symlinkTo("empty.bin", "out.kv"))), {"song", "out"})
            .prints("Converting SONG.MOD to OUT.KV\n" + COMPLETE)
            .writes("empty.bin", song),  // the link stays, the file it names is replaced
        Situation("target_a_block_device", both(withSong, withNode("disk.kv", S_IFBLK, makedev(7, 0))),
                  {"--force", "song", "disk"})
            .fails("kavrin: disk.kv: is not a regular file\n"),
        Situation("target_a_fifo", both(withSong, withNode("pipe.kv", S_IFIFO, 0)), {"song", "pipe"})
            .fails("kavrin: pipe.kv: is not a regular file\n"),
        // The devices are nodes of the test's own, with the numbers of the full and the null
        // device: were the refusal to fail, nothing outside the folder is touched.
        Situation("target_a_link_to_a_full_device",
                  both(withSong, both(withNode("full", S_IFCHR, makedev(1, 7)), symlinkTo("full", "full.kv"))),
                  {"song", "full.kv"})
            .fails("kavrin: full.kv: is not a regular file\n"),
        Situation("target_a_link_to_a_device_that_takes_everything",
                  both(withSong, both(withNode("null", S_IFCHR, makedev(1, 3)), symlinkTo("null", "null.kv"))),
                  {"song", "null.kv"})
            .fails("kavrin: null.kv: is not a regular file\n"),
        // Typed without its extension, the name that gets ".kv" is the link's.
        Situation("target_typed_without_extension_a_link_to_a_device",
                  both(withSong, both(withNode("node", S_IFCHR, makedev(1, 7)), symlinkTo("node", "full.kv"))),
                  {"song", "full"})
            .fails("kavrin: full.kv: is not a regular file\n"),
        // ---- the console
        Situation("standard_output_closed", withSong, {"song"})
            .on(StreamSetup::OutputClosed)
            .fails("kavrin: standard output: Bad file descriptor\n"),
        // As a closed pipe ends a program, without a word (141 in the shell).
        Situation("standard_output_a_broken_pipe", withSong, {"song"})
            .on(StreamSetup::OutputBroken)
            .endsBy(128 + SIGPIPE),
        Situation("standard_input_ends_at_the_question", both(withSong, withOldKv), {"song"})
            .prints(QUESTION + "\n")
            .fails("kavrin: standard input: input ended before an answer\n"),
        Situation("standard_input_closed_at_the_question", both(withSong, withOldKv), {"song"})
            .on(StreamSetup::InputClosed)
            .prints(QUESTION + "\n")
            .fails("kavrin: standard input: input ended before an answer\n"),
        Situation("existing_target_kept_on_no", both(withSong, withOldKv), {"song"})
            .typing("N\n")
            .prints(QUESTION + "\n"),
        Situation("old_kv_file_whose_byte_1080_reads_like_a_tag", both(withSong, withFile("song.kv", [&goodKv] {
                      Bytes kv = goodKv;
                      std::copy_n("M.K.", 4, kv.begin() + 1080);
                      return kv;
                  }())),
                  {"song"})
            .typing("Y\n")
            .prints(QUESTION + "\n" + CONVERTING_SONG + COMPLETE)
            .writes("song.kv", song),
        Situation("existing_target_replaced_on_yes", both(withSong, withOldKv), {"song"})
            .typing("Y\n")
            .prints(QUESTION + "\n" + CONVERTING_SONG + COMPLETE)
            .writes("song.kv", song),
        // ---- the source as its own target: a module, refused before the question
        Situation("same_file_in_another_spelling", withSong, {"song.mod", "SONG.MOD"})
            .typing("Y\n")
            .fails("kavrin: SONG.MOD" + MODULE_TARGET + EACH_HINT),
        Situation("same_file_through_a_symbolic_link", both(withSong, symlinkTo("song.mod", "link.kv")),
                  {"song", "link"})
            .typing("Y\n")
            .fails("kavrin: link.kv" + MODULE_TARGET + EACH_HINT),
        Situation("same_file_through_a_hard_link", both(withSong, hardLink), {"--force", "song", "hard"})
            .fails("kavrin: hard.kv" + MODULE_TARGET + EACH_HINT),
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
    if (HasFatalFailure() || IsSkipped()) return;
    std::map<std::string, std::string> before = snapshot(folder_);

    RunResult outcome = runKavrin(folder_, row.arguments, row.input, row.streams);

    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.err, row.errLines);
    if (row.streams == StreamSetup::Normal || row.streams == StreamSetup::InputClosed) {
        EXPECT_EQ(outcome.out, (row.banner ? BANNER : std::string()) + row.outAfterBanner);
    }

    std::map<std::string, std::string> after = snapshot(folder_);
    for (const Written& entry : row.written) {
        MemoryConversion conversion = convertInMemory(entry.kvOf);
        ASSERT_EQ(conversion.outcome, MemoryConversion::Outcome::Converted) << entry.name;
        const Bytes& expected = conversion.kv;
        EXPECT_TRUE(after.contains(entry.name)) << entry.name << " is missing";
        EXPECT_TRUE(readFile(folder_ / entry.name) == expected) << entry.name << " holds the wrong bytes";
        before.erase(entry.name);
        after.erase(entry.name);
    }
    EXPECT_EQ(after, before) << "entries the run should have left alone";
}

INSTANTIATE_TEST_SUITE_P(Situations, FaultMatrix, ::testing::ValuesIn(matrix()));

}  // namespace
