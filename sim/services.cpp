// The simulator services the assembler and the code generator rely on: the opcode dispatch
// table with its default executor, the core selectors, the error stop, the shared run state,
// the debugger words of the no-operation executor and the plug-in library loader.
#include "sim/services.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "asm/arena.h"
#include "asm/debug_commands.h"
#include "debugger/services.h"
#include "platform/paths.h"
#include "shell/services.h"
#include "sim/chip_state.h"
#include "sim/errors.h"
#include "sim/execute.h"
#include "sim/timers.h"

SIM_EXECUTOR g_SimOpTable[kSimOpTableSize] = {};
std::uint32_t g_SimClockRate = 0;
int g_HighClockHz = 0;
int g_LowClockHz = 0;
std::uint32_t g_Pc = 0;
int g_SimAcc = 0;
int g_BreakHit = 0;
int g_WarnedMovc = 0;
int g_WarnedMovr = 0;
int g_WarnedStkp = 0;
int g_WarnedIp16k = 0;

namespace {

// Simulator error of an opcode that no installed instruction row names.
constexpr int kSimErrorNoExecutor = 9;

// Debugger words: the marker of source-embedded commands, and the four log words with the log
// writer's mode of each (0x0011 view refresh, 0x0012 dump, 0x0013 plot, 0x0014 save).
constexpr std::uint16_t kDebugMarkerWord = 0x001F;
constexpr std::uint16_t kFirstLogWord = 0x0011;
constexpr std::uint16_t kLastLogWord = 0x0014;
constexpr int kLogModes[] = {2, 3, 1, 5};

// The record a plug-in library receives. It stays in place after the call, since a library may
// keep the address for the rest of its session.
std::uintptr_t g_PluginRecord[kSimPluginRecordWords] = {};

void pluginMessage(const std::string& text)
{
    Ide_Message_Box(text, MB_OK | MB_ICONQUESTION);
}

// The table starts filled with the default executor, so a dispatch before any installation
// still stops cleanly instead of calling through a null entry.
const bool kTableFilled = (Sim_Reset_Op_Table(), true);

}  // namespace

void Sim_Default_Executor()
{
    Sim_Error_Stop(kSimErrorNoExecutor);
}

void Sim_Reset_Op_Table()
{
    for (SIM_EXECUTOR& entry : g_SimOpTable) {
        entry = Sim_Default_Executor;
    }
}


void Sim_Set_Clock_Rate(std::uint32_t instructionsPerSecond)
{
    g_SimClockRate = instructionsPerSecond;
}

int Sim_Exec_Debug_Command_Word()
{
    const std::uint16_t word = Asm_Rom_Word(g_Pc);
    if (word == kDebugMarkerWord) {
        Asm_Run_Debug_Command();
        return 0;
    }
    if (word < kFirstLogWord || word > kLastLogWord) {
        return 1;
    }
    // The argument words run from the word after the JMP up to the JMP's target, in the PC's
    // 16K-word page; without a JMP behind it the word is an ordinary NOP.
    const std::uint16_t jump = Asm_Rom_Word(g_Pc + 1);
    if (jump < 0x8000 || jump > 0xBFFF) {
        return 1;
    }
    const std::uint32_t target = (g_Pc & 0xFFFFC000u) | (jump & 0x3FFFu);
    Sim_Write_Log(kLogModes[word - kFirstLogWord], g_Pc + 2, target);
    ++g_Pc;
    return 0;
}

std::unique_ptr<kvx::DynamicLibrary> Sim_Load_Plugin_Dll(const char* name, const char* exportName,
                                                         SIM_PLUGIN_FILLER filler)
{
    const std::string library = name != nullptr ? name : "";
    auto module = std::make_unique<kvx::DynamicLibrary>();
    // Libraries are shared objects here; the folder and the messages keep the names the
    // program has always used.
    const std::string file =
        kvx::findSharedLibrary(kvx::joinPath(kvx::programFolder(), "DLL"), library);
    if (library.empty() || file.empty() || !module->open(file)) {
        pluginMessage("Can't find " + library + ".DLL");
        return nullptr;
    }
    const auto entry = reinterpret_cast<SIM_PLUGIN_ENTRY>(
        module->symbol(exportName != nullptr ? exportName : ""));
    if (entry == nullptr) {
        pluginMessage("Can't get proc address");
        return nullptr;
    }
    std::fill(std::begin(g_PluginRecord), std::end(g_PluginRecord), std::uintptr_t{0});
    if (filler != nullptr) {
        filler(g_PluginRecord);
    }
    if (entry(g_PluginRecord) == 0) {
        pluginMessage("The version is different from " + library + ".DLL");
        return nullptr;
    }
    return module;
}

namespace kvx {

void resetSimServices()
{
    (void)kTableFilled;
    Sim_Reset_Op_Table();
    resetSimErrors();
    g_SimClockRate = 0;
    g_HighClockHz = 0;
    g_LowClockHz = 0;
    g_Pc = 0;
    g_SimAcc = 0;
    g_BreakHit = 0;
    g_WarnedMovc = 0;
    g_WarnedMovr = 0;
    g_WarnedStkp = 0;
    g_WarnedIp16k = 0;
    resetChipState();
    resetSimTimers();
    resetExecuteState();
}

}  // namespace kvx
