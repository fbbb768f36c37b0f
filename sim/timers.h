// Simulated time: the clock tick and its reverse, the timers T0, TC0 and TC1, the time base, the
// watchdog, the A/D conversion time, the core's reset, interrupt and undo hooks, and the
// rescaling of the time counters between the two oscillators.
#pragma once

#include <cstdint>

#include "sim/chip_state.h"
#include "sim/run_record.h"
#include "sim/sim_chip.h"

// Elapsed simulated milliseconds (the cycle counter g_SimCycles is in sim/run_record.h).
inline constexpr std::uint32_t& g_SimElapsedMs = g_SimChip.elapsedMs;

// The rate of the oscillator that drives the core (g_HighClockHz or g_LowClockHz).
inline constexpr int& g_TickDivisor = g_SimChip.tickDivisor;

// Prescaler counters, the 12-bit time base and the watchdog-source ticks.
inline constexpr std::uint32_t& g_T0Prescale = g_SimChip.t0Prescale;
inline constexpr std::uint32_t& g_Tc0Prescale = g_SimChip.tc0Prescale;
inline constexpr std::uint32_t& g_Tc1Prescale = g_SimChip.tc1Prescale;
inline constexpr int& g_TimeBase = g_SimChip.timeBase;
inline constexpr std::uint32_t& g_WdtTicks = g_SimChip.wdtTicks;

// A timer's settings as its mode-register write derives them (SIM_TIMER, sim/sim_chip.h).
inline constexpr SIM_TIMER& g_T0Timer = g_SimChip.t0Timer;
inline constexpr SIM_TIMER& g_Tc0Timer = g_SimChip.tc0Timer;
inline constexpr SIM_TIMER& g_Tc1Timer = g_SimChip.tc1Timer;
// Derives a timer's settings from its mode register (address 0xD8, 0xDA or 0xDC).
void Sim_Derive_Timer(int modeAddress);

// Remaining cycles of an A/D conversion (0 none).
inline constexpr int& g_AdcCountdown = g_SimChip.adcCountdown;
// Set by a tick that raised an interrupt request or a watchdog error.
inline constexpr int& g_TickEvent = g_SimChip.tickEvent;
// The interrupt vector is 6 instead of 8.
inline constexpr int& g_IrqVector6 = g_SimChip.irqVector6;

// The core hooks the core selector installs.
inline constexpr SIM_HOOK& g_SimResetHook = g_SimChip.resetHook;
inline constexpr SIM_PENDING_HOOK& g_SimIrqPendingHook = g_SimChip.irqPendingHook;
inline constexpr SIM_HOOK& g_SimEnterIrqHook = g_SimChip.enterIrqHook;
inline constexpr SIM_UNDO_HOOK& g_SimUndoHook = g_SimChip.undoHook;

// The cycles left before the next cycle that needs more than counting (a millisecond, a tick of
// the other oscillator or of the watchdog source, the time base's wrap, a watchdog period;
// every cycle while a timer counts or a conversion runs). The cycles in between only advance
// the cycle counter; the time accumulators, the time base and the watchdog ticks catch up at
// the next such cycle, or when kvx::syncSimClock brings them up to the current cycle.
inline constexpr int& g_TickCountdown = g_SimChip.tickCountdown;
// The cycle that needs more than counting.
void Sim_Clock_Event();

// One instruction cycle.
inline void Sim_Clock_Tick()
{
    ++g_SimCycles;
    if (--g_TickCountdown <= 0) Sim_Clock_Event();
}
// Its reverse for trace review.
void Sim_Clock_Untick();

void Sim_Reset_Core();
bool Sim_Interrupt_Pending();
// The pending test of the core hook, asked before every instruction: the run loops test it in
// place when the hook is the core's own.
inline bool Sim_Irq_Pending_Now()
{
    if (g_SimIrqPendingHook == Sim_Interrupt_Pending)
        return (*g_RegStkp & 0x80) && (*g_RegIntrq & *g_RegInten & *g_IntMaskPtr) != 0;
    return g_SimIrqPendingHook != nullptr && g_SimIrqPendingHook();
}
void Sim_Enter_Interrupt();

// Time-counter rescaling between the oscillators, and the reset of the time counters.
void Sim_Cycles_To_High_Clock();
void Sim_Cycles_To_Low_Clock();
void Sim_Reset_Elapsed_Time();

namespace kvx {

// Brings the time accumulators, the time base and the watchdog ticks up to the current cycle,
// before anything reads them or changes the clock configuration (the end of every run does
// it); retimeSimClock afterwards recomputes the cycles to the next event.
void syncSimClock();
void retimeSimClock();

// While Go runs, timer T0 counts only at its events (its counter's overflow) and whenever the
// program reads or writes its counter, so that the cycles in between need no clock event; the
// other runs count it every cycle, their state exact after each instruction. Switched by Go at
// its start and end.
void countT0AtEvents(bool on);

// Both around a change of the clock configuration: the accumulators are caught up when it is
// made, the next event recomputed when it ends.
struct SimClockChange {
    SimClockChange() { syncSimClock(); }
    ~SimClockChange() { retimeSimClock(); }
    SimClockChange(const SimClockChange&) = delete;
    SimClockChange& operator=(const SimClockChange&) = delete;
};

// Restores every global of simulated time and the core hooks to their start values.
void resetSimTimers();

}  // namespace kvx
