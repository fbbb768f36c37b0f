// Pacing of the run loops against a steady clock, the measured cycles per second, and the step
// event shared by the debugger's run threads.
//
// The gate calls one pacing function before every instruction, by g_PacingMode: real time (the
// default) keeps the simulated cycles in step with the clock at the high instruction clock
// g_HighClockHz, adaptive tunes a yield budget once per fifth of a simulated second, budget
// only yields by that budget. Until the program installs its clock (kvx::startPacingClock, at
// start-up) there is no counter: the mode is budget with the budget that never yields, so the
// engines' tests and tools run free.
#pragma once

#include <atomic>
#include <cstdint>

#include "sim/lcd_display.h"
#include "sim/sim_chip.h"

// 0 budget, 1 adaptive, 2 real time.
inline constexpr int& g_PacingMode = g_SimChip.pacingMode;
// The Go worker's switch g_GoMode is kept with the executors, which read it (sim/execute.h).

// The budget pacing's per-instruction budget (4096 never yields) and its accumulator; both
// belong to the run worker.
inline constexpr int kPacingBudgetUnit = 4096;
extern int g_PacingBudget;
extern int g_PacingAccum;

// The measured rate, written by the run worker at most about once a second and read by the Run
// window.
extern std::atomic<std::uint32_t> g_CyclesPerSecond;

namespace kvx {

// The clock the pacing reads: its ticks, their frequency, and a wait of about a number of ticks
// (it may return early; the pacing reads the clock again). Tests install a clock of their own.
struct PacingClock {
    std::int64_t (*now)() = nullptr;
    std::int64_t frequency = 0;
    void (*sleepTicks)(std::int64_t ticks) = nullptr;
};
// The steady clock in nanoseconds, with a thread sleep.
PacingClock steadyPacingClock();
// Installs the clock the pacing reads from the next pacing reset on; a clock without a reading
// function is no counter (budget mode, free running).
void setPacingClock(const PacingClock& clock);
// The program's start: the steady clock becomes the pacing's counter.
void startPacingClock();
bool pacingHasCounter();

// What the pacing tells the front end, on the run worker and without waiting for anything:
// after a rate measurement (IDE_NOTIFY code 5 is due unless the main window is minimised).
struct PacingHost {
    void (*rateMeasured)() = nullptr;
};
void installPacingHost(const PacingHost& host);

namespace sim {
// The budget pacing's yields, out of the inline path: the rest left after the first unit.
int paceBudgetYield(int rest);
}  // namespace sim

}  // namespace kvx

// At every run start and counter reset: measurement, accumulators and marks start from now, at
// the high instruction clock g_HighClockHz (1,000,000 when it is 0), which start-up and the
// source's clock directive set. Without a counter the mode becomes budget.
void Sim_Reset_Pacing();
// Each pacing call also hands the display thread the frame of LCD RAM it asked for.
inline void Sim_Pace_Budget()
{
    Lcd_Serve_Frame();
    int rest = g_PacingAccum + g_PacingBudget;
    if (rest >= kPacingBudgetUnit) {
        rest -= kPacingBudgetUnit;
        if (rest > 0)
            rest = kvx::sim::paceBudgetYield(rest);
    }
    g_PacingAccum = rest;
}
void Sim_Pace_Adaptive();
void Sim_Pace_Real_Time();
// Halted core: the halt tick added a cycle that is not counted, so it is taken back, and the
// tick still takes one cycle's time.
void Sim_Pace_Halt();
// Sets g_GoMode; there is no sound device.
void Sim_Sound_Enable(int on);

// wait = 1 blocks on the step event without time-out, wait = 0 signals it (auto-reset).
void Sim_Step_Event(int wait);

namespace kvx {
// The pacing's state as a new program has it (the installed clock stays).
void resetPacing();
}  // namespace kvx
