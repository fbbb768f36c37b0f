// Programs run on the simulator from assembled sources: simulated time, the timers, the
// watchdog, interrupts with RETI, the stack limits of both cores with their stop texts, PUSH and
// POP, and MOVC with its check of the word it reads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/errors.h"
#include "support/sim_program.h"

namespace {

using kvxtest::Core;
using kvxtest::SimProgram;
using kvxtest::watchdogRateLayout;

// Fixture for the tests below. It owns one loaded program, while the simulator's own state sits in
// globals such as g_SimRam, g_Pc and g_SimCycles, so tests can set or read it directly between
// steps.
class Scenario : public ::testing::Test {
protected:
    // Steps until a stop is requested or the limit of steps is reached; returns the steps run.
    static int runUntilStop(int limit)
    {
        for (int i = 0; i < limit; ++i) {
            SimProgram::step();
            if (g_StopRequest) return i + 1;
        }
        return limit;
    }
    SimProgram program_;
};

TEST_F(Scenario, MillisecondsFollowTheHighClockWithTheRemainderCarried)
{
    program_.load(Core::Standard, "NOP");
    for (int i = 0; i < 894; ++i) Sim_Clock_Tick();
    EXPECT_EQ(g_SimElapsedMs, 0u);
    Sim_Clock_Tick();
    EXPECT_EQ(g_SimElapsedMs, 1u) << "895,000 cycles a second: 895 cycles a millisecond";
    // 894 + 1 + 895 * 999 ticks make exactly 895,000, so a single lost cycle would leave the clock
    // at 999 ms.
    for (int i = 0; i < 895 * 999; ++i) Sim_Clock_Tick();
    EXPECT_EQ(g_SimElapsedMs, 1000u);
    EXPECT_EQ(g_SimCycles, 895000u);
}

// Bit 4 of C9h enables the request and bit 4 of C8h holds it. The counter starts at FEh so that
// two counts reach the wrap.
TEST_F(Scenario, TimerZeroWrapsAndRequestsItsInterrupt)
{
    program_.load(Core::Standard,
                  "MOV A,#0FEh\nB0MOV 0D9h,A\nB0BSET 0C9h.4\n"
                  "MOV A,#0F0h\nB0MOV 0D8h,A\nNOP\nNOP\nNOP\nNOP");
    // The fifth step is the mode write, whose own cycle is the first of the prescaler. The second
    // cycle brings FFh in step 6 and the fourth brings 00h in step 8, so the checks after steps 7
    // and 8 stand on either side of the wrap.
    SimProgram::steps(5);   // rate 7 (prescale 2) starts counting with the mode write's cycle
    EXPECT_EQ(SimProgram::ram(0xD9), 0xFE);
    SimProgram::steps(2);
    EXPECT_EQ(SimProgram::ram(0xD9), 0xFF);
    EXPECT_EQ(SimProgram::ram(0xC8) & 0x10, 0);
    SimProgram::step();
    EXPECT_EQ(SimProgram::ram(0xD9), 0x00) << "four cycles after the mode write";
    EXPECT_EQ(SimProgram::ram(0xC8) & 0x10, 0x10);
}

// The same timer mode with C9h bit 4 left clear. Starting from FFh, one count within the three
// cycles from the mode write on is enough to wrap, so the zero counter proves that the overflow
// did happen.
TEST_F(Scenario, TimerZeroWithoutItsEnableRequestsNothing)
{
    program_.load(Core::Standard, "MOV A,#0FFh\nB0MOV 0D9h,A\nMOV A,#0F0h\nB0MOV 0D8h,A\nNOP\nNOP",
                  watchdogRateLayout);
    SimProgram::steps(6);
    EXPECT_EQ(SimProgram::ram(0xD9), 0x00);
    EXPECT_EQ(SimProgram::ram(0xC8) & 0x10, 0);
}

TEST_F(Scenario, AutoReloadedCounterWrapsToItsReloadValue)
{
    // TC0: enable, rate 7, auto-reload; TC0R lies at 0xCD.
    program_.load(Core::Standard,
                  "MOV A,#0FFh\nB0MOV 0DBh,A\nB0BSET 0C9h.5\nMOV A,#0F4h\nB0MOV 0DAh,A\n"
                  "NOP\nNOP");
    // Stored straight into the image before any step, so the value is in place when the counter
    // wraps at the second cycle after it starts.
    g_SimRam[0xCD] = 0x80;
    SimProgram::steps(7);
    EXPECT_EQ(SimProgram::ram(0xDB), 0x80) << "reloaded, not 0";
    EXPECT_EQ(SimProgram::ram(0xC8) & 0x20, 0x20);
}

// The program sets the enable and the request first and the global enable in DFh last, so the
// entry falls at a known place: between the instruction at 123h and the NOP at 124h.
TEST_F(Scenario, InterruptEntryPushesThePcAndRetiReturns)
{
    program_.load(Core::Standard,
                  "JMP START\nORG 8\nB0BCLR 0C8h.4\nRETI\n"
                  "START: B0BSET 0C9h.4\nB0BSET 0C8h.4\nJMP L\nORG 123h\nL: B0BSET 0DFh.7\n"
                  "M: NOP\nJMP M");
    SimProgram::steps(5);
    ASSERT_EQ(g_Pc, 0x124u);
    const std::uint32_t before = g_SimCycles;
    SimProgram::step();   // the pending request is taken before M's NOP
    EXPECT_EQ(g_Pc, 8u);
    EXPECT_EQ(g_SimCycles - before, 3u);
    EXPECT_EQ(SimProgram::ram(0xDF), 0x7E) << "one level used, global enable cleared";
    // FEh holds the low byte and FFh the high byte of the return address: 24h | 01h << 8 gives
    // 124h. It is the address of the NOP not yet run, so RETI comes back to it.
    EXPECT_EQ(SimProgram::ram(0xFE) | SimProgram::ram(0xFF) << 8, 0x124);
    SimProgram::steps(2);   // clear the request, RETI
    EXPECT_EQ(g_Pc, 0x124u);
    EXPECT_EQ(SimProgram::ram(0xDF), 0xFF) << "stack empty, global enable set again";
    SimProgram::step();
    EXPECT_EQ(g_Pc, 0x125u) << "no second entry once the request is cleared";
}

// Eight calls fill the standard stack without a stop. The request is then raised by hand, so the
// next step tries to enter the interrupt instead of making the ninth call, which would report code
// 0 rather than 2.
TEST_F(Scenario, InterruptWithAFullStackStopsWithItsError)
{
    program_.load(Core::Standard, "L: CALL L");
    SimProgram::steps(8);
    ASSERT_EQ(g_StopRequest, 0);
    g_SimRam[0xC9] = 0x10;
    g_SimRam[0xC8] = 0x10;
    *g_RegStkp |= 0x80;
    SimProgram::step();
    EXPECT_EQ(g_SimErrorCode, 2);
    EXPECT_EQ(Sim_Error_Text(), "Interrupt happen, Stack Over Range !!!");
}

// One program that breaks a stack limit and the state expected right after the stop. Codes 0
// (over) and 1 (under) are shared by both cores; what differs is whether the error or the warning
// flag goes up.
struct StackCase {
    const char* label;
    Core core;
    const char* source;
    int stepsBeforeStop;
    int code;
    bool error;           // an error (else a warning)
    const char* text;
    unsigned pc;
    unsigned cycles;
};

// The cycle figures show whether the stopping instruction was charged. Eight good calls of two
// cycles make 16 and the ninth adds none; seven make 14 on the wide core. An empty RET costs
// nothing on the standard core but two cycles on the wide one.
const StackCase kStackCases[] = {
    {"NinthCallOfTheStandardCore", Core::Standard, "L: CALL L", 9, 0, true,
     "Stack Over Range !!!", 0, 16},
    {"ReturnWithAnEmptyStandardStack", Core::Standard, "RET", 1, 1, true,
     "Stack Under Range !!!", 0, 0},
    {"RetiWithAnEmptyStandardStack", Core::Standard, "RETI", 1, 1, true,
     "Stack Under Range !!!", 0, 0},
    {"EighthCallOfTheWideCore", Core::Wide, "S: CALL S", 8, 0, false, "Stack Over Range !!!",
     0, 14},
    {"ReturnWithAnEmptyWideStack", Core::Wide, "RET\nNOP", 1, 1, false,
     "Stack Under Range !!!", 0, 2},
};

class StackLimit : public Scenario, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackLimit, StopsWithTheTextAndKeepsTheImage)
{
    const StackCase& c = GetParam();
    program_.load(c.core, c.source);
    // The limit of 20 lies above the largest expected count, 9, so a stop that never comes shows
    // up as 20.
    EXPECT_EQ(runUntilStop(20), c.stepsBeforeStop);
    EXPECT_EQ(g_SimErrorCode, c.code);
    EXPECT_EQ(g_SimErrorFlag != 0, c.error);
    EXPECT_EQ(g_SimWarningFlag != 0, !c.error);
    EXPECT_EQ(Sim_Error_Text(), c.text);
    EXPECT_EQ(g_Pc & 0xFFFF, c.pc);
    EXPECT_EQ(g_SimCycles, c.cycles);
    // The stack never leaves the stack registers.
    for (int a = 0x100; a < kSimRamCells; ++a) ASSERT_EQ(g_SimRam[a], 0) << std::hex << a;
}

// The labels become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cores, StackLimit, ::testing::ValuesIn(kStackCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Scenario, WatchdogOverflowsAfterSixteenPeriods)
{
    // OSCM 30h: watchdog period 0x2000 cycles of the high clock.
    program_.load(Core::Standard, "MOV A,#30h\nB0MOV 0CAh,A\nL: JMP L", watchdogRateLayout);
    ASSERT_EQ(g_WdtEnabled, 1) << "code option bit 0 clear enables the watchdog";
    // Every step takes at least one cycle, so a limit of 0x20000 steps covers the 16 * 0x2000 =
    // 0x20000 cycles needed. The returned count is not used; a missing overflow shows in the error
    // code below.
    runUntilStop(0x20000);
    EXPECT_EQ(g_SimErrorCode, 10);
    EXPECT_EQ(Sim_Error_Text(), "Watch dog overflow !!!");
    EXPECT_GE(g_SimCycles, 16u * 0x2000);
    EXPECT_LT(g_SimCycles, 16u * 0x2000 + 2) << "stopped by the step of the 16th period's end";
}

TEST_F(Scenario, WatchdogResetKeepsTheProgramRunning)
{
    program_.load(Core::Standard, "MOV A,#30h\nB0MOV 0CAh,A\nL: B0BSET 0CAh.6\nJMP L",
                  watchdogRateLayout);
    // 0x30000 steps run well past the 0x20000 cycles of an overflow, so reaching the limit shows
    // that the resets in the loop take effect. The loop is far shorter than one period, which is
    // why the count also reads 0.
    EXPECT_EQ(runUntilStop(0x30000), 0x30000);
    EXPECT_EQ(g_WdtCount, 0);
    EXPECT_EQ(SimProgram::ram(0xCA) & 0x40, 0) << "FWDRST reads back 0";
}

TEST_F(Scenario, PushAndPopKeepTheWorkingRegisters)
{
    program_.load(Core::Wide, "PUSH\nB0MOV 80h,#11h\nB0MOV 87h,#1\nPOP\nNOP",
                  [] { g_ChipCaps.PUSH = 1; });
    g_SimRam[0x80] = 0x22;
    SimProgram::steps(3);
    EXPECT_EQ(SimProgram::ram(0x80), 0x11);
    // Without bit 0 in the mask RBANK could not select bank 1, and the check of the bank base
    // would fail for a reason that has nothing to do with PUSH and POP.
    ASSERT_NE(g_RamBankMask & 1, 0);
    EXPECT_EQ(g_SimBankBase, 0x100);
    SimProgram::step();
    EXPECT_EQ(SimProgram::ram(0x80), 0x22);
    EXPECT_EQ(g_SimBankBase, 0) << "the RBANK write routine runs after POP";
    EXPECT_EQ(g_SimCycles, 4u);
}

// The word at 10h comes from DW and reads without complaint, low byte to the accumulator and high
// byte to 82h. The word at 0 is an instruction, so the same MOVC raises code 8. The first read has
// to come first, because its check needs g_StopRequest still at 0.
TEST_F(Scenario, MovcReadsADataWordAndWarnsOnCode)
{
    program_.load(Core::Standard,
                  "B0MOV 83h,#10h\nMOVC\nB0MOV 83h,#0\nMOVC\nNOP\nORG 10h\nDW 1234h");
    SimProgram::steps(2);
    EXPECT_EQ(g_SimAcc, 0x34);
    EXPECT_EQ(SimProgram::ram(0x82), 0x12);
    EXPECT_EQ(g_SimCycles, 3u);
    EXPECT_EQ(g_StopRequest, 0);
    SimProgram::steps(2);
    EXPECT_EQ(g_SimErrorCode, 8);
    EXPECT_EQ(Sim_Error_Text(), "The command access to undefined ROM !!!");
    EXPECT_EQ(g_SimAcc, 0x10) << "the instruction still completes: word B0MOV 83h,#10h";
}

// The pointer's upper bytes are set to 0Fh and FFh, far beyond a program of four words. The read
// must give 0 instead of indexing outside the ROM.
TEST_F(Scenario, MovcPointerFarPastTheImageReadsZeroAndWarns)
{
    program_.load(Core::Standard, "B0MOV 85h,#0Fh\nB0MOV 84h,#0FFh\nMOVC\nNOP");
    SimProgram::steps(3);
    EXPECT_EQ(g_SimAcc, 0);
    EXPECT_EQ(SimProgram::ram(0x82), 0);
    EXPECT_EQ(g_SimErrorCode, 8);
}

TEST_F(Scenario, IndirectWritesThroughAnyRegisterValueStayInTheImage)
{
    // H:L and Y:Z at their largest, RBANK at its largest: every target is inside the image.
    program_.load(Core::Standard,
                  "B0MOV 81h,#0FFh\nB0MOV 80h,#0FFh\nB0MOV 84h,#0FFh\nB0MOV 83h,#0FFh\n"
                  "B0MOV 87h,#0FFh\nMOV A,#55h\nB0MOV 0E6h,A\nB0MOV 0E7h,A\nMOV 0FFh,A\nNOP");
    g_WarnMovr = 1;
    // Nine steps run everything up to the last store, leaving the PC on the NOP at address 9.
    SimProgram::steps(9);
    EXPECT_EQ(g_StopRequest, 0);
    EXPECT_EQ(g_Pc, 9u);
}

TEST_F(Scenario, IpOver16kIsRaisedWhenLeavingTheLastWordOfAPage)
{
    program_.load(Core::Wide, "ORG 3FFFh\nNOP");
    // Execution would start at 0, so the PC is put by hand on 3FFFh, the last word of the first
    // 16K page. The step still completes and moves on to 4000h while the code is raised.
    g_Pc = 0x3FFF;
    SimProgram::step();
    EXPECT_EQ(g_SimErrorCode, 4);
    EXPECT_EQ(Sim_Error_Text(), "IP Over 16K Range !!!");
    EXPECT_EQ(g_Pc, 0x4000u);
}

TEST_F(Scenario, IpOver16kIsRaisedWhenARamCountLeavesTheLastWordOfAPage)
{
    program_.load(Core::Wide, "ORG 3FFFh\nINCMS 20h");
    g_Pc = 0x3FFF;
    // 7 counts up to 8, not to 0, so INCMS does not skip and the PC moves by exactly one word,
    // across the page boundary.
    g_SimRam[0x20] = 7;
    SimProgram::step();
    EXPECT_EQ(g_SimErrorCode, 4);
    EXPECT_EQ(g_SimRam[0x20], 8);
    EXPECT_EQ(g_Pc, 0x4000u);
}

// The pointer starts at 00FFh, so the step after the read has to carry: Z1 goes from FFh to 00h
// and Y1 from 0 to 1. The word ABCDh splits into CDh in the accumulator and ABh in 82h.
TEST_F(Scenario, WideMovcThroughTheSecondPointerAdvancesIt)
{
    program_.load(Core::Wide, "MOV A,#0FFh\nB0MOV 8Ch,A\nMOVC1\nNOP\nORG 0FFh\nDW 0ABCDh");
    SimProgram::steps(3);
    EXPECT_EQ(g_SimAcc, 0xCD);
    EXPECT_EQ(SimProgram::ram(0x82), 0xAB);
    EXPECT_EQ(SimProgram::ram(0x8C), 0x00);
    EXPECT_EQ(SimProgram::ram(0x8D), 0x01) << "the carry moves into Y1";
    EXPECT_EQ(SimProgram::ram(0x8E), 0xF8) << "X1 keeps three bits with the upper five set";
    EXPECT_EQ(g_StopRequest, 0);
}

// SCALL at 0 jumps to 2 and RETLW returns to 1 with 42h in the accumulator, at two cycles each.
// Both instructions are switched on through the chip capabilities while the program loads.
TEST_F(Scenario, WideShortCallAndRetlw)
{
    program_.load(Core::Wide, "SCALL S\nNOP\nS: RETLW 42h", [] {
        g_ChipCaps.SJMP = 1;
        g_ChipCaps.RETLW = 1;
    });
    SimProgram::step();
    EXPECT_EQ(g_Pc, 2u);
    SimProgram::step();
    EXPECT_EQ(g_Pc, 1u);
    EXPECT_EQ(g_SimAcc, 0x42);
    EXPECT_EQ(SimProgram::ram(0xDF) & 7, 7) << "the stack is empty again";
    EXPECT_EQ(g_SimCycles, 4u);
}

// Cycles in which nothing but counting happens are caught up at the next event: the counters
// must read as if every cycle had been worked one by one (a running timer forces that).
struct TimeCase {
    const char* label;
    int oscm;   // watchdog clock and period
};

// GoogleTest prints the parameter through this operator in its messages. It must stay in the
// namespace of its type to be found.
std::ostream& operator<<(std::ostream& out, const TimeCase& c)
{
    return out << c.label;
}

const TimeCase kTimeCases[] = {
    {"WatchdogOnTheCoreClock", 0x30},
    {"WatchdogOnTheLowClock", 0xB0},
    {"LongestPeriod", 0x00},
};

class CountedTime : public Scenario, public ::testing::WithParamInterface<TimeCase> {
protected:
    // A snapshot of the counters that the quiet and the worked run must agree on.
    struct Counters {
        std::uint32_t cycles, ms;
        int timeBase;
        std::uint32_t wdtTicks;
        int wdtCount, error;
        bool operator==(const Counters&) const = default;
    };

    // Called twice within one test, so it relies on load to start the counters afresh; otherwise
    // the second run would go on from the first one's cycles.
    Counters run(bool timerRunning)
    {
        program_.load(Core::Standard, "NOP");
        // The write routine receives only the register address, so the new value has to be staged
        // before the call.
        g_OscmStaging = GetParam().oscm;
        Sim_Oscillator_Write(0xCA);
        if (timerRunning) {
            g_SimRam[0xD8] = 0x80;
            // A direct store into g_SimRam runs no register write routine, so the timer's derived
            // state has to be worked out here for the timer to count.
            Sim_Derive_Timer(0xD8);
        }
        // The loop does not look at g_StopRequest, so both runs tick equally often even if an
        // error is raised on the way. The step back halfway falls in the middle of a quiet
        // stretch, where the catching up must cope with it too.
        for (int i = 0; i < 300007; ++i) {
            Sim_Clock_Tick();
            if (i == 150000) Sim_Clock_Untick();
        }
        kvx::syncSimClock();   // the counters as they stand at the current cycle
        return {g_SimCycles, g_SimElapsedMs, g_TimeBase, g_WdtTicks, g_WdtCount, g_SimErrorCode};
    }
};

TEST_P(CountedTime, ReadsAsIfEveryCycleWereWorked)
{
    const Counters quiet = run(false);
    const Counters worked = run(true);
    EXPECT_EQ(quiet.cycles, worked.cycles);
    EXPECT_EQ(quiet.ms, worked.ms);
    EXPECT_EQ(quiet.timeBase, worked.timeBase);
    EXPECT_EQ(quiet.wdtTicks, worked.wdtTicks);
    EXPECT_EQ(quiet.wdtCount, worked.wdtCount);
    EXPECT_EQ(quiet.error, worked.error);
    // An absolute value, since two runs that are wrong in the same way would still agree. 335 ms
    // need 299,825 cycles and 336 ms need 300,720, so the total lies clearly between them.
    EXPECT_EQ(quiet.ms, 335u) << "300,005 cycles at 895,000 a second";
}


// The core switched to the low clock and back while the counters run: the accumulators that
// are rescaled at each switch must hold what cycle-by-cycle work would have left in them.
TEST_P(CountedTime, ClockSwitchesReadAsIfEveryCycleWereWorked)
{
    const auto run = [this](bool timerRunning) {
        program_.load(Core::Standard, "NOP");
        // Without this bit in the write mask the switch to the low clock would not take. It is set
        // after load in each run.
        g_RegWriteMask[0xCA - kSysRegFirst] |= 0x04;   // FCLKMD: the core may take the low clock
        const auto writeOscm = [](int value) {
            g_OscmStaging = value;
            Sim_Oscillator_Write(0xCA);
        };
        writeOscm(GetParam().oscm);
        if (timerRunning) {
            g_SimRam[0xD8] = 0x80;
            Sim_Derive_Timer(0xD8);
        }
        std::vector<Counters> seen;
        for (int phase = 0; phase < 5; ++phase) {
            // The phases last 20,011, 20,988, 21,965, 22,942 and 23,919 ticks, so the switches
            // fall at differing points within the periods being counted.
            for (int i = 0; i < 20011 + 977 * phase; ++i) Sim_Clock_Tick();
            kvx::syncSimClock();
            seen.push_back({g_SimCycles, g_SimElapsedMs, g_TimeBase, g_WdtTicks, g_WdtCount,
                            g_SimErrorCode});
            // Even phases end with a switch to the low clock and odd ones with a switch back, so
            // phases 1 and 3 run on the low clock. The snapshot is taken before the switch.
            writeOscm(GetParam().oscm | (phase % 2 == 0 ? 0x04 : 0));
        }
        // Guards the comparison itself: if the switches were ignored, both runs would stay on the
        // high clock and agree without testing any rescaling.
        EXPECT_EQ(g_ClockMode, 1) << "the last switch left the core on the low clock";
        return seen;
    };
    const std::vector<Counters> quiet = run(false);
    const std::vector<Counters> worked = run(true);
    // Must be an ASSERT, because the loop indexes both vectors by the size of the first.
    ASSERT_EQ(quiet.size(), worked.size());
    for (std::size_t i = 0; i < quiet.size(); ++i) {
        EXPECT_EQ(quiet[i].cycles, worked[i].cycles) << "phase " << i;
        EXPECT_EQ(quiet[i].ms, worked[i].ms) << "phase " << i;
        EXPECT_EQ(quiet[i].timeBase, worked[i].timeBase) << "phase " << i;
        EXPECT_EQ(quiet[i].wdtTicks, worked[i].wdtTicks) << "phase " << i;
        EXPECT_EQ(quiet[i].wdtCount, worked[i].wdtCount) << "phase " << i;
        EXPECT_EQ(quiet[i].error, worked[i].error) << "phase " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, CountedTime, ::testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Chips whose OSCM has the CPU-mode bits: sleep, refused sleep and the reserved mode.
struct CpuModeCase {
    const char* label;
    int oscm;
    int port0;        // the level of P0's pins
    int code;         // -1 none
    const char* text;
    int stateAfter;   // debugger state after the write, from "stopped" (2)
};

std::ostream& operator<<(std::ostream& out, const CpuModeCase& c)
{
    return out << c.label;
}

// The mode is in bits 3 and 4 of OSCM: 18h sets both, 08h only the lower. The two sleep rows
// differ only in pin 0 of P0, which is low in FEh and turns the halt into a refusal.
const CpuModeCase kCpuModeCases[] = {
    {"ReservedMode", 0x18, 0xFF, 12, "CPU be set at reserved status !!!", 2},
    {"SleepWithALowWakeUpPin", 0x08, 0xFE, 11, "Clock can't stop, because port wake up !!!", 2},
    {"SleepHaltsTheCore", 0x08, 0xFF, -1, "", 4},
    {"NormalMode", 0x00, 0xFF, -1, "", 2},
};

class CpuMode : public Scenario, public ::testing::WithParamInterface<CpuModeCase> {};

TEST_P(CpuMode, OscmWriteActsOnTheMode)
{
    const CpuModeCase& c = GetParam();
    program_.load(Core::Standard, "B0MOV 0CAh,A\nNOP", [] { g_OscmCpuMode = 1; });
    g_SimRam[0xD0] = c.port0;
    g_DebugState = 2;
    // The program stores the accumulator in OSCM, so one program serves every case and the value
    // is supplied here, after load.
    g_SimAcc = c.oscm;
    SimProgram::step();
    EXPECT_EQ(g_SimErrorCode, c.code);
    if (c.code >= 0) {
        EXPECT_EQ(Sim_Error_Text(), c.text);
    }
    EXPECT_EQ(g_DebugState, c.stateAfter);
    // The debugger state is global and would carry over into later tests. The checks above are
    // EXPECTs, so a failure still reaches this line; an ASSERT would skip it.
    g_DebugState = 0;
}

INSTANTIATE_TEST_SUITE_P(Modes, CpuMode, ::testing::ValuesIn(kCpuModeCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The wide core stopping its high clock while it runs on it: with the low clock running and the
// XTAL register's bit 1 set the core sleeps half a second of simulated time and runs on; without
// that bit it halts; a low wake-up pin refuses the stop.
struct WideStopCase {
    const char* label;
    int xtal;
    int port0;
    std::uint32_t msAdded;
    int code;         // -1 none
    int stateAfter;   // debugger state after the write, from "stopped" (2)
};

std::ostream& operator<<(std::ostream& out, const WideStopCase& c)
{
    return out << c.label;
}

// The third row has the XTAL bit set as in the first, showing that a low pin takes precedence: no
// time is added and code 11 is raised.
const WideStopCase kWideStopCases[] = {
    {"XtalSleepsHalfASecond", 0x02, 0xFF, 500, -1, 2},
    {"WithoutXtalTheCoreHalts", 0x00, 0xFF, 0, -1, 4},
    {"LowWakeUpPinRefusesTheStop", 0x02, 0xFE, 0, 11, 2},
};

class WideClockStop : public Scenario, public ::testing::WithParamInterface<WideStopCase> {};

TEST_P(WideClockStop, HighClockStopActsOnXtalAndPins)
{
    const WideStopCase& c = GetParam();
    program_.load(Core::Wide, "B0MOV 0CAh,A\nNOP");
    g_SimRam[0xC7] = c.xtal;
    g_SimRam[0xC0] = 0;
    g_SimRam[0xD0] = c.port0;
    // The other two ports are held high so that only P0, set from the case, can refuse the stop.
    g_SimRam[0xD1] = 0xFF;
    g_SimRam[0xD2] = 0xFF;
    g_DebugState = 2;
    g_SimAcc = 0x02;   // FSTPHX: stop the high clock
    // Taken just before the step, so the difference holds only the time added by the OSCM write.
    const std::uint32_t ms = g_SimElapsedMs;
    SimProgram::step();
    EXPECT_EQ(g_SimElapsedMs - ms, c.msAdded);
    EXPECT_EQ(g_SimErrorCode, c.code);
    if (c.code >= 0) {
        EXPECT_EQ(Sim_Error_Text(), "Clock can't stop, because port wake up !!!");
    }
    if (c.msAdded != 0) {
        // The program set this bit itself with its write of 02h, so finding it clear shows that
        // waking up undid the stop in the register as well as in g_HighClockRunning.
        EXPECT_EQ(g_SimRam[0xCA] & 0x02, 0) << "the high clock runs again";
        EXPECT_EQ(g_HighClockRunning, 1);
    }
    EXPECT_EQ(g_DebugState, c.stateAfter);
    g_DebugState = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, WideClockStop, ::testing::ValuesIn(kWideStopCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
