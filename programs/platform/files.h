#pragma once
// The files of a conversion. Every failure throws PlatformError with the name the console
// shows for the file. Names are UTF-8 on every system (files.cpp for POSIX systems,
// windows/files.cpp for Windows, where the wide-character calls take them).
#include <cstdint>
#include <string>
#include <unistd.h>  // close(), the default of FileHandle::close (also in mingw-w64)
#include <vector>

// The path of an existing file whose name matches `typed` without regard to letter case,
// component by component: a component that exists as typed is kept; otherwise the first
// directory entry, in byte order, that matches it ignoring case. Components that match
// nothing keep the typed spelling, which is the one a new file is created in. On Windows,
// whose file systems ignore letter case themselves, the name is taken as it is.
std::string resolvePath(const std::string& typed);

struct FileStatus {
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;  // not a folder, device, FIFO or socket (nor a Windows device name)
    std::int64_t size = 0;
    // A regular file this user may not write: no write permission for the user on POSIX
    // systems (for root, whom nothing stops, no write permission for anyone), the
    // read-only attribute on Windows. Replaced only when the user insists.
    bool writeProtected = false;
    // What tells one file from another: the device and inode numbers on POSIX systems;
    // on Windows the volume's serial number and the 128-bit file id (inodeHigh its upper
    // half), or the 64-bit file index where the system gives no id.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t inodeHigh = 0;

    // The device counts as much as the inode: two file systems number their files alike.
    // An id of 0 is what a system gives where it has none (a pipe, a console, some network
    // file systems), so it never makes two files one.
    bool sameFileAs(const FileStatus& other) const {
        bool identified = inode != 0 || inodeHigh != 0;
        return exists && other.exists && identified && device == other.device && inode == other.inode &&
               inodeHigh == other.inodeHigh;
    }
};

// Follows symbolic links. A path that does not exist (or runs through a non-directory)
// gives exists == false; any other failure throws.
FileStatus statPath(const std::string& path, const std::string& name);

// The file behind an open descriptor (a standard stream, say); exists == false when the
// descriptor is closed or cannot be looked at. Never throws.
FileStatus descriptorStatus(int fd);

// True for a symbolic link, whether or not what it names exists.
bool isSymbolicLink(const std::string& path);

// The file a symbolic link leads to, through every link on the way; for an existing file.
std::string linkEnd(const std::string& path, const std::string& name);

// Puts the descriptor's data on the disk (fsync, FlushFileBuffers on Windows).
void syncToDisk(int fd, const std::string& name);

// An open file descriptor (on Windows, one of the C runtime's, in binary mode, over the
// file's handle), closed when the handle goes. Error paths let it close silently;
// a file whose close must succeed is closed with close(), which reports a failure.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    FileStatus status() const;
    // `closeCall` is close() itself, or a stand-in a test uses to make it fail.
    void close(int (*closeCall)(int fd) = ::close);

private:
    int fd_ = -1;
    std::string name_;
};

// The system's close of a descriptor, its outcome passed over: for a file that is given
// up, not one whose writes must be known to have landed (FileHandle::close).
void closeDescriptor(int fd) noexcept;

// Opens any file for reading, waiting for a writer as open() does for a FIFO.
FileHandle openForReading(const std::string& path, const std::string& name);

// Opens a regular file for reading. Anything else (a FIFO, a device, a socket, also one
// put in the file's place since it was looked at) is refused with NOT_REGULAR_FILE
// without waiting for it or reading from it.
FileHandle openRegularFile(const std::string& path, const std::string& name);

// Up to `count` bytes of the file into `into`, from where its last read ended; 0 at its
// end. A read the system broke off for a signal is made again.
std::size_t readSome(const FileHandle& file, std::uint8_t* into, std::size_t count);

// The first `count` bytes of a regular file, fewer when it is shorter.
std::vector<std::uint8_t> readFileStart(const std::string& path, const std::string& name, std::size_t count);

inline constexpr const char* NOT_REGULAR_FILE = "is not a regular file";
// Why a file to be read is not there, in the same words in every program.
inline constexpr const char* NO_SUCH_FILE = "no such file";
inline constexpr const char* IS_A_FOLDER = "is a folder";
