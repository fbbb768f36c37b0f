// The chip database KVXASM.DEF: read from the program folder as the start-up reads it, then every
// chip it gave is looked up by name as a CHIP statement would. The shipped database is put back
// afterwards, so that the next input starts from the usual chips.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codegen/chip_database.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    const std::vector<std::uint8_t> shipped = kvx::storeChipList(g_ChipList);
    const std::string path = kvxfuzz::programFolder() + kvx::kChipDatabaseName;
    kvxfuzz::writeFile(path, kvxfuzz::bytesOf(data, size));
    g_ChipList.RemoveAll();
    Chip_Load_Database();
    for (const auto& chip : g_ChipList.chips) {
        if (chip == nullptr || g_ChipList.FindByName(chip->chipName) == nullptr)
            __builtin_trap();   // every chip read must be found by its own name
        (void)kvx::evChipInfo(chip->evChipName);
    }
    // Written back and read again, the list must stay as it is.
    if (g_ChipList.GetCount() != 0) {
        CChipList again;
        kvx::loadChipList(kvx::storeChipList(g_ChipList), again);
        if (again.GetCount() != g_ChipList.GetCount())
            __builtin_trap();
    }
    kvxfuzz::writeFile(path, std::string(shipped.begin(), shipped.end()));
    g_ChipList.RemoveAll();
    kvx::loadChipList(shipped, g_ChipList);
    return 0;
}
