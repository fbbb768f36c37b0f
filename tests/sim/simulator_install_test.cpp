// The simulator's executor routines: one of its own for every executor id, installed into the
// simulator services as soon as the simulator is linked, so that the instruction rows reach them.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>

#include "services/sim_services.h"
#include "sim/executors.h"

namespace {

using kvx::SimExec;

TEST(SimExecutors, TheSimulatorHasARoutineOfItsOwnForEveryId)
{
    const kvx::SimulatorHooks routines = kvx::simulatorRoutines();
    std::set<SIM_EXECUTOR> seen;
    for (std::size_t id = 1; id < kvx::kSimExecCount; ++id) {
        ASSERT_NE(routines.executors[id], nullptr) << id;
        EXPECT_NE(routines.executors[id], Sim_Default_Executor) << id;
        EXPECT_TRUE(seen.insert(routines.executors[id]).second) << id;
    }
    EXPECT_NE(routines.selectCoreBase, nullptr);
    EXPECT_NE(routines.selectCoreWide, nullptr);
    EXPECT_NE(routines.selectCorePic, nullptr);
    EXPECT_NE(routines.reset, nullptr);
}

TEST(SimExecutors, LinkingTheSimulatorInstallsItsRoutines)
{
    const kvx::SimulatorHooks routines = kvx::simulatorRoutines();
    for (std::size_t id = 1; id < kvx::kSimExecCount; ++id)
        EXPECT_EQ(Sim_Executor(static_cast<SimExec>(id)), routines.executors[id]) << id;
    EXPECT_EQ(Sim_Executor(SimExec::None), Sim_Default_Executor);
    EXPECT_EQ(kvx::simulatorHooks().selectCoreBase, routines.selectCoreBase);
    EXPECT_EQ(kvx::simulatorHooks().reset, routines.reset);
}

}  // namespace
