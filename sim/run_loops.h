// The simulator's run workers: the begin and end of every run or step, the gate in front of
// every instruction, the stop test, Step Into/Over/Out, Go, run to line, reset, trace review
// (undo and replay) and the trace commands.
#pragma once

#include <cstdint>

// PC at the start of the current instruction (kept with the executors' undo); PC at which a run
// found no code.
extern std::uint32_t g_PcAtStep;
extern std::uint32_t g_PcNoCode;

// Bookkeeping of every run (also used by the emulator's workers).
void Sim_Begin_Run();
void Sim_End_Run();
// Runs on through code without a source line.
void Sim_Run_On();
// Before every instruction: 1 when the instruction is to be executed.
int Sim_Step_Gate();
// The stop test after an instruction: true when the breakpoint test stopped the run.
bool Sim_Stop_Test();

// The simulator's workers (the debugger's worker table, simulator column).
void Sim_Step_Into();
void Sim_Step_Over();
void Sim_Step_Out();
void Sim_Go();
void Sim_Run_To_Line();
void Sim_Reset_Cpu();
// Cycle counter 0, elapsed time reset, running state, pacing reset.
void Sim_Reset_Counters();

// Trace review (simulator trace column).
void Sim_Trace_Step_Into();
void Sim_Trace_Step_Over();
void Sim_Trace_Step_Out();
void Sim_Trace_Go();
void Sim_Trace_Run_To_Line();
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
