// The simulator's instruction executors, named by the instruction-set rows through their
// executor ids.
#include "sim/executors.h"

// No executor has been written yet: every id runs the default executor, which stops the run
// with simulator error 9.
SIM_EXECUTOR Sim_Executor(kvx::SimExec)
{
    return Sim_Default_Executor;
}
