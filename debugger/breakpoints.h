// The stop test of the run loops: whether the PC's source record stops a run. The breakpoint
// table itself (lines, count triggers, the breakpoint dialog) belongs to the debugger's
// breakpoint services; until they exist, a count trigger stops at every arrival.
#pragma once

// The attribute of the PC's record: 3 (a code line without breakpoint) gives 0; 78 and above
// the count trigger of row attribute - 78 (Dbg_Count_Trigger_Hit); every other value 1.
int Dbg_Break_At_Pc();

// Row step of a count trigger: 0 while the arrivals are below its count, else 1.
int Dbg_Count_Trigger_Hit(int row);
