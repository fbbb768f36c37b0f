// The simulator's instruction executors, named by the instruction-set rows through their
// executor ids.
#pragma once

#include "codegen/isa.h"
#include "sim/services.h"

// The executor routine of an executor id (the default executor for None and for ids out of
// range).
SIM_EXECUTOR Sim_Executor(kvx::SimExec id);
