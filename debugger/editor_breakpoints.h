// The debugger services the source editor calls: the breakpoint table's iterator and line
// updates, the F9 toggle, the source-line remap after a save and the run-to-line commands (the
// data tips are the symbol services', debugger/symbol_services.h). The breakpoint calls work on
// the session's breakpoint table (debugger/breakpoint_services.h).
#pragma once

#include <string>

// The breakpoints of a file, one per call: with cursor 0 the first, else the one after the
// cursor; stores the breakpoint's index in *record and returns its line (1-based), 0 at the end,
// -1 for an entry without line. Called with file null it records that the entry in *record
// shares the mark index *cursor.
int Dbg_Next_File_Breakpoint(const char* file, int* cursor, int* record);
// Sets the line of breakpoint index: mode 0 the line, 1 line and saved line, 2 clears the line,
// 3 restores the line from the saved line.
void Dbg_Move_Break_Line(int index, int line, int mode);
// Every breakpoint of the file loses its line.
void Dbg_Clear_File_Break_Lines(const char* path);
// Renumbers a saved source file's lines in the build's per-address records, its symbols'
// definitions and (during a build) their pending references: table[old line] is the new line (0
// for a deleted line), bound entries (debugger/rom_patches).
void Dbg_Remap_Source_Lines(int fileIndex, const int* table, int bound);
// F9 on a line: 0 set, 1 removed, 2 the table is full, 3 no code on that line; -1 (nothing
// changed) while a run is busy. *number is the line's breakpoint number, its table index + 1
// (0 none), and receives the number of a breakpoint set. A breakpoint set while the build is
// out of date is placed at the next connect.
int Dbg_Toggle_Breakpoint(const char* path, int line, int* number, int modified);
// The icon of a breakpoint mark from its number + 1: 364 disabled, 365 enabled hardware (and
// every enabled one while software breaks are not allowed), 362 enabled software.
int Dbg_Breakpoint_Icon(int numberPlusOne);
// Run to the line, move the PC to the line (1-based) of a source file (debugger/run_commands).
void Dbg_Run_To_Line(const char* path, int line);
void Dbg_Set_Pc_To_Line(const char* path, int line);
