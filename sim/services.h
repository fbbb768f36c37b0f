// What the assembler and the code generator use of the software simulator: the opcode dispatch
// table with its default executor, the core selectors, the error stop, the clocks, the program
// counter and accumulator, the debugger words and their log writer, and the loader of plug-in
// libraries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/dynlib.h"

// A simulator executor: runs the instruction at g_Pc; it reads the word itself.
using SIM_EXECUTOR = void (*)();

// Number of entries of the opcode dispatch table (one per high byte of an instruction word).
inline constexpr int kSimOpTableSize = 256;

// The simulator's executors, indexed by the instruction word shifted right by the core's
// opcode shift. Every entry holds Sim_Default_Executor until a family is installed in a debug
// session.
extern SIM_EXECUTOR g_SimOpTable[kSimOpTableSize];

// The executor of an opcode no installed row names: stops the run with simulator error 9.
void Sim_Default_Executor();

// Sets all 256 entries of g_SimOpTable to Sim_Default_Executor (the debugger does this at
// connect, before installing the chip's instruction family).
void Sim_Reset_Op_Table();

// Core selectors recorded in the headers of the instruction families; the family installation
// calls them in a connected debug session after writing the family's executors.
void Sim_Select_Core_Base();
void Sim_Select_Core_Wide();
void Sim_Select_Core_Pic();

// Records the code as the simulator's error, marks the Run window's error state (bit 16 of its
// stop flags, the others cleared) and sets the stop request; the run puts the PC of the failed
// instruction back. Returns the code (sim/errors.h has the texts).
int Sim_Error_Stop(int code);

// The last error code recorded by Sim_Error_Stop (0 none).
extern int g_SimErrorCode;

// Sets the simulator's pacing rate in instructions per second.
void Sim_Set_Clock_Rate(std::uint32_t instructionsPerSecond);
extern std::uint32_t g_SimClockRate;

// The simulator's high and low instruction clocks in Hz.
extern int g_HighClockHz;
extern int g_LowClockHz;

// Called by the no-operation executor: 0 when the word at g_Pc was a debugger word (and has
// been handled), else 1. 0x001F runs the source-embedded debugger commands of its address;
// 0x0011 to 0x0014 followed by a JMP hand the argument words between them and the JMP's target
// to the log writer (modes 2, 3, 1 and 5) and move g_Pc onto the JMP, which jumps over them.
int Sim_Exec_Debug_Command_Word();

// The log writer of the debugger words: mode 2 view refresh, 3 dump of the bytes at the
// argument addresses into the main path's ".LOG", 1 a plot point, 5 close the log and keep it
// as "LOG%02d.DAT"; the argument words lie from first up to end, the JMP's target.
void Sim_Write_Log(int mode, std::uint32_t first, std::uint32_t end);

// Words of the variable-exchange record that a plug-in library receives (the writer record).
inline constexpr int kSimPluginRecordWords = 25;
// Fills the variable-exchange record before the library's export receives it.
using SIM_PLUGIN_FILLER = void (*)(std::uintptr_t* record);
// The export of a plug-in library: takes the record's address, non-zero when it accepts it.
using SIM_PLUGIN_ENTRY = int (*)(std::uintptr_t* record);

// Loads the plug-in library name from the program's "DLL" folder, lets the filler fill the
// variable-exchange record and calls the export with it. Returns the loaded library when the
// export accepted the record (the caller unloads it later), else none, after "Can't find %s.DLL"
// (the library cannot be loaded), "Can't get proc address" (no such export) or "The version is
// different from %s.DLL" (the export refused the record); every message with the question icon.
std::unique_ptr<kvx::DynamicLibrary> Sim_Load_Plugin_Dll(const char* name, const char* exportName,
                                                         SIM_PLUGIN_FILLER filler);

// Program counter of the debug target, a ROM word index.
extern std::uint32_t g_Pc;
// The simulated accumulator.
extern int g_SimAcc;
// Non-zero ends the run as at a breakpoint.
extern int g_BreakHit;
// The run-time log file shared by the log writer and the debugger-command executor (none
// outside a run or step; sim/log_engine.h).
extern std::FILE* g_SimLogFile;

// Once-only warning flags of the MOVC, MOVR, STKP and IP16K warnings; the chip set-up clears
// them.
extern int g_WarnedMovc;
extern int g_WarnedMovr;
extern int g_WarnedStkp;
extern int g_WarnedIp16k;

namespace kvx {

// Restores every simulator global (opcode table to the default executor, error code, clocks,
// counters, flags, the chip state, simulated time, the executors' state).
void resetSimServices();

}  // namespace kvx
