// Shared objects loaded by name with dlopen.
#include "platform/dynlib.h"

#include "platform/paths.h"

#include <dlfcn.h>

namespace kvx {

DynamicLibrary::~DynamicLibrary()
{
    close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle(other.handle), error(std::move(other.error))
{
    // Ownership moves with the handle; left in both objects, it would be closed twice.
    other.handle = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    // Without this test, assigning an object to itself would close the library and lose the
    // handle.
    if (this != &other) {
        close();
        handle = other.handle;
        error = std::move(other.error);
        other.handle = nullptr;
    }
    return *this;
}

bool DynamicLibrary::open(std::string_view path)
{
    // The old library goes first, even if the new one then fails to load; pointers obtained from
    // symbol() must not be used after this.
    close();
    std::string file = resolvePath(path);
    // RTLD_NOW resolves undefined symbols at once, so a missing function fails here and not at its
    // first call.
    handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = why != nullptr ? why : "cannot load " + file;
        return false;
    }
    error.clear();
    return true;
}

void DynamicLibrary::close()
{
    if (handle != nullptr) {
        ::dlclose(handle);
        handle = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name) const
{
    return handle != nullptr ? ::dlsym(handle, name) : nullptr;
}

std::string findSharedLibrary(std::string_view folder, std::string_view name)
{
    std::vector<FolderEntry> entries = listFolder(folder);
    // The plain name is preferred over the one with "lib", whatever order the folder lists them
    // in.
    const std::string wanted[] = {std::string(name) + ".so", "lib" + std::string(name) + ".so"};
    for (const std::string& w : wanted)
        for (const FolderEntry& e : entries)
            if (!e.isFolder && equalsNoCase(e.name, w))
                return joinPath(resolvePath(folder), e.name);
    return {};
}

} // namespace kvx
