// The port model: port writes with their output latches, the outside levels of the pins by
// direction and pull-up, the falling edges that request the external interrupts, what an
// instruction reads back from a port, and the pin stimulus taking a pin back when its direction
// changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/pin_stimulus.h"
#include "support/sim_program.h"
#include "support/temp_folder.h"

namespace {

using kvxtest::Core;
using kvxtest::SimProgram;

constexpr int kModeBase = 0xC0;
constexpr int kPullBase = 0xE0;
constexpr int kPortBase = 0xD0;

enum Kind { NotDriven = 0, High = 1, Low = 2, ForcedHigh = 4, ForcedLow = 5 };

class Ports : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = g_SimPinWriteHook;
        program_.load(Core::Standard, "NOP");
    }
    void TearDown() override
    {
        g_SimPinWriteHook = saved_;
        g_DebugState = 0;
    }

    // The pin-stimulus hook replaced by a recorder of (port, changed bits).
    static void recordHook()
    {
        s_calls.clear();
        g_SimPinWriteHook = [](int port, int changed) { s_calls.push_back({port, changed}); };
    }

    static std::vector<std::pair<int, int>> s_calls;
    void (*saved_)(int, int) = nullptr;
    SimProgram program_;
};
std::vector<std::pair<int, int>> Ports::s_calls;

// One outside level given to a pin, with the direction, pull-up and latch of its port, and what
// the pin then reads and how it counts as driven.
struct PinCase {
    const char* label;
    Core core;
    int pin;
    int mode, pullUp, latch, cellBefore;
    int kind;
    int kindAfter, cellAfter;
};

std::ostream& operator<<(std::ostream& out, const PinCase& c)
{
    return out << c.label;
}

const PinCase kPinCases[] = {
    // label                          core  pin  mode  pull  latch cell  kind    after  cell
    {"InputDrivenHigh", Core::Standard, 10, 0x00, 0x00, 0xFF, 0x00, High, High, 0x04},
    {"InputDrivenLow", Core::Standard, 10, 0x00, 0x00, 0xFF, 0xFF, Low, Low, 0xFB},
    {"ForcedHighReadsOne", Core::Standard, 10, 0x00, 0x00, 0x00, 0x00, ForcedHigh, ForcedHigh,
     0x04},
    {"ForcedLowReadsZero", Core::Standard, 10, 0x00, 0x00, 0xFF, 0xFF, ForcedLow, ForcedLow,
     0xFB},
    {"FloatingWithPullUpReadsOne", Core::Standard, 10, 0x00, 0x04, 0xFF, 0x00, NotDriven, High,
     0x04},
    {"FloatingKeepsItsLevelHigh", Core::Standard, 10, 0x00, 0x00, 0xFF, 0x04, NotDriven,
     NotDriven, 0x04},
    {"FloatingKeepsItsLevelLow", Core::Standard, 10, 0x00, 0x00, 0xFF, 0x00, NotDriven,
     NotDriven, 0x00},
    {"OutputShowsItsLatchHigh", Core::Standard, 10, 0x04, 0x00, 0xFF, 0x00, Low, ForcedHigh,
     0x04},
    {"OutputShowsItsLatchLow", Core::Standard, 10, 0x04, 0x00, 0xFB, 0xFF, High, ForcedLow,
     0xFB},
    {"StandardP0FollowsTheOutsideEvenAsOutput", Core::Standard, 2, 0x04, 0x00, 0xFF, 0xFF, Low,
     Low, 0xFB},
    {"WideP0OutputShowsItsLatch", Core::Wide, 2, 0x04, 0x00, 0xFF, 0x00, Low, ForcedHigh, 0x04},
};

class PinLevels : public ::testing::TestWithParam<PinCase> {
protected:
    SimProgram program_;
};

TEST_P(PinLevels, PinReadsAsDirectionPullUpAndLatchSay)
{
    const PinCase& c = GetParam();
    program_.load(c.core, "NOP");
    const int port = c.pin >> 3;
    g_SimRam[kModeBase + port] = c.mode;
    g_SimRam[kPullBase + port] = c.pullUp;
    g_PortLatch[port] = c.latch;
    g_SimRam[kPortBase + port] = c.cellBefore;
    Sim_Set_Pin(c.pin, c.kind);
    EXPECT_EQ(Sim_Get_Pin_Kind(c.pin), c.kindAfter);
    EXPECT_EQ(g_SimRam[kPortBase + port] & 0xFF, c.cellAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, PinLevels, ::testing::ValuesIn(kPinCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Ports, PinsOutsideThePortOrTheChipAreIgnored)
{
    g_PortPins[2] = 4;
    g_SimRam[kPortBase + 2] = 0x0F;
    Sim_Set_Pin(2 * 8 + 5, Low);   // bit 5 of a four-pin port
    EXPECT_EQ(g_SimRam[kPortBase + 2], 0x0F);
    EXPECT_EQ(Sim_Get_Pin_Kind(2 * 8 + 5), NotDriven);
    Sim_Set_Pin(64, Low);
    Sim_Set_Pin(-1, Low);
    EXPECT_EQ(Sim_Get_Pin_Kind(64), NotDriven);
}

// A falling edge on P0.0 to P0.2 requests its interrupt when it is enabled and implemented.
struct EdgeCase {
    int bit;
    int before;      // P0 before
    int inten;
    int intrq;       // INTRQ after
};

TEST_F(Ports, FallingEdgeOnP0RequestsItsExternalInterrupt)
{
    const EdgeCase cases[] = {
        {1, 0xFF, 0x02, 0x02},   // high to low, enabled
        {1, 0xFF, 0x00, 0x00},   // not enabled
        {1, 0xFD, 0x02, 0x00},   // already low: no edge
        {3, 0xFF, 0x08, 0x00},   // P0.3 has no external interrupt
    };
    for (const EdgeCase& c : cases) {
        g_SimRam[kPortBase] = c.before;
        *g_RegInten = static_cast<std::uint8_t>(c.inten);
        *g_RegIntrq = 0;
        Sim_Set_Pin(c.bit, Low);
        EXPECT_EQ(*g_RegIntrq & 0xFF, c.intrq) << "bit " << c.bit << " before " << c.before;
    }
}

TEST_F(Ports, WriteFlipsTheOutputPinsWhoseLatchChanged)
{
    recordHook();
    g_SimRam[kModeBase + 1] = 0x0F;   // low half output
    g_PortLatch[1] = 0xFF;
    g_SimRam[kPortBase + 1] = 0xFF;
    Sim_Port_Write(1, 0x3C);
    EXPECT_EQ(g_PortLatch[1], 0x3C);
    EXPECT_EQ(g_SimRam[kPortBase + 1] & 0xFF, 0xFC) << "only output bits 0 and 1 changed";
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0], (std::pair<int, int>{1, 0x03}));
}

TEST_F(Ports, WriteThatChangesNoOutputSetsTheMissingPins)
{
    recordHook();
    g_PortPins[1] = 4;
    g_PortPinMasks[1] = 0x0F;
    g_SimRam[kModeBase + 1] = 0x00;   // all input
    g_SimRam[kPortBase + 1] = 0x05;
    Sim_Port_Write(1, 0x00);
    EXPECT_EQ(g_PortLatch[1], 0xF0) << "unimplemented latch bits read 1";
    EXPECT_EQ(g_SimRam[kPortBase + 1] & 0xFF, 0xF5) << "inputs keep the outside level";
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(Ports, LowP0WriteWakesACoreInHaltStop)
{
    g_DebugState = kDbgHaltStopped;
    g_SimRam[kModeBase] = 0x00;
    Sim_Port_Write(0, 0xFE);
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
    g_DebugState = kDbgHaltStopped;
    Sim_Port_Write(0, 0xFF);
    EXPECT_EQ(g_DebugState.load(), kDbgHaltStopped) << "all ones wake nothing";
}

TEST_F(Ports, ModeAndPullUpWritesTellThePinStimulusWhatChanged)
{
    program_.load(Core::Standard,
                  "MOV A,#0Fh\nB0MOV 0C1h,A\nB0MOV 0C1h,A\nMOV A,#3\nB0MOV 0E1h,A");
    recordHook();
    SimProgram::steps(5);
    EXPECT_EQ(g_PortModeShadow[1], 0x0F);
    EXPECT_EQ(g_PortPullShadow[1], 0x03);
    EXPECT_EQ(s_calls, (std::vector<std::pair<int, int>>{{1, 0x0F}, {1, 0x03}}))
        << "an unchanged mode tells nothing";
}

// An instruction reads a port's level, not its latch, and marks the port as touched for the
// trace; a write goes through the latch.
TEST_F(Ports, InstructionReadsThePinsAndWritesTheLatch)
{
    program_.load(Core::Standard,
                  "MOV A,#0F0h\nB0MOV 0C1h,A\nMOV A,#5Ah\nB0MOV 0D1h,A\nB0MOV A,0D1h");
    SimProgram::steps(2);
    Sim_Set_Pin(8 + 0, High);   // inputs driven from outside: 0101
    Sim_Set_Pin(8 + 1, Low);
    Sim_Set_Pin(8 + 2, High);
    Sim_Set_Pin(8 + 3, Low);
    g_PortTouched = 0;
    SimProgram::steps(2);
    EXPECT_EQ(g_PortLatch[1], 0x5A);
    EXPECT_EQ(g_PortTouched, 1);
    SimProgram::step();
    EXPECT_EQ(g_SimAcc & 0xFF, 0x55) << "outputs show the latch 0101, inputs the pins 0101";
}

// A stimulus that ties P1.0 low: while the pin is an output it shows its latch; back to input,
// the stimulus drives it again.
TEST_F(Ports, PinStimulusTakesThePinBackWhenItTurnsInput)
{
    kvxtest::TempFolder folder("ports");
    std::ofstream(folder.path() / "MAIN.PIN") << "P10 VSS TRUE\n";
    program_.load(Core::Standard, "MOV A,#1\nB0MOV 0C1h,A\nB0MOV 0D1h,A\nMOV A,#0\nB0MOV 0C1h,A");
    Sim_Load_Pin_File((folder.path() / "MAIN.ASM").string());
    Sim_Stim_Reapply();
    EXPECT_EQ(Sim_Get_Pin_Kind(8), ForcedLow);
    SimProgram::steps(3);
    EXPECT_EQ(Sim_Get_Pin_Kind(8), ForcedHigh) << "the output shows latch 1";
    EXPECT_EQ(g_SimRam[kPortBase + 1] & 1, 1);
    SimProgram::steps(2);
    EXPECT_EQ(Sim_Get_Pin_Kind(8), ForcedLow);
    EXPECT_EQ(g_SimRam[kPortBase + 1] & 1, 0);
    kvx::resetPinStimulus();
}

}  // namespace
