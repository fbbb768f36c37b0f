// The plain driver of a harness, for builds without libFuzzer: every file named on the command
// line, and every file in a folder named there (in name order), is read whole and handed to the
// harness's LLVMFuzzerTestOneInput once. A fault of the reader shows as a crash or, in the
// sanitizer build, as a sanitizer report; the driver itself only fails when an input cannot be
// read or the harness refuses one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// A harness may prepare itself once before its first input.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

// The replay refuses what a fuzzing run refuses (scripts/run-fuzz): one allocation of more than
// 1 GB ends it with a report, so that an input that once made a reader size its memory by a
// count from the file keeps failing until the reader bounds the count.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    return "max_allocation_size_mb=1024:allocator_may_return_null=0";
}
#else
namespace {
constexpr std::size_t kMaxAllocation = std::size_t{1} << 30;
}  // namespace

void* operator new(std::size_t size)
{
    if (size > kMaxAllocation) {
        std::fprintf(stderr, "replay: an allocation of %zu bytes, more than 1 GB\n", size);
        std::abort();
    }
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> files;
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(arg, ec)) {
                if (e.is_regular_file())
                    files.push_back(e.path());
            }
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.push_back(arg);
        }
    }
    int failures = 0;
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            ++failures;
            continue;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        if (LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size()) != 0) {
            std::fprintf(stderr, "replay: the harness refused %s\n", path.c_str());
            ++failures;
        }
    }
    std::fprintf(stderr, "replay: %zu inputs, %d failed\n", inputs.size(), failures);
    return failures == 0 && !inputs.empty() ? 0 : 1;
}
