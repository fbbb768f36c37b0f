// The emulator behind the debug target interface.
#include "ice/ice_target.h"

#include "asm/arena.h"
#include "ice/dispatcher.h"
#include "ice/ev_chip_data.h"
#include "ice/ev_connect.h"
#include "ice/ev_link.h"
#include "ice/ev_program.h"
#include "ice/ev_run.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"

namespace kvx {

// Puts the debug-target calls onto the ICE link, whose globals hold the program counter,
// accumulator, RAM image and cycle base; the object itself keeps just the last stop reason and a
// snapshot counter. A session begins with connect, and run returns an error unless an E.V. board
// is active. Each run records its stop reason, which snapshot then reports with the link's
// registers.
bool IceTarget::connect(const TargetConfig&)
{
    g_StopRequest = 0;
    // Cleared before connecting, so a value left from an earlier session cannot make the test
    // below skip Ice_Initial.
    g_IceProgramLoaded = 0;
    if (!Ice_Connect())
        return false;
    if (!g_IceProgramLoaded && !Ice_Initial())
        return false;
    Ice_Reset_Session_State();
    last_ = StopReason::None;
    return g_IceActive != 0;
}

void IceTarget::reset()
{
    if (g_IceKind != ICE_KIND_EV)
        return;
    // The run state is read back only after a successful reset; the cycle base and stop reason are
    // cleared either way.
    if (Ice_Ev_Reset())
        Ice_Ev_Check_Run_State();
    g_IceCycleBase = 0;
    last_ = StopReason::None;
}

DataByte IceTarget::readDataByte(int address)
{
    if (address < 0 || address >= static_cast<int>(kIceRamCells))
        return {};
    const int value = Ice_Read_Data_Byte(static_cast<std::uint32_t>(address));
    // Tested before the cast: -1 would otherwise turn into 0xFF, a valid data byte.
    if (value < 0)
        return {};
    return {static_cast<std::uint8_t>(value), true};
}

bool IceTarget::writeDataByte(int address, std::uint8_t value)
{
    if (address < 0 || address >= static_cast<int>(kIceRamCells))
        return false;
    return Ice_Write_Data_Byte(static_cast<std::uint32_t>(address), value) == 1;
}

std::uint16_t IceTarget::readRomWord(std::uint32_t address)
{
    // Served from the build's image without a link access; addresses past its end read 0.
    return address < kvx::kRomWordCount ? Asm_Rom_Word(address) : 0;
}

bool IceTarget::writeRomWord(std::uint32_t address, std::uint16_t word)
{
    if (address >= kvx::kRomWordCount)
        return false;
    *Asm_Rom_Word_Ptr(address) = word;
    return Ice_Write_Rom_Word(address, word) == 1;
}

std::uint32_t IceTarget::pc()
{
    return g_IcePc;
}

void IceTarget::setPc(std::uint32_t pc)
{
    // Keeps 16 bits, so 0x12345 becomes 0x2345.
    g_IcePc = pc & 0xFFFF;
}

std::uint8_t IceTarget::accumulator()
{
    return static_cast<std::uint8_t>(g_IceAcc);
}

void IceTarget::setAccumulator(std::uint8_t value)
{
    g_IceAcc = value;
}

StopReason IceTarget::run(RunMode mode, StopTest stopTest)
{
    if (g_IceKind != ICE_KIND_EV || !g_IceActive) {
        last_ = StopReason::Error;
        return last_;
    }
    switch (mode) {
    case RunMode::StepInto: last_ = Ice_Ev_Step_Into(stopTest); break;
    case RunMode::StepOver: last_ = Ice_Ev_Step_Over(stopTest); break;
    case RunMode::StepOut: last_ = Ice_Ev_Step_Out(stopTest); break;
    case RunMode::Go:
    case RunMode::RunToLine: last_ = Ice_Ev_Go(stopTest); break;
    }
    // A link failure ends the session (and sets the stop request): an error, not a Break.
    if (!g_IceActive)
        last_ = StopReason::Error;
    return last_;
}

void IceTarget::requestStop()
{
    g_StopRequest = 1;
}

TargetSnapshot IceTarget::snapshot()
{
    TargetSnapshot s;
    s.pc = g_IcePc;
    s.accumulator = static_cast<std::uint8_t>(g_IceAcc);
    s.flags = static_cast<std::uint8_t>(g_IceRam[0x86]);
    s.ramBank = static_cast<std::uint8_t>(g_EvReg87);
    s.stopReason = last_;
    s.cycles = g_IceCycleBase;
    // Incremented first, so the first snapshot carries 1; neither connect nor reset restarts the
    // count.
    s.serial = ++serial_;
    return s;
}

}  // namespace kvx
