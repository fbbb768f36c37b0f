// The program's simulated chip and its reset by value.
#include "sim/sim_chip.h"

#include "services/sim_services.h"
#include "sim/chip_state.h"
#include "sim/log_engine.h"
#include "sim/pin_stimulus.h"
#include "sim/timers.h"

// Constant-initialised, so that it is in place before any start-up code of the program runs.
// The older clang of the fuzz build cannot evaluate the library's string as a constant; there the
// record is initialised at start-up, before any harness input runs.
#if !defined(__clang__) || __clang_major__ >= 15
constinit
#endif
    kvx::SimChip g_SimChip;

namespace {

// The code below the simulator reaches the chip's PC, accumulator and image through the
// services as soon as the record is part of a program.
const bool kCellsInstalled =
    (kvx::installSimChipCells({&g_SimChip.pc, &g_SimChip.acc, g_SimChip.ram}), true);

}  // namespace

namespace kvx {

void resetSimChip()
{
    (void)kCellsInstalled;
    Sim_Close_Log();
    // A fresh record to copy from, so that the reset needs no record-sized temporary.
    static const SimChip fresh;
    g_SimChip = fresh;
    Sim_Init_Aliases();
    resetSimTimers();
    resetPinStimulus();
}

}  // namespace kvx
