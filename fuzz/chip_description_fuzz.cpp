// Chip description files: the input is FUZZCHIP.INC in the USE_INC2 folder of a program folder of
// its own (with more description files after "@@@ NAME" lines, beside the shipped and the test
// chips' description files), selected by the CHIP statement of a small source that is then built; the
// readers that look keys and the register-mask section up later run over it as well.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codegen/chip_description.h"
#include "driver/build_driver.h"
#include "fuzz/harness.h"
#include "platform/paths.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    const std::string folder = kvxfuzz::freshWorkFolder();
    const std::string program = folder + "program/";
    for (const kvxfuzz::Part& part :
         kvxfuzz::splitInput(kvxfuzz::bytesOf(data, size), "FUZZCHIP.INC", ".INC"))
        kvxfuzz::writeFile(program + "USE_INC2/" + part.name, part.bytes);
    // The shared files that the shipped and the test descriptions include.
    for (const fs::path& from : {fs::path(KVX_FUZZ_DATA_DIR) / "USE_INC2",
                                fs::path(KVX_FUZZ_FIXTURES_DIR) / "chips" / "USE_INC2"})
        fs::copy(from, program + "USE_INC2",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
    kvxfuzz::writeFile(folder + "MAIN.ASM",
                       "CHIP FUZZCHIP\r\n ORG 0\r\n NOP\r\nstart:\r\n MOV A,#12h\r\n"
                       " JMP start\r\n");
    kvx::setProgramFolder(program);
    Ide_Reset_Paths();
    g_MainPath = folder + "MAIN.ASM";
    Gen_Build(g_MainPath);
    kvxfuzz::showMessages("build");
    std::string value;
    Chip_Read_Inc_Key("FUZZCHIP", ".ASSEMBLY", "RAM_SIZE", -1, value);
    (void)Chip_Read_Inc_Number("FUZZCHIP", ".ASSEMBLY", "OPTION", 0);
    (void)Chip_Inc_Option_Lookup("FUZZCHIP", ".ASSEMBLY", "OPTION", "0", "Fix_High");
    std::vector<std::uint32_t> table(kSmovTableSize);
    std::vector<std::uint32_t> list;
    // The register-mask section is read for the E.V. boards of generation 4 and later.
    const int generation = g_BoardGeneration;
    g_BoardGeneration = 4;
    (void)Chip_Build_Smov_Table(table.data(), list);
    g_BoardGeneration = generation;
    g_MainPath.clear();
    kvx::setProgramFolder(kvxfuzz::programFolder());
    Ide_Reset_Paths();
    return 0;
}
