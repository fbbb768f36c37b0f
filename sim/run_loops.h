// The simulator's run workers: the begin and end of every run or step, the gate in front of
// every instruction, the stop test, Step Into/Over/Out, Go, run to line, reset, trace review
// (undo and replay) and the trace commands.
#pragma once

#include <cstdint>

#include "services/debug_target.h"
#include "sim/sim_chip.h"

// The PC at the start of the current instruction is g_PcAtStep (sim/execute.h); the PC at which
// a run found no code:
inline constexpr std::uint32_t& g_PcNoCode = g_SimChip.pcNoCode;

// Bookkeeping of every run (also used by the emulator's workers).
void Sim_Begin_Run();
void Sim_End_Run();
// Runs on through code without a source line.
void Sim_Run_On();
// Before every instruction: 1 when the instruction is to be executed.
int Sim_Step_Gate();
// The stop test after an instruction: true when the run's stop test stopped it. A PC on a
// plain code line never asks it; null never stops.
bool Sim_Stop_Test(kvx::StopTest stopTest);

// The simulator's workers (the debugger's worker table, simulator column). Each takes the stop
// test of its run, which the debug session gives (its breakpoint test); Step Into runs one
// instruction and never asks it, but takes it too, so that every worker has one signature.
void Sim_Step_Into(kvx::StopTest stopTest);
void Sim_Step_Over(kvx::StopTest stopTest);
void Sim_Step_Out(kvx::StopTest stopTest);
void Sim_Go(kvx::StopTest stopTest);
void Sim_Run_To_Line(kvx::StopTest stopTest);
void Sim_Reset_Cpu();
// Cycle counter 0, elapsed time reset, running state, pacing reset.
void Sim_Reset_Counters();

// Trace review (simulator trace column), with the same stop test.
void Sim_Trace_Step_Into(kvx::StopTest stopTest);
void Sim_Trace_Step_Over(kvx::StopTest stopTest);
void Sim_Trace_Step_Out(kvx::StopTest stopTest);
void Sim_Trace_Go(kvx::StopTest stopTest);
void Sim_Trace_Run_To_Line(kvx::StopTest stopTest);
// The trace commands: up to n replay (forward) or undo steps.
void Sim_Trace_Step(bool forward, int n);
// One instruction back, and forward again.
void Sim_Trace_Undo_Step();
void Sim_Trace_Replay_Step();

// Sets the stop request (the Break command and the Run window's stop button).
void Sim_Request_Stop();

namespace kvx {
// Restores the run loops' words.
void resetRunLoops();
}  // namespace kvx
