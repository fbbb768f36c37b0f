// Object modules (".LIB"): the input holds up to four modules, OBJ/M1.LIB to OBJ/M4.LIB (each
// "@@@ NAME" line starts the next), linked as a project links its LINK list M1.ASM to M4.ASM into
// PROJ.BIN, the first module's chip being the one the project build recorded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codegen/build_state.h"
#include "link/object_module.h"
#include "driver/build_driver.h"
#include "fuzz/harness.h"
#include "services/shell_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    kvx::resetObjectModuleState();
    const std::string folder = kvxfuzz::freshWorkFolder();
    const std::vector<kvxfuzz::Part> parts =
        kvxfuzz::splitInput(kvxfuzz::bytesOf(data, size), "M1.LIB", ".LIB", 4);
    g_LinkFiles.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name = "M" + std::to_string(i + 1);
        kvxfuzz::writeFile(folder + "OBJ/" + name + ".LIB", parts[i].bytes);
        kvxfuzz::writeFile(folder + name + ".ASM", " CHIP KVX8A01\r\n");
        g_LinkFiles.push_back(folder + name + ".ASM");
    }
    g_ProjectFolder = folder;
    g_MainPath = folder + "PROJ.PRJ";
    g_LinkMode = 1;
    g_InProjectBuild = 1;
    g_FirstModuleChip = "KVX8A01";
    g_OptimizeModules = 0;
    g_LastBuildResult = Gen_Assemble_Or_Link(g_MainPath);
    kvxfuzz::showMessages("link");
    g_LinkFiles.clear();
    g_MainPath.clear();
    kvx::resetObjectModuleState();
    return 0;
}
