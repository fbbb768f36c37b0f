// The run workers on assembled programs: undo and replay through the trace restore the whole
// state, the workers stop where they should, and errors and stray PCs stop with their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "sim/errors.h"
#include "sim/pin_stimulus.h"
#include "sim/run_loops.h"
#include "sim/run_record.h"
#include "sim/timers.h"
#include "sim/trace.h"
#include "support/sim_program.h"
#include "support/temp_folder.h"

namespace {

using kvxtest::Core;

// The stop test of the runs, in place of the debugger's breakpoint test: the run loops ask it
// only on a line that is not a plain code line, which is how a test marks a breakpoint.
int stopAtMarks(std::uint32_t)
{
    return 1;
}

// Everything an undo must give back: every cell of the state image, the core registers kept
// outside it, the cycle counter and the time the timers count.
struct Snapshot {
    std::vector<std::int32_t> ram;
    std::uint32_t pc = 0;
    int acc = 0;
    std::uint32_t cycles = 0;
    std::uint32_t elapsedMs = 0;
    int prescale[3] = {};
    int timeBase = 0;

    static Snapshot take()
    {
        Snapshot s;
        s.ram.assign(g_SimRam, g_SimRam + kSimRamCells);
        s.pc = g_Pc;
        s.acc = g_SimAcc & 0xFF;
        s.cycles = g_SimCycles;
        s.elapsedMs = g_SimElapsedMs;
        s.prescale[0] = g_T0Prescale;
        s.prescale[1] = g_Tc0Prescale;
        s.prescale[2] = g_Tc1Prescale;
        s.timeBase = g_TimeBase;
        return s;
    }
};

// The differences, one per line, so that a failure names what was not restored.
std::string differences(const Snapshot& want, const Snapshot& got)
{
    std::ostringstream out;
    out << std::hex;
    for (std::size_t i = 0; i < want.ram.size(); ++i) {
        if (want.ram[i] != got.ram[i])
            out << "cell " << i << ": " << want.ram[i] << " != " << got.ram[i] << "\n";
    }
    if (want.pc != got.pc)
        out << "PC " << want.pc << " != " << got.pc << "\n";
    if (want.acc != got.acc)
        out << "A " << want.acc << " != " << got.acc << "\n";
    if (want.cycles != got.cycles)
        out << "cycles " << want.cycles << " != " << got.cycles << "\n";
    if (want.elapsedMs != got.elapsedMs)
        out << "ms " << want.elapsedMs << " != " << got.elapsedMs << "\n";
    for (int t = 0; t < 3; ++t) {
        if (want.prescale[t] != got.prescale[t])
            out << "prescaler " << t << " " << want.prescale[t] << " != " << got.prescale[t]
                << "\n";
    }
    if (want.timeBase != got.timeBase)
        out << "time base " << want.timeBase << " != " << got.timeBase << "\n";
    return out.str();
}

// A program that writes RAM in several ways, calls and returns, runs timer T0 and takes its
// interrupt, which saves A by exchange and returns with RETI.
const char* const kBusyProgram =
    "        JMP     start\n"
    "        ORG     8\n"
    "isr:    B0XCH   A,2Eh\n"
    "        INCMS   30h\n"
    "        NOP\n"
    "        B0BCLR  0C8h.4\n"
    "        B0XCH   A,2Eh\n"
    "        RETI\n"
    "start:  MOV     A,#0F0h\n"
    "        B0MOV   0D9h,A\n"
    "        B0MOV   0D8h,A\n"
    "        MOV     A,#10h\n"
    "        B0MOV   0C9h,A\n"
    "        B0BSET  0DFh.7\n"
    "        MOV     A,#3\n"
    "        B0MOV   20h,A\n"
    "loop:   INCMS   21h\n"
    "        NOP\n"
    "        CALL    addup\n"
    "        XCH     A,22h\n"
    "        RLCM    23h\n"
    "        SWAPM   24h\n"
    "        DECMS   20h\n"
    "        JMP     loop\n"
    "        MOV     A,#3\n"
    "        B0MOV   20h,A\n"
    "        JMP     loop\n"
    "addup:  ADD     A,#7\n"
    "        B0ADD   25h,A\n"
    "        RET\n";

class RunLoops : public ::testing::TestWithParam<Core> {
protected:
    void SetUp() override { load(kBusyProgram); }
    // Loads a program and opens the session on it.
    void load(const char* source)
    {
        program_.load(GetParam(), source);
        kvxtest::openStoppedSession();
    }
    void TearDown() override
    {
        kvxtest::closeSession();
    }

    // Undoes the steps one by one back to the first snapshot, each in trace review and equal to
    // the snapshot before it, then replays them one by one, each equal to the snapshot after it.
    static void undoAndReplayEach(const std::vector<Snapshot>& shots)
    {
        const int n = static_cast<int>(shots.size()) - 1;
        for (int i = n - 1; i >= 0; --i) {
            Sim_Trace_Step(false, 1);
            ASSERT_EQ(g_DebugState.load(), kDbgTraceReview);
            const std::string diff = differences(shots[i], Snapshot::take());
            ASSERT_TRUE(diff.empty()) << "after undoing to step " << i << ":\n" << diff;
        }
        for (int i = 1; i <= n; ++i) {
            Sim_Trace_Step(true, 1);
            const std::string diff = differences(shots[i], Snapshot::take());
            ASSERT_TRUE(diff.empty()) << "after replaying to step " << i << ":\n" << diff;
        }
    }

    // Steps through the Step Into worker, with a snapshot before each step and after the last.
    static std::vector<Snapshot> stepInto(int n)
    {
        std::vector<Snapshot> shots{Snapshot::take()};
        for (int i = 0; i < n; ++i) {
            Sim_Step_Into(stopAtMarks);
            shots.push_back(Snapshot::take());
        }
        return shots;
    }

    kvxtest::SimProgram program_;
};

TEST_P(RunLoops, UndoAndReplayRestoreEveryStepExactly)
{
    stepInto(4);   // into the program, so that the PC bytes already mirror the PC
    const int n = 300;
    const std::vector<Snapshot> shots = stepInto(n);
    ASSERT_EQ(g_SimErrorFlag, 0) << Sim_Error_Text();
    ASSERT_GT(program_.ram(0x30), 0) << "the interrupt must have run";
    ASSERT_NO_FATAL_FAILURE(undoAndReplayEach(shots));
    EXPECT_EQ(g_DebugState.load(), kDbgStopped) << "replaying to the head ends trace review";
    EXPECT_FALSE(Sim_Trace_Can_Step(true));
}

// Go up to a breakpoint ends in the state that Step Into reaches at the same PC, cycle for
// cycle, and its trace undoes back to where it started.
TEST_P(RunLoops, GoMatchesStepIntoAndItsTraceUndoesExactly)
{
    constexpr std::uint32_t kReload = 30;   // the MOV A,#3 after the loop's last round
    stepInto(4);
    const Snapshot start = Snapshot::take();
    int n = 0;
    while (g_Pc != kReload && n < 5000) {
        Sim_Step_Into(stopAtMarks);
        ++n;
    }
    ASSERT_EQ(g_Pc, kReload) << "Step Into must reach the reload";
    ASSERT_GT(program_.ram(0x30), 0) << "the interrupt must have run";
    const Snapshot stepped = Snapshot::take();

    SetUp();   // the same program afresh
    stepInto(4);
    const auto line = Asm_Src_Pos_At(kReload)->attr;
    Asm_Src_Pos_At(kReload)->attr = 2;   // a breakpoint line
    Sim_Go(stopAtMarks);
    Asm_Src_Pos_At(kReload)->attr = line;
    ASSERT_EQ(g_SimErrorFlag, 0) << Sim_Error_Text();
    std::string diff = differences(stepped, Snapshot::take());
    EXPECT_TRUE(diff.empty()) << "Go against Step Into:\n" << diff;
    Sim_Trace_Step(false, n);
    diff = differences(start, Snapshot::take());
    EXPECT_TRUE(diff.empty()) << "after undoing the run:\n" << diff;
}

TEST_P(RunLoops, TraceCommandsMoveManyStepsAtOnce)
{
    stepInto(4);
    const Snapshot before = Snapshot::take();
    for (int i = 0; i < 200; ++i)
        Sim_Step_Into(stopAtMarks);
    const Snapshot after = Snapshot::take();
    Sim_Trace_Step(false, 64);
    Sim_Trace_Step(false, 64);
    Sim_Trace_Step(false, 64);
    Sim_Trace_Step(false, 8);
    EXPECT_EQ(differences(before, Snapshot::take()), "");
    Sim_Trace_Step(true, 64);
    Sim_Trace_Step(true, 200);
    EXPECT_EQ(differences(after, Snapshot::take()), "");
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
}

TEST_P(RunLoops, WrappedTraceUndoesBackTo4088Entries)
{
    for (int i = 0; i < 5000; ++i)
        Sim_Step_Into(stopAtMarks);
    ASSERT_EQ(g_SimTraceWrapped, 1);
    ASSERT_EQ(Sim_Trace_Position(), (4088u << 16) | 4088u);
    int undone = 0;
    while (Sim_Trace_Can_Step(false) && undone < 5000) {
        Sim_Trace_Step(false, 1);
        ++undone;
    }
    EXPECT_EQ(Sim_Trace_Position() >> 16, 0u);
    EXPECT_EQ(undone, 4088) << "the program's trace holds instruction entries only";
    Sim_Trace_Step(true, 5000);
    EXPECT_EQ(Sim_Trace_Position(), (4088u << 16) | 4088u);
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
}

// The same across the ring's wrap: the steps around the 4,096th entry undo and replay exactly,
// and once the replay is back at the head new steps are recorded and undo again.
TEST_P(RunLoops, UndoAndReplayAcrossTheWrapOfTheRing)
{
    stepInto(kTraceEntryCount - 100);
    ASSERT_EQ(g_SimTraceWrapped, 0);
    const int n = 200;
    const std::vector<Snapshot> shots = stepInto(n);
    ASSERT_EQ(g_SimTraceWrapped, 1);
    ASSERT_EQ(g_SimErrorFlag, 0) << Sim_Error_Text();
    for (int i = n - 1; i >= 0; --i) {
        Sim_Trace_Step(false, 1);
        const std::string diff = differences(shots[i], Snapshot::take());
        ASSERT_TRUE(diff.empty()) << "after undoing to step " << i << ":\n" << diff;
    }
    Sim_Trace_Step(true, n);
    ASSERT_EQ(differences(shots[n], Snapshot::take()), "");
    ASSERT_EQ(g_DebugState.load(), kDbgStopped);
    const std::vector<Snapshot> more = stepInto(20);
    Sim_Trace_Step(false, 20);
    EXPECT_EQ(differences(more[0], Snapshot::take()), "");
    Sim_Trace_Step(true, 20);
    EXPECT_EQ(differences(more[20], Snapshot::take()), "");
}

// Port writes put raw entries between the instruction entries and the timer interrupt runs
// among them: the ring wraps in the middle of such a stretch, and every step still undoes and
// replays exactly.
TEST_P(RunLoops, PortEntriesAndInterruptsAcrossTheWrap)
{
    load("        JMP     start\n"
         "        ORG     8\n"
         "isr:    B0XCH   A,2Eh\n"
         "        INCMS   30h\n"
         "        B0BCLR  0C8h.4\n"
         "        B0XCH   A,2Eh\n"
         "        RETI\n"
         "start:  MOV     A,#0Fh\n"
         "        B0MOV   0C1h,A\n"
         "        MOV     A,#0F0h\n"
         "        B0MOV   0D9h,A\n"
         "        B0MOV   0D8h,A\n"
         "        MOV     A,#10h\n"
         "        B0MOV   0C9h,A\n"
         "        B0BSET  0DFh.7\n"
         "loop:   INCMS   21h\n"
         "        NOP\n"
         "        B0MOV   A,21h\n"
         "        B0MOV   0D1h,A\n"
         "        XCH     A,0D1h\n"
         "        JMP     loop\n");
    const int n = 60;
    stepInto(8);
    while (g_SimTrace.writeIndex / 3 + n < static_cast<std::uint32_t>(kTraceEntryCount))
        Sim_Step_Into(stopAtMarks);
    ASSERT_EQ(g_SimTraceWrapped, 0);
    const std::uint32_t head = g_SimTrace.writeIndex;
    const std::vector<Snapshot> shots = stepInto(n);
    ASSERT_EQ(g_SimTraceWrapped, 1);
    ASSERT_EQ(g_SimErrorFlag, 0) << Sim_Error_Text();
    ASSERT_GT(program_.ram(0x30), 0) << "the interrupt must have run";
    const std::uint32_t entries = (g_SimTrace.writeIndex + kTraceWordCount - head) / 3;
    ASSERT_GT(entries, static_cast<std::uint32_t>(n)) << "the port writes add raw entries";
    ASSERT_NO_FATAL_FAILURE(undoAndReplayEach(shots));
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
}

TEST_P(RunLoops, StepOverRunsTheWholeCallAndStepOutReturnsFromIt)
{
    // To the CALL: the step over it lands on the XCH behind it with the subroutine done.
    for (int guard = 0; guard < 100 && (Asm_Rom_Word(g_Pc) & 0xC000) != 0xC000; ++guard)
        Sim_Step_Into(stopAtMarks);
    ASSERT_EQ(Asm_Rom_Word(g_Pc) & 0xC000, 0xC000u);
    const std::uint32_t afterCall = g_Pc + 1;
    const int added = program_.ram(0x25);
    Sim_Step_Over(stopAtMarks);
    EXPECT_EQ(g_Pc, afterCall);
    EXPECT_NE(program_.ram(0x25), added);
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
    // Into the next call, then out of it.
    for (int guard = 0; guard < 100 && (Asm_Rom_Word(g_Pc) & 0xC000) != 0xC000; ++guard)
        Sim_Step_Into(stopAtMarks);
    Sim_Step_Into(stopAtMarks);
    Sim_Step_Out(stopAtMarks);
    EXPECT_EQ(g_Pc, afterCall);
}

TEST_P(RunLoops, GoStopsOnRequestAfterTheCurrentInstruction)
{
    Sim_Step_Into(stopAtMarks);
    const Snapshot one = Snapshot::take();
    load(kBusyProgram);
    g_StopRequest = 1;   // already requested: one instruction runs
    const std::uint32_t cycles = g_SimCycles;
    Sim_Go(stopAtMarks);
    EXPECT_GT(g_SimCycles, cycles);
    EXPECT_EQ(differences(one, Snapshot::take()), "") << "Go ran more than one instruction";
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
    EXPECT_EQ(g_SimRunCounter & 1, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cores, RunLoops, ::testing::Values(Core::Standard, Core::Wide),
                         [](const auto& info) { return std::string(kvxtest::coreName(info.param)); });

// Go runs the commonest instructions in place, and the rest through the opcode table. Each
// program here, followed by its "done" loop at kDonePc, reaches that loop (or a stop) both
// through Go, with a breakpoint there, and through Step Into; the two must end in the same
// state, cycle for cycle, with the same trace and the same stop.
constexpr std::uint32_t kDonePc = 0x100;
struct GoCase {
    const char* name;
    const char* text;
    bool wideOnly = false;   // code up to 3FFFh or RAM banks: only the wide test chip has them
    void (*adjust)() = nullptr;   // chip parameters set before the chip is installed
};

// RAM up to 27Fh: bank 2 ends in the middle, at its cell 7Fh.
void ramTo27Fh()
{
    g_RamSize = 0x280;
}

const GoCase kGoCases[] = {
    // Nested counters: INCMS wraps and skips, DECMS counts down, watchdog clears between, and
    // enough cycles pass for several millisecond events of the clock.
    {"Counters",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  MOV     A,#3\n        B0MOV   23h,A\n"
     "outer:  MOV     A,#0FCh\n        B0MOV   21h,A\n"
     "count:  INCMS   20h\n        JMP     count\n        B0BSET  0CAh.6\n"
     "        INCMS   21h\n        JMP     count\n        DECMS   23h\n"
     "        JMP     outer\n        JMP     done\n"},
    // Operands that are no plain RAM cell: the working registers, PFLAG, a RAM bank above the
    // chip's RAM after RBANK changes.
    {"Registers",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  MOV     A,#0FEh\n        B0MOV   82h,A\n"
     "loop:   INCMS   82h\n        JMP     loop\n"
     "        DECMS   83h\n        NOP\n        INCMS   86h\n        NOP\n"
     "        MOV     A,#1\n        B0MOV   87h,A\n        INCMS   20h\n        JMP     done\n"},
    // An INCMS at the last word of a 16K page: the page-end warning stops the run after it.
    {"PageEnd",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  INCMS   20h\n        JMP     last\n"
     "        ORG     3FFEh\n"
     "        NOP\n"
     "last:   INCMS   20h\n",
     true},
    // T0 counting: every cycle is a clock event, and its interrupt runs INCMS in the handler.
    {"TimerInterrupt",
     "        JMP     start\n        ORG     8\n        INCMS   30h\n        B0BCLR  0C8h.4\n"
     "        RETI\n"
     "start:  MOV     A,#0F0h\n        B0MOV   0D9h,A\n        B0MOV   0D8h,A\n"
     "        MOV     A,#10h\n        B0MOV   0C9h,A\n        B0BSET  0DFh.7\n"
     "        MOV     A,#0FDh\n        B0MOV   31h,A\n"
     "loop:   INCMS   20h\n        JMP     loop\n        INCMS   31h\n        JMP     loop\n"
     "        JMP     done\n"},
    // T0 with its prescaler at 16: Go counts it only at its overflow, and the program reads its
    // counter and writes it back between, which moves the next overflow.
    {"TimerCountReadAndWritten",
     "        JMP     start\n        ORG     8\n        INCMS   30h\n        B0BCLR  0C8h.4\n"
     "        RETI\n"
     "start:  MOV     A,#0C0h\n        B0MOV   0D8h,A\n"
     "        MOV     A,#10h\n        B0MOV   0C9h,A\n        B0BSET  0DFh.7\n"
     "        MOV     A,#0F8h\n        B0MOV   31h,A\n"
     "loop:   INCMS   20h\n        JMP     loop\n        B0MOV   A,0D9h\n        B0ADD   32h,A\n"
     "        MOV     A,#0F0h\n        B0MOV   0D9h,A\n        B0BSET  0D9h.0\n"
     "        INCMS   31h\n        JMP     loop\n        JMP     done\n"},
    // A's arithmetic and logic with immediates and with plain cells: the carries, half carries
    // and zero results of ADD and SUB, the Z flag of AND, OR and XOR, and a register operand.
    {"ArithmeticOnA",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  MOV     A,#3\n        B0MOV   23h,A\n"
     "outer:  MOV     A,#0FCh\n        B0MOV   21h,A\n"
     "count:  MOV     A,20h\n        ADD     A,#0F9h\n        MOV     24h,A\n"
     "        SUB     A,#39h\n        ADD     A,24h\n        SUB     A,20h\n"
     "        AND     A,#0F0h\n        OR      A,20h\n        XOR     A,#55h\n"
     "        AND     A,24h\n        XOR     A,20h\n        OR      A,#1\n"
     "        ADD     A,86h\n        B0ADD   25h,A\n        MOV     A,#0\n"
     "        ADD     A,#0\n        INCMS   20h\n        JMP     count\n"
     "        INCMS   21h\n        JMP     count\n        DECMS   23h\n        JMP     outer\n"
     "        JMP     done\n"},
    // Calls and returns in a counting loop, three levels deep, with NOPs between; then calls
    // without returns until the stack overflows, where the run stops.
    {"CallsAndReturns",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  MOV     A,#2\n        B0MOV   23h,A\n"
     "outer:  MOV     A,#0FCh\n        B0MOV   21h,A\n"
     "count:  CALL    one\n        NOP\n        INCMS   20h\n        JMP     count\n"
     "        INCMS   21h\n        JMP     count\n        DECMS   23h\n        JMP     outer\n"
     "deep:   CALL    deep\n"
     "one:    NOP\n        CALL    two\n        RET\n"
     "two:    INCMS   26h\n        NOP\n        CALL    three\n        RET\n"
     "three:  INCMS   27h\n        NOP\n        NOP\n        RET\n"
     "        JMP     done\n"},
    // Table reads: MOVC of data words through Y:Z, of a word of code (the warning's check) once
    // the row runs past the table, and the MOVC forms that are read by the opcode table.
    {"TableReads",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  MOV     A,#2\n        B0MOV   84h,A\n        MOV     A,#0F0h\n        B0MOV   21h,A\n"
     "count:  MOV     A,20h\n        AND     A,#7\n        B0MOV   83h,A\n        MOVC\n"
     "        B0ADD   24h,A\n        MOV     A,82h\n        B0ADD   25h,A\n"
     "        INCMS   20h\n        JMP     count\n        INCMS   21h\n        JMP     count\n"
     "        MOV     A,#9\n        B0MOV   83h,A\n        MOVC\n        B0MOV   26h,A\n"
     "        JMP     done\n"
     "        ORG     200h\n"
     "        DW      1234h, 0FF00h, 0, 1, 8000h, 7Fh, 0AAAAh, 5555h, 9999h\n"
     "        MOV     A,#1\n"},
    // Moves and bit tests in a counting loop that sees clock events: the skips and their
    // second cycle, A and Z from MOV A,M, the bank-0 forms, a register and a port operand.
    {"MovesAndBitTests",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  MOV     A,#5\n        B0MOV   25h,A\n        MOV     A,#3\n        B0MOV   23h,A\n"
     "outer:  MOV     A,#0FCh\n        B0MOV   21h,A\n"
     "count:  BTS1    25h.0\n        JMP     bad\n        BTS0    25h.1\n        JMP     bad\n"
     "        BTS1    25h.1\n        B0BTS0  25h.2\n        B0BTS1  25h.2\n        JMP     bad\n"
     "        BTS0    25h.6\n        JMP     bad\n"
     "        MOV     A,20h\n        MOV     26h,A\n        B0MOV   A,27h\n        B0MOV   28h,A\n"
     "        INCMS   20h\n        JMP     count\n"
     "        MOV     A,82h\n        MOV     82h,A\n        B0BTS0  0D0h.1\n        NOP\n"
     "        INCMS   21h\n        JMP     count\n        DECMS   23h\n        JMP     outer\n"
     "        JMP     done\n"
     "bad:    INCMS   2Fh\n        JMP     done\n"},
    // A request already waiting when the interrupts are enabled: the instruction after the
    // enable is the interrupt entry, not the loop's INCMS.
    {"InterruptWaiting",
     "        JMP     start\n        ORG     8\n        INCMS   30h\n        B0BCLR  0C8h.4\n"
     "        RETI\n"
     "start:  MOV     A,#10h\n        B0MOV   0C9h,A\n        B0MOV   0C8h,A\n"
     "        MOV     A,#0FEh\n        B0MOV   20h,A\n        B0BSET  0DFh.7\n"
     "loop:   INCMS   20h\n        JMP     loop\n        JMP     done\n"},
    // Banked RAM: plain cells of bank 1 and of bank 2 up to the end of the RAM, bank 0's last
    // cell below the registers, then bank 2's cell 80h beyond the RAM, where the run stops.
    {"BankedRam",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  MOV     A,#1\n        B0MOV   87h,A\n        MOV     A,#0FDh\n        B0MOV   40h,A\n"
     "bank1:  INCMS   40h\n        JMP     bank1\n"
     "        MOV     A,#2\n        B0MOV   87h,A\n        MOV     A,#3\n        B0MOV   7Fh,A\n"
     "bank2:  DECMS   7Fh\n        JMP     bank2\n"
     "        MOV     A,#0\n        B0MOV   87h,A\n        INCMS   7Fh\n        DECMS   7Fh\n"
     "        NOP\n        MOV     A,#2\n        B0MOV   87h,A\n        INCMS   80h\n"
     "        NOP\n        JMP     done\n",
     true, ramTo27Fh},
    // The same forms in the banks: bank 1's plain cells, the B0 forms in bank 0 meanwhile, and
    // bank 2's last cell 7Fh; its cell 80h lies beyond the RAM, where the run stops.
    {"BankedMoves",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  MOV     A,#1\n        B0MOV   87h,A\n        MOV     A,#9\n        MOV     40h,A\n"
     "        MOV     A,#0\n        MOV     A,40h\n        B0MOV   40h,A\n        BTS1    40h.3\n"
     "        NOP\n        B0BTS1  40h.3\n        NOP\n"
     "        MOV     A,#2\n        B0MOV   87h,A\n        MOV     A,#6\n        MOV     7Fh,A\n"
     "        B0MOV   A,7Fh\n        BTS0    7Fh.0\n        NOP\n        B0BTS1  7Fh.0\n"
     "        NOP\n        MOV     A,7Fh\n        MOV     80h,A\n        JMP     done\n",
     true, ramTo27Fh},
    // A bit test's skip over the last word of a 16K page: the page-end warning stops the run.
    {"SkipAtPageEnd",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  BTS1    20h.0\n        JMP     last\n"
     "        ORG     3FFEh\n"
     "last:   BTS0    20h.0\n        NOP\n",
     true},
    // A JMP after PFLAG selects ROM page 1: its target lies 4000h words on, in words without
    // code, where the run stops back on the JMP.
    {"RomPage",
     "        JMP     start\n        ORG     8\n        RETI\n"
     "start:  INCMS   20h\n        MOV     A,#10h\n        B0MOV   86h,A\n"
     "        JMP     done\n",
     true},
};

// The whole end state of a run as the comparison sees it.
struct RunEnd {
    Snapshot state;
    std::vector<std::uint32_t> trace;
    std::uint32_t readIndex = 0, writeIndex = 0;
    int stop = 0, warning = 0, error = 0;
    std::string text;

    static RunEnd take()
    {
        RunEnd e;
        e.state = Snapshot::take();
        e.trace.assign(g_SimTrace.words, g_SimTrace.words + kTraceWordCount);
        e.readIndex = g_SimTrace.readIndex;
        e.writeIndex = g_SimTrace.writeIndex;
        e.stop = g_StopRequest.load();
        e.warning = g_SimWarningFlag;
        e.error = g_SimErrorFlag;
        e.text = Sim_Error_Text();
        return e;
    }
};

class GoForms : public ::testing::TestWithParam<Core> {
protected:
    void load(const GoCase& c)
    {
        program_.load(GetParam(),
                      std::string(c.text) +
                          "        ORG     100h\ndone:   NOP\n        JMP     done\n",
                      [&c] {
                          if (c.adjust != nullptr)
                              c.adjust();
                      });
        kvxtest::openStoppedSession();
    }
    void TearDown() override
    {
        kvxtest::closeSession();
    }
    // Go, with a stop request from another thread should it run past the limit (a Go that misses
    // the program's end then stops elsewhere than Step Into, instead of running on).
    static void goWithin(std::chrono::steady_clock::duration limit)
    {
        std::atomic<bool> ended{false};
        std::thread guard([&ended, limit] {
            const auto until = std::chrono::steady_clock::now() + limit;
            while (!ended && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!ended)
                Sim_Request_Stop();
        });
        Sim_Go(stopAtMarks);
        ended = true;
        guard.join();
    }
    kvxtest::SimProgram program_;
};

TEST_P(GoForms, GoEndsWhereStepIntoDoesOnEveryProgram)
{
    for (const GoCase& c : kGoCases) {
        if (c.wideOnly && GetParam() != Core::Wide)
            continue;
        SCOPED_TRACE(c.name);
        load(c);
        int n = 0;
        while (g_Pc != kDonePc && g_StopRequest == 0 && n < 200000) {
            Sim_Step_Into(stopAtMarks);
            ++n;
        }
        ASSERT_LT(n, 200000) << "Step Into must reach the end";
        const RunEnd stepped = RunEnd::take();

        load(c);
        const auto line = Asm_Src_Pos_At(kDonePc)->attr;
        Asm_Src_Pos_At(kDonePc)->attr = 2;   // a breakpoint line
        goWithin(std::chrono::seconds(10));
        Asm_Src_Pos_At(kDonePc)->attr = line;
        const RunEnd went = RunEnd::take();
        EXPECT_EQ(differences(stepped.state, went.state), "");
        EXPECT_EQ(went.text, stepped.text);
        EXPECT_EQ(went.stop, stepped.stop);
        EXPECT_EQ(went.warning, stepped.warning);
        EXPECT_EQ(went.error, stepped.error);
        EXPECT_EQ(went.writeIndex, stepped.writeIndex);
        EXPECT_EQ(went.readIndex, stepped.readIndex);
        EXPECT_TRUE(went.trace == stepped.trace) << "the trace entries differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, GoForms,
                         ::testing::Values(Core::Standard, Core::Wide),
                         [](const auto& info) { return std::string(kvxtest::coreName(info.param)); });

// Go on a thread of its own, as the debugger runs it, with the stop request and key events
// coming from another thread while it runs.
class GoThread : public GoForms {
protected:
    void start()
    {
        worker_ = std::thread([] { Sim_Go(stopAtMarks); });
    }
    void stop()
    {
        Sim_Request_Stop();
        worker_.join();
    }
    // Waits up to 10 s for a condition that another thread makes true.
    template <class Condition>
    static bool waitFor(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::thread worker_;
};

// A stop request from another thread ends Go after a whole instruction: the state is the one
// Step Into reaches at the same cycle.
TEST_P(GoThread, StopRequestFromAnotherThreadEndsGoOnAnInstruction)
{
    const GoCase& endless = kGoCases[0];
    load(endless);
    start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stop();
    EXPECT_EQ(g_DebugState.load(), kDbgStopped);
    EXPECT_EQ(g_SimRunCounter & 1, 0u);
    const RunEnd went = RunEnd::take();
    ASSERT_GT(went.state.cycles, 0u);

    load(endless);
    int n = 0;
    while (g_SimCycles < went.state.cycles && n < 100000000) {
        Sim_Step_Into(stopAtMarks);
        ++n;
    }
    g_StopRequest = 1;   // as the request left it
    const RunEnd stepped = RunEnd::take();
    EXPECT_EQ(differences(stepped.state, went.state), "");
    EXPECT_TRUE(went.trace == stepped.trace) << "the trace entries differ";
}

// Key events queued by another thread while Go runs reach the pins: the program marks bit 0
// once it sees its input pin high, which only the held key makes it.
TEST_P(GoThread, KeyEventsFromAnotherThreadReachThePinsDuringGo)
{
    load({"Keys", "        JMP     start\n        ORG     8\n        RETI\n"
                  "start:  B0BSET  0CAh.6\n"   // the watchdog cleared
                  "        B0BTS0  0D0h.1\n        B0BSET  24h.0\n        JMP     start\n"});
    kvxtest::TempFolder folder("gokeys");
    std::ofstream(folder.file("MAIN.PIN"), std::ios::binary) << "p01 ph a";
    Sim_Load_Pin_File(folder.file("MAIN.ASM"));
    Sim_Stim_Reapply();
    ASSERT_NE(g_PinStimKeyState, 0) << "the stimulus must load";
    for (int i = 0; i < 12; ++i)
        Sim_Step_Into(stopAtMarks);
    ASSERT_EQ(program_.ram(0x24), 0) << "the pin reads low without the key";
    start();
    // Queued once the run is active. The ring's read index is the run's own: this thread sees
    // an event taken when every entry is free again.
    const auto ringEmpty = [] {
        return std::all_of(std::begin(g_KeyRing.entries), std::end(g_KeyRing.entries),
                           [](const auto& entry) { return entry.load() == 0; });
    };
    const bool down = waitFor([] { return Sim_Queue_Key_Event('A', 0, 0) == 1; });
    const bool taken = waitFor(ringEmpty);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool up = Sim_Queue_Key_Event('A', kKeyFlagUp | kKeyFlagWasDown, 0) == 1;
    const bool takenUp = waitFor(ringEmpty);
    stop();
    EXPECT_TRUE(down && taken) << "Go takes the key down";
    EXPECT_TRUE(up && takenUp) << "Go takes the key up";
    EXPECT_EQ(program_.ram(0x24), 1) << "the pin high while the key was held";
    EXPECT_EQ(g_PinStimKeyState, 2) << "the last event was the release";
    EXPECT_TRUE(g_StimHeldKeys.empty());
    kvx::resetPinStimulus();
}

INSTANTIATE_TEST_SUITE_P(Cores, GoThread, ::testing::Values(Core::Standard, Core::Wide),
                         [](const auto& info) { return std::string(kvxtest::coreName(info.param)); });

class RunStops : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvxtest::openStoppedSession();
    }
    void TearDown() override
    {
        kvxtest::closeSession();
    }
    kvxtest::SimProgram program_;
};

// Between clock events the time base and the watchdog ticks are only counted in bulk: once a
// run has ended they must read as every cycle of the core's clock counted one by one.
TEST_F(RunStops, TimeCountersReadExactlyWhenARunEnds)
{
    program_.load(Core::Standard, "        JMP     start\n        ORG 8\n        RETI\n"
                                  "start:  NOP\n        INCMS   20h\n        JMP     start\n",
                  [] { g_OscmCpuMode = 0; });   // the watchdog clock then follows OSCM bit 7
    ASSERT_EQ(g_WdtClockSource, g_ClockMode) << "both count the core's clock";
    for (int i = 0; i < 40; ++i) {
        Sim_Step_Into(stopAtMarks);
        ASSERT_EQ(static_cast<std::uint32_t>(g_TimeBase), g_SimCycles % 4096) << "step " << i;
        ASSERT_EQ(g_WdtTicks, g_SimCycles) << "step " << i;
    }
    g_StopRequest = 1;
    Sim_Go(stopAtMarks);
    EXPECT_EQ(static_cast<std::uint32_t>(g_TimeBase), g_SimCycles % 4096);
    EXPECT_EQ(g_WdtTicks, g_SimCycles);
}

// Go takes a timer interrupt and stops on a breakpoint in its handler at the same cycle,
// whether the core's own pending test runs or a substitute hook answers in its place.
TEST_F(RunStops, GoEntersTheInterruptAtTheSameCycleWithEitherPendingTest)
{
    const std::string text = "        JMP     start\n        ORG 8\nisr:    NOP\n        RETI\n"
                             "start:  B0BSET  0C9h.4\n        MOV     A,#0F0h\n"
                             "        B0MOV   0D8h,A\n        B0BSET  0DFh.7\n"
                             "loop:   INCMS   20h\n        JMP     loop\n";
    constexpr std::uint32_t kIsr = 8;
    constexpr int kBreakLine = 2;   // a line with a breakpoint: the stop test asks
    struct Stop {
        std::uint32_t pc, cycles;
        int count, stkp;
    };
    auto runTo = [&](SIM_PENDING_HOOK hook) {
        program_.load(Core::Standard, text);
        g_SimIrqPendingHook = hook;
        const auto line = Asm_Src_Pos_At(kIsr)->attr;
        Asm_Src_Pos_At(kIsr)->attr = kBreakLine;
        Sim_Go(stopAtMarks);
        Asm_Src_Pos_At(kIsr)->attr = line;
        kvx::resetSimTimers();
        return Stop{g_Pc, g_SimCycles, g_SimRam[0x20] & 0xFF, g_SimRam[0xDF] & 0xFF};
    };
    const Stop own = runTo(Sim_Interrupt_Pending);
    const Stop other = runTo([] { return Sim_Interrupt_Pending(); });
    EXPECT_EQ(own.pc, kIsr);
    EXPECT_EQ(own.stkp, 0x7E) << "one level used, global enable cleared";
    EXPECT_GT(own.count, 0);
    EXPECT_EQ(other.pc, own.pc);
    EXPECT_EQ(other.cycles, own.cycles);
    EXPECT_EQ(other.count, own.count);
    EXPECT_EQ(other.stkp, own.stkp);
}

TEST_F(RunStops, JumpIntoWordsWithoutCodeStopsOnTheLastInstruction)
{
    program_.load(Core::Standard, "        JMP     start\n        ORG 8\n        RETI\n"
                                  "start:  NOP\n        JMP     200h\n");
    Sim_Go(stopAtMarks);
    const std::uint32_t jump = g_Pc;
    EXPECT_EQ(Asm_Rom_Word(jump) & 0xC000, 0x8000u) << "back on the JMP";
    EXPECT_EQ(g_PcNoCode, 0x200u);
    EXPECT_EQ(g_StopRequest.load(), 1);
    EXPECT_EQ(Sim_Error_Text(), "No Code Here, please check PFLAG state !!!");
}

TEST_F(RunStops, ErrorPutsThePcBackOnTheFailedInstruction)
{
    // Nine nested calls: the ninth push finds the stack full.
    std::string text = "        JMP     start\n        ORG 8\n        RETI\nstart:\n";
    for (int i = 0; i < 9; ++i)
        text += "c" + std::to_string(i) + ":     CALL    c" + std::to_string(i + 1) + "\n";
    text += "c9:     NOP\n        JMP c9\n";
    program_.load(Core::Standard, text);
    Sim_Go(stopAtMarks);
    ASSERT_EQ(g_SimErrorFlag, 1);
    EXPECT_EQ(Sim_Error_Text(), "Stack Over Range !!!");
    EXPECT_EQ(g_RunStopFlags, kRunStopError);
    EXPECT_EQ(Asm_Rom_Word(g_Pc) & 0xC000, 0xC000u) << "the PC is on the failed CALL";
    EXPECT_EQ(g_CurPos.line, 0u) << "the source position is cleared";
}

}  // namespace
