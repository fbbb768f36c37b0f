// The simulator's instruction executors, named by the instruction-set rows through their
// executor ids.
#pragma once

#include "codegen/isa.h"
#include "sim/services.h"

// The executor routine of an executor id: each id from Nop to Call has a routine of its own;
// None and ids out of range give the default executor.
SIM_EXECUTOR Sim_Executor(kvx::SimExec id);
