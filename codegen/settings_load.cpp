// The engine side of the start-up settings load: the engines' keys of the two settings files, the
// protection of the chip descriptions and the engines' start-up sequence.
#include "codegen/settings_load.h"

#include <strings.h>

#include <string>

#include "asm/error_table.h"
#include "codegen/call_tree.h"
#include "codegen/chip_database.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "platform/file_io.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/settings_location.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "services/sim_services.h"

std::string g_IniPath;
std::string g_In2Path;
int g_IceVersion = 1;
int g_ListTest = 0;
int g_DataUnused = 1;
int g_OptimizationSetting = 0;

namespace {

constexpr const char* kIniName = "KVXASM.INI";
constexpr const char* kIn2Name = "KVXASM.IN2";

// The oscillator clocks a fresh installation runs the simulator at, and the lowest values taken
// as a clock rather than as a mistake.
constexpr int kDefaultHighClock = 3580000;
constexpr int kDefaultLowClock = 32768;
constexpr int kLowestHighClock = 3000;
constexpr int kLowestLowClock = 300;

// Each instruction takes four oscillator cycles.
constexpr int kCyclesPerInstruction = 4;

const char* warningWordOf(int value)
{
    switch (value) {
    case 1:
        return "Disable";
    case 2:
        return "Once";
    case 3:
        return "Warning";
    default:
        return "Enable";
    }
}

// A clock key of [INI] in Hz; a value below the lowest (a negative number included, which would
// otherwise stand for a clock of gigahertz) is replaced by the default, which is written back.
// Returns the instruction clock.
int readClock(std::string_view key, int lowest, int defaultHz)
{
    int hz = kvx::iniGetInt(g_IniPath, "INI", key, 0);
    if (hz < lowest) {
        hz = defaultHz;
        kvx::iniWriteString(g_IniPath, "INI", key, std::to_string(defaultHz));
    }
    return hz / kCyclesPerInstruction;
}

}  // namespace

int Ide_Warning_Word(const char* text, int otherValue)
{
    if (text == nullptr)
        return otherValue;
    if (strcasecmp(text, "Enable") == 0)
        return 0;
    if (strcasecmp(text, "Disable") == 0)
        return 1;
    if (strcasecmp(text, "Once") == 0)
        return 2;
    if (strcasecmp(text, "Warning") == 0 || strcasecmp(text, "Waring") == 0)
        return 3;
    return otherValue;
}

int Ide_Read_Warning_Setting(std::string_view section, std::string_view key, int defaultValue)
{
    const std::string text = kvx::iniGetString(g_IniPath, section, key, "");
    const int word = Ide_Warning_Word(text.c_str(), -1);
    if (word >= 0)
        return word;
    const int value = kvx::iniGetInt(g_IniPath, section, key, defaultValue);
    kvx::iniWriteString(g_IniPath, section, key, warningWordOf(value));
    return Ide_Warning_Word(warningWordOf(value), 0);
}

int Ide_Read_Yes_No(std::string_view section, std::string_view key, std::string_view file,
                    int mode)
{
    const std::string text = kvx::iniGetString(file, section, key, "");
    if (strcasecmp(text.c_str(), "YES") == 0)
        return 1;
    if (strcasecmp(text.c_str(), "NO") == 0)
        return 0;
    switch (mode) {
    case 1:
        return 1;
    case 2:
        kvx::iniWriteString(file, section, key, "NO");
        return 0;
    case 3:
        kvx::iniWriteString(file, section, key, "YES");
        return 1;
    default:
        return 0;
    }
}

namespace kvx {

void findSettingsFiles()
{
    if (g_IniPath.empty())
        g_IniPath = settingsFilePath(kIniName);
    if (g_In2Path.empty())
        g_In2Path = settingsFilePath(kIn2Name);
}

void readEngineSettings()
{
    findSettingsFiles();
    g_BuildFinished = 0;

    loadOverwriteCheckSetting(g_IniPath);

    g_OptimizationSetting = Ide_Read_Yes_No("INI", "OPTIMIZATION", g_In2Path, 0);

    readClockSettings();

    g_CallCheck = Ide_Read_Warning_Setting("WARNING", "CALL_CHECK", g_CallCheck);
    g_DataUnused = Ide_Read_Warning_Setting("WARNING", "DATA_UNUSED", g_DataUnused);

    // A file given on the command line is always built with its error log.
    if (g_CommandLineBuild)
        g_ErrLogOption = 1;
    else
        g_ErrLogOption = iniGetInt(g_IniPath, "INI", "REPORT", 0) != 0 ? 1 : 0;
    g_ListTest = iniGetInt(g_IniPath, "INI", "LIST_TEST", 0);
    g_IceVersion = iniGetInt(g_IniPath, "INI", "ICE_VERSION", 1);
}

void readSimulateSetting()
{
    g_SimulateAllowed = Ide_Read_Yes_No("INI", "SIMULATE", g_IniPath, 2);
}

void readClockSettings()
{
    g_HighClockHz = readClock("HighClock", kLowestHighClock, kDefaultHighClock);
    g_LowClockHz = readClock("LowClock", kLowestLowClock, kDefaultLowClock);
}

void protectChipDescriptions()
{
    const std::string program = programFolder();
    if (program.empty())
        return;
    const std::string folder = resolvePath("USE_INC2", program);
    if (!isFolder(folder))
        return;
    for (const FolderEntry& entry : listFolder(folder, "*.INC")) {
        if (!entry.isFolder)
            kvx::removeWritePermission(joinPath(folder, entry.name), false);
    }
    kvx::removeWritePermission(folder, true);
}

int loadEngineSettings()
{
    readEngineSettings();
    readSimulateSetting();
    Asm_Load_Errinfo();
    Gen_Init_Operand_Compat();
    protectChipDescriptions();
    return Chip_Load_Database();
}

void resetSettingsLoad()
{
    g_IniPath.clear();
    g_In2Path.clear();
    g_IceVersion = 1;
    g_ListTest = 0;
    g_DataUnused = 1;
    g_OptimizationSetting = 0;
}

}  // namespace kvx
