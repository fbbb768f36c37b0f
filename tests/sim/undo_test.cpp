// The core's undo hook: programs run step by step with a snapshot before each step, then undone
// step by step the way trace review pops the trace, each undo giving back the exact earlier
// state (A, PC, cycles, RAM and registers, stack, PUSH save area, timers).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/sim_program.h"

namespace {

using kvxtest::Core;
using kvxtest::SimProgram;

struct Snapshot {
    int a;
    std::uint32_t pc;
    std::uint32_t cycles;
    std::array<int, 0x180> cells;
    std::array<std::uint8_t, 8> pushSave;
    std::uint32_t t0Prescale;

    static Snapshot take()
    {
        Snapshot s{g_SimAcc, g_Pc, g_SimCycles, {}, {}, g_T0Prescale};
        for (int i = 0; i < 0x180; ++i) s.cells[i] = g_SimRam[i] & 0xFF;
        for (int i = 0; i < 8; ++i) s.pushSave[i] = g_PushSave[i];
        return s;
    }
};

void expectSame(const Snapshot& want, const Snapshot& got, int step)
{
    EXPECT_EQ(got.a, want.a) << "A before step " << step;
    EXPECT_EQ(got.pc, want.pc) << "PC before step " << step;
    EXPECT_EQ(got.cycles, want.cycles) << "cycles before step " << step;
    EXPECT_EQ(got.pushSave, want.pushSave) << "PUSH save before step " << step;
    EXPECT_EQ(got.t0Prescale, want.t0Prescale) << "T0 prescaler before step " << step;
    for (int i = 0; i < 0x180; ++i) {
        // The PC bytes show the PC only when they are read.
        if (i == 0xCE || i == 0xCF) continue;
        EXPECT_EQ(got.cells[i], want.cells[i]) << "cell " << std::hex << i << " before step "
                                               << std::dec << step;
    }
}

// One instruction back, as trace review does it: timer events and pin copies behind the
// instruction entry are stepped over, the entry's status restores the flags, the request and
// the global enable, and the core's undo hook takes back the rest.
void undoOneStep()
{
    g_TraceReplaying = 0;
    g_TraceEventBits = 0;
    for (;;) {
        const TRACE_ENTRY behind = kvx::tracePeekBack();
        const std::uint32_t tag = kvx::traceTag(behind);
        if (tag == 0) break;
        if (tag == 1) {
            Sim_Restore_Ports();
            continue;
        }
        const TRACE_ENTRY e = Sim_Trace_Pop(false);
        if (tag == 4) g_TraceEventBits = e.pc;
    }
    g_PcAtStep = g_Pc;
    const TRACE_ENTRY e = Sim_Trace_Pop(false);
    g_SimRam[0x86] = (e.status >> 16) & 0xFF;
    g_SimRam[0xC8] = (e.status >> 8) & 0xFF;
    g_SimRam[0xDF] = (g_SimRam[0xDF] & 0x7F) | (e.status & 0x80);
    g_TraceOldValue = e.value;
    g_Pc = e.pc;
    g_SimUndoHook(g_RomImage[g_Pc]);
}

struct UndoCase {
    const char* label;
    Core core;
    const char* source;
    int steps;
    std::function<void()> before;
};

std::ostream& operator<<(std::ostream& out, const UndoCase& c)
{
    return out << c.label;
}

const UndoCase kUndoCases[] = {
    {"ArithmeticMovesAndACallWithASkip", Core::Standard,
     "MOV A,#5\nADD 20h,A\nXCH A,21h\nSUB A,#1\nCALL S\nNOP\nJMP $\n"
     "S: DECMS 22h\nNOP\nRLCM 23h\nBSET 24h.3\nRET",
     11, [] { g_SimRam[0x22] = 1; g_SimRam[0x23] = 0x81; }},
    {"RegistersBankAndPage", Core::Standard,
     "B0MOV 87h,#1\nMOV A,#9\nMOV 20h,A\nB0MOV 87h,#0\nCLR 20h\nINCS 20h\nNOP", 7,
     [] {}},
    {"WideStackAndPushPop", Core::Wide,
     "PUSH\nB0MOV 80h,#11h\nCALL S\nPOP\nJMP $\nS: MOV A,#3\nRET", 7,
     [] { g_SimRam[0x80] = 0x22; }},
    {"TimerCounting", Core::Standard,
     "MOV A,#0F0h\nB0MOV 0D8h,A\nNOP\nNOP\nNOP\nINCMS 20h\nNOP", 7, [] {}},
    {"CountsInRamRegistersAndPortsThenJumps", Core::Standard,
     "INCMS 20h\nNOP\nINCMS 82h\nDECMS 0D0h\nINCMS 21h\nJMP L\nNOP\nL: DECMS 20h\nNOP", 7,
     [] { g_SimRam[0x20] = 0xFF; g_SimRam[0x21] = 5; g_SimRam[0x82] = 0x7F; }},
    // A port reads its input pins, not what XCH wrote into them: the undo must not take A from
    // the port, nor from a register whose write routine changes the stored value.
    {"ExchangeWithPortsAndRegisters", Core::Standard,
     "MOV A,#0Fh\nB0MOV 0C1h,A\nMOV A,#0F5h\nXCH A,0D1h\nMOV A,#0FFh\nB0XCH A,0D1h\n"
     "MOV A,#0FFh\nXCH A,86h\nNOP",
     9, [] {}},
    {"InterruptEntryAndReti", Core::Standard,
     "JMP START\nORG 8\nB0BCLR 0C8h.4\nRETI\nSTART: B0BSET 0C9h.4\nB0BSET 0C8h.4\n"
     "B0BSET 0DFh.7\nNOP\nNOP",
     7, [] {}},
};

class Undo : public ::testing::TestWithParam<UndoCase> {
protected:
    SimProgram program_;
};

TEST_P(Undo, EachStepBackRestoresTheStateBeforeIt)
{
    const UndoCase& c = GetParam();
    program_.load(c.core, c.source, [] { g_ChipCaps.PUSH = 1; });
    c.before();
    std::vector<Snapshot> snapshots;
    for (int i = 0; i < c.steps; ++i) {
        snapshots.push_back(Snapshot::take());
        SimProgram::step();
        ASSERT_EQ(g_StopRequest, 0) << "step " << i;
    }
    for (int i = c.steps - 1; i >= 0; --i) {
        undoOneStep();
        expectSame(snapshots[i], Snapshot::take(), i);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Undo, ::testing::ValuesIn(kUndoCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The port side of an undo: the output latches, the mode and pull-up shadows and the pins' drive
// kinds come back with the port cells, whether the step wrote a port, its mode or its pull-ups.
struct PortState {
    std::array<int, 8> latch, modeShadow, pullShadow, cells, modes;
    std::array<int, 64> kinds;
    bool operator==(const PortState&) const = default;

    static PortState take()
    {
        PortState s{};
        for (int p = 0; p < 8; ++p) {
            s.latch[p] = g_PortLatch[p];
            s.modeShadow[p] = g_PortModeShadow[p];
            s.pullShadow[p] = g_PortPullShadow[p];
            s.cells[p] = g_SimRam[0xD0 + p] & 0xFF;
            s.modes[p] = g_SimRam[0xC0 + p] & 0xFF;
        }
        for (int i = 0; i < 64; ++i) s.kinds[i] = g_PinLevelKind[i];
        return s;
    }
};

std::ostream& operator<<(std::ostream& out, const PortState& s)
{
    out << std::hex << "latch P1 " << s.latch[1] << " P2 " << s.latch[2] << ", mode shadow P1 "
        << s.modeShadow[1] << ", pull shadow P1 " << s.pullShadow[1] << ", cells P1 " << s.cells[1]
        << " P2 " << s.cells[2] << ", pin kinds P1.0-3";
    for (int i = 8; i < 12; ++i) out << " " << s.kinds[i];
    return out;
}

TEST(UndoPorts, LatchesModesAndPinsComeBack)
{
    SimProgram program;
    program.load(Core::Standard,
                 "MOV A,#0Fh\nB0MOV 0C1h,A\nMOV A,#05h\nB0MOV 0D1h,A\nMOV A,#0Ah\n"
                 "B0MOV 0D1h,A\nMOV A,#3\nB0MOV 0E1h,A\nB0BSET 0D1h.3\nXCH A,0D1h\n"
                 "MOV A,#0\nB0MOV 0C1h,A\nMOV A,#81h\nB0MOV 0D2h,A");
    constexpr int kSteps = 14;
    std::vector<PortState> before;
    for (int i = 0; i < kSteps; ++i) {
        before.push_back(PortState::take());
        SimProgram::step();
        ASSERT_EQ(g_StopRequest, 0) << "step " << i;
    }
    for (int i = kSteps - 1; i >= 0; --i) {
        undoOneStep();
        EXPECT_EQ(PortState::take(), before[i]) << "before step " << i;
    }
}

}  // namespace
