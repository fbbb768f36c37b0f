// Whole-file replacement through a temporary file beside the target, and memory mappings.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace kvx {

long long replaceWriteFailAt = -1;

namespace {

// The permission bits of an ordinary new file: 0666 less the process's umask, read without
// changing it.
mode_t newFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
    }
    return 0644;
}

bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = bytes.size() - done;
        if (replaceWriteFailAt >= 0) {
            const auto limit = static_cast<std::size_t>(replaceWriteFailAt);
            if (done >= limit) {
                errno = ENOSPC;
                return false;
            }
            if (chunk > limit - done)
                chunk = limit - done;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The pattern of a temporary file beside path: the file's name with a suffix, the name cut
// short where the two together would pass the longest name a folder entry may have.
std::string temporaryPattern(const std::string& path)
{
    constexpr std::string_view kSuffix = ".kvxtmpXXXXXX";
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t room = NAME_MAX - kSuffix.size();
    std::string pattern = path;
    if (pattern.size() - nameStart > room)
        pattern.resize(nameStart + room);
    pattern += kSuffix;
    return pattern;
}

}  // namespace

ReplaceResult replaceFile(const std::string& path, std::string_view bytes)
{
    std::string temp = temporaryPattern(path);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return ReplaceResult::NoTemporary;
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int reason = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = reason;
        return ReplaceResult::WriteFailed;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        reason = errno;
        ::unlink(temp.c_str());
        errno = reason;
        return ReplaceResult::RenameFailed;
    }
    return ReplaceResult::Replaced;
}

bool createNewFile(const std::string& path, std::string_view bytes)
{
    std::string temp = temporaryPattern(path);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, newFileMode()) == 0;
    ok = ok && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // A link fails when the name is taken, where a rename would replace the file.
    ok = ok && ::link(temp.c_str(), path.c_str()) == 0;
    ::unlink(temp.c_str());
    return ok;
}

std::optional<std::int64_t> modifiedTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool isWritable(const std::string& path)
{
    // A file whose write-permission bits are all clear is read-only for every user, the
    // superuser included, who the system would let write it anyway.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::access(path.c_str(), W_OK) == 0;
}

void removeWritePermission(const std::string& path, bool folder)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return;
    ::chmod(path.c_str(), st.st_mode & 07777 & ~static_cast<mode_t>(0222));
}

MappedMemory::MappedMemory(MappedMemory&& other) noexcept
    : base(std::exchange(other.base, nullptr)), length(std::exchange(other.length, 0))
{
}

MappedMemory& MappedMemory::operator=(MappedMemory&& other) noexcept
{
    if (this != &other) {
        unmapMemory(base, length);
        base = std::exchange(other.base, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

MappedMemory::~MappedMemory()
{
    unmapMemory(base, length);
}

MappedMemory MappedMemory::anonymous(std::size_t size, bool populate)
{
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (populate)
        flags |= MAP_POPULATE;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
    return p == MAP_FAILED ? MappedMemory() : MappedMemory(p, size);
}

namespace {

// The descriptor of the regular file at path open for reading, with its status; -1 otherwise.
// It is opened without waiting; for a reader that takes a stream the descriptor waits again
// (blocking), which a plain read of a regular file does not need: there it changes nothing.
int openRegular(const std::string& path, struct stat& st, bool blocking = true)
{
    // Opened without waiting: a FIFO would otherwise hold the open until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        errno = folder ? EISDIR : ENODEV;
        return -1;
    }
    if (!blocking)
        return fd;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::FILE* openRegularFile(const std::string& path)
{
    struct stat st {};
    const int fd = openRegular(path, st);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr)
        ::close(fd);
    return file;
}

namespace {

// The bytes of a file read whole and the stream's position in them.
struct MemoryStream {
    std::vector<char> bytes;
    std::size_t at = 0;
};

ssize_t memoryRead(void* cookie, char* out, std::size_t size)
{
    auto* m = static_cast<MemoryStream*>(cookie);
    const std::size_t left = m->at < m->bytes.size() ? m->bytes.size() - m->at : 0;
    const std::size_t n = std::min(size, left);
    std::copy_n(m->bytes.data() + m->at, n, out);
    m->at += n;
    return static_cast<ssize_t>(n);
}

int memorySeek(void* cookie, off64_t* offset, int whence)
{
    auto* m = static_cast<MemoryStream*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(m->at)
                         : whence == SEEK_END ? static_cast<off64_t>(m->bytes.size())
                                              : -1;
    if (base < 0 || *offset < -base) {
        errno = EINVAL;
        return -1;
    }
    // A position beyond the end is kept, and reads there find the end.
    *offset += base;
    m->at = static_cast<std::size_t>(*offset);
    return 0;
}

int memoryClose(void* cookie)
{
    delete static_cast<MemoryStream*>(cookie);
    return 0;
}

}  // namespace

std::FILE* openRegularFileInMemory(const std::string& path, std::size_t maxSize)
{
    auto* m = new MemoryStream;
    const ReadResult read = readFileInto(path, m->bytes, maxSize);
    if (read != ReadResult::Read) {
        delete m;
        return read == ReadResult::TooLarge ? openRegularFile(path) : nullptr;
    }
    const cookie_io_functions_t io{memoryRead, nullptr, memorySeek, memoryClose};
    std::FILE* file = ::fopencookie(m, "rb", io);
    if (file == nullptr)
        delete m;
    return file;
}

std::FILE* openLogFile(const std::string& path, bool append)
{
    // Opened without waiting: a FIFO without a reader is refused at once instead.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                              (append ? O_APPEND : 0),
                          0666);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (!append && ::ftruncate(fd, 0) != 0)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        errno = folder ? EISDIR : ENODEV;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    if (file == nullptr)
        ::close(fd);
    return file;
}

bool appendLogBytes(std::FILE* file, std::string_view bytes)
{
    // Everything goes straight to the descriptor, so that nothing of a failed record stays in a
    // stream buffer to be written later.
    if (std::fflush(file) != 0)
        return false;
    const int fd = ::fileno(file);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int reason = n < 0 ? errno : ENOSPC;
            // The next record goes where this one began (a log started anew is not appended
            // to). Should the cut fail as well, the reason of the write is still the one to tell.
            const int cut = ::ftruncate(fd, st.st_size);
            (void)cut;
            (void)::lseek(fd, st.st_size, SEEK_SET);
            errno = reason;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string openFilePath(std::FILE* file)
{
    const int fd = file != nullptr ? ::fileno(file) : -1;
    if (fd < 0)
        return {};
    char target[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, PATH_MAX);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ReadResult readFileInto(const std::string& path, std::vector<char>& buffer, std::size_t maxSize)
{
    struct stat st {};
    const int fd = openRegular(path, st, false);
    if (fd < 0)
        return ReadResult::Failed;
    if (static_cast<unsigned long long>(st.st_size) > maxSize) {
        ::close(fd);
        return ReadResult::TooLarge;
    }
    // The size may change while the file is read: read to its end, within the most asked for.
    std::size_t used = 0;
    buffer.resize(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (used == buffer.size()) {
            if (buffer.size() > maxSize) {
                ::close(fd);
                return ReadResult::TooLarge;
            }
            buffer.resize(std::min(maxSize + 1, buffer.size() * 2));
        }
        const std::size_t asked = buffer.size() - used;
        const ssize_t got = ::read(fd, buffer.data() + used, asked);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
        // A short read that has reached the size the file had is its end: the file has not
        // grown, or the byte read beyond that size would have filled the buffer.
        if (static_cast<std::size_t>(got) < asked &&
            used >= static_cast<std::size_t>(st.st_size))
            break;
    }
    ::close(fd);
    if (used > maxSize)
        return ReadResult::TooLarge;
    buffer.resize(used);
    return ReadResult::Read;
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxSize)
{
    std::vector<char> buffer;
    if (readFileInto(path, buffer, maxSize) != ReadResult::Read)
        return std::nullopt;
    return std::string(buffer.begin(), buffer.end());
}

MappedMemory MappedMemory::privateCopy(const std::string& path, std::size_t maxSize)
{
    struct stat st {};
    const int fd = openRegular(path, st);
    if (fd < 0)
        return {};
    if (st.st_size <= 0 || static_cast<unsigned long long>(st.st_size) > maxSize) {
        ::close(fd);
        return {};
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    return view == MAP_FAILED ? MappedMemory() : MappedMemory(view, size);
}

void* MappedMemory::release()
{
    length = 0;
    return std::exchange(base, nullptr);
}

void unmapMemory(void* base, std::size_t size)
{
    if (base != nullptr)
        ::munmap(base, size);
}

}  // namespace kvx
