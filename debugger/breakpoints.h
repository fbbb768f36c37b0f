// The breakpoint table's storage and the stop test of the run loops: whether the PC's source
// record stops a run, with the pass counts of the count-trigger rows. The table belongs to the
// debug session (kvx::DebugSession::breakpoints); placing breakpoints, the editor's marks and
// the project file are the breakpoint services' (debugger/breakpoint_services.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One breakpoint: word 0 file-name index (bits 0-11) and line (bits 12-31, 0 = free); word 1
// scratch index (bits 0-11) and saved line (bits 12-31); word 2 enabled (bit 0), hardware
// (bit 1), type (bits 2-3: 0 single, 1 count trigger), source-file index of the position's name
// (bits 4-15), slot (bits 16-23) and count (bits 24-31, 2 to 256; 256 is held as 0). The
// words are atomic: a run worker's stop test reads them while the user-interface thread may
// change an entry, and sees each change before its next instruction.
struct BREAKPOINT_ENTRY {
    std::atomic<std::uint32_t> words[3];
};

inline constexpr int kBreakpointCount = 255;
inline constexpr int kBreakFileCount = 255;

// The count-trigger rows: row n serves the program addresses whose attribute is 78 + n. A row
// holds the table index of its breakpoint (low 16 bits) and the arrivals counted so far (high 16
// bits). Rows 0 to 31 exist, one for every conditional slot the break placement hands out.
inline constexpr int kTriggerRowCount = 32;

namespace kvx {

// The session's breakpoints: the table, the file names it refers to, the count-trigger rows and
// the flags of the breakpoint services.
struct BreakpointTable {
    BREAKPOINT_ENTRY entries[kBreakpointCount] = {};
    std::atomic<std::uint32_t> triggerRows[kTriggerRowCount] = {};
    // The stop test met a count trigger whose count is not reached yet: the emulator's run loop
    // then steps on over the break.
    std::atomic<int> resumeAfterStop{0};
    // The full paths the entries name (at most 255, compared without regard to letter case).
    // Only the user-interface thread reads and changes them; no worker looks at names.
    std::vector<std::string> files;
    int changed = 0;     // set by every change, cleared after loading
    int hwChanged = 0;   // a placement changed a breakpoint's hardware flag
};

}  // namespace kvx

// The Parts' names of the session's breakpoint table (debugger/session.h owns it).
extern BREAKPOINT_ENTRY (&g_Breakpoints)[kBreakpointCount];
extern std::atomic<std::uint32_t> (&g_TriggerRows)[kTriggerRowCount];
extern std::atomic<int>& g_ResumeAfterStop;
extern std::vector<std::string>& g_BreakFiles;
extern int& g_BreakpointsChanged;
extern int& g_BreakHwChanged;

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
int Dbg_Trigger_Row_Step(std::atomic<std::uint32_t>* row, int count);

// The count of a breakpoint entry (2 to 256).
int Dbg_Breakpoint_Count(const BREAKPOINT_ENTRY& entry);

namespace kvx {
// Empties the breakpoint table, its file names and the count-trigger rows.
void resetBreakpoints();
}  // namespace kvx
