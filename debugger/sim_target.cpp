// The session's simulator target over the simulated chip's state and run loops.
#include "debugger/sim_target.h"

#include "asm/arena.h"
#include "services/debugger_services.h"
#include "services/sim_services.h"
#include "sim/chip_state.h"
#include "sim/execute.h"
#include "sim/run_loops.h"
#include "sim/run_record.h"

namespace kvx {

namespace {

// Why the simulator's last run ended, from the flags its run loops leave.
StopReason lastStopReason()
{
    // Several flags can be set at once, and the first test that matches decides: an error outranks
    // a warning, a warning outranks a breakpoint, and a stop request is reported when none of the
    // others is set.
    if (g_SimErrorFlag != 0)
        return StopReason::Error;
    if (g_SimWarningFlag != 0)
        return StopReason::Warning;
    if (g_BreakHit != 0)
        return StopReason::Breakpoint;
    if (g_StopRequest != 0)
        return StopReason::Request;
    return StopReason::None;
}

}  // namespace

bool SimulatorSessionTarget::connect(const TargetConfig&)
{
    // The clocks and break-event modes are already the simulator's settings of the last build.
    Sim_Reset_Op_Table();
    Sim_Install_Chip();
    return true;
}

void SimulatorSessionTarget::reset()
{
    Sim_Reset_Cpu();
}

DataByte SimulatorSessionTarget::readDataByte(int address)
{
    // Masking to 16 bits makes addresses wrap, so 0x10005 reaches the same cell as 0x0005.
    g_DebugWriteBack = address & 0xFFFF;
    const std::int32_t* cell = Sim_Map_Data_Address(address & 0xFFFF, &g_DebugWriteBack);
    // The mapper answers with the shared dummy cell when no data cell backs the address; the
    // default DataByte then reports that instead of the dummy's content.
    if (cell == &g_SimDummyCell)
        return {};
    return {static_cast<std::uint8_t>(*cell & 0xFF), true};
}

bool SimulatorSessionTarget::writeDataByte(int address, std::uint8_t value)
{
    g_DebugWriteBack = address & 0xFFFF;
    std::int32_t* cell = Sim_Map_Data_Address(address & 0xFFFF, &g_DebugWriteBack);
    // Tested before the store, so a refused write leaves the dummy cell unchanged.
    if (cell == &g_SimDummyCell)
        return false;
    *cell = value;
    return true;
}

std::uint16_t SimulatorSessionTarget::readRomWord(std::uint32_t address)
{
    // Out of range reads as 0, which a caller can't tell from a stored 0 word; writeRomWord
    // reports the same case with false.
    return address < kRomWordCount ? Asm_Rom_Word(address) : 0;
}

bool SimulatorSessionTarget::writeRomWord(std::uint32_t address, std::uint16_t word)
{
    if (address >= kRomWordCount)
        return false;
    *Asm_Rom_Word_Ptr(address) = word;
    return true;
}

std::uint32_t SimulatorSessionTarget::pc()
{
    return g_Pc;
}

void SimulatorSessionTarget::setPc(std::uint32_t pc)
{
    g_Pc = pc;
}

std::uint8_t SimulatorSessionTarget::accumulator()
{
    return static_cast<std::uint8_t>(g_SimAcc & 0xFF);
}

void SimulatorSessionTarget::setAccumulator(std::uint8_t value)
{
    g_SimAcc = value;
}

StopReason SimulatorSessionTarget::run(RunMode mode, StopTest stopTest)
{
    // The run loops' outcome is read from the flags they leave, so lastStopReason must come after
    // the switch.
    switch (mode) {
    case RunMode::StepInto: Sim_Step_Into(stopTest); break;
    case RunMode::StepOver: Sim_Step_Over(stopTest); break;
    case RunMode::StepOut: Sim_Step_Out(stopTest); break;
    case RunMode::Go: Sim_Go(stopTest); break;
    case RunMode::RunToLine: Sim_Run_To_Line(stopTest); break;
    }
    return lastStopReason();
}

void SimulatorSessionTarget::requestStop()
{
    Sim_Request_Stop();
}

TargetSnapshot SimulatorSessionTarget::snapshot()
{
    TargetSnapshot s;
    s.pc = g_Pc;
    s.accumulator = static_cast<std::uint8_t>(g_SimAcc & 0xFF);
    // A register pointer that is still null shows as 0, so a snapshot can be taken without these
    // registers mapped.
    s.flags = g_RegPflag != nullptr ? *g_RegPflag : 0;
    s.ramBank = g_RegRbank != nullptr ? *g_RegRbank : 0;
    s.cycles = g_SimCycles;
    // Derived again from the flags, so it matches what run() returned for as long as the flags
    // stay unchanged.
    s.stopReason = lastStopReason();
    return s;
}

}  // namespace kvx
