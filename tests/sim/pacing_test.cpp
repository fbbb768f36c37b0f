// Pacing against a clock of the test's own: simulated cycles against the time that passed, the
// measured rate, the pause that is not caught up, the halted core, the run without a counter,
// and Go on an assembled program paced through the gate.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/sim_services.h"
#include "sim/pacing.h"
#include "sim/run_record.h"
#include "support/sim_program.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;   // the fake clock counts nanoseconds

// A clock that moves only when it is read (each reading costs readCost), slept on, or moved
// by the test for the time the simulation itself takes.
struct FakeClock {
    static inline std::int64_t time = 0;
    static inline std::int64_t readCost = 0;
    static inline int reads = 0;
    static inline int sleeps = 0;
    static std::int64_t now()
    {
        ++reads;
        time += readCost;
        return time;
    }
    static void sleep(std::int64_t ticks)
    {
        ++sleeps;
        time += ticks;
    }
    static kvx::PacingClock clock()
    {
        kvx::PacingClock c;
        c.now = now;
        c.frequency = kSecond;
        c.sleepTicks = sleep;
        return c;
    }
};

int g_RateReports = 0;

class Pacing : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetPacing();
        kvx::resetRunRecord();
        FakeClock::time = 1000 * kSecond;
        FakeClock::readCost = 50;
        FakeClock::reads = 0;
        FakeClock::sleeps = 0;
        kvx::setPacingClock(FakeClock::clock());
        g_RateReports = 0;
        kvx::PacingHost host;
        host.rateMeasured = [] { ++g_RateReports; };
        kvx::installPacingHost(host);
        g_SimCycles = 0;
    }
    void TearDown() override
    {
        kvx::setPacingClock({});
        kvx::resetPacing();
        kvx::resetRunRecord();
        g_HighClockHz = 0;
    }

    // Starts a paced run at the rate in a mode.
    static void start(int rate, int mode)
    {
        g_HighClockHz = rate;
        g_PacingMode = mode;
        Sim_Reset_Pacing();
    }

    // Runs the pacing as the gate does, cyclesPerCall cycles before each call, until the cycle
    // counter reaches cycles; hostCost is the time the simulation itself takes per call. Returns
    // the clock time that passed.
    static std::int64_t run(std::uint32_t cycles, std::uint32_t cyclesPerCall,
                            std::int64_t hostCost = 0)
    {
        const std::int64_t began = FakeClock::time;
        const std::uint32_t end = g_SimCycles + cycles;
        while (g_SimCycles < end) {
            g_SimCycles += cyclesPerCall;
            FakeClock::time += hostCost;
            if (g_PacingMode == 2)
                Sim_Pace_Real_Time();
            else if (g_PacingMode == 1)
                Sim_Pace_Adaptive();
            else
                Sim_Pace_Budget();
        }
        return FakeClock::time - began;
    }
};

struct RateCase {
    const char* name;
    int rate;                 // instruction cycles per second
    std::uint32_t perCall;    // cycles between two pacing calls
    std::uint32_t shown;      // the rate the Run window shows
};

const RateCase kRateCases[] = {
    {"DefaultClock", 895000, 100, 895000},
    {"SlowestClock", 750, 1, 750},
    {"FastClockShownBelowEightDigits", 12'000'000, 400, 9'999'999},
};

// Two seconds of cycles take two seconds of the clock, whatever the rate; the measured rate is
// the clock's, shown below eight digits.
TEST_F(Pacing, RealTimeHoldsTheClockRate)
{
    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FakeClock::readCost = 500;
        start(c.rate, 2);
        const std::int64_t took = run(2u * static_cast<std::uint32_t>(c.rate), c.perCall);
        const std::int64_t want = 2 * kSecond;
        EXPECT_LE(std::llabs(took - want), kSecond / 1000) << "took " << took << " ns";
        const std::uint32_t shown = g_CyclesPerSecond.load();
        EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(c.shown), c.shown * 0.01);
        EXPECT_GE(g_RateReports, 2) << "a measurement at the start and once a second";
        EXPECT_LE(g_RateReports, 4);
        EXPECT_EQ(g_SimRunStatus.load(), 5);
        EXPECT_EQ(g_RunFigures.cycles.load() % c.perCall, 0u) << "figures of the run";
    }
}

// A simulation slower than the clock is never made to wait: it reads the clock at most once a
// call and never sleeps, and the rate measured is the one it achieves.
TEST_F(Pacing, SlowerThanTheClockIsNeverMadeToWait)
{
    FakeClock::readCost = 0;
    start(1'000'000, 2);
    const int calls = 400'000;
    const std::int64_t took = run(calls, 1, 5000);   // 5 us per cycle: 200,000 a second
    EXPECT_EQ(FakeClock::sleeps, 0);
    EXPECT_LE(FakeClock::reads, calls);
    EXPECT_EQ(took, calls * 5000ll);
    EXPECT_NEAR(g_CyclesPerSecond.load(), 200000.0, 2000.0);
}

// After a pause longer than an eighth of a second the simulation goes on at the clock's rate,
// catching up no more than that eighth.
TEST_F(Pacing, APauseIsNotCaughtUp)
{
    start(1'000'000, 2);
    run(500'000, 100);
    FakeClock::time += kSecond;   // the worker was held up for a second
    const std::int64_t took = run(1'000'000, 100);
    EXPECT_LE(std::llabs(took - (kSecond - kSecond / 8)), kSecond / 1000) << took;
}

// A halted core counts no cycles, but each halt tick takes one cycle's time.
TEST_F(Pacing, HaltedCoreTakesTimeWithoutCycles)
{
    g_SimCycles = 5000;
    start(1'000'000, 2);
    const std::int64_t began = FakeClock::time;
    for (int i = 0; i < 2000; ++i) {
        ++g_SimCycles;   // the halt tick
        Sim_Pace_Halt();
    }
    EXPECT_EQ(g_SimCycles, 5000u);
    EXPECT_NEAR(static_cast<double>(FakeClock::time - began), 2000.0 * 1000, 1000.0);
}

// The adaptive mode shows the measured rate as it is, above eight digits too.
TEST_F(Pacing, AdaptiveShowsTheMeasuredRate)
{
    start(12'000'000, 1);
    run(3u * 12'000'000, 120, 10'000);   // 120 cycles per 10 us: 12,000,000 a second
    EXPECT_NEAR(g_CyclesPerSecond.load(), 12e6, 12e4);
    EXPECT_GE(g_RateReports, 2);
    EXPECT_NE(g_PacingBudget, kPacingBudgetUnit) << "the budget follows the clock";
}

// Without a counter the run is free: budget mode, the clock never read, nothing measured.
TEST_F(Pacing, WithoutACounterRunsFree)
{
    kvx::setPacingClock({});
    start(895000, 2);
    EXPECT_EQ(g_PacingMode, 0);
    run(1'000'000, 4);
    EXPECT_EQ(FakeClock::reads, 0);
    EXPECT_EQ(g_CyclesPerSecond.load(), 0u);
    EXPECT_EQ(g_RateReports, 0);
}

// Go on an assembled program is paced through the gate: the cycles it ran took their time on
// the clock, within a simulated millisecond (Go paces at least that often).
TEST_F(Pacing, GoOnAProgramFollowsTheClock)
{
    kvxtest::SimProgram program;
    program.load(kvxtest::Core::Standard,
                 "        MOV     A,#40h\n"
                 "        B0MOV   21h,A\n"
                 "loop:   INCMS   20h\n"
                 "        JMP     loop\n"
                 "        DECMS   21h\n"
                 "        JMP     loop\n"
                 "done:   NOP\n"
                 "        JMP     done\n");
    kvxtest::openStoppedSession();
    const std::uint32_t donePc = 6;
    const auto line = Asm_Src_Pos_At(donePc)->attr;
    Asm_Src_Pos_At(donePc)->attr = 2;   // a breakpoint line
    FakeClock::readCost = 20;
    const std::int64_t began = FakeClock::time;
    Sim_Go([](std::uint32_t) { return 1; });
    const std::int64_t took = FakeClock::time - began;
    Asm_Src_Pos_At(donePc)->attr = line;
    EXPECT_EQ(g_Pc, donePc);
    ASSERT_GT(g_SimCycles, 40000u);
    const double want = g_SimCycles * (static_cast<double>(kSecond) / 895000);
    EXPECT_NEAR(static_cast<double>(took), want, kSecond / 1000.0) << g_SimCycles << " cycles";
    kvxtest::closeSession();
}

}  // namespace
