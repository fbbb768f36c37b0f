// Pacing of the run loops and the step event shared by the debugger's run threads. The engine
// runs free: the pacing calls keep their places in the gate and only do what changes the
// simulated state (a halted core's tick is not counted); the real-time display threads belong
// to the front end.
#pragma once

#include <cstdint>

#include "sim/sim_chip.h"

// 0 budget, 1 adaptive, 2 real time.
inline constexpr int& g_PacingMode = g_SimChip.pacingMode;
// The Go worker's switch g_GoMode is kept with the executors, which read it (sim/execute.h).

// Free running: the gate's pacing calls cost nothing.
inline void Sim_Reset_Pacing() {}
inline void Sim_Pace_Budget() {}
inline void Sim_Pace_Adaptive() {}
inline void Sim_Pace_Real_Time() {}
// Halted core: the halt tick added a cycle that is not counted, so it is taken back.
void Sim_Pace_Halt();
// Sets g_GoMode; there is no sound device.
void Sim_Sound_Enable(int on);

// wait = 1 blocks on the step event without time-out, wait = 0 signals it (auto-reset).
void Sim_Step_Event(int wait);

namespace kvx {
void resetPacing();
}  // namespace kvx
