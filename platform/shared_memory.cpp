// Named shared memory over POSIX shared-memory objects.
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvx {
namespace {

// "/name" with any further '/' replaced, as a POSIX object name allows only the leading one.
std::string objectName(std::string_view name)
{
    std::string out = "/";
    for (char c : name)
        out += (c == '/' || c == '\\') ? '_' : c;
    return out;
}

} // namespace

SharedMemory::~SharedMemory()
{
    close();
}

bool SharedMemory::create(std::string_view name, std::size_t size)
{
    return attach(name, size, true);
}

bool SharedMemory::open(std::string_view name, std::size_t size)
{
    return attach(name, size, false);
}

bool SharedMemory::attach(std::string_view name, std::size_t size, bool creating)
{
    close();
    if (name.empty() || size == 0)
        return false;
    std::string object = objectName(name);
    int fd = ::shm_open(object.c_str(), creating ? O_RDWR | O_CREAT : O_RDWR, 0600);
    if (fd < 0)
        return false;
    // A block smaller than asked for is grown by its creator and refused by anyone else.
    struct stat st;
    bool fits = ::fstat(fd, &st) == 0;
    if (fits && static_cast<std::size_t>(st.st_size) < size)
        fits = creating && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (!fits) {
        ::close(fd);
        return false;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return false;
    data_ = static_cast<unsigned char*>(p);
    size_ = size;
    name_ = object;
    owner = creating;
    return true;
}

void SharedMemory::close()
{
    if (data_ != nullptr)
        ::munmap(data_, size_);
    if (owner && !name_.empty())
        ::shm_unlink(name_.c_str());
    data_ = nullptr;
    size_ = 0;
    name_.clear();
    owner = false;
}

} // namespace kvx
