// ERRINFO.MSG, the replacement texts of the messages: loaded from the program folder as the
// start-up loads it, then every message of the table is formatted as a report would show it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "asm/error_table.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    const std::string path = kvxfuzz::programFolder() + "ERRINFO.MSG";
    kvxfuzz::writeFile(path, kvxfuzz::bytesOf(data, size));
    Asm_Load_Errinfo();
    std::size_t total = 0;
    for (int n = 0; n < kvx::kErrorCount; ++n)
        total += std::strlen(Asm_Error_Message(n));
    (void)total;
    kvx::releaseErrinfoView();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
