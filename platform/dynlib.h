// Loading outside shared libraries by name.
#pragma once

#include <string>
#include <string_view>

namespace kvx {

// One loaded shared object; unloaded when destroyed.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the file (resolved); false with lastError() set when it cannot be loaded.
    bool open(std::string_view path);
    void close();
    bool isOpen() const { return handle != nullptr; }
    // Address of an exported entry, or null.
    void* symbol(const char* name) const;
    const std::string& lastError() const { return error; }

private:
    void* handle = nullptr;
    std::string error;
};

// Finds the shared object of a library named without extension (such as "PLN_MOD3") in a
// folder: "<name>.so", then "lib<name>.so", each matched without regard to letter case. Empty
// when none exists.
std::string findSharedLibrary(std::string_view folder, std::string_view name);

} // namespace kvx
