// The simulator services the assembler and the code generator rely on: the installed executor
// table, the opcode dispatch table with its default executor, the core selectors, the error
// stop, the shared run state and the plug-in library loader.
#include "services/sim_services.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"

SIM_EXECUTOR g_SimOpTable[kSimOpTableSize] = {};
int g_SimErrorCode = 0;
int g_SimErrorFlag = 0;
int g_SimWarningFlag = 0;
std::uint32_t g_RunStopFlags = 0;
std::uint32_t g_SimClockRate = 0;
int g_HighClockHz = 0;
int g_LowClockHz = 0;
int g_CommRequested = 0;
int g_BreakHit = 0;
std::FILE* g_SimLogFile = nullptr;
int g_WarnMovr = 0;
int g_WarnMovc = 0;
int g_WarnStkp = 0;
int g_WarnIp16k = 0;
int g_WarnedMovc = 0;
int g_WarnedMovr = 0;
int g_WarnedStkp = 0;
int g_WarnedIp16k = 0;

namespace {

// Simulator error of an opcode that no installed instruction row names.
constexpr int kSimErrorNoExecutor = 9;

// The record a plug-in library receives. It stays in place after the call, since a library may
// keep the address for the rest of its session.
std::uintptr_t g_PluginRecord[kSimPluginRecordWords] = {};

// The simulator's installed routines.
kvx::SimulatorHooks g_SimHooks;

// The chip's cells; constant-initialised, so the simulator may install them at start-up.
constinit kvx::SimChipCells g_SimChipCells;

// The routine that Sim_Executor gives for an id: it runs the installed routine of the id at the
// time of the call, so rows built before the simulator installed its routines still reach them.
template <std::size_t Id>
void executorOf()
{
    const SIM_EXECUTOR routine = g_SimHooks.executors[Id];
    (routine != nullptr ? routine : Sim_Default_Executor)();
}

template <std::size_t... I>
constexpr std::array<SIM_EXECUTOR, kvx::kSimExecCount> makeExecutors(std::index_sequence<I...>)
{
    // Entry 0 (None) is the default executor itself.
    return {{Sim_Default_Executor, executorOf<I + 1>...}};
}

const std::array<SIM_EXECUTOR, kvx::kSimExecCount> kExecutors =
    makeExecutors(std::make_index_sequence<kvx::kSimExecCount - 1>{});

void runSelector(void (*selector)())
{
    if (selector != nullptr)
        selector();
}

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

// The core selectors adapt the opcode table to their core; without an installed selector the
// table stays as the family's rows wrote it.
void Sim_Select_Core_Base()
{
    runSelector(g_SimHooks.selectCoreBase);
}

void Sim_Select_Core_Wide()
{
    runSelector(g_SimHooks.selectCoreWide);
}

void Sim_Select_Core_Pic()
{
    runSelector(g_SimHooks.selectCorePic);
}

SIM_EXECUTOR Sim_Executor(kvx::SimExec id)
{
    const auto index = static_cast<std::size_t>(id);
    if (index >= kvx::kSimExecCount)
        return Sim_Default_Executor;
    const SIM_EXECUTOR installed = g_SimHooks.executors[index];
    return installed != nullptr ? installed : kExecutors[index];
}

int Sim_Error_Stop(int code)
{
    g_RunStopFlags = kRunStopError;
    g_SimErrorCode = code;
    g_StopRequest = 1;
    g_SimErrorFlag = 1;
    return code;
}

int Sim_Warning_Stop(int code)
{
    g_SimErrorCode = code;
    g_StopRequest = 1;
    g_SimWarningFlag = 1;
    return code;
}

void Sim_Set_Clock_Rate(std::uint32_t instructionsPerSecond)
{
    g_SimClockRate = instructionsPerSecond;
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

void installSimulatorHooks(const SimulatorHooks& hooks)
{
    g_SimHooks = hooks;
}

const SimulatorHooks& simulatorHooks()
{
    return g_SimHooks;
}

void installSimChipCells(const SimChipCells& cells)
{
    g_SimChipCells = cells;
}

const SimChipCells& simChipCells()
{
    return g_SimChipCells;
}

bool storeSimRamCell(std::uint32_t address, std::int32_t value)
{
    if (address >= kSimChipRamCells || g_SimChipCells.ram == nullptr)
        return false;
    g_SimChipCells.ram[address] = value;
    return true;
}

void resetSimErrors()
{
    g_SimErrorCode = 0;
    g_SimErrorFlag = 0;
    g_SimWarningFlag = 0;
    g_RunStopFlags = 0;
}

void resetSimServices()
{
    (void)kTableFilled;
    Sim_Reset_Op_Table();
    resetSimErrors();
    g_SimClockRate = 0;
    g_HighClockHz = 0;
    g_LowClockHz = 0;
    g_CommRequested = 0;
    g_BreakHit = 0;
    g_WarnMovr = 0;
    g_WarnMovc = 0;
    g_WarnStkp = 0;
    g_WarnIp16k = 0;
    g_WarnedMovc = 0;
    g_WarnedMovr = 0;
    g_WarnedStkp = 0;
    g_WarnedIp16k = 0;
    if (g_SimHooks.reset != nullptr)
        g_SimHooks.reset();
}

}  // namespace kvx
