// The executors of the executor ids, the core selectors that adapt the opcode table to the
// standard, PIC-alias and wide cores, and the installation of a chip's executors.
#include <array>
#include <cstddef>

#include "asm/keywords.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/decode.h"
#include "sim/execute_families.h"
#include "sim/executors.h"
#include "sim/sim_chip.h"
#include "sim/timers.h"

namespace kvx::sim {
}  // namespace kvx::sim

namespace {

using kvx::SimExec;
using namespace kvx::sim;

constexpr std::size_t kExecutorCount = static_cast<std::size_t>(SimExec::Count);

// One routine per executor id, in the order of kvx::SimExec.
constexpr std::array<SIM_EXECUTOR, kExecutorCount> kExecutors = {
    Sim_Default_Executor,  // None
    execNop, execSmov, execB0xch, execB0add, execPush, execPop, execCmprsAI, execCmprsAM,
    execRrc, execRrcm, execRlc, execRlcm, execDaa, execMovc, execRet, execReti,
    execAdcAM, execAdcMA, execAddAM, execAddMA, execAddAI, execIncs, execIncms, execSwap,
    execOrAM, execOrMA, execOrAI, execXorAM, execXorMA, execXorAI, execMovAM, execMovMA,
    execSbcAM, execSbcMA, execSubAM, execSubMA, execSubAI, execDecs, execDecms, execSwapm,
    execAndAM, execAndMA, execAndAI, execClr, execXch, execMovAI, execB0movAM, execB0movMA,
    execB0movRI, execMul, execSjmp, execScall, execRetlw,
    execBclr, execBset, execBts0, execBts1, execB0bclr, execB0bset, execB0bts0, execB0bts1,
    execJmp, execCall,
};
static_assert(kExecutors.back() == execCall, "one routine per executor id");

SIM_EXECUTOR exec(SimExec id)
{
    return kExecutors[static_cast<std::size_t>(id)];
}

// The wide core's opcode map, set entry by entry (high byte, executor).
struct MapEntry {
    std::uint8_t opcode;
    SimExec exec;
};
constexpr MapEntry kWideMap[] = {
    {0x00, SimExec::Nop},     {0x01, SimExec::Smov},    {0x02, SimExec::B0xch},
    {0x03, SimExec::B0add},   {0x04, SimExec::Push},    {0x05, SimExec::Pop},
    {0x06, SimExec::CmprsAI}, {0x07, SimExec::CmprsAM}, {0x08, SimExec::Rrc},
    {0x09, SimExec::Rrcm},    {0x0A, SimExec::Rlc},     {0x0B, SimExec::Rlcm},
    {0x0C, SimExec::Daa},     {0x0D, SimExec::Movc},    {0x0E, SimExec::Ret},
    {0x0F, SimExec::Reti},    {0x10, SimExec::AdcAM},   {0x11, SimExec::AdcMA},
    {0x12, SimExec::AddAM},   {0x13, SimExec::AddMA},   {0x14, SimExec::AddAI},
    {0x15, SimExec::Incs},    {0x16, SimExec::Incms},   {0x17, SimExec::Swap},
    {0x18, SimExec::OrAM},    {0x19, SimExec::OrMA},    {0x1A, SimExec::OrAI},
    {0x1B, SimExec::XorAM},   {0x1C, SimExec::XorMA},   {0x1D, SimExec::XorAI},
    {0x1E, SimExec::MovAM},   {0x1F, SimExec::MovMA},   {0x20, SimExec::SbcAM},
    {0x21, SimExec::SbcMA},   {0x22, SimExec::SubAM},   {0x23, SimExec::SubMA},
    {0x24, SimExec::SubAI},   {0x25, SimExec::Decs},    {0x26, SimExec::Decms},
    {0x27, SimExec::Swapm},   {0x28, SimExec::AndAM},   {0x29, SimExec::AndMA},
    {0x2A, SimExec::AndAI},   {0x2B, SimExec::Clr},     {0x2C, SimExec::Xch},
    {0x2D, SimExec::MovAI},   {0x2E, SimExec::B0movAM}, {0x2F, SimExec::B0movMA},
    {0x30, SimExec::B0movRI}, {0x38, SimExec::Mul},     {0x3A, SimExec::Sjmp},
    {0x3B, SimExec::Sjmp},    {0x3C, SimExec::Scall},   {0x3D, SimExec::Scall},
    {0x3F, SimExec::Retlw},   {0x40, SimExec::Bclr},    {0x48, SimExec::Bset},
    {0x50, SimExec::Bts0},    {0x58, SimExec::Bts1},    {0x60, SimExec::B0bclr},
    {0x68, SimExec::B0bset},  {0x70, SimExec::B0bts0},  {0x78, SimExec::B0bts1},
    {0x80, SimExec::Jmp},     {0xC0, SimExec::Call},
};

// Entries the PIC alias family sets back to the standard executors.
constexpr MapEntry kPicRestored[] = {
    {0x02, SimExec::B0xch},   {0x03, SimExec::B0add},   {0x22, SimExec::SubAM},
    {0x23, SimExec::SubMA},   {0x2C, SimExec::Xch},     {0x2E, SimExec::B0movAM},
    {0x2F, SimExec::B0movMA}, {0x60, SimExec::B0bclr},  {0x68, SimExec::B0bset},
    {0x70, SimExec::B0bts0},  {0x78, SimExec::B0bts1},
};

template <std::size_t N>
void setEntries(const MapEntry (&entries)[N])
{
    for (const MapEntry& e : entries) g_SimOpTable[e.opcode] = exec(e.exec);
}

}  // namespace

void Sim_Install_Core_Hooks()
{
    g_SimResetHook = Sim_Reset_Core;
    g_SimIrqPendingHook = Sim_Interrupt_Pending;
    g_SimEnterIrqHook = Sim_Enter_Interrupt;
    g_SimUndoHook = Sim_Undo_Instruction;
    for (int i = 0x31; i <= 0x37; ++i) g_SimOpTable[i] = g_SimOpTable[0x30];
    for (int group = 0x40; group < 0x80; group += 8) {
        for (int i = 1; i < 8; ++i) g_SimOpTable[group + i] = g_SimOpTable[group];
    }
    for (int i = 0x81; i <= 0xBF; ++i) g_SimOpTable[i] = exec(SimExec::Jmp);
    for (int i = 0xC1; i <= 0xFF; ++i) g_SimOpTable[i] = exec(SimExec::Call);
}

namespace {

void selectCoreWide();

// Chips of the wide core share the standard core's instruction rows; their selector is the
// wide one.
void selectCoreBase()
{
    if (g_CoreIsWide) {
        selectCoreWide();
        return;
    }
    for (int i = 0x31; i <= 0x3F; ++i) g_SimOpTable[i] = g_SimOpTable[0x30];
    if (g_ChipCaps.MUL) g_SimOpTable[0x38] = exec(SimExec::Mul);
    if (g_ChipCaps.RETLW) g_SimOpTable[0x3F] = exec(SimExec::Retlw);
    Sim_Install_Core_Hooks();
}

void selectCorePic()
{
    setEntries(kPicRestored);
    selectCoreBase();
}

// The wide core names its accumulator in the symbol table too: the debugger's watch and the
// name-to-reference lookup search symbols only, and find "A" as the accumulator there. An
// existing symbol of that name is turned into it; otherwise one is made, when the heap has room.
void redefineAccumulator()
{
    constexpr std::uint8_t kKindAccumulator = 29;
    constexpr std::ptrdiff_t kRoom = 64;
    SYMBOL_ENTRY* a = Asm_Find_Symbol("A", false).symbol;
    if (a == nullptr) {
        if (g_SymbolHeapTop == nullptr || g_SymbolHeapLow - g_SymbolHeapTop < kRoom)
            return;
        a = Asm_New_Symbol("A");
    }
    a->kind = kKindAccumulator;
    a->flags = 0;
    a->value = 0;
}

void selectCoreWide()
{
    redefineAccumulator();
    setEntries(kWideMap);
    for (int i = 0x31; i <= 0x3E; ++i) {
        if (i != 0x38 && i != 0x3A && i != 0x3B && i != 0x3C && i != 0x3D) {
            g_SimOpTable[i] = exec(SimExec::B0movRI);
        }
    }
    Sim_Install_Core_Hooks();
}


// The routines are installed as soon as the simulator is part of a program.
const bool kInstalled = (kvx::installSimulator(), true);

}  // namespace

void Sim_Install_Chip()
{
    Sim_Init_Aliases();
    g_PcMask = g_CoreIsWide ? 0x3FFFFu : 0xFFFFu;
    Sim_Reset_Op_Table();
    // A core selector ends the installation when the session is closed; the table is filled
    // for the chip whatever the session's state.
    const int session = g_DebugSession;
    g_DebugSession = 1;
    Asm_Install_Family(static_cast<int>(*g_CoreFamilyPtr), KeywordInstall::Executors);
    g_DebugSession = session;
}

namespace kvx {

SimulatorHooks simulatorRoutines()
{
    (void)kInstalled;
    SimulatorHooks hooks;
    hooks.executors = kExecutors;
    hooks.selectCoreBase = selectCoreBase;
    hooks.selectCoreWide = selectCoreWide;
    hooks.selectCorePic = selectCorePic;
    // The simulator's own state behind resetSimServices: the chip, reset by value.
    hooks.reset = resetSimChip;
    return hooks;
}

void installSimulator()
{
    installSimulatorHooks(simulatorRoutines());
}

void resetExecuteState()
{
    kvx::sim::g_PcMask = 0xFFFF;
    g_OperandCell = nullptr;
    g_SimBitNumber = 0;
    for (std::uint8_t& b : g_PushSave) b = 0;
    g_GoMode = 0;
    g_NoCallPending = 0;
    g_ReturnPc = 0;
    g_StepOutDepth = 0;
    g_StepOutHit = 0;
}

}  // namespace kvx
