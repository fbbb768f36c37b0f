// The debug session through its entry points: the states a reset, the run commands and the end
// of a session leave on the simulator, two sessions in one process, the snapshot a worker
// publishes to the user-interface thread, the memory layer through the target interface, and the
// suspension around a build.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "asm/debug_commands.h"
#include "codegen/build_state.h"
#include "debugger/fake_target.h"
#include "debugger/session_fixture.h"
#include "debugger/memory_access.h"
#include "debugger/session.h"
#include "driver/engine_reset.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "sim/log_engine.h"
#include "support/sim_program.h"

namespace {

using kvxtest::SessionFixture;

// ---------------------------------------------------------------------------------------------
// The states of a session on the simulator

const char* const kCountdown =
    "        NOP\n"
    "        NOP\n"
    "        MOV     A,#5\n"
    "        .DBG_CMD BREAK\n"
    "spin:   JMP     spin\n";

struct StateStep {
    const char* name;
    void (*entry)();
    int state;
    int session;
    int connected;
    std::uint32_t pc;
    std::vector<int> notes;   // what the front end was told, in order
};

TEST_F(SessionFixture, EntryPointsWalkTheStates)
{
    load(kCountdown);
    const StateStep steps[] = {
        {"Reset", [] { reset(); }, kDbgStopped, 1, 1, 0, {kNotifyShowBars, kNotifyStop}},
        {"StepInto", [] { runRow(0); }, kDbgStopped, 1, 1, 1, {kNotifyStop, kNotifyRefresh}},
        {"Go", [] { runRow(3); }, kDbgStopped, 1, 1, 4, {kNotifyStop, kNotifyRefresh}},
        {"ResetAgain", [] { reset(); }, kDbgStopped, 1, 1, 0, {kNotifyStop}},
        {"End", [] { Dbg_End_Session(); }, kDbgNoSession, 0, 0, 0, {kNotifyHideBars}},
    };
    std::uint32_t serial = 0;
    for (const StateStep& s : steps) {
        s.entry();
        EXPECT_EQ(g_DebugState.load(), s.state) << s.name;
        EXPECT_EQ(g_DebugSession.load(), s.session) << s.name;
        EXPECT_EQ(g_DebugConnected.load(), s.connected) << s.name;
        EXPECT_EQ(g_RunBusy.load(), 0) << s.name;
        EXPECT_EQ(takeNotes(), s.notes) << s.name;
        const kvx::TargetSnapshot snapshot = Dbg_Published_Snapshot();
        if (s.session != 0) {
            EXPECT_EQ(snapshot.pc, s.pc) << s.name;
            EXPECT_EQ(snapshot.serial, ++serial) << s.name;
        }
    }
    // The notice of the switch to the simulator came once, at the first connect.
    EXPECT_EQ(boxes_, std::vector<std::string>{"Can not detect TARvO ICE !\nSwitch to software simulator !!"});
}

TEST_F(SessionFixture, GoStopsOnTheBreakWithTheRunsValues)
{
    load(kCountdown);
    reset();
    runRow(3);
    const kvx::TargetSnapshot snapshot = Dbg_Published_Snapshot();
    EXPECT_EQ(snapshot.pc, 4u);
    EXPECT_EQ(snapshot.accumulator, 5);
    EXPECT_EQ(snapshot.stopReason, kvx::StopReason::Breakpoint);
    EXPECT_GT(snapshot.cycles, 0u);
}

TEST_F(SessionFixture, WithoutTheSimulatorTheConnectEndsTheSession)
{
    load(kCountdown);
    g_SimulateAllowed = 0;
    reset();
    EXPECT_EQ(g_DebugSession.load(), 0);
    EXPECT_EQ(g_DebugState.load(), kDbgNoSession);
    EXPECT_EQ(takeNotes(), (std::vector<int>{kNotifyHideBars, kNotifyStop}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("SIMULATE=YES"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Two sessions in one process

// A program that counts its runs in RAM and prints the count, then quits: a second session that
// found the first one's count, trace or log state would print something else.
const char* const kCountsItsRuns =
    "        .DBG_CMD LOG_CREATE run.txt\n"
    "        INCMS   30h\n"
    "        NOP\n"
    "        .PRINTF (\"run %d\\n\", 30h)\n"
    "        .DBG_CMD QUIT_ASM\n";

struct RunResult {
    std::string log;
    std::string output2;
    std::uint32_t pc = 0;
    int accumulator = 0;
    int state = 0;
    int session = 0;

    bool operator==(const RunResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RunResult& r)
{
    return out << "log \"" << r.log << "\" output \"" << r.output2 << "\" pc " << r.pc << " A "
               << r.accumulator << " state " << r.state << " session " << r.session;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TwoSessions : public SessionFixture {
protected:
    // The program built and run by the automatic run, as "-r" runs it, then its session ended.
    RunResult buildAndRun(bool fresh)
    {
        if (fresh)
            load(kCountsItsRuns);
        else
            rebuild(kCountsItsRuns);
        output2_.clear();
        Dbg_Start_Auto_Run(kAutoRunRerun);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Dbg_Auto_Run_Started() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Dbg_Join_Auto_Run();
        Sim_Close_Log();
        RunResult r;
        r.log = slurp(g_BuildLogPath);
        r.output2 = output2_;
        const kvx::TargetSnapshot snapshot = Dbg_Published_Snapshot();
        r.pc = snapshot.pc;
        r.accumulator = snapshot.accumulator;
        r.state = g_DebugState;
        r.session = g_DebugSession;
        Dbg_End_Session();
        return r;
    }
};

TEST_F(TwoSessions, SecondSessionRunsAsTheFirst)
{
    const RunResult first = buildAndRun(true);
    EXPECT_EQ(first.log, "run 1\r\n");
    EXPECT_EQ(first.state, kDbgStopped);
    const RunResult second = buildAndRun(false);
    EXPECT_EQ(second, first);
}

// ---------------------------------------------------------------------------------------------
// Snapshots for the user-interface thread

TEST_F(SessionFixture, WorkerPublishesWhatTheReaderSees)
{
    auto fake = std::make_unique<kvxtest::FakeTarget>();
    kvxtest::FakeTarget* target = fake.get();
    target->onRun = [target](kvx::RunMode) {
        target->pcValue += 3;
        target->acc = static_cast<std::uint8_t>(target->acc + 1);
        return kvx::StopReason::Breakpoint;
    };
    kvx::debugSession().setTarget(std::move(fake));
    g_DebugSession = 1;
    g_DebugState = kDbgStopped;
    g_CurPos.line = 1;
    g_CurPos.attr = 3;
    ASSERT_TRUE(g_CurPos.IsCode());
    // A reader on its own thread, as the windows read while the worker runs: every snapshot it
    // sees is whole (PC and accumulator from the same stop), and it sees the last one.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const kvx::TargetSnapshot s = Dbg_Published_Snapshot();
            if (s.serial != 0 && s.pc != 3u * s.accumulator)
                ++torn;
        }
    });
    constexpr int kRuns = 20;
    for (int i = 0; i < kRuns; ++i) {
        g_CurPos.attr = 3;
        runRow(0);
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    const kvx::TargetSnapshot last = Dbg_Published_Snapshot();
    EXPECT_EQ(last.serial, static_cast<std::uint32_t>(kRuns));
    EXPECT_EQ(last.pc, 3u * kRuns);
    EXPECT_EQ(last.stopReason, kvx::StopReason::Breakpoint);
    EXPECT_EQ(target->runs.load(), kRuns);
}

// ---------------------------------------------------------------------------------------------
// Memory through the target interface

class MemoryThroughTheTarget : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        auto fake = std::make_unique<kvxtest::FakeTarget>();
        fake_ = fake.get();
        fake_->cells = {{0x05, 0xA5}, {0x90, 0x3C}, {0x1FF, 0x81}};
        fake_->rom = {{0x123, 0xBEEF}};
        fake_->pcValue = 0x1234;
        fake_->acc = 0x42;
        kvx::debugSession().setTarget(std::move(fake));
        // The values are the ones a reset left: nothing has changed since.
        Dbg_Snapshot_Ram(kvx::debugSession().target());
        // The simulator holds other values: a read that went past the interface shows them.
        g_Pc = 0x5678;
        g_SimAcc = 0x99;
        g_SimRam[0x05] = 0x11;
    }

    kvxtest::FakeTarget* fake_ = nullptr;
};

struct RefCase {
    const char* name;
    MEM_REF ref;
    std::int32_t value;
    int status;
};

const RefCase kRefCases[] = {
    {"RamByte", 0x05, 0xA5, 0x80001},
    {"RegisterByte", kMemRefRegister | 0x90, 0x3C, 0x80001},
    {"PcLow", 0xCE, 0x34, 0x80001},
    {"PcHigh", 0xCF, 0x12, 0x80001},
    {"NoCell", 0x06, 0, 1},
    {"TwoBitsFromBitOne", kMemRefBitField | (1u << 20) | (1u << 16) | 0x05, 2, 0x20001},
    {"BitFieldOfNoCell", kMemRefBitField | 0x06, 0, 1},
    {"RomWord", 0x20000000u | 0x123, 0xBEEF, 0x100001},
    {"Accumulator", kMemRefAccumulator, 0x42, 0x80001},
};

class RefRead : public MemoryThroughTheTarget, public ::testing::WithParamInterface<RefCase> {};

TEST_P(RefRead, ComesFromTheTarget)
{
    const RefCase& c = GetParam();
    int status = 0;
    EXPECT_EQ(Dbg_Read_Ref(c.ref, &status), c.value);
    EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(All, RefRead, ::testing::ValuesIn(kRefCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryThroughTheTarget, BarsReadAndWriteBytes)
{
    EXPECT_EQ(Dbg_Read_Data_Byte(0x1FF).value, 0x81);
    EXPECT_TRUE(Dbg_Read_Data_Byte(0x1FF).real);
    EXPECT_FALSE(Dbg_Read_Data_Byte(0x200).real);
    EXPECT_TRUE(Dbg_Write_Data_Byte(0x1FF, 0x7E));
    EXPECT_EQ(fake_->cells[0x1FF], 0x7E);
    EXPECT_FALSE(Dbg_Write_Data_Byte(0x200, 1));
    EXPECT_EQ(g_SimRam[0x05], 0x11);
}

TEST_F(MemoryThroughTheTarget, RefusedWhileARunHoldsTheTarget)
{
    // A run that holds the target until the test has tried to read and write.
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};
    fake_->onRun = [&](kvx::RunMode) {
        running = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return kvx::StopReason::Request;
    };
    g_DebugSession = 1;
    g_DebugState = kDbgStopped;
    g_CurPos.line = 1;
    g_CurPos.attr = 3;
    std::thread run([] { runRow(0); });
    while (!running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(Dbg_Read_Data_Byte(0x1FF).real);
    EXPECT_FALSE(Dbg_Write_Data_Byte(0x1FF, 0));
    int status = 0;
    EXPECT_EQ(Dbg_Read_Ref(kMemRefAccumulator, &status), 0);
    EXPECT_EQ(status, 1);
    release = true;
    run.join();
    EXPECT_EQ(fake_->cells[0x1FF], 0x81);
    EXPECT_TRUE(Dbg_Read_Data_Byte(0x1FF).real);
}

// ---------------------------------------------------------------------------------------------
// A build inside a session

TEST_F(SessionFixture, BuildSuspendsTheConnectionAndAFailedOneEndsTheSession)
{
    load(kCountdown);
    reset();
    takeNotes();
    kvx::suspendSessionForBuild();
    EXPECT_EQ(g_DebugConnected.load(), 0);
    EXPECT_EQ(g_DebugSession.load(), 1);
    kvx::resumeSessionAfterBuild(true);
    EXPECT_EQ(g_DebugSession.load(), 1);
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
    // The next reset sets the target up with the new program.
    reset();
    EXPECT_EQ(g_DebugConnected.load(), 1);
    takeNotes();
    kvx::suspendSessionForBuild();
    kvx::resumeSessionAfterBuild(false);
    EXPECT_EQ(g_DebugSession.load(), 0);
    EXPECT_EQ(g_DebugState.load(), kDbgNoSession);
    EXPECT_EQ(takeNotes(), std::vector<int>{kNotifyHideBars});
    // Without a session a build leaves everything as it is.
    kvx::suspendSessionForBuild();
    kvx::resumeSessionAfterBuild(false);
    EXPECT_TRUE(takeNotes().empty());
}

}  // namespace
