// The simulator's instruction executors, named by the instruction-set rows through their
// executor ids.
#include "sim/executors.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

using kvx::SimExec;

constexpr std::size_t kExecutorCount = static_cast<std::size_t>(SimExec::Count);

// One routine per executor id, so that an entry of the opcode table tells which row's executor
// was written into it. The instruction semantics come with the simulator core; until then each
// routine stops the run as the default executor does (simulator error 9).
template <SimExec Id>
void pendingExecutor()
{
    static_assert(Id != SimExec::None && Id != SimExec::Count);
    Sim_Default_Executor();
}

template <std::size_t... I>
constexpr std::array<SIM_EXECUTOR, kExecutorCount> makeExecutors(std::index_sequence<I...>)
{
    // Entry 0 (None) is the default executor; entries 1 up are the routines of their ids.
    return {{Sim_Default_Executor, pendingExecutor<static_cast<SimExec>(I + 1)>...}};
}

constexpr std::array<SIM_EXECUTOR, kExecutorCount> kExecutors =
    makeExecutors(std::make_index_sequence<kExecutorCount - 1>{});

}  // namespace

SIM_EXECUTOR Sim_Executor(kvx::SimExec id)
{
    const auto index = static_cast<std::size_t>(id);
    return index < kExecutorCount ? kExecutors[index] : Sim_Default_Executor;
}
