// Run control on the emulator through the board model running the program with the simulator's
// executors: steps, Step Over a call, Go to a break word, a stop request, and the trace review,
// on the command-mode design and an older one, through the emulator's debug target.
#include "ice/ice_rig.h"

#include "asm/arena.h"
#include "board/board_fixture.h"
#include "board/sim_core_cpu.h"
#include "ice/break_slots.h"
#include "ice/ev_chip_data.h"
#include "ice/ev_connect.h"
#include "ice/ev_program.h"
#include "ice/ev_run.h"
#include "ice/ice_target.h"
#include "support/sim_program.h"

namespace {

// 0 NOP; 1 NOP; 2 MOV A,#3; 3 MOV 20h,A; 4 INCMS 21h; 5 NOP; 6 DECMS 20h; 7 JMP 4; 8 NOP;
// 9 JMP 8. The older designs report the PC one ahead, except that a reported 8 is the interrupt
// entry: no stop of these tests falls on address 7.
constexpr const char* kCounting = "NOP\nNOP\nMOV A,#3\nMOV 20h,A\nloop:\nINCMS 21h\nNOP\n"
                                  "DECMS 20h\nJMP loop\ndone:\nNOP\nJMP done";
// 0 CALL 3; 1 NOP; 2 JMP 2; 3 INCMS 21h; 4 RET.
constexpr const char* kCalling = "CALL count\nNOP\nhere:\nJMP here\ncount:\nINCMS 21h\nRET";

int g_breakAt = -1;
int stopAtBreak(std::uint32_t pc)
{
    return static_cast<int>(pc) == g_breakAt ? 1 : 0;
}

class IceRun : public kvxtest::IceRig, public ::testing::WithParamInterface<int> {
protected:
    void start(const char* source)
    {
        program.load(kvxtest::Core::Standard, source);
        kvx::installIceDispatcher();
        g_EvPowerMode = 0;
        g_IceLoadMode = 1;
        kvx::board::EvBoard& board = attachBoard(kvx::board::readyBoard(GetParam()));
        board.setCpu(std::make_unique<kvx::board::SimCoreCpu>());
        bench.recording = false;
        g_IceKind = ICE_KIND_NONE;
        // The connect configures the ICE FPGA again unless a line probe found the board.
        writeBitstream("BIT", g_IceModelTable[static_cast<std::size_t>(GetParam() - 1)].configFile,
                       board.designIdWord(), 200);
        writeBitstream("BIT_FILE/Tamo_Plus2", g_ChipName + ".BIT", 0x0101, 100);
        ASSERT_TRUE(target.connect({})) << joined();
        target.reset();
        // The connect of the command-mode design fills the RAM with random bytes.
        target.writeDataByte(0x21, 0);
        messages.clear();
        g_breakAt = -1;
    }
    void TearDown() override
    {
        kvx::installIceLink({});
        IceRig::TearDown();
    }
    std::string joined() const
    {
        std::string all;
        for (const std::string& m : messages)
            all += m + "|";
        return all;
    }
    // A breakpoint of the debugger: the break word in program RAM and its mark in the records.
    void breakAt(std::uint32_t address)
    {
        Asm_Src_Pos_At(address)->attr = 77;
        Ice_Patch_Break_Word(address, 1);
        g_breakAt = static_cast<int>(address);
    }
    kvx::board::EvBoard& board() { return *boards.back(); }

    kvxtest::SimProgram program;
    kvx::IceTarget target;
};

TEST_P(IceRun, StepsOneLineAtATime)
{
    start(kCounting);
    EXPECT_EQ(target.pc(), 0u);
    for (std::uint32_t next = 1; next <= 3; ++next) {
        EXPECT_EQ(target.run(kvx::RunMode::StepInto, stopAtBreak), kvx::StopReason::None);
        EXPECT_EQ(target.pc(), next);
    }
    EXPECT_EQ(target.accumulator(), 3);
    target.run(kvx::RunMode::StepInto, stopAtBreak);
    EXPECT_EQ(target.pc(), 4u);
    EXPECT_EQ(target.readDataByte(0x20).value, 3);
    EXPECT_TRUE(target.readDataByte(0x20).real);
    EXPECT_TRUE(messages.empty()) << joined();
}

TEST_P(IceRun, GoStopsAtABreakWord)
{
    start(kCounting);
    breakAt(8);
    EXPECT_EQ(board().programWord(8), 0x0010);
    EXPECT_EQ(target.run(kvx::RunMode::Go, stopAtBreak), kvx::StopReason::Breakpoint);
    EXPECT_EQ(target.pc(), 8u) << joined();
    EXPECT_EQ(target.readDataByte(0x21).value, 3);
    EXPECT_TRUE(messages.empty()) << joined();
    // Go again from the breakpoint: the loop at "done" passes it again.
    EXPECT_EQ(board().programWord(8), 0x0010);
    EXPECT_EQ(target.run(kvx::RunMode::Go, stopAtBreak), kvx::StopReason::Breakpoint);
    EXPECT_EQ(target.pc(), 8u);
}

TEST_P(IceRun, GoStopsAtAHardwareRangeSlotAndAPassCount)
{
    start(kCounting);
    // A breakpoint on the line of the NOP at address 5, in a range slot.
    const SRC_POS at5 = *Asm_Src_Pos_At(5);
    const int file = at5.file;
    const int line = static_cast<int>(at5.line);
    int range = 0;
    ASSERT_EQ(Ice_Set_Hw_Line_Break(file, line, &range), 1) << joined();
    g_breakAt = 5;
    EXPECT_EQ(target.run(kvx::RunMode::Go, stopAtBreak), kvx::StopReason::Breakpoint);
    EXPECT_EQ(target.pc(), 5u) << joined();
    EXPECT_EQ(board().lastStop(), kvx::board::StopKind::RangeSlot);
    EXPECT_EQ(target.readDataByte(0x21).value, 1);
    Ice_Clear_Line_Break(file, line);
    Ice_Reset_Breaks(1);
    // The third pass of address 5 stops.
    target.reset();
    target.writeDataByte(0x21, 0);
    g_breakAt = -1;
    int slot = 0;
    ASSERT_EQ(Ice_Set_Hw_Count_Break(file, line, &slot), 1) << joined();
    Ice_Load_Break_Counter(3);
    EXPECT_EQ(target.run(kvx::RunMode::Go, stopAtBreak), kvx::StopReason::Breakpoint);
    EXPECT_EQ(target.pc(), 5u);
    EXPECT_EQ(board().lastStop(), kvx::board::StopKind::PassCount);
    EXPECT_EQ(target.readDataByte(0x21).value, 3);
}

TEST_P(IceRun, StepOverRunsTheCalledRoutine)
{
    start(kCalling);
    EXPECT_EQ(target.run(kvx::RunMode::StepOver, stopAtBreak), kvx::StopReason::None);
    EXPECT_EQ(target.pc(), 1u);
    EXPECT_EQ(target.readDataByte(0x21).value, 1);
    EXPECT_TRUE(messages.empty()) << joined();
}

TEST_P(IceRun, StopRequestEndsTheRun)
{
    start(kCounting);
    target.requestStop();
    EXPECT_EQ(target.run(kvx::RunMode::Go, stopAtBreak), kvx::StopReason::Request);
    EXPECT_FALSE(board().running());
}

TEST_P(IceRun, TraceReviewGoesBackAndReturnsToTheLivePc)
{
    start(kCounting);
    breakAt(8);
    ASSERT_EQ(target.run(kvx::RunMode::Go, stopAtBreak), kvx::StopReason::Breakpoint);
    if (!Ice_Ev_Has_Trace())
        GTEST_SKIP() << "this design records no trace";
    ASSERT_NE(g_TraceCount, 0u);
    Ice_Trace_Move(-1);
    EXPECT_EQ(g_IceReviewing, 1);
    // The newest entry stands for the live state: one step back shows the instruction before
    // the last one executed.
    EXPECT_EQ(g_IcePc, 5u);
    Ice_Trace_Move(-2000);
    EXPECT_EQ(g_IcePc, 0u) << "the oldest entry";
    Ice_Trace_Move(2000);
    EXPECT_EQ(g_IceReviewing, 0);
    EXPECT_EQ(g_IcePc, 8u);
}

TEST_P(IceRun, BoardThatStopsAnsweringEndsTheSessionWithItsMessage)
{
    start(kCounting);
    board().faults.silent = true;
    EXPECT_EQ(target.run(kvx::RunMode::StepInto, stopAtBreak), kvx::StopReason::Error);
    EXPECT_FALSE(messages.empty());
    EXPECT_EQ(g_IceActive, 0);
    EXPECT_EQ(g_StopRequest, 1);
    EXPECT_FALSE(target.readDataByte(0x20).real && g_EvType != 17);
}

INSTANTIATE_TEST_SUITE_P(Designs, IceRun, ::testing::Values(1, 8),
                         [](const auto& info) { return "row" + std::to_string(info.param); });

}  // namespace
