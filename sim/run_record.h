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
// Run status code 0-7 shown by the Run window; set by the run worker's pacing and read by the
// window, so outside the chip record.
extern std::atomic<int> g_SimRunStatus;

// The figures of the status texts 4 and 5 (cycle counter, elapsed milliseconds; the rate is
// g_CyclesPerSecond, sim/pacing.h) as the run worker last published them for the Run window,
// which must not read the chip record while a worker runs it.
struct RUN_FIGURES {
    std::atomic<std::uint32_t> cycles{0};
    std::atomic<std::uint32_t> elapsedMs{0};
};
extern RUN_FIGURES g_RunFigures;

// Stores a run status: codes 0 to 2 equal to the current one change nothing; otherwise the
// code is stored and the front end's run status hook is told (it shows the text when the Run
// window is visible). Called from any thread; the hook must not wait.
void Sim_Set_Run_Status(int code);

// At every simulator connect: the program's pin stimulus (<main file>.PIN), then its LCD
// pattern (<main file>.LCD) through the window that shows it (sim/lcd_display.h).
void Sim_Load_Project_Extras(const std::string& mainPath);

namespace kvx {
// Where a changed run status goes (the Run window); nothing without one.
using RunStatusHook = void (*)(int code);
void installRunStatusHook(RunStatusHook hook);
// Copies the cycle counter and the elapsed time into g_RunFigures (on the thread that runs the
// chip).
void publishRunFigures();
// Restores the record's words (cycle counter, run counter, status) to 0.
void resetRunRecord();
}  // namespace kvx
