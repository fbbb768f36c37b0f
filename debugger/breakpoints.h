// The breakpoint table's storage and the stop test of the run loops: whether the PC's source
// record stops a run, with the pass counts of the count-trigger rows. Placing breakpoints, the
// file-name list, the editor's marks and the Breakpoints dialog belong to the debugger's
// breakpoint services, which fill this storage.
#pragma once

#include <atomic>
#include <cstdint>

// One breakpoint: word 0 file-name index (bits 0-11) and line (bits 12-31, 0 = free); word 1
// scratch index (bits 0-11) and saved line (bits 12-31); word 2 enabled (bit 0), hardware
// (bit 1), type (bits 2-3: 0 single, 1 count trigger), source-file index of the position's name
// (bits 4-15), slot (bits 16-23) and count (bits 24-31, 2 to 256; 256 is held as 0).
struct BREAKPOINT_ENTRY {
    std::uint32_t words[3];
};

inline constexpr int kBreakpointCount = 255;
extern BREAKPOINT_ENTRY g_Breakpoints[kBreakpointCount];

// The count-trigger rows: row n serves the program addresses whose attribute is 78 + n. A row
// holds the table index of its breakpoint (low 16 bits) and the arrivals counted so far (high 16
// bits). Rows 0 to 31 exist, one for every conditional slot the break placement hands out.
inline constexpr int kTriggerRowCount = 32;
extern std::uint32_t g_TriggerRows[kTriggerRowCount];

// Set by the stop test when the PC stands on a count trigger whose count is not reached yet: the
// emulator's run loop then steps on over the break.
extern std::atomic<int> g_ResumeAfterStop;

// The stop test at a PC: the attribute of its record: 3 (a code line without breakpoint) gives
// 0; 78 and above the count trigger of row attribute - 78; every other value 1. The session
// gives it to the simulator's run loops as their stop test (kvx::StopTest).
int Dbg_Break_At(std::uint32_t pc);
// The stop test at the target's PC.
int Dbg_Break_At_Pc();

// A count trigger's arrival: 0 while the arrivals are below its count, else 1, and counting
// starts again. A trigger with count c stops at every c-th arrival.
int Dbg_Count_Trigger_Hit(int row);

// The row step behind Dbg_Count_Trigger_Hit on one row word, with the breakpoint's count.
int Dbg_Trigger_Row_Step(std::uint32_t* row, int count);

// The count of a breakpoint entry (2 to 256).
int Dbg_Breakpoint_Count(const BREAKPOINT_ENTRY& entry);

namespace kvx {
// Empties the breakpoint table and the count-trigger rows.
void resetBreakpoints();
}  // namespace kvx
