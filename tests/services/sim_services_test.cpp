// The simulator services without a simulator: the executor of each id runs the routine
// installed for it at the time of the call, the default executor stops the run with error 9,
// and the core selectors and the reset run what is installed.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <utility>

#include "services/debugger_services.h"
#include "services/sim_services.h"

namespace {

using kvx::SimExec;

int g_RanId = 0;
int g_Selected = 0;
int g_Resets = 0;

template <std::size_t Id>
void recordId()
{
    g_RanId = static_cast<int>(Id);
}

template <std::size_t... I>
kvx::SimulatorHooks recorders(std::index_sequence<I...>)
{
    kvx::SimulatorHooks hooks;
    hooks.executors = {{nullptr, recordId<I + 1>...}};
    hooks.selectCoreBase = [] { g_Selected = 1; };
    hooks.selectCoreWide = [] { g_Selected = 2; };
    hooks.selectCorePic = [] { g_Selected = 3; };
    hooks.reset = [] { ++g_Resets; };
    return hooks;
}

class SimServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = kvx::simulatorHooks();
        kvx::installSimulatorHooks({});
        kvx::resetSimServices();
        g_RanId = g_Selected = g_Resets = 0;
    }
    void TearDown() override
    {
        kvx::installSimulatorHooks(saved_);
        kvx::resetSimServices();
    }
    kvx::SimulatorHooks saved_;
};

TEST_F(SimServices, WithoutASimulatorEveryIdHasAnExecutorOfItsOwn)
{
    std::set<SIM_EXECUTOR> seen;
    for (int id = 1; id < static_cast<int>(SimExec::Count); ++id) {
        const SIM_EXECUTOR e = Sim_Executor(static_cast<SimExec>(id));
        EXPECT_NE(e, Sim_Default_Executor) << id;
        EXPECT_TRUE(seen.insert(e).second) << id;
    }
    EXPECT_EQ(Sim_Executor(SimExec::None), Sim_Default_Executor);
    EXPECT_EQ(Sim_Executor(SimExec::Count), Sim_Default_Executor);
    // Nothing installed: the executor stops the run as the default executor does.
    Sim_Executor(SimExec::Movc)();
    EXPECT_EQ(g_SimErrorCode, 9);
    EXPECT_EQ(g_StopRequest.load(), 1);
}

TEST_F(SimServices, AnExecutorTakenEarlierRunsTheRoutineInstalledLater)
{
    // The instruction rows take their executors when they are built, perhaps before the
    // simulator installs its routines.
    const SIM_EXECUTOR call = Sim_Executor(SimExec::Call);
    const SIM_EXECUTOR movc = Sim_Executor(SimExec::Movc);
    kvx::installSimulatorHooks(recorders(std::make_index_sequence<kvx::kSimExecCount - 1>{}));
    call();
    EXPECT_EQ(g_RanId, static_cast<int>(SimExec::Call));
    movc();
    EXPECT_EQ(g_RanId, static_cast<int>(SimExec::Movc));
    for (int id = 1; id < static_cast<int>(SimExec::Count); ++id) {
        Sim_Executor(static_cast<SimExec>(id))();
        EXPECT_EQ(g_RanId, id);
    }
    EXPECT_EQ(g_SimErrorCode, 0);
}

TEST_F(SimServices, SelectorsAndResetRunWhatIsInstalled)
{
    Sim_Select_Core_Base();
    kvx::resetSimServices();
    EXPECT_EQ(g_Selected, 0);
    kvx::installSimulatorHooks(recorders(std::make_index_sequence<kvx::kSimExecCount - 1>{}));
    Sim_Select_Core_Base();
    EXPECT_EQ(g_Selected, 1);
    Sim_Select_Core_Wide();
    EXPECT_EQ(g_Selected, 2);
    Sim_Select_Core_Pic();
    EXPECT_EQ(g_Selected, 3);
    g_SimErrorCode = 5;
    kvx::resetSimServices();
    EXPECT_EQ(g_Resets, 1);
    EXPECT_EQ(g_SimErrorCode, 0);
}

}  // namespace
