// The start-up settings loader, the option commands and the settings written at exit.
#include "ide/settings.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "asm/error_table.h"
#include "codegen/call_tree.h"
#include "codegen/chip_database.h"
#include "driver/command_line.h"
#include "codegen/emit.h"
#include "platform/file_io.h"
#include "codegen/operand_kinds.h"
#include "services/debugger_services.h"
#include "debugger/project_settings.h"
#include "debugger/register_layout.h"
#include "services/ice_services.h"
#include "platform/ini.h"
#include "ide/frame_services.h"
#include "services/paths.h"
#include "ide/projects.h"
#include "services/shell_services.h"
#include "codegen/settings_load.h"
#include "services/sim_services.h"
#include "platform/paths.h"
#include "platform/settings_location.h"

// Loads both settings files into globals at start, changes single settings on menu commands and
// writes the last state back at exit. Ide_Load_Settings drives the load: the file paths come first
// because the later reads use them, and the project restore follows the reset of project and run
// state. The small readers turn words or numbers into a mode and mostly repair what they cannot
// accept by writing a default back. An option command sets the same global its reader fills,
// stores it in the file and, where the emulator is concerned, passes the change on to the
// hardware.
int g_SilWidth = 0;
int g_BackupSetting = 0;

namespace {

constexpr const char* kIniName = "KVXASM.INI";
constexpr const char* kIn2Name = "KVXASM.IN2";

// The oscillator clocks a fresh installation runs the simulator at, and the lowest values taken
// as a clock rather than as a mistake.
constexpr std::uint32_t kDefaultHighClock = 3580000;
constexpr std::uint32_t kDefaultLowClock = 32768;
constexpr std::uint32_t kLowestHighClock = 3000;
constexpr std::uint32_t kLowestLowClock = 300;

// Each instruction takes four oscillator cycles.
constexpr std::uint32_t kCyclesPerInstruction = 4;

const char* warningWordOf(int value)
{
    // The numbers must agree with those Ide_Warning_Word gives for the same words, since
    // Ide_Read_Warning_Setting writes a word here and reads its value there.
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

// A clock key of [INI] in Hz, an unsigned 32-bit number (a clock of up to 4,294,967,295 Hz); a
// value below the lowest, or a negative number, is replaced by the default, which is written
// back. Returns the instruction clock.
int readClock(std::string_view key, std::uint32_t lowest, std::uint32_t defaultHz)
{
    // The sign is looked for in the text because a negative number turns into a huge one in the
    // unsigned cast below and would pass the lowest-value test. "-5", for instance, becomes
    // 4294967291.
    const std::string text = kvx::iniGetString(g_IniPath, "INI", key, "", 260);
    const std::size_t first = text.find_first_not_of(" \t");
    const bool negative = first != std::string::npos && text[first] == '-';
    auto hz = static_cast<std::uint32_t>(kvx::iniGetInt(g_IniPath, "INI", key, 0));
    if (negative || hz < lowest) {
        hz = defaultHz;
        kvx::iniWriteString(g_IniPath, "INI", key, std::to_string(defaultHz));
    }
    // With the defaults, 3580000 Hz gives 895000 instructions a second and 32768 Hz gives 8192.
    // The division also keeps the largest 32-bit clock within an int, at 1073741823.
    return static_cast<int>(hz / kCyclesPerInstruction);
}

// A word of a list of accepted words, without regard to letter case; -1 when none.
int wordIndex(const std::string& text, std::initializer_list<const char*> words)
{
    int i = 0;
    for (const char* word : words) {
        if (strcasecmp(text.c_str(), word) == 0)
            return i;
        ++i;
    }
    return -1;
}

// Reads a KVXASM.IN2 key as text, empty when missing. Like writeIn2 it depends on g_In2Path, so
// findSettingsFiles has to run before it.
std::string in2(std::string_view section, std::string_view key)
{
    return kvx::iniGetString(g_In2Path, section, key, "");
}

void writeIn2(std::string_view section, std::string_view key, std::string_view value)
{
    kvx::iniWriteString(g_In2Path, section, key, value);
}

std::string hexText(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// [ICE] ICE_Load: an unknown or missing word is "Use", written with its reminder of the words.
void readIceLoad()
{
    g_IceLoadMode = wordIndex(in2("ICE", "ICE_Load"), {"Use", "Use_Check", "All", "All_Check"});
    if (g_IceLoadMode < 0) {
        g_IceLoadMode = 0;
        writeIn2("ICE", "ICE_Load", "Use");
        writeIn2("ICE", "ICE_Load_Way", "Use,Use_Check,All,All_Check");
    }
}

// An unknown word is replaced in the file by "3.3V", while a missing or blank key gives the same
// mode 1 without touching the file.
void readEvPower()
{
    const std::string text = in2("ICE", "EV_POWER");
    g_EvPowerMode = wordIndex(text, {"NULL", "3.3V", "5.0V"});
    if (g_EvPowerMode >= 0)
        return;
    g_EvPowerMode = 1;
    if (!text.empty())
        writeIn2("ICE", "EV_POWER", "3.3V");
}

// EV_CLOCK_SEL 0 to 4; EV_CLOCK 0 or 100 to 999, a value below 100 also kept in range 4.
void readEvClock()
{
    // The range is settled before the value, because the test for low values depends on it. A
    // clock of 50 stays with range 4, but with range 2 it becomes 0 and is written back.
    g_EvClockRange = kvx::iniGetInt(g_In2Path, "ICE", "EV_CLOCK_SEL", 0);
    if (g_EvClockRange < 0 || g_EvClockRange > 4) {
        g_EvClockRange = 0;
        writeIn2("ICE", "EV_CLOCK_SEL", "0");
    }
    g_EvClockValue = kvx::iniGetInt(g_In2Path, "ICE", "EV_CLOCK", 0);
    const bool low = g_EvClockValue > 0 && g_EvClockValue < 100 && g_EvClockRange != 4;
    if (g_EvClockValue < 0 || g_EvClockValue >= 1000 || low) {
        g_EvClockValue = 0;
        writeIn2("ICE", "EV_CLOCK", "0");
    }
}

void readIceSection()
{
    readIceLoad();
    g_UserPort = kvx::iniGetInt(g_In2Path, "ICE", "ADD_PORT", 0);
    // setSwBreakMode stores mode 0 as "DISABLE", which is not in this list. That word reaches 0
    // through the fallback below, as an unknown word does, and the file is left alone.
    g_SwBreakMode = wordIndex(in2("ICE", "RD_SWBRK"), {"", "DETECT", "BYPASS"});
    if (g_SwBreakMode < 0)
        g_SwBreakMode = 0;
    g_CommRequested = Ide_Read_Yes_No("ICE", "COMM", g_In2Path, 0);
    readEvPower();
    readEvClock();
    g_OptimizationSetting = Ide_Read_Yes_No("INI", "OPTIMIZATION", g_In2Path, 0);
}

void readWarnings()
{
    g_WarnMovc = Ide_Read_Warning_Setting("WARNING", "MOVC", 0);
    g_WarnMovr = Ide_Read_Warning_Setting("WARNING", "MOVR", 0);
    g_WarnStkp = Ide_Read_Warning_Setting("WARNING", "STKP", 0);
    g_WarnIp16k = Ide_Read_Warning_Setting("WARNING", "IP16K", 0);
    // The last two warnings take their present value as the default, so a missing key keeps what
    // the program already has. The four above fall back to 0.
    g_CallCheck = Ide_Read_Warning_Setting("WARNING", "CALL_CHECK", g_CallCheck);
    g_DataUnused = Ide_Read_Warning_Setting("WARNING", "DATA_UNUSED", g_DataUnused);
}

// The read-me and the welcome dialog after a version change; VERSION is written only when the
// user asked not to see them again.
void checkVersion()
{
    const std::string stored = kvx::iniGetString(g_IniPath, "INI", "VERSION", "");
    if (strcasecmp(stored.c_str(), g_Version.c_str()) == 0)
        return;
    // A program folder without the read-me shows only the welcome dialog.
    const std::string readme = Ide_Program_File("KVXReadme.TXT");
    if (Ide_File_Exists(readme))
        kvx::openDocumentFile(readme);
    // Unless the dialog returns 1, VERSION keeps its old text and the next windowed start shows
    // the dialog again.
    if (Ide_Welcome("8-Bit MCU Assembler and Debugger", "Version " + g_Version, "") == 1)
        kvx::iniWriteString(g_IniPath, "INI", "VERSION", g_Version);
}

void restoreProject()
{
    if (g_BatchMode)
        return;
    // The empty path means no project, so a command-line build takes its per-project settings from
    // KVXASM.IN2 instead of from whatever project the user last had open.
    if (g_CommandLineBuild)
        Ide_Project_Restore_Last("");
    else
        Ide_Project_Restore_Last(kvx::iniGetString(g_IniPath, "INI", "Project", ""));
}

}  // namespace

int Ide_Read_Warning_Setting(std::string_view section, std::string_view key, int defaultValue)
{
    const std::string text = kvx::iniGetString(g_IniPath, section, key, "");
    const int word = Ide_Warning_Word(text.c_str(), -1);
    if (word >= 0)
        return word;
    // No warning word was found, so the key is read as a number. A stored "2" becomes "Once" in
    // the file, and a stored 7, outside the known values, becomes "Enable".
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
    // Reached when the key is missing or holds neither word. Modes 2 and 3 also write their
    // answer, so that later reads find a valid word and return the same result.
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

// A path that is already set is kept, so a caller can choose other files before the load, and a
// second call changes nothing.
void findSettingsFiles()
{
    if (g_IniPath.empty())
        g_IniPath = settingsFilePath(kIniName);
    if (g_In2Path.empty())
        g_In2Path = settingsFilePath(kIn2Name);
}

void readClockSettings()
{
    g_HighClockHz = readClock("HighClock", kLowestHighClock, kDefaultHighClock);
    g_LowClockHz = readClock("LowClock", kLowestLowClock, kDefaultLowClock);
}

// The files are listed without going into subfolders, and the folder itself comes last, after its
// entries have been handled.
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

void writeRegisterLayoutIfMissing()
{
    if (!iniGetSection(g_IniPath, "Register").empty())
        return;
    std::vector<std::string> lines;
    const std::string_view text = kDefaultRegisterSection;
    for (std::size_t start = 0; start < text.size();) {
        // The last line may lack a line feed. find then returns npos, which min cuts to the text
        // size, and the next start lies past the end and stops the loop. "a\nb" gives two lines,
        // and "a\n" gives one without a blank line after it.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    iniWriteSection(g_IniPath, "Register", lines);
}

void writeShutDownSettings()
{
    // A batch start restores no project, so writing the exit settings with none open would blank
    // the project remembered for the next windowed start.
    if (!g_BatchMode)
        Ide_Write_Exit_Settings();
    writeSearchHistories();
}

}  // namespace kvx

// The order matters in several places. The run flags are cleared before a project can be opened,
// the KVXASM.IN2 and warning keys are read after the restore, and the chip database comes last so
// that its result can be returned directly.
int Ide_Load_Settings()
{
    kvx::findSettingsFiles();
    Ide_Reset_Project_State();
    Dbg_Clear_Session_Flags();
    g_RunBusy = 0;
    g_TargetRunning = 0;
    g_DebugThreadActive = 0;
    g_StopRequest = 0;

    g_SilWidth = kvx::iniGetInt(g_IniPath, "INI", "SIL", 0);
    // A first value that holds while the project is restored. Batch mode keeps the 1, and the
    // other starts replace it with REPORT further down.
    g_ErrLogOption = g_BatchMode ? 1 : 0;
    kvx::loadOverwriteCheckSetting(g_IniPath);
    kvx::loadRecentLists();
    restoreProject();
    kvx::createTitleTip();
    Asm_Load_Errinfo();
    Gen_Init_Operand_Compat();
    // A command-line build skips this check, which would otherwise stop it at the welcome dialog.
    if (!g_CommandLineBuild)
        checkVersion();
    readIceSection();
    kvx::readClockSettings();
    readWarnings();
    if (!g_BatchMode)
        g_ErrLogOption = kvx::iniGetInt(g_IniPath, "INI", "REPORT", 0) != 0 ? 1 : 0;
    g_BackupSetting = kvx::iniGetInt(g_IniPath, "INI", "BACKUP", 0);
    g_ListTest = kvx::iniGetInt(g_IniPath, "INI", "LIST_TEST", 0);
    g_IceVersion = kvx::iniGetInt(g_IniPath, "INI", "ICE_VERSION", 1);
    // Mode 2 writes "NO" when the key is missing or unreadable, so simulation stays off until the
    // file says "YES".
    g_SimulateAllowed = Ide_Read_Yes_No("INI", "SIMULATE", g_IniPath, 2);
    kvx::writeRegisterLayoutIfMissing();
    kvx::protectChipDescriptions();
    return Chip_Load_Database();
}

void Ide_Write_Exit_Settings()
{
    // With no project open the key is emptied rather than left, so that the next start does not
    // reopen a project the user has closed.
    kvx::iniWriteString(g_IniPath, "INI", "Project", g_ProjectOpen ? g_MainPath : "");
    Dbg_Load_Save_Debug_Settings(0);
}

namespace {

// Expects a mode from 0 to 2, as it indexes the words. The new mode is stored before the emulator
// is told, because Ice_Apply_Sw_Break_Mode receives no argument.
void setSwBreakMode(int mode)
{
    static const char* const kWords[] = {"DISABLE", "DETECT", "BYPASS"};
    const bool onEmulator = g_DebugSession.load() && g_IceActive.load();
    // Compared with the old mode, so this must come before the assignment. Just a switch between
    // off and on discards the emulator's image and readiness: 0 to 2 does, 1 to 2 does not.
    if (onEmulator && (g_SwBreakMode == 0) != (mode == 0)) {
        g_DebugReady = 0;
        g_IceImageValid = 0;
    }
    g_SwBreakMode = mode;
    writeIn2("ICE", "RD_SWBRK", kWords[mode]);
    if (onEmulator)
        Ice_Apply_Sw_Break_Mode();
}

void setEvPower(int mode)
{
    static const char* const kWords[] = {"NULL", "3.3V", "5.0V"};
    g_EvPowerMode = mode;
    writeIn2("ICE", "EV_POWER", kWords[mode]);
    if (g_IceActive.load())
        Ice_Ev_Power_Check(1);
}

void evClockCommand()
{
    // The dialog works on copies, so a cancelled dialog leaves both globals and the file as they
    // were.
    int range = g_EvClockRange;
    int value = g_EvClockValue;
    if (kvx::evClockDialog(range, value) != 1)
        return;
    g_EvClockRange = range;
    g_EvClockValue = value;
    writeIn2("ICE", "EV_CLOCK", std::to_string(value));
    writeIn2("ICE", "EV_CLOCK_SEL", std::to_string(range));
    if (g_IceActive.load())
        Ice_Ev_Power_Check(1);
}

// Asks again while the answer is no number.
void addPrintPortCommand()
{
    std::string text = hexText(g_UserPort);
    int port = 0;
    for (;;) {
        if (Ide_Input_Box("Add Print Port", text, 0, 1) != 1)
            return;
        // A text that does not parse goes round again into the same box. Cancelling there leaves
        // the port and the file unchanged.
        if (Dbg_Parse_Int(text.c_str(), &port, 1))
            break;
    }
    g_UserPort = port;
    writeIn2("ICE", "ADD_PORT", hexText(port));
}

}  // namespace

namespace kvx {

// Within a group the ids are consecutive, and the distance from the first id is the stored mode.
// For example, 32946 less 32945 gives 1, which setSwBreakMode writes as "DETECT".
bool runOptionCommand(int commandId)
{
    switch (commandId) {
    case 32943:
    case 32944:
        g_IceVersion = commandId - 32943;
        iniWriteString(g_IniPath, "INI", "ICE_VERSION", std::to_string(g_IceVersion));
        return true;
    case 32945:
    case 32946:
    case 32947:
        setSwBreakMode(commandId - 32945);
        return true;
    case 32953:
    case 32954:
    case 32955:
        setEvPower(commandId - 32953);
        return true;
    case 32984:
    case 32985:
        g_OptimizationSetting = commandId - 32984;
        writeIn2("INI", "OPTIMIZATION", g_OptimizationSetting ? "YES" : "NO");
        return true;
    case 32934:
        evClockCommand();
        return true;
    case 32980:
        addPrintPortCommand();
        return true;
    default:
        return false;
    }
}

// The id ranges and their first ids must match those in runOptionCommand, otherwise the mark would
// sit beside another value than the one the command sets.
int optionCommandChecked(int commandId)
{
    if (commandId >= 32943 && commandId <= 32944)
        return g_IceVersion == commandId - 32943 ? 1 : 0;
    if (commandId >= 32945 && commandId <= 32947)
        return g_SwBreakMode == commandId - 32945 ? 1 : 0;
    if (commandId >= 32953 && commandId <= 32955)
        return g_EvPowerMode == commandId - 32953 ? 1 : 0;
    if (commandId >= 32984 && commandId <= 32985)
        return g_OptimizationSetting == commandId - 32984 ? 1 : 0;
    return -1;
}

// Covers the two globals defined here. The other settings filled by the load are not reset by it.
void resetSettings()
{
    g_SilWidth = 0;
    g_BackupSetting = 0;
}

}  // namespace kvx
