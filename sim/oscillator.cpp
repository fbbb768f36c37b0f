// The oscillator register OSCM: clock stops and switches, the watchdog clock, the CPU modes,
// waking and halting the core, and the debugger's halt wait.
#include <chrono>
#include <thread>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/lcd_display.h"
#include "sim/run_record.h"
#include "sim/run_window.h"
#include "sim/errors.h"
#include "sim/timers.h"


namespace {

// Turns a write to OSCM into what the simulated core does next: which clocks run, which one it
// uses, how the watchdog counts and whether the core sleeps. Sim_Oscillator_Write takes the staged
// value through these steps in order and ends with a running core, a warning or error stop, or a
// halt wait. Sim_Halt_Tick ticks the clock of a halted core and calls Sim_Wake_Core when an event
// turns up. The steps share g_ClockMode, the two clock flags and g_DebugState.
constexpr int kOscm = 0xCA;
constexpr int kOscmIndex = kOscm - kSysRegFirst;

// Debugger states.
constexpr int kRunning = 1;
constexpr int kStopped = 2;
constexpr int kHalted = 3;
constexpr int kHaltStop = 4;
constexpr int kTraceReview = 5;

constexpr int kWarnNoStop = 11;
constexpr int kErrorReservedMode = 12;

std::int32_t& oscm()
{
    return g_SimRam[kOscm];
}

int oscmWritable()
{
    return g_RegWriteMask[kOscmIndex] & 0xFF;
}

// Watchdog period by OSCM AND 0xB0 (FWTCKS, FWDRATE0, FWDRATE1).
int watchdogPeriod(int value)
{
    switch (value & 0xB0) {
    case 0x00: return 0x20000;
    case 0x10: return 0x10000;
    case 0x20: return 0x4000;
    case 0x30: return 0x2000;
    case 0x80: return 0x400;
    case 0x90: return 0x200;
    case 0xA0: return 0x80;
    default: return 0x40;
    }
}

void setWatchdogClock(int value)
{
    // Wide cores and chips without CPU-mode bits take the source from bit 7 and the period from
    // the table: 0x90 gives the low clock with period 0x200.
    if (g_CoreIsWide || !Sim_Oscm_Cpu_Mode_Chip()) {
        const bool low = (value & 0x80) != 0;
        g_WdtClockSource = low ? 1 : 0;
        g_WdtSourceRate = low ? g_LowClockHz : g_HighClockHz;
        g_WdtPeriod = watchdogPeriod(value);
        return;
    }
    if (value & 0x80) {
        g_WdtClockSource = 2;
        g_WdtSourceRate = 32;
        g_WdtPeriod = 1;
        return;
    }
    g_WdtClockSource = 3;
    g_WdtSourceRate = g_TickDivisor;
    bool shortPeriod = false;
    // Where bit 5 cannot be written, the code option decides: the short period needs exactly 0x20
    // under the mask 0x60.
    if (oscmWritable() & 0x20) {
        shortPeriod = (value & 0x20) != 0;
    } else {
        shortPeriod = (g_CodeOptionWords & 0x60) == 0x20;
    }
    g_WdtPeriod = shortPeriod ? 0x100 : 0x4000;
}

void haltCore()
{
    Dbg_Target_Halt_Wait(0);
}

bool coreClockRuns()
{
    return g_ClockMode == 0 ? g_HighClockRunning != 0 : g_LowClockRunning != 0;
}

// The CPU-mode bits of chips that have them; false when the write ends here.
bool applyCpuMode()
{
    const int readable = g_RegReadMask[kOscmIndex] & 0xFF;
    const int writable = oscmWritable();
    // Writable bits keep what was written; a bit that cannot be written keeps its value if
    // readable and otherwise becomes 1. With writable 0x3F and readable 0xBF, a written 0x00 turns
    // into 0x40.
    oscm() = (oscm() & writable) | ((oscm() | ~readable) & ~writable & 0xFF);
    const int mode = ((oscm() & writable) >> 3) & 3;
    if (mode == 1 || mode == 2) {
        if (Sim_Wakeup_Pending()) {
            Sim_Warning_Stop(kWarnNoStop);
        } else {
            haltCore();
        }
        return false;
    }
    if (mode == 3) {
        Sim_Error_Stop(kErrorReservedMode);
        return false;
    }
    return true;
}

}  // namespace

int Sim_Oscm_Cpu_Mode_Chip()
{
    return g_OscmCpuMode != 0 ? 1 : 0;
}

void Sim_Update_Clock_Flags()
{
    const kvx::SimClockChange change;
    const int value = oscm();
    g_HighClockRunning = (value & 0x02) == 0;
    g_LowClockRunning = Sim_Oscm_Cpu_Mode_Chip() ? 1 : (value & 0x08) == 0;
    // The other clock is the one the core is not using; its rate is 0 while it stands still.
    if (g_ClockMode == 1 && g_HighClockRunning) {
        g_OtherClockRate = g_HighClockHz;
    } else if (g_ClockMode == 0 && g_LowClockRunning) {
        g_OtherClockRate = g_LowClockHz;
    } else {
        g_OtherClockRate = 0;
    }
}

void Sim_Oscillator_Write(int)
{
    const kvx::SimClockChange change;
    const int old = oscm() & 0xFF;
    const int value = g_OscmStaging & 0xFF;
    if (g_CoreIsWide) {
        // A refresh needs one side of the change to have both bits clear: 0x00 to 0x02 asks for
        // one, 0x02 to 0x0A does not.
        const bool oneWithout = (old & 0x0A) == 0 || (value & 0x0A) == 0;
        if (((old ^ value) & 0x0A) && oneWithout) Lcd_Request_Refresh(1);
    } else if ((old ^ value) & 0x08) {
        Lcd_Request_Refresh(1);
    }
    oscm() = value;
    if (value & 0x40) {
        oscm() &= ~0x40;
        g_WdtCount = 0;
    }
    setWatchdogClock(value);
    // Going to the low clock needs bit 2 to be writable, going back does not. Both come before the
    // flag update, which reads g_ClockMode.
    if (g_ClockMode == 0 && (value & oscmWritable() & 0x04)) {
        Sim_Cycles_To_Low_Clock();
    } else if (g_ClockMode == 1 && !(value & 0x04)) {
        Sim_Cycles_To_High_Clock();
    }
    Sim_Update_Clock_Flags();
    if (g_CoreIsWide) g_WdtEnabled = (value & 1) == 0;
    if (Sim_Oscm_Cpu_Mode_Chip() && !g_CoreIsWide && !applyCpuMode()) return;
    if (coreClockRuns()) {
        if (g_DebugState == kHalted) g_DebugState = kRunning;
        if (g_DebugState == kHaltStop) g_DebugState = kStopped;
        return;
    }
    if (Sim_Wakeup_Pending()) {
        Sim_Warning_Stop(kWarnNoStop);
        return;
    }
    // Reached in clock mode 0, since a running low clock in mode 1 has returned above. The high
    // clock is started again and a 500 ms wait replaces the halt.
    if (g_CoreIsWide && g_LowClockRunning && (g_SimRam[0xC7] & 0x02)) {
        oscm() &= ~0x02;
        Sim_Update_Clock_Flags();
        Dbg_Target_Halt_Wait(500);
        return;
    }
    haltCore();
}

void Sim_Wake_Core()
{
    int value = oscm();
    if (Sim_Oscm_Cpu_Mode_Chip() && !g_CoreIsWide) {
        const int mode = (value >> 3) & 3;
        // Mode 2 keeps a selected low clock: 0x16 becomes 0x06, while 0x12 ends as 0x00 with the
        // high clock running again.
        if (mode == 2) {
            value &= ~0x18;
            if (!(value & 0x04) && (value & 0x02)) value &= ~0x02;
        } else {
            value &= ~0x1E;
        }
    } else {
        value &= ~0x0E;
    }
    oscm() = value;
    Sim_Update_Clock_Flags();
}

void Sim_Halt_Tick()
{
    // Cleared first, so that an event left by an earlier tick cannot wake the core.
    g_TickEvent = 0;
    Sim_Clock_Tick();
    if (g_TickEvent) {
        Sim_Wake_Core();
        if (g_DebugState != kTraceReview) g_DebugState = kRunning;
    }
}

// During a run the Run window's clock stops and its run counter steps on (by 2: the bit of the
// run in progress stays, so the source view's keys still reach a sleeping chip).
void Dbg_Target_Halt_Wait(int ms)
{
    // An ms of 0 is a halt with no time limit; any other value is a timed wait, slept in real time
    // during a run and merely added to the elapsed time outside one.
    if (g_RunBusy != 0) {
        g_RunClockRunning = 0;
        g_SimRunCounter += 2;
        if (ms != 0) {
            g_SimElapsedMs += static_cast<std::uint32_t>(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            g_RunClockRunning = 1;
        } else if (g_DebugState != kTraceReview) {
            g_DebugState = kHalted;
        }
        return;
    }
    if (g_DebugState == kStopped && ms == 0) {
        g_DebugState = kHaltStop;
    } else if (ms != 0) {
        g_SimElapsedMs += static_cast<std::uint32_t>(ms);
        g_RunClockRunning = 1;
    }
}

namespace kvx {

void resetOscillatorState()
{
    g_ClockMode = 0;
    g_HighClockRunning = 1;
    g_LowClockRunning = 1;
    g_OtherClockRate = 0;
    g_WdtClockSource = 0;
    g_WdtSourceRate = 0;
    g_WdtPeriod = 0x20000;
    g_WdtEnabled = 0;
    g_WdtCount = 0;
}

}  // namespace kvx
