// The data of the Run window's record that the run loops keep: the cycle counter, the run
// counter, the stop flags and the number of the next LOGnn.DAT file. The window that shows them
// belongs to the debugger's front end; the engine keeps only the words.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "sim/sim_chip.h"

// 32-bit cycle counter; +1 per clock tick.
inline constexpr std::uint32_t& g_SimCycles = g_SimChip.cycles;
// Bit 0 set while a run is in progress; advanced by 2 per run. Written by the run worker, read
// by the source view's key messages on the user-interface thread (so outside the chip record).
extern std::atomic<std::uint32_t> g_SimRunCounter;
// Run status code 0-7 shown by the Run window.
inline constexpr int& g_SimRunStatus = g_SimChip.runStatus;

// At every simulator connect: the program's pin stimulus (<main file>.PIN). The LCD pattern
// that the Run window shows is the front end's.
void Sim_Load_Project_Extras(const std::string& mainPath);

namespace kvx {
// Restores the record's words (cycle counter, run counter, status) to 0.
void resetRunRecord();
}  // namespace kvx
