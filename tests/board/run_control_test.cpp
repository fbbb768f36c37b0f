// Run control of the E.V.-board model: run, step and stop, the break kinds (break words, range
// slots, the pass counter, the step range), the cycle counter and the trace ring with its wrap.
#include "board/board_fixture.h"

namespace kvx::board {
namespace {

struct RunCase {
    const char* name;
    int row;
    // Sets the break units up through the host.
    void (*arm)(Host&);
    std::uint32_t stopPc;      // where the chip stands after the stop
    StopKind kind;
};

void armNothing(Host&) {}
void armRangeSlot(Host& h)
{
    h.command(25, 3);
    h.command(11, 0x40, 0x00, 0x00);
}
void armClearedSlot(Host& h)
{
    armRangeSlot(h);
    h.command(25, 3);
    h.command(11, 0xFA, 0xFF, 0xFF);
}
void armPassCount(Host& h)
{
    // The third pass of address 0x30 stops: preset 256 - (3 - 1).
    h.command(25, 0, 256 - 2);
    h.command(13, 0x30, 0, 0);
}
void armSingleBreak(Host& h)
{
    h.command(142, 0x55, 0, 0);
    h.command(15, 0x55, 0, 0);
}
void armLeaveRange(Host& h)
{
    h.command(14, 0x00, 0, 0);
    h.command(15, 0x1F, 0, 0);
}

// The program: 0x60 one-word instructions, a loop back from 0x3F to 0x20 (set up by the test's
// CPU), a break word at 0x60.
class LoopCpu : public BoardCpu {
public:
    int execute(ChipState& chip, ChipBus& bus, std::uint16_t word, bool injected) override
    {
        if (!injected)
            ++chip.pc;
        if (executeInjectionWord(chip, bus, word))
            return 1;
        if (word == 0xA020 && loops-- > 0)
            chip.pc = 0x20;
        return 2;
    }
    int loops = 3;
};

void loadLoop(EvRig& rig)
{
    rig.board->setCpu(std::make_unique<LoopCpu>());
    for (std::uint32_t a = 0; a < 0x60; ++a)
        rig.board->setProgramWord(a, 0x0000);
    rig.board->setProgramWord(0x3F, 0xA020);
    rig.board->setProgramWord(0x60, 0x0010);
}

const RunCase kRunCases[] = {
    {"BreakWord", 8, armNothing, 0x60, StopKind::BreakWord},
    {"BreakWordCommandMode", 1, armNothing, 0x60, StopKind::BreakWord},
    {"RangeSlot", 8, armRangeSlot, 0x40, StopKind::RangeSlot},
    {"ClearedSlotRunsOn", 8, armClearedSlot, 0x60, StopKind::BreakWord},
    {"PassCountThirdPass", 1, armPassCount, 0x30, StopKind::PassCount},
    {"SingleBreakAddress", 9, armSingleBreak, 0x55, StopKind::StepRange},
    {"LeavingTheRange", 8, armLeaveRange, 0x20, StopKind::StepRange},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunToBreak : public testing::TestWithParam<RunCase> {};

TEST_P(RunToBreak, StopsWhereTheUnitSays)
{
    const RunCase& c = GetParam();
    EvRig rig(readyBoard(c.row));
    loadLoop(rig);
    c.arm(rig.host);
    rig.host.command(7, 0);
    EXPECT_TRUE(rig.board->running());
    int polls = 0;
    while ((rig.host.statusBits() & 0x10) == 0 && ++polls < 1000) {
    }
    EXPECT_LT(polls, 1000);
    EXPECT_EQ(rig.board->chip.pc, c.stopPc);
    EXPECT_EQ(rig.board->lastStop(), c.kind);
    // The stop-reason word carries the kind; the PC read is one ahead on the older designs.
    rig.host.strobe(5, 22);
    rig.host.strobe(7, 0);
    EXPECT_EQ(rig.host.nibbles(4) >> 4, std::uint32_t(c.kind));
    rig.host.toIdle(7);
    const std::uint32_t reported = rig.host.read7(2);
    EXPECT_EQ(reported, rig.board->commandMode() ? c.stopPc : c.stopPc + 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RunToBreak, testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunControl, TableReadOfABreakWordInDetectMode)
{
    for (bool detect : {true, false}) {
        EvRig rig(readyBoard(1));
        loadLoop(rig);
        rig.board->setProgramWord(0x10, 0x0D00);   // MOVC
        rig.board->chip.ram[0x83] = 0x60;          // Y:Z -> 0x0060, the break word
        rig.board->chip.ram[0x84] = 0x00;
        rig.host.command(22, 0, 0x10, detect ? 4 : 0);
        rig.host.command(7, 0);
        for (int i = 0; i < 200 && rig.board->running(); ++i)
            rig.host.status();
        EXPECT_EQ(rig.board->chip.pc, detect ? 0x11u : 0x60u);
        rig.host.strobe(5, 22);
        EXPECT_EQ(rig.host.nibble() & 4, detect ? 4 : 0) << "stop status";
        rig.host.toIdle(5);
        // The next run starts with an empty stop status and ends at the break word.
        rig.host.command(7, 0);
        for (int i = 0; i < 200 && rig.board->running(); ++i)
            rig.host.status();
        EXPECT_EQ(rig.board->chip.pc, 0x60u);
        rig.host.strobe(5, 22);
        EXPECT_EQ(rig.host.nibble() & 4, 0);
        rig.host.toIdle(5);
    }
}

TEST(RunControl, RegisterBreakOnReadOrWrite)
{
    struct Case {
        int mode;
        std::uint32_t stopPc;
    };
    // 0x12 stores A into 0x40, 0x14 reads it; mode 16 + 1 reads, 16 + 2 writes, 16 alone none.
    for (const Case c : {Case{16 + 2, 0x13}, Case{16 + 1, 0x15}, Case{16, 0x60}}) {
        EvRig rig(readyBoard(8));
        loadLoop(rig);
        rig.board->setProgramWord(0x12, 0x2F40);
        rig.board->setProgramWord(0x14, 0x2E40);
        rig.host.command(8, c.mode, 0x00, 0x40);
        rig.host.command(7, 0);
        for (int i = 0; i < 200 && rig.board->running(); ++i)
            rig.host.status();
        EXPECT_EQ(rig.board->chip.pc, c.stopPc) << c.mode;
    }
}

// A CPU whose RET always underruns the stack.
class UnderrunCpu : public LoopCpu {
public:
    int execute(ChipState& chip, ChipBus& bus, std::uint16_t word, bool injected) override
    {
        return word == 0x0E00 && !injected ? -1 : LoopCpu::execute(chip, bus, word, injected);
    }
};

TEST(RunControl, FailingWordsStopAsErrorOrStackEvent)
{
    for (int row : {1, 8}) {
        EvRig rig(readyBoard(row));
        loadLoop(rig);
        rig.board->setCpu(std::make_unique<UnderrunCpu>());
        rig.board->setProgramWord(0x08, 0x0E00);
        rig.host.command(7, 0);
        for (int i = 0; i < 50 && rig.board->running(); ++i)
            rig.host.status();
        EXPECT_EQ(rig.board->chip.pc, 0x08u);
        EXPECT_EQ(rig.board->lastStop(), StopKind::Error);
        if (row == 1) {
            EXPECT_EQ(rig.host.execRead(0x8005) & 1, 1) << "stack event";
            rig.host.execWrite(0x8004, 1);
            EXPECT_EQ(rig.host.execRead(0x8005) & 1, 0) << "acknowledged";
        } else {
            rig.host.strobe(5, 22);
            EXPECT_EQ(rig.host.nibble() & 1, 1) << "error stop";
            rig.host.toIdle(5);
        }
    }
}

TEST(RunControl, HostStopAndSingleStep)
{
    EvRig rig(readyBoard(8));
    loadLoop(rig);
    rig.host.command(7, 0);
    rig.host.command(7, 0x80);
    EXPECT_FALSE(rig.board->running());
    EXPECT_EQ(rig.board->lastStop(), StopKind::HostStop);
    const std::uint32_t at = rig.board->chip.pc;
    rig.host.command(7, 0x0A);
    EXPECT_EQ(rig.board->chip.pc, at + 1);
    // A step onto the break word does not move.
    rig.board->chip.pc = 0x60;
    rig.host.command(7, 0x0A);
    EXPECT_EQ(rig.board->chip.pc, 0x60u);
}

TEST(RunControl, CommandModeStepPulseAfterPcLoad)
{
    EvRig rig(readyBoard(1));
    loadLoop(rig);
    Host& h = rig.host;
    auto pulse = [&] {
        h.command(22, 0, 0x20, 8);
        h.command(22, 0, 0x20, 0x0C);
        h.command(22, 0, 0x20, 0);
    };
    h.execWrite(0xCE, 0x10);
    h.execWrite(0xCF, 0x00);
    h.execWrite(0x8001, 0xFF);
    pulse();
    EXPECT_EQ(rig.board->chip.pc, 0x10u) << "the first pulse after a PC load only loads it";
    pulse();
    EXPECT_EQ(rig.board->chip.pc, 0x11u);
}

TEST(RunControl, CycleCounterClearsAndCounts)
{
    for (int row : {1, 8}) {
        EvRig rig(readyBoard(row));
    loadLoop(rig);
        rig.host.command(9, 0x20);
        for (int i = 0; i < 5; ++i)
            rig.host.command(7, 0x0A);
        rig.host.strobe(5, 9);
        EXPECT_EQ(rig.host.nibbles(4), 5u) << "phase 5 with 9: the PC";
        rig.host.strobe(7, 0xC0);
        // Two cycles an instruction; the older designs count four clocks a cycle.
        EXPECT_EQ(rig.host.nibbles(8), row == 1 ? 10u : 40u);
        rig.host.strobe(6, 0);
        rig.host.outControl(4);
    }
}

TEST(Trace, RingRecordsAndWraps)
{
    for (int row : {1, 8}) {
        EvRig rig(readyBoard(row));
    loadLoop(rig);
        auto readPointer = [&] {
            rig.host.strobe(5, 10);
            const std::uint32_t p = rig.host.nibbles(4);
            rig.host.command(10, -1, p & 0xFF, p >> 8);
            return p;
        };
        rig.host.command(10, -1, 0, 0);
        for (int i = 0; i < 3; ++i)
            rig.host.command(7, 0x0A);
        const std::uint32_t early = readPointer();
        // Three entries: the older designs point at the newest (index 3, written first at 1),
        // type 17 at the next free one (index 3, written first at 0).
        EXPECT_EQ(early, 3u);
        EXPECT_EQ(rig.host.nibbles(4), row == 1 ? 0u : 2u) << "entry at the pointer";
        rig.board->setProgramWord(0x3F, 0x0000);
        rig.board->setProgramWord(0x60, 0x0000);
        for (int i = 0; i < 1100; ++i)
            rig.host.command(7, 0x0A);
        const std::uint32_t wrapped = readPointer();
        EXPECT_EQ(wrapped, 0x400u | ((1103u) & 0x3FF));
        EXPECT_EQ(rig.board->traceEntry((wrapped - (row == 1 ? 1 : 0)) & 0x3FF),
                  1102u) << "the newest of 1103 executed addresses";
    }
}

}  // namespace
}  // namespace kvx::board
