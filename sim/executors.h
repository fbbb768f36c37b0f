// The simulator's instruction executors, named by the instruction-set rows through their
// executor ids.
#pragma once

#include "services/sim_services.h"

namespace kvx {

// The simulator's routines: each executor id from Nop to Call has a routine of its own (None
// keeps the default executor); the core selectors that adapt the opcode table to the standard,
// PIC-alias and wide cores; the reset of the simulator's own state.
SimulatorHooks simulatorRoutines();

// Installs the simulator's routines into the simulator services, so that Sim_Executor, the core
// selectors and resetSimServices reach them. Done when the simulator is linked into a program;
// the program also does it at start-up.
void installSimulator();

}  // namespace kvx
