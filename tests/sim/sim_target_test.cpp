// The simulator as a debug target: data bytes with their real-cell status, ROM words, the PC
// and accumulator, runs with their stop test and the reason they end, the stop request from
// another thread, and the snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "services/debugger_services.h"
#include "sim/sim_target.h"
#include "support/sim_program.h"

namespace {

using kvxtest::Core;

const char* const kProgram =
    "        MOV     A,#5\n"          // 0
    "        B0MOV   20h,A\n"         // 1
    "        INCMS   21h\n"           // 2
    "        NOP\n"                   // 3: a breakpoint line in the tests that mark it
    "forever: B0BSET  0CAh.6\n"      // 4: the watchdog is cleared on every round
    "        JMP     forever\n";
constexpr std::uint32_t kMark = 3;
constexpr std::uint32_t kForever = 4;

int stopAtMarks(std::uint32_t)
{
    return 1;
}

class SimTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_.load(Core::Standard, kProgram);
        kvxtest::openStoppedSession();
        kvx::TargetConfig config;
        config.highClockHz = 895000;
        config.lowClockHz = 8192;
        config.warnMovr = 1;
        ASSERT_TRUE(target_.connect(config));
    }
    void TearDown() override
    {
        Asm_Src_Pos_At(kMark)->attr = 3;
        kvxtest::closeSession();
    }

    kvxtest::SimProgram program_;
    kvx::SimTarget target_;
};

TEST_F(SimTargetTest, ConnectTakesTheConfigurationAndResetsTheChip)
{
    EXPECT_EQ(g_HighClockHz, 895000);
    EXPECT_EQ(g_LowClockHz, 8192);
    EXPECT_EQ(g_WarnMovr, 1);
    EXPECT_EQ(target_.pc(), 0u);
    EXPECT_EQ(target_.snapshot().cycles, 0u);
}

// Every kind of data address: a RAM cell, a register, the PC bytes, and addresses the chip
// lacks, which read 0 and take no write.
TEST_F(SimTargetTest, DataBytesTellRealCellsFromMissingOnes)
{
    target_.setPc(0x1234);
    EXPECT_EQ(target_.readDataByte(0xCE).value, 0x34);
    EXPECT_EQ(target_.readDataByte(0xCF).value, 0x12);
    struct Case {
        int address;
        bool real;
        int reads;   // -1: what was written
    } const cases[] = {
        {0x20, true, -1},    // RAM
        {0x7F, true, -1},    // the last RAM cell below the registers
        {0x84, true, -1},    // Y
        {0xCE, true, -1},    // PCL: the PC's low byte, written into the PC
        {0xCF, true, -1},    // PCH
        {0x180, false, 0},   // beyond the test chip's 256 bytes of RAM
        {0x3000, false, 0},
    };
    for (const Case& c : cases) {
        const bool written = target_.writeDataByte(c.address, 0x5A);
        const kvx::DataByte byte = target_.readDataByte(c.address);
        EXPECT_EQ(byte.real, c.real) << std::hex << c.address;
        EXPECT_EQ(byte.value, c.reads < 0 ? 0x5A : c.reads) << std::hex << c.address;
        if (c.reads < 0)
            EXPECT_TRUE(written) << std::hex << c.address;
        if (!c.real)
            EXPECT_FALSE(written) << std::hex << c.address;
    }
    EXPECT_EQ(g_SimRam[0x20] & 0xFF, 0x5A);
    EXPECT_EQ(target_.pc(), 0x5A5Au);
}

TEST_F(SimTargetTest, PcBytesWrittenMoveThePc)
{
    target_.setPc(0x0102);
    ASSERT_TRUE(target_.writeDataByte(0xCE, 0x03));
    EXPECT_EQ(target_.pc(), 0x0103u);
}

TEST_F(SimTargetTest, RomWordsUpToTheImageEnd)
{
    EXPECT_EQ(target_.readRomWord(0), g_RomImage[0]);
    EXPECT_TRUE(target_.writeRomWord(0x7FFFF, 0xBEEF));
    EXPECT_EQ(target_.readRomWord(0x7FFFF), 0xBEEF);
    g_RomImage[0x7FFFF] = 0;
    EXPECT_FALSE(target_.writeRomWord(0x80000, 1));
    EXPECT_EQ(target_.readRomWord(0x80000), 0);
}

// A run's end: its reason, and the snapshot of the state it left.
TEST_F(SimTargetTest, RunsEndForTheirReasonAndTheSnapshotShowsTheState)
{
    EXPECT_EQ(target_.run(kvx::RunMode::StepInto, stopAtMarks), kvx::StopReason::None);
    EXPECT_EQ(target_.pc(), 1u);
    EXPECT_EQ(target_.accumulator(), 5);

    Asm_Src_Pos_At(kMark)->attr = 2;   // a breakpoint line
    EXPECT_EQ(target_.run(kvx::RunMode::Go, stopAtMarks), kvx::StopReason::Breakpoint);
    const kvx::TargetSnapshot s = target_.snapshot();
    EXPECT_EQ(s.pc, kMark);
    EXPECT_EQ(s.accumulator, 5);
    EXPECT_EQ(s.stopReason, kvx::StopReason::Breakpoint);
    EXPECT_EQ(s.cycles, g_SimCycles);
    EXPECT_GT(s.cycles, 0u);
    EXPECT_EQ(s.flags, *g_RegPflag);
    EXPECT_EQ(s.ramBank, *g_RegRbank);
    EXPECT_EQ(g_SimRam[0x21] & 0xFF, 1);

    // Without a stop test the breakpoint line does not stop Go: the stop request from another
    // thread ends it on the endless jump.
    std::thread stopper([this] {
        while (g_SimCycles < 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        target_.requestStop();
    });
    const kvx::StopReason reason = target_.run(kvx::RunMode::Go, nullptr);
    stopper.join();
    EXPECT_EQ(reason, kvx::StopReason::Request) << Sim_Error_Text();
    EXPECT_GE(target_.pc(), kForever) << "on the endless loop";

    target_.reset();
    EXPECT_EQ(target_.pc(), 0u);
    EXPECT_EQ(target_.snapshot().cycles, 0u);
}

TEST_F(SimTargetTest, AnErrorStopsTheRunOnTheFailedInstruction)
{
    g_RomImage[kMark] = 0x3900;   // an opcode the standard core's table does not name
    g_SimOpTable[0x39] = Sim_Default_Executor;
    EXPECT_EQ(target_.run(kvx::RunMode::Go, stopAtMarks), kvx::StopReason::Error);
    EXPECT_EQ(target_.pc(), kMark);
}

}  // namespace
