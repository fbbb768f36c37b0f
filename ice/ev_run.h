// Run control of the E.V.-board ICE: the single machine step, the run loop that watches the
// running chip, source-level Step Into, Step Over, Step Out, Go and run to an address, the
// session reset after connect, and the board's trace of 1,024 executed addresses with its review.
#pragma once

#include <cstdint>

#include "services/debug_target.h"

extern std::int64_t g_IceRunTarget;   // where the current run stops; -1 none
extern std::uint32_t g_IceCycleBase;  // the last cycle count read from the board
extern std::uint32_t g_TraceCount;    // the board's trace write pointer (bit 10: wrapped)
extern std::uint32_t g_TraceReviewPos;
extern std::uint32_t g_TraceSavedPc;
extern int g_IceReviewing;            // the trace is being reviewed

// One machine step; 1 when the chip's state is valid afterwards.
int Ice_Ev_Single_Step();
// Releases the chip and watches it until it stops or the stop request ends the run (the
// writer record's Ice_Ev_Run); 1 when the
// state read afterwards is valid.
int Ice_Ev_Run_Chip();
// One machine instruction with break-word and debugger-command handling: 1 go on, 0 stopped.
int Ice_Ev_Step_Instruction(kvx::StopTest stopTest);
void Ice_Set_Step_Range(std::uint32_t start, std::uint32_t end, int enter);
void Ice_Clear_Step_Range();
void Ice_Set_Single_Break(std::uint32_t address, int set);
// The source-level requests; each returns why it ended.
kvx::StopReason Ice_Ev_Step_Into(kvx::StopTest stopTest);
kvx::StopReason Ice_Ev_Step_Over(kvx::StopTest stopTest);
kvx::StopReason Ice_Ev_Step_Out(kvx::StopTest stopTest);
kvx::StopReason Ice_Ev_Go(kvx::StopTest stopTest);
kvx::StopReason Ice_Run_To_Address(std::uint32_t address, kvx::StopTest stopTest);
// After connect: stopped, counters and break units cleared, trace pointer 0.
int Ice_Reset_Session_State();
// The trace pointer and the cycle counter after a stop.
void Ice_Ev_After_Stop();

// Trace.
int Ice_Ev_Has_Trace();
std::uint32_t Ice_Read_Trace_Pointer();
void Ice_Set_Trace_Pointer(std::uint32_t pointer);
// Moves the review by n entries (negative: back); the review ends past the newest entry.
void Ice_Trace_Move(int n);
// One step of the review forward; 1 when no breakpoint stands at the new PC.
int Ice_Trace_Step(kvx::StopTest stopTest);
int Ice_Trace_Has_More(int inReview);
// The review position in the high 16 bits and the entry count in the low ones; -1 no trace.
int Ice_Get_Trace_Position();

// The instruction tests on the ROM image.
bool Ice_Rom_Is_Call(std::uint16_t word);
bool Ice_Rom_Is_Return(std::uint16_t word);

namespace kvx {
void resetEvRun();
}
