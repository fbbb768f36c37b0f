// The settings files KVXASM.INI and KVXASM.IN2 (after a line "@@@ KVXASM.IN2"), read by the
// program's start-up load (every key by its rule, the project last used, the recent lists, the
// chip database), with its write-backs, twice: the second load
// reads what the first one wrote back, and must find every key the first one settled.
#include <cstddef>
#include <cstdint>
#include <string>

#include "codegen/settings_load.h"
#include "fuzz/harness.h"
#include "services/shell_services.h"
#include "ide/projects.h"
#include "ide/settings.h"

namespace {

void loadSettings()
{
    Ide_Load_Settings();
    kvx::readClockSettings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    const std::string folder = kvxfuzz::freshWorkFolder();
    const std::string savedIni = g_IniPath;
    const std::string savedIn2 = g_In2Path;
    g_IniPath = folder + "KVXASM.INI";
    g_In2Path = folder + "KVXASM.IN2";
    for (const kvxfuzz::Part& part :
         kvxfuzz::splitInput(kvxfuzz::bytesOf(data, size), "KVXASM.INI", ".INI", 2))
        kvxfuzz::writeFile(folder + (part.name == "KVXASM.INI" ? "KVXASM.INI" : "KVXASM.IN2"),
                           part.bytes);
    loadSettings();
    const int iceVersion = g_IceVersion;
    const int dataUnused = g_DataUnused;
    loadSettings();
    if (g_DataUnused != dataUnused || g_IceVersion != iceVersion)
        __builtin_trap();   // a value written back must read as the value it stands for
    g_IniPath = savedIni;
    g_In2Path = savedIn2;
    kvx::resetSettings();
    kvx::resetProjects();
    Ide_Reset_Shell_Globals();
    return 0;
}
