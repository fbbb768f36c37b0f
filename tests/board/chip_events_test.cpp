// The events that programs raise on the board model when the simulator's executors run them: on
// the command-mode design the event byte at E.V. address 0x8005 (stack fault, watchdog overflow,
// STKP bit 2 on a limited chip, a program-memory write of the chip), acknowledged through 0x8004;
// on an older design the watchdog's stop-status bit or the watchdog's own reset.
#include <memory>
#include <string>

#include "board/board_fixture.h"
#include "board/sim_core_cpu.h"
#include "sim/timers.h"
#include "support/sim_program.h"

namespace kvx::board {
namespace {

constexpr int kCommandModeRow = 1;
constexpr int kOlderRow = 8;

// A ready board of the row whose program RAM holds the image of the assembled source, reset, the
// simulator's executors as its CPU.
struct ProgramRig {
    ProgramRig(int row, const std::string& source, EvBoardConfig config = {})
    {
        program.load(kvxtest::Core::Standard, source, kvxtest::watchdogRateLayout);
        EvBoardConfig c = readyBoard(row);
        c.stackLimit = config.stackLimit;
        c.ispChip = config.ispChip;
        rig = std::make_unique<EvRig>(c);
        rig->board->setCpu(std::make_unique<SimCoreCpu>());
        for (std::uint32_t a = 0; a < 0x40; ++a)
            rig->board->setProgramWord(a, g_RomImage[a]);
        rig->bench.recording = false;
    }
    // Releases the chip and polls until it stops (or the polls run out).
    void runUntilStopped(int polls = 20000)
    {
        rig->host.command(7, 0);
        for (int i = 0; i < polls && rig->board->running(); ++i)
            rig->host.status();
    }
    int events() { return rig->host.execRead(0x8005); }

    kvxtest::SimProgram program;
    std::unique_ptr<EvRig> rig;
};

// The watchdog on the core clock with its shortest period, one tick before its 16th period ends.
void watchdogAboutToOverflow()
{
    g_OscmStaging = 0x30;   // period 0x2000 watchdog ticks, one per cycle
    Sim_Oscillator_Write(0xCA);
    kvx::SimClockChange change;
    g_WdtCount = 15;
    g_WdtTicks = 0x2000 - 16;
}

struct EventCase {
    const char* name;
    const char* source;
    bool stackLimit, ispChip;
    bool watchdog;
    int events;          // the event byte after the stop
    std::uint32_t pc;    // where the chip stands
    StopKind kind;       // a failing word's error stop, or the event stop after a word
};

constexpr const char* kFourCalls = "CALL S1\nS1: CALL S2\nS2: CALL S3\nS3: CALL S4\nS4: JMP S4";
constexpr StopKind kError = StopKind::Error;
constexpr StopKind kEvent = StopKind::Event;

const EventCase kEventCases[] = {
    // name, source, STKP limit, ISP chip, watchdog, events, PC, stop
    {"StackOverflowOfTheNinthCall", "L: CALL L", false, false, false, kEventStack, 0, kError},
    {"ReturnWithAnEmptyStack", "RET", false, false, false, kEventStack, 0, kError},
    {"WatchdogOverflow", "L: JMP L", false, false, true, kEventWatchdog, 0, kError},
    {"FourthCallClearsStkpBit2", kFourCalls, true, false, false, kEventStkpBit2, 4, kEvent},
    {"ProgramMemoryWrite", "MOV A,#5Ah\nB0MOV 0BAh,A\nL: JMP L", false, true, false, kEventIsp,
     2, kEvent},
    {"PageErase", "MOV A,#0C3h\nB0MOV 0BAh,A\nL: JMP L", false, true, false, kEventIsp, 2,
     kEvent},
};

class ChipEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(ChipEvents, StopTheChipAndShowInTheEventByte)
{
    const EventCase& c = GetParam();
    EvBoardConfig config;
    config.stackLimit = c.stackLimit;
    config.ispChip = c.ispChip;
    ProgramRig p(kCommandModeRow, c.source, config);
    if (c.watchdog)
        watchdogAboutToOverflow();
    p.runUntilStopped();
    ASSERT_FALSE(p.rig->board->running());
    EXPECT_EQ(p.rig->board->lastStop(), c.kind);
    EXPECT_EQ(p.events(), c.events);
    EXPECT_EQ(p.rig->board->chip.pc, c.pc);
    p.rig->host.execWrite(0x8004, c.events);
    EXPECT_EQ(p.events(), 0) << "acknowledged";
}

INSTANTIATE_TEST_SUITE_P(Programs, ChipEvents, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same programs on chips without the limit or the program-memory writes run on; an
// operation other than the two program-memory operations raises nothing either.
TEST(ChipEventsAbsent, ChipsWithoutTheFeatureRunOn)
{
    const char* const sources[] = {
        kFourCalls,
        "MOV A,#5Ah\nB0MOV 0BAh,A\nL: JMP L",
    };
    for (const char* source : sources) {
        ProgramRig p(kCommandModeRow, source);
        p.runUntilStopped(200);
        EXPECT_TRUE(p.rig->board->running()) << source;
        EXPECT_EQ(p.events(), 0) << source;
    }
    EvBoardConfig isp;
    isp.ispChip = true;
    ProgramRig p(kCommandModeRow, "MOV A,#11h\nB0MOV 0BAh,A\nL: JMP L", isp);
    p.runUntilStopped(200);
    EXPECT_TRUE(p.rig->board->running());
    EXPECT_EQ(p.events(), 0);
}

// The older designs: with the control byte's watchdog bit a watchdog overflow stops the chip
// with stop-status bit 1; without it the watchdog resets the chip, which runs on from 0 (and
// counts 20h up once more).
TEST(ChipEventsOlder, WatchdogStopsOnlyWhenAskedElseResetsTheChip)
{
    for (bool stopOnWatchdog : {true, false}) {
        ProgramRig p(kOlderRow, "INCMS 20h\nL: JMP L");
        Host& h = p.rig->host;
        h.command(22, 0, 0x10, stopOnWatchdog ? 0x02 : 0x00);
        watchdogAboutToOverflow();
        p.runUntilStopped(2000);
        if (stopOnWatchdog) {
            ASSERT_FALSE(p.rig->board->running());
            EXPECT_EQ(p.rig->board->lastStop(), StopKind::Error);
            h.strobe(5, 22);
            EXPECT_EQ(h.nibble() & 3, 2) << "watchdog, no error";
            h.toIdle(5);
            EXPECT_EQ(p.rig->board->chip.ram[0x20], 1);
        } else {
            EXPECT_TRUE(p.rig->board->running());
            EXPECT_LT(g_WdtCount, 15) << "the reset restarted the watchdog";
            EXPECT_EQ(p.rig->board->chip.ram[0x20], 2) << "run again from 0";
        }
    }
}

}  // namespace
}  // namespace kvx::board
