// Whole-file replacement, whole-file reading and memory mapping: the one way the program writes
// a file for the user (a temporary file beside the target, renamed over it only when complete),
// reads a file whole into a reused buffer, and maps memory or a file's private copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// How a replacement ended. On every result but Replaced the target is untouched, no temporary
// file is left and errno holds the system's reason (ENOSPC for a full disk).
enum class ReplaceResult {
    Replaced,
    NoTemporary,    // no temporary file could be made beside the target (folder missing, or not
                    // writable)
    WriteFailed,    // the bytes could not all be written and flushed to disk
    RenameFailed,   // the temporary file could not take the target's name
};

// Replaces the file at path (used as given; resolve it first) by the bytes: a temporary file of
// its own beside the target, every byte written (interrupted writes resumed), flushed to disk,
// given the old file's permission bits (a new file those of an ordinary new file under the
// process's umask), then renamed over the target.
ReplaceResult replaceFile(const std::string& path, std::string_view bytes);

// The same, true when the file was replaced.
inline bool replaceFileBytes(const std::string& path, std::string_view bytes)
{
    return replaceFile(path, bytes) == ReplaceResult::Replaced;
}

// Writes a new file at path with the bytes, never replacing one: the bytes go to a temporary
// file beside it first, which then takes the name only while no file has it. False, with nothing
// left behind, when the file exists or cannot be written whole.
bool createNewFile(const std::string& path, std::string_view bytes);

// Test seam: while not negative, every replacement fails with WriteFailed once this many bytes
// have been written, as a full disk would make it.
extern long long replaceWriteFailAt;

// The time the file (or folder) at path was last modified, in nanoseconds since the epoch; none
// when its status cannot be read.
std::optional<std::int64_t> modifiedTime(const std::string& path);

// True when this process may write the file or folder at path and it is not read-only (some of
// its write-permission bits are set).
bool isWritable(const std::string& path);

// Clears the write permission bits of a regular file (folder false) or of a folder (folder
// true); a symbolic link, a missing entry or one of the other kind is left alone.
void removeWritePermission(const std::string& path, bool folder);

// How reading a whole file ended.
enum class ReadResult {
    Read,       // the buffer holds the file's bytes
    TooLarge,   // the file has more than the most bytes asked for; nothing read
    Failed,     // missing, not a regular file, or unreadable
};

// Every read of a file the user names goes through the readers below. They take regular files
// only: a folder, a FIFO, a device or a socket where a file is expected is refused at once,
// without waiting for a writer and without reading without end, and the caller gives its own
// message (errno tells the reason). None of them throws.

// Reads the regular file at path (used as given) whole into buffer, which takes its size; the
// buffer's memory is kept for the next file.
ReadResult readFileInto(const std::string& path, std::vector<char>& buffer, std::size_t maxSize);

// The most bytes a whole-file read takes unless its caller says otherwise.
inline constexpr std::size_t kMaxReadSize = std::size_t{256} << 20;

// The bytes of the regular file at path, whole; none when it is missing, not a regular file,
// larger than maxSize or unreadable.
std::optional<std::string> readWholeFile(const std::string& path,
                                         std::size_t maxSize = kMaxReadSize);

// The regular file at path open for reading in binary mode, for readers that take a stream;
// null when it is missing, not a regular file or unreadable. The caller closes it.
std::FILE* openRegularFile(const std::string& path);
// The same, read whole at once (one read of the system) into memory that the stream owns and
// frees when it is closed; reads, seeks and tells work as on the file. A file larger than
// maxSize is opened as openRegularFile opens it.
std::FILE* openRegularFileInMemory(const std::string& path, std::size_t maxSize = kMaxReadSize);

// A regular file open for a log written as a run goes (appended to, or started anew), made when
// missing; null when what stands at path is no regular file (a FIFO, even one with a reader, or
// a device such as /dev/full) or it cannot be opened. The caller closes it.
std::FILE* openLogFile(const std::string& path, bool append);

// Adds the bytes at the end of a log opened with openLogFile, whole or not at all: when they
// cannot all be written (a full disk, a file-size limit), the file is cut back to its length
// before the call, so that it never ends inside a record. False then, with errno the reason.
bool appendLogBytes(std::FILE* file, std::string_view bytes);

// The path of the file open as the stream, as the system names it; empty when it has none.
std::string openFilePath(std::FILE* file);

// True when path names a regular file (a link is followed).
bool isRegularFile(const std::string& path);

// A mapped memory region, unmapped when the object ends. Empty (data() null) when the mapping
// failed.
class MappedMemory {
public:
    MappedMemory() = default;
    MappedMemory(MappedMemory&& other) noexcept;
    MappedMemory& operator=(MappedMemory&& other) noexcept;
    MappedMemory(const MappedMemory&) = delete;
    MappedMemory& operator=(const MappedMemory&) = delete;
    ~MappedMemory();

    // Zeroed private memory of the size; with populate every page is committed now, so that a
    // shortage shows at once and not as a fault later.
    static MappedMemory anonymous(std::size_t size, bool populate);
    // A private, writable copy of a regular file's bytes: writes change only this process's
    // copy, never the file. Empty for a missing, empty or non-regular file, or one of more than
    // maxSize bytes.
    static MappedMemory privateCopy(const std::string& path, std::size_t maxSize);

    void* data() const { return base; }
    std::size_t size() const { return length; }
    // Gives up the region without unmapping it; the caller unmaps it with unmapMemory.
    void* release();

private:
    MappedMemory(void* base_, std::size_t length_) : base(base_), length(length_) {}
    void* base = nullptr;
    std::size_t length = 0;
};

// Unmaps a region that MappedMemory::release gave up.
void unmapMemory(void* base, std::size_t size);

}  // namespace kvx
