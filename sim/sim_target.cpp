// The software simulator behind the debug target's operations.
#include "sim/sim_target.h"

#include <iterator>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "services/sim_services.h"
#include "sim/chip_state.h"
#include "sim/decode.h"
#include "sim/execute.h"
#include "sim/run_loops.h"
#include "sim/sim_chip.h"
#include "sim/timers.h"
#include "sim/trace.h"

namespace kvx {

namespace {

constexpr int kPcLowAddress = 0xCE;
constexpr int kPcHighAddress = 0xCF;
constexpr int kPcTopAddress = 0xCD;   // the wide core's third PC byte
constexpr std::uint32_t kRomWords = 0x80000;

using Worker = void (*)(StopTest);

// The workers of each mode: the run's own, and its form in trace review.
struct ModeWorkers {
    Worker run;
    Worker review;
};
constexpr ModeWorkers kWorkers[] = {
    {Sim_Step_Into, Sim_Trace_Step_Into},
    {Sim_Step_Over, Sim_Trace_Step_Over},
    {Sim_Step_Out, Sim_Trace_Step_Out},
    {Sim_Go, Sim_Trace_Go},
    {Sim_Run_To_Line, Sim_Trace_Run_To_Line},
};

// The PC byte a data address names, or -1 for any other address.
int pcByte(int address)
{
    if (address == kPcLowAddress)
        return static_cast<int>(g_Pc & 0xFF);
    if (address == kPcHighAddress)
        return static_cast<int>((g_Pc >> 8) & 0xFF);
    if (address == kPcTopAddress && g_CoreIsWide)
        return static_cast<int>((g_Pc >> 16) & 0xFF);
    return -1;
}

// The cell of a data address as the debugger's out-word decodes it; null for an address the
// chip lacks.
std::int32_t* debugCell(int address)
{
    g_RamCellValid = 1;
    g_DebugWriteBack = address;
    std::int32_t* cell = Sim_Map_Data_Address(address, &g_DebugWriteBack);
    if (cell == &g_SimDummyCell || g_RamCellValid == 0)
        return nullptr;
    return cell;
}

}  // namespace

StopReason simStopReason()
{
    if (g_SimErrorFlag != 0)
        return StopReason::Error;
    if (g_SimWarningFlag != 0)
        return StopReason::Warning;
    if (g_DebugState == kDbgHaltStopped)
        return StopReason::Halted;
    if (g_BreakHit != 0)
        return StopReason::Breakpoint;
    if (g_StopRequest != 0)
        return StopReason::Request;
    return StopReason::None;
}

bool SimTarget::connect(const TargetConfig& config)
{
    if (g_RomImage == nullptr)
        return false;
    g_HighClockHz = config.highClockHz;
    g_LowClockHz = config.lowClockHz;
    g_WarnMovc = config.warnMovc;
    g_WarnMovr = config.warnMovr;
    g_WarnStkp = config.warnStkp;
    g_WarnIp16k = config.warnIp16k;
    Sim_Reset_Op_Table();
    Sim_Install_Chip();
    reset();
    return true;
}

void SimTarget::reset()
{
    Sim_Reset_Cpu();
}

DataByte SimTarget::readDataByte(int address)
{
    address &= 0xFFFF;
    if (const int byte = pcByte(address); byte >= 0)
        return {static_cast<std::uint8_t>(byte), true};
    const std::int32_t* cell = debugCell(address);
    if (cell == nullptr)
        return {};
    return {static_cast<std::uint8_t>(*cell & 0xFF), true};
}

bool SimTarget::writeDataByte(int address, std::uint8_t value)
{
    address &= 0xFFFF;
    std::int32_t* cell = debugCell(address);
    if (cell == nullptr)
        return false;
    *cell = (*cell & ~0xFF) | value;
    if (g_DebugWriteBack == kWriteBackPc) {
        // A PC byte: the PC is reloaded from PCL, PCH and the wide core's PCHH, as after an
        // instruction's write, but takes no cycle.
        std::uint32_t pc = (static_cast<std::uint32_t>(*g_RegPch) << 8) | *g_RegPcl;
        if (g_CoreIsWide)
            pc |= static_cast<std::uint32_t>(*g_RegPchh & 3) << 16;
        g_Pc = pc & kvx::sim::g_PcMask;
    } else if (g_DebugWriteBack != kWriteBackPlain) {
        Sim_Notify_Register_Write(g_DebugWriteBack);
    }
    return true;
}

std::uint16_t SimTarget::readRomWord(std::uint32_t address)
{
    return Asm_Rom_Word(address);
}

bool SimTarget::writeRomWord(std::uint32_t address, std::uint16_t word)
{
    if (address >= kRomWords || g_RomImage == nullptr)
        return false;
    g_RomImage[address] = word;
    return true;
}

std::uint32_t SimTarget::pc()
{
    return g_Pc;
}

void SimTarget::setPc(std::uint32_t pc)
{
    g_Pc = pc & kvx::sim::g_PcMask;
}

std::uint8_t SimTarget::accumulator()
{
    return static_cast<std::uint8_t>(g_SimAcc & 0xFF);
}

void SimTarget::setAccumulator(std::uint8_t value)
{
    g_SimAcc = value;
}

StopReason SimTarget::run(RunMode mode, StopTest stopTest)
{
    const auto index = static_cast<std::size_t>(mode);
    if (index >= std::size(kWorkers))
        return simStopReason();
    const ModeWorkers& workers = kWorkers[index];
    (g_DebugState == kDbgTraceReview ? workers.review : workers.run)(stopTest);
    return simStopReason();
}

void SimTarget::requestStop()
{
    Sim_Request_Stop();
}

TargetSnapshot SimTarget::snapshot()
{
    TargetSnapshot s;
    s.pc = g_Pc;
    s.accumulator = static_cast<std::uint8_t>(g_SimAcc & 0xFF);
    // A record just made has no aliases yet.
    s.flags = g_RegPflag != nullptr ? *g_RegPflag : 0;
    s.ramBank = g_RegRbank != nullptr ? *g_RegRbank : 0;
    s.stopReason = simStopReason();
    s.cycles = g_SimCycles;
    return s;
}

int SimTarget::recentOperands(std::uint32_t* out, int capacity)
{
    // From the entry before the write position down to the first, then, once the ring has
    // wrapped, from the last down to the one after the write position.
    int n = 0;
    const int position = g_OperandHistory.position;
    for (int i = position - 1; i >= 0 && n < capacity; --i)
        out[n++] = g_OperandHistory.entries[i];
    if (g_OperandHistoryWrapped != 0)
        for (int i = kOperandHistorySize - 1; i > position && n < capacity; --i)
            out[n++] = g_OperandHistory.entries[i];
    return n;
}

void SimTarget::useInterruptVector6()
{
    g_IrqVector6 = 1;
}

}  // namespace kvx
