// Object modules (".LIB") as the project build's up-to-date test reads them: the input is
// OBJ/M1.LIB beside the source M1.ASM of a project folder, tested as the first module and as a
// later one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/object_module.h"
#include "fuzz/harness.h"
#include "services/shell_services.h"
#include "ide/build_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    kvx::resetObjectModuleState();
    kvx::resetBuildCommands();
    const std::string folder = kvxfuzz::freshWorkFolder();
    kvxfuzz::writeFile(folder + "M1.ASM", " CHIP KVX8A01\r\n");
    const std::string lib = kvxfuzz::writeFile(folder + "OBJ/M1.LIB", kvxfuzz::bytesOf(data, size));
    g_ProjectFolder = folder;
    g_MainPath = folder + "P.PRJ";
    g_ProjectOpen = 1;
    (void)kvx::objectModuleUpToDate(lib, true);
    (void)kvx::objectModuleUpToDate(lib, false);
    g_ProjectOpen = 0;
    g_MainPath.clear();
    kvx::resetObjectModuleState();
    return 0;
}
