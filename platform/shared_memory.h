// Named shared memory between processes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvx {

// A named block of shared memory (a POSIX shared-memory object named "/<name>"), mapped into
// this process. The creator removes the name when it closes the block.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates (or opens an existing) block of the given size, zero-filled when new.
    bool create(std::string_view name, std::size_t size);
    // Opens an existing block; false when there is none or it is smaller than size.
    bool open(std::string_view name, std::size_t size);
    void close();

    bool isOpen() const { return data_ != nullptr; }
    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    // create (creating: the block is made or grown to size, and its name removed on close) or
    // open.
    bool attach(std::string_view name, std::size_t size, bool creating);

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::string name_;
    bool owner = false;
};

} // namespace kvx
