// The debug commands: the rules that enable them, a session walked through every command on the
// simulator (the PC, its line and what the front end was told after each), Break and Stop
// Debugging during a run, a worker that does not stop, the animation, and the program words
// changed during a session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asm/debug_scope.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "debugger/editor_breakpoints.h"
#include "debugger/fake_target.h"
#include "debugger/memory_pages.h"
#include "debugger/rom_patches.h"
#include "debugger/run_commands.h"
#include "debugger/session_fixture.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The update rules

struct RuleCase {
    const char* name;
    DebugCommandRule rule;
    bool asmView;
    int lastBuild;
    int session;
    int busy;
    int ice;
    int stkp;   // the stack pointer the target holds; -1 for none
    bool enabled;
};

// On the simulator a stkp of 0x07 or 0x17 enables StepOut, while 0x06 and 0x0F refuse it. With ice
// set the same 0x06 is accepted, so the pointer does not decide there. A busy run refuses StepOut
// even on the emulator.
const RuleCase kRuleCases[] = {
    {"RunAfterGoodBuild", DebugCommandRule::Run, false, 1, 0, 0, 0, -1, true},
    {"RunInSourceView", DebugCommandRule::Run, true, 0, 0, 0, 0, -1, true},
    {"RunWithoutEither", DebugCommandRule::Run, false, 0, 1, 0, 0, -1, false},
    {"RunWhileBusy", DebugCommandRule::Run, true, 1, 1, 1, 0, -1, false},
    {"StepOutWithReturnAddress", DebugCommandRule::StepOut, false, 1, 1, 0, 0, 0x07, true},
    {"StepOutWithWrappedPointer", DebugCommandRule::StepOut, false, 1, 1, 0, 0, 0x17, true},
    {"StepOutWithoutReturnAddress", DebugCommandRule::StepOut, false, 1, 1, 0, 0, 0x06, false},
    {"StepOutStackEmptyAgain", DebugCommandRule::StepOut, false, 1, 1, 0, 0, 0x0F, false},
    {"StepOutOnTheEmulator", DebugCommandRule::StepOut, false, 1, 1, 0, 1, 0x06, true},
    {"StepOutWhileBusy", DebugCommandRule::StepOut, false, 1, 1, 1, 1, 0x07, false},
    {"ShowNextInSession", DebugCommandRule::SessionIdle, false, 0, 1, 0, 0, -1, true},
    {"ShowNextWithoutSession", DebugCommandRule::SessionIdle, true, 1, 0, 0, 0, -1, false},
    {"ShowNextWhileBusy", DebugCommandRule::SessionIdle, false, 1, 1, 1, 0, -1, false},
    {"BreakWhileBusy", DebugCommandRule::Break, false, 0, 0, 1, 0, -1, true},
    {"BreakWhenIdle", DebugCommandRule::Break, true, 1, 1, 0, 0, -1, false},
    {"StopDebuggingInSession", DebugCommandRule::StopDebugging, false, 0, 1, 1, 0, -1, true},
    {"StopDebuggingWithout", DebugCommandRule::StopDebugging, true, 1, 0, 0, 0, -1, false},
    {"BreakpointsDialogIdle", DebugCommandRule::Idle, false, 0, 0, 0, 0, -1, true},
    {"BreakpointsDialogBusy", DebugCommandRule::Idle, false, 0, 1, 1, 0, -1, false},
    {"TraceWithoutConnection", DebugCommandRule::TraceBackward, true, 1, 1, 0, 0, -1, false},
};

class CommandRule : public kvxtest::SessionFixture,
                    public ::testing::WithParamInterface<RuleCase> {
protected:
    void TearDown() override
    {
        g_LastBuildResult = 0;
        g_IceActive = 0;
        g_CoreIsWide = 0;
        kvxtest::SessionFixture::TearDown();
    }
};

TEST_P(CommandRule, EnablesAsTheTableSays)
{
    const RuleCase& c = GetParam();
    auto fake = std::make_unique<kvxtest::FakeTarget>();
    // Address 0xDF is where the rule finds the stack pointer in the target's memory. The cell has
    // to be filled before the move below hands the fake to the session; -1 leaves it as the fake
    // was created.
    if (c.stkp >= 0)
        fake->cells[0xDF] = static_cast<std::uint8_t>(c.stkp);
    kvx::debugSession().setTarget(std::move(fake));
    g_LastBuildResult = c.lastBuild;
    g_DebugSession = c.session;
    g_RunBusy = c.busy;
    g_IceActive = c.ice;
    EXPECT_EQ(Dbg_Command_Enabled(c.rule, c.asmView), c.enabled);
    // The base TearDown joins the automatic run before it clears this flag. Clearing it here keeps
    // a busy state that no thread stands behind out of that join.
    g_RunBusy = 0;
}

INSTANTIATE_TEST_SUITE_P(All, CommandRule, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandRule, TheWideCoreCanAlwaysStepOut)
{
    kvx::debugSession().setTarget(std::make_unique<kvxtest::FakeTarget>());
    EXPECT_FALSE(Dbg_Can_Step_Out());
    g_CoreIsWide = 1;
    EXPECT_TRUE(Dbg_Can_Step_Out());
}

// ---------------------------------------------------------------------------------------------
// A session through every command

// Line numbers count from 1; the addresses are 0 JMP, 8 RETI, 9 to 14 start to spin (the break
// takes two words), 15 to 17 the subroutine.
const char* const kProgram =
    "        JMP     start\n"        // 1
    "        ORG     8\n"            // 2
    "        RETI\n"                 // 3
    "start:  MOV     A,#1\n"         // 4
    "        CALL    addup\n"        // 5
    "        MOV     A,#3\n"         // 6
    "        .DBG_CMD BREAK\n"       // 7
    "spin:   JMP     spin\n"         // 8
    "addup:  MOV     A,#2\n"       // 9
    "        NOP\n"                  // 10
    "        RET\n";                 // 11

class Commands : public kvxtest::SessionFixture {
protected:
    void SetUp() override
    {
        kvxtest::SessionFixture::SetUp();
        load(kProgram);
        g_LastBuildResult = 1;
        g_BuildFinished = 1;
    }

    void TearDown() override
    {
        // The request comes before the join: kProgram contains a loop that jumps to itself, and a
        // failed ASSERT can leave the body with that run still going. Joining first would then
        // wait without end.
        Dbg_Request_Stop();
        Dbg_Join_Auto_Run();
        g_LastBuildResult = 0;
        g_BuildFinished = 0;
        kvxtest::SessionFixture::TearDown();
    }

    std::string mainFile() const { return g_MainPath; }

    // Waits for the threads a command started.
    static void settle() { Dbg_Join_Auto_Run(); }
};

struct CommandStep {
    const char* name;
    void (*command)(const std::string& file);
    int state;
    std::uint32_t pc;
    std::uint32_t line;          // the PC's line in g_CurPos
    std::uint8_t accumulator;
    std::vector<int> notes;
};

const std::vector<int> kStopShown = {kNotifyStop, kNotifyRefresh};

const CommandStep kWalk[] = {
    // Without a session the first step connects and resets: nothing steps yet.
    {"StepIntoConnects", [](const std::string&) { Dbg_Run_Command(0); }, kDbgStopped, 0, 1, 0,
     {kNotifyShowBars, kNotifyStop}},
    {"StepInto", [](const std::string&) { Dbg_Run_Command(0); }, kDbgStopped, 9, 4, 0,
     kStopShown},
    {"StepOver", [](const std::string&) { Dbg_Run_Command(1); }, kDbgStopped, 10, 5, 1,
     kStopShown},
    {"StepIntoTheCall", [](const std::string&) { Dbg_Run_Command(0); }, kDbgStopped, 15, 9, 1,
     kStopShown},
    {"StepOut", [](const std::string&) { Dbg_Run_Command(2); }, kDbgStopped, 11, 6, 2,
     kStopShown},
    {"GoToTheBreak", [](const std::string&) { Dbg_Go_Or_Break(); }, kDbgStopped, 13, 7, 3,
     kStopShown},
    {"SetNextStatement", [](const std::string& f) { Dbg_Set_Pc_To_Line(f.c_str(), 4); },
     kDbgStopped, 9, 4, 3, kStopShown},
    {"RunToCursor", [](const std::string& f) { Dbg_Run_To_Line(f.c_str(), 10); }, kDbgStopped,
     16, 10, 2, kStopShown},
    {"StepBackInTheTrace", [](const std::string&) { Dbg_Trace_Command(false, 1); },
     kDbgTraceReview, 15, 9, 1, kStopShown},
    {"StepIntoInTheTrace", [](const std::string&) { Dbg_Run_Command(0); }, kDbgStopped, 16, 10,
     2, kStopShown},
    {"ResetCommand", [](const std::string&) { Dbg_Reset_Command(); }, kDbgStopped, 0, 1, 2,
     {kNotifyStop}},
    {"StopDebugging", [](const std::string&) { Dbg_Stop_Debugging(); }, kDbgNoSession, 0, 1, 0,
     {kNotifyHideBars}},
};

TEST_F(Commands, SessionWalksThroughEveryCommand)
{
    const std::string file = mainFile();
    for (const CommandStep& s : kWalk) {
        s.command(file);
        // Commands can return while their threads still work, so the state, the notes and the
        // snapshot are read only after the join.
        settle();
        EXPECT_EQ(g_DebugState.load(), s.state) << s.name;
        EXPECT_EQ(g_RunBusy.load(), 0) << s.name;
        EXPECT_EQ(takeNotes(), s.notes) << s.name;
        if (s.state == kDbgNoSession)
            continue;
        const kvx::TargetSnapshot snapshot = Dbg_Published_Snapshot();
        EXPECT_EQ(snapshot.pc, s.pc) << s.name;
        EXPECT_EQ(snapshot.accumulator, s.accumulator) << s.name;
        EXPECT_EQ(Asm_Cur_Pos_Load().line, s.line) << s.name;
    }
    EXPECT_EQ(g_DebugSession.load(), 0);
    // The one message of the walk: the switch to the simulator at the first connect.
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(Commands, TraceCommandsAreEnabledByWhatTheTraceHolds)
{
    Dbg_Reset_Command();
    settle();
    EXPECT_FALSE(Dbg_Command_Enabled(DebugCommandRule::TraceBackward, true));
    Dbg_Run_Command(0);
    settle();
    EXPECT_TRUE(Dbg_Command_Enabled(DebugCommandRule::TraceBackward, true));
    EXPECT_FALSE(Dbg_Command_Enabled(DebugCommandRule::TraceForward, true));
    // 64 is far more than the single step the trace holds: the command stops at the oldest entry,
    // which turns backward off and forward on. The same count forward ends at the newest entry,
    // address 9, where the state is kDbgStopped again.
    Dbg_Trace_Command(false, 64);
    EXPECT_EQ(g_DebugState.load(), kDbgTraceReview);
    EXPECT_FALSE(Dbg_Command_Enabled(DebugCommandRule::TraceBackward, true));
    EXPECT_TRUE(Dbg_Command_Enabled(DebugCommandRule::TraceForward, true));
    Dbg_Trace_Command(true, 64);
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
    EXPECT_EQ(Dbg_Published_Snapshot().pc, 9u);
}

struct LineCase {
    const char* name;
    void (*command)(const char* path, int line);
    const char* path;   // null: the program's own file
    int line;
    const char* message;
};

const LineCase kLineCases[] = {
    {"RunToALineWithoutCode", Dbg_Run_To_Line, nullptr, 2, "Can't run to here !!!"},
    {"PcToALineWithoutCode", Dbg_Set_Pc_To_Line, nullptr, 2, "Can't change PC to here !!!"},
    {"PcToAnotherFile", Dbg_Set_Pc_To_Line, "/nowhere/other.asm", 4,
     "Can't change PC to the file !!!"},
    {"RunToAnotherFile", Dbg_Run_To_Line, "/nowhere/other.asm", 4, nullptr},
};

class LineCommand : public Commands, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCommand, RefusesWithoutASession)
{
    const LineCase& c = GetParam();
    const std::string file = mainFile();
    c.command(c.path != nullptr ? c.path : file.c_str(), c.line);
    settle();
    // The refusal comes before any connect: a first connect would set the session flag and add its
    // own message about the simulator to boxes_.
    EXPECT_EQ(g_DebugSession.load(), 0);
    EXPECT_EQ(boxes_, c.message != nullptr ? std::vector<std::string>{c.message}
                                           : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(All, LineCommand, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Runs that are stopped

TEST_F(Commands, F5BreaksARunningGo)
{
    const std::string file = mainFile();
    Dbg_Set_Pc_To_Line(file.c_str(), 8);
    Dbg_Go_Or_Break();
    // The busy flag is already up when the command returns. It is an ASSERT because without a run
    // the second Dbg_Go_Or_Break would start one, and settle would wait on the endless loop.
    ASSERT_EQ(g_RunBusy.load(), 1);
    EXPECT_TRUE(Dbg_Command_Enabled(DebugCommandRule::Break, false));
    Dbg_Go_Or_Break();
    settle();
    EXPECT_EQ(g_RunBusy.load(), 0);
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
    EXPECT_EQ(Dbg_Published_Snapshot().pc, 14u);
    EXPECT_EQ(Dbg_Published_Snapshot().stopReason, kvx::StopReason::Request);
}

TEST_F(Commands, StopDebuggingEndsARunAndTheSession)
{
    const std::string file = mainFile();
    Dbg_Set_Pc_To_Line(file.c_str(), 8);
    Dbg_Run_Command(3);
    ASSERT_EQ(g_RunBusy.load(), 1);
    Dbg_Stop_Debugging();
    // Read before settle, because Stop Debugging itself waits for the run to end and closes the
    // session. g_DebugThreadActive is compared only after the join, since a thread may still be on
    // its way out.
    EXPECT_EQ(g_RunBusy.load(), 0);
    EXPECT_EQ(g_DebugSession.load(), 0);
    EXPECT_EQ(g_DebugState.load(), kDbgNoSession);
    settle();
    EXPECT_EQ(g_DebugThreadActive.load(), 0);
}

// A worker that does not stop: Stop Debugging asks to retry every second; Cancel keeps the
// session and the run, Retry waits again and ends the session once the run has ended.
struct StuckCase {
    const char* name;
    int answer;
    int session;
    int busy;
};

const StuckCase kStuckCases[] = {
    {"Cancel", IDCANCEL, 1, 1},
    {"Retry", IDRETRY, 0, 0},
};

class StuckWorker : public kvxtest::SessionFixture,
                    public ::testing::WithParamInterface<StuckCase> {};

TEST_P(StuckWorker, StopDebuggingAsksToRetry)
{
    const StuckCase& c = GetParam();
    auto fake = std::make_unique<kvxtest::FakeTarget>();
    // Shared by the worker, the message box and the test body. The lambdas hold it by reference,
    // so the worker has to be joined before this function returns.
    std::atomic<bool> release{false};
    SRC_POS pc{};
    pc.line = 1;
    pc.attr = 3;
    // Plays a run that ignores stop requests: it ends only once release is set, and then reports a
    // stop by request. No program is assembled here, so it stores the position itself.
    fake->onRun = [&release, pc](kvx::RunMode) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Asm_Cur_Pos_Store(pc);
        return kvx::StopReason::Request;
    };
    kvx::debugSession().setTarget(std::move(fake));
    g_LastBuildResult = 1;
    g_DebugSession = 1;
    g_DebugState = kDbgStopped;
    Asm_Cur_Pos_Store(pc);
    boxAnswer_ = c.answer;
    Dbg_Run_Command(3);
    ASSERT_EQ(g_RunBusy.load(), 1);
    // The run ends while the question is up: a retry then finds it ended.
    IDE_SERVICES services;
    services.messageBox = [this, &release](std::string_view, std::string_view text, unsigned) {
        {
            // The lock covers the append only. The worker's end can send notes, and note takes the
            // same lock_; holding it through the wait below could leave both threads waiting for
            // each other.
            std::lock_guard<std::mutex> hold(lock_);
            boxes_.emplace_back(text);
        }
        if (boxAnswer_ == IDRETRY) {
            release = true;
            // Answering only after the run has ended makes the result certain: the wait that
            // follows Retry finds g_RunBusy at 0, so the question is not asked twice and boxes_
            // holds one text.
            while (g_RunBusy != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return boxAnswer_;
    };
    Ide_Install_Services(services);
    Dbg_Stop_Debugging();
    EXPECT_EQ(boxes_, std::vector<std::string>{"Simulate not stop, do you want to retry."});
    EXPECT_EQ(g_DebugSession.load(), c.session);
    EXPECT_EQ(g_RunBusy.load(), c.busy);
    // After Cancel the worker is still in its loop, and without this the join would never return.
    // After Retry the flag is already set.
    release = true;
    Dbg_Join_Auto_Run();
    g_LastBuildResult = 0;
}

INSTANTIATE_TEST_SUITE_P(All, StuckWorker, ::testing::ValuesIn(kStuckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, AnimationStepsUntilTheBreak)
{
    const std::string file = mainFile();
    Dbg_Set_Pc_To_Line(file.c_str(), 6);
    takeNotes();
    Dbg_Start_Animate(1);
    EXPECT_EQ(g_RunBusy.load(), 1);
    settle();
    // Two steps: onto the break's word, then through it; the break ends the animation.
    EXPECT_EQ(takeNotes(), (std::vector<int>{kNotifyStop, kNotifyRefresh, kNotifyStop,
                                             kNotifyRefresh}));
    EXPECT_EQ(Dbg_Published_Snapshot().pc, 13u);
    EXPECT_EQ(g_RunBusy.load(), 0);
    EXPECT_EQ(g_AutoRunning.load(), 0);
}

TEST_F(Commands, AnimationEndsOnAStopRequest)
{
    const std::string file = mainFile();
    Dbg_Set_Pc_To_Line(file.c_str(), 8);
    Dbg_Start_Animate(0);
    Dbg_Request_Stop();
    settle();
    EXPECT_EQ(g_RunBusy.load(), 0);
    EXPECT_EQ(g_AutoRunning.load(), 0);
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
}

// ---------------------------------------------------------------------------------------------
// Program words changed during a session

class RomPatches : public Commands {
protected:
    void SetUp() override
    {
        Commands::SetUp();
        g_DebugSession = 1;
    }

    static void patch(std::uint32_t address, std::int32_t word)
    {
        std::int32_t value = word;
        Dbg_Patch_Rom_Word(address, &value);
    }
};

TEST_F(RomPatches, TheOldWordWrittenBackLeavesTheList)
{
    const std::uint16_t old = Asm_Rom_Word(9);
    patch(9, 0x1234);
    EXPECT_EQ(Asm_Rom_Word(9), 0x1234);
    EXPECT_TRUE(Dbg_Rom_Word_Patched(9));
    patch(9, 0x4321);
    // The count is in list elements, two per address: the address and the word it held before its
    // first change. The second patch of 9 adds no pair and does not take 0x1234 as the old word,
    // so writing the original back is recognised and removes the pair.
    EXPECT_EQ(g_RomPatchCount, 2);
    patch(9, old);
    EXPECT_EQ(g_RomPatchCount, 0);
    EXPECT_FALSE(Dbg_Rom_Word_Patched(9));
    EXPECT_EQ(Asm_Rom_Word(9), old);
}

// The ROM Code page writes through the patches: the changed word reads as changed until the
// session's end puts the old word back.
TEST_F(RomPatches, TheRomCodePageWritesPatches)
{
    Dbg_Reset_Command();
    settle();
    const std::int32_t old = Asm_Rom_Word(9);
    std::int32_t value = 0x1234;
    int operation = kMemOpWrite;
    Dbg_Access_Rom(9, &value, &operation, nullptr);
    EXPECT_EQ(value, 0x1234);
    operation = kMemOpRead;
    Dbg_Access_Rom(9, &value, &operation, nullptr);
    // operation works both ways: it passes the request in and comes back as 2 for a word in the
    // patch list.
    EXPECT_EQ(operation, 2);
    Dbg_Stop_Debugging();
    EXPECT_EQ(Asm_Rom_Word(9), old);
}

TEST_F(RomPatches, AFullListRefusesANewAddressOnly)
{
    // 128 addresses at two elements each fill the list's 256. Address 200 then needs a new pair
    // and is refused with its word untouched, while 5 already has one and can still change.
    for (std::uint32_t a = 0; a < 128; ++a)
        patch(a, 0x3000 + static_cast<std::int32_t>(a));
    EXPECT_EQ(g_RomPatchCount, 256);
    const std::uint16_t before = Asm_Rom_Word(200);
    patch(200, 0x7777);
    EXPECT_EQ(Asm_Rom_Word(200), before);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Too much ROM Code be changed"});
    patch(5, 0x5555);
    EXPECT_EQ(Asm_Rom_Word(5), 0x5555);
}

TEST_F(RomPatches, BeyondTheRomNothingIsWritten)
{
    std::int32_t value = 0x1234;
    Dbg_Patch_Rom_Word(*g_RomSizePtr, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(g_RomPatchCount, 0);
}

TEST_F(RomPatches, TheSessionsEndPutsEveryWordBack)
{
    const std::uint16_t words[] = {Asm_Rom_Word(8), Asm_Rom_Word(9), Asm_Rom_Word(10)};
    patch(8, 0x1111);
    patch(9, 0x2222);
    patch(10, 0x3333);
    patch(8, words[0]);   // the middle of the list takes the last pair
    // Before the last patch the list holds 8, 9, 10. Writing back the word of 8 moves the pair of
    // 10 into the first place, leaving 10, 9, so the session's end has two words left to restore.
    EXPECT_EQ(g_RomPatches[0], 10);
    // Raised by hand so that its fall is visible: restoring words clears this flag and
    // g_DebugReady.
    g_IceImageValid = 1;
    Dbg_End_Session();
    EXPECT_EQ(Asm_Rom_Word(8), words[0]);
    EXPECT_EQ(Asm_Rom_Word(9), words[1]);
    EXPECT_EQ(Asm_Rom_Word(10), words[2]);
    EXPECT_EQ(g_RomPatchCount, 0);
    EXPECT_EQ(g_IceImageValid.load(), 0);
    EXPECT_EQ(g_DebugReady.load(), 0);
    // An empty list leaves the flags as they are.
    g_DebugSession = 1;
    g_DebugReady = 1;
    g_IceImageValid = 1;
    Dbg_Restore_Rom_Patches();
    EXPECT_EQ(g_DebugReady.load(), 1);
    EXPECT_EQ(g_IceImageValid.load(), 1);
}

TEST_F(RomPatches, TheNextConnectRestoresTheWords)
{
    Dbg_Reset_Command();
    settle();
    const std::uint16_t old = Asm_Rom_Word(9);
    patch(9, 0x0000);
    Dbg_Reset_Command();
    settle();
    EXPECT_EQ(Asm_Rom_Word(9), old);
    EXPECT_EQ(g_RomPatchCount, 0);
    EXPECT_EQ(g_DebugReady.load(), 1);
    EXPECT_EQ(g_DebugSession.load(), 1);
}

TEST_F(RomPatches, ShowRomSourceShowsANearEarlierLine)
{
    std::vector<std::uint32_t> shown;
    DBG_SESSION_HOST host;
    host.showSourcePos = [&shown](const SRC_POS& pos) { shown.push_back(pos.line); };
    Dbg_Install_Session_Host(host);
    Dbg_Show_Rom_Source(10);   // CALL on line 5, the word before on line 4
    Dbg_Show_Rom_Source(8);    // RETI on line 3, the word before without a line
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{4, 3}));
    EXPECT_EQ(g_ShownRomPos.line, 3u);
}

// A line inserted above line 4 and line 7 deleted: the records and the symbols' definitions of
// the file follow; line 0 and the lines of other files stay.
TEST_F(RomPatches, TheRemapRenumbersRecordsAndSymbols)
{
    const int file = Asm_Src_Pos_At(9)->file;
    std::vector<int> table(12);
    for (int line = 1; line < 12; ++line)
        table[static_cast<std::size_t>(line)] = line < 4 ? line : line + 1;
    table[7] = 0;
    Dbg_Remap_Source_Lines(file + 1, table.data(), 12);
    EXPECT_EQ(Asm_Src_Pos_At(9)->line, 4u);
    Dbg_Remap_Source_Lines(file, table.data(), 12);
    EXPECT_EQ(Asm_Src_Pos_At(0)->line, 1u);
    EXPECT_EQ(Asm_Src_Pos_At(9)->line, 5u);
    EXPECT_EQ(Asm_Src_Pos_At(12)->line, 0xFFFFFFFEu);
    EXPECT_EQ(Asm_Src_Pos_At(15)->line, 10u);
    const SYMBOL_ENTRY* start = Asm_Find_Symbol("start", false).symbol;
    ASSERT_NE(start, nullptr);
    // defPos packs two values: the line in the low 20 bits, the file number above them.
    EXPECT_EQ(start->defPos & 0xFFFFF, 5u);
    EXPECT_EQ(static_cast<int>(start->defPos >> 20), file);
    EXPECT_EQ(Asm_Find_Symbol("spin", false).symbol->defPos & 0xFFFFF, 9u);
}

}  // namespace
