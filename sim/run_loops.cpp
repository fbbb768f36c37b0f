// The simulator's run workers, the gate and the stop test, and trace review.
#include "sim/run_loops.h"

#include "asm/arena.h"
#include "asm/input.h"
#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/errors.h"
#include "sim/execute.h"
#include "sim/execute_go.h"
#include "sim/lcd_display.h"
#include "sim/log_engine.h"
#include "sim/pacing.h"
#include "sim/pin_stimulus.h"
#include "sim/run_record.h"
#include "sim/run_window.h"
#include "sim/services.h"
#include "sim/timers.h"
#include "sim/trace.h"


namespace {

constexpr std::uint32_t kSourcePcLimit = 0xFFFF;
constexpr int kRegPcl = 0xCE;
constexpr int kRegPch = 0xCF;
constexpr int kRegPchh = 0xCD;
constexpr std::uint32_t kRunningBit = 1;
constexpr int kRegPflag = 0x86;
constexpr int kRegIntrq = 0xC8;
constexpr int kRegStkp = 0xDF;

// The source record of the PC; none above the source range.
inline const SRC_POS* pcRecord()
{
    return g_Pc <= kSourcePcLimit ? &g_AddrSrcPos[g_Pc] : nullptr;
}

bool pcHasCode(const SRC_POS* r)
{
    return r != nullptr && r->attr != 0 && r->attr != 1;
}

inline bool stopRequested()
{
    return g_StopRequest.load(std::memory_order_relaxed) != 0;
}

inline void executeOne()
{
    Sim_Execute_One();
}

// The gate's second half: a running core is paced and executes; a halted core ticks.
inline bool pacedState()
{
    const int state = g_DebugState.load(std::memory_order_relaxed);
    if (state == kDbgRunning || state == kDbgTraceReview) {
        if (g_PacingMode == 1)
            Sim_Pace_Adaptive();
        else if (g_PacingMode == 2)
            Sim_Pace_Real_Time();
        else
            Sim_Pace_Budget();
        return true;
    }
    if (state == kDbgHalted) {
        Sim_Halt_Tick();
        Sim_Pace_Halt();
    }
    return false;
}

// The gate before every instruction (Sim_Step_Gate), written out for the loops.
inline int gate()
{
    g_PcAtStep = g_Pc;
    if (Sim_Irq_Pending_Now()) {
        if (g_SimEnterIrqHook != nullptr)
            g_SimEnterIrqHook();
        return 0;
    }
    return pacedState() ? 1 : 0;
}

// Gate and executor: one step of a loop.
inline void gateAndExecute()
{
    if (gate() != 0)
        executeOne();
}

inline void keyEvent()
{
    if (Sim_Key_Event_Pending())
        Sim_Consume_Key_Event();
}

// The stop test (Sim_Stop_Test), written out for the loops: only a PC whose record is not a
// plain code line asks the run's stop test.
inline bool askStopTest(kvx::StopTest test)
{
    const std::uint32_t pc = g_Pc;
    if (pc <= kSourcePcLimit && g_AddrSrcPos[pc].attr == 3)
        return false;
    if (test == nullptr || test(pc) == 0)
        return false;
    g_BreakHit = 1;
    return true;
}

bool inTraceReview()
{
    return g_DebugState == kDbgTraceReview;
}

void endTraceReview()
{
    g_DebugState = g_TraceSavedState;
    g_TraceReplaying = 0;
}

bool atHead()
{
    return g_SimTrace.readIndex == g_SimTrace.writeIndex;
}

void setRegisterByte(int address, std::uint32_t value)
{
    g_SimRam[address] = static_cast<std::int32_t>((static_cast<std::uint32_t>(g_SimRam[address]) &
                                                   ~0xFFu) | (value & 0xFF));
}

// A replay step of a trace-review worker; false when the review has ended.
bool replayOne()
{
    if (!inTraceReview() || atHead())
        return false;
    Sim_Trace_Replay_Step();
    return inTraceReview();
}

// The interrupt test of Go's gate: the core's own pending test reads the interrupt registers
// through the alias of STKP taken before the loop, since aliases and hooks change only when a
// chip is installed.
template <bool OwnIrqTest>
[[gnu::always_inline]] inline bool goIrqPending(const std::uint8_t* stkp)
{
    if constexpr (OwnIrqTest)
        return (*stkp & 0x80) && (*g_RegIntrq & *g_RegInten & *g_IntMaskPtr);
    else
        return g_SimIrqPendingHook != nullptr && g_SimIrqPendingHook();
}

// The place read again after anything outside Go's own forms: the next instruction runs in
// place only while the core is running with no interrupt to take.
template <bool OwnIrqTest>
void goRefresh(kvx::sim::GoPlace& place, const std::uint8_t* stkp)
{
    place.refresh(g_DebugState.load(std::memory_order_relaxed) == kDbgRunning &&
                  !goIrqPending<OwnIrqTest>(stkp));
}

// What Go's loop runs outside its own forms: the gate and the instruction as every loop runs
// them (the interrupt entry, a halted core's tick, the opcode table's executor), with the state
// words written back before and read again after; then whether the next instruction may run
// in place.
template <bool OwnIrqTest>
[[gnu::always_inline]] inline void goOutside(kvx::sim::GoCore& core,
                                             kvx::sim::GoPlace& place, const std::uint8_t* stkp)
{
    core.store();
    gateAndExecute();
    kvx::sim::goNoteBreak();
    core.load();
    goRefresh<OwnIrqTest>(place, stkp);
}

// Between two instructions of Go when a bit of g_RunPending is set: the run ends on a break or
// a stop request; else a key event is taken. The bits are cleared first, so that a cause set
// meanwhile raises its bit again; events left in the key ring keep theirs.
[[gnu::noinline]] bool goPendingEnds()
{
    g_RunPending.fetch_and(~(kRunPendingStop | kRunPendingKey | kRunPendingBreak),
                           std::memory_order_acq_rel);
    if ((g_BreakHit | g_StopRequest.load(std::memory_order_relaxed)) != 0)
        return true;
    keyEvent();
    if (Sim_Key_Event_Pending())
        g_RunPending.fetch_or(kRunPendingKey, std::memory_order_relaxed);
    return false;
}

// Go's loop, the simulator's hottest path: key event, gate, executor and stop test of each
// instruction, with the PC, the cycle count and the trace head carried from one to the next
// (written back before anything but Go's own forms runs). On a plain code line the stop test
// answers no without asking the run's own (the breakpoints). The break, the stop request and
// the key event are one test of g_RunPending after each instruction run outside Go's own forms:
// a break comes from there, and such an instruction comes at least every simulated millisecond
// (a clock event), so a stop request or a key event from another thread waits no longer than
// that. The first instruction runs outside them, for a stop request already there. Mask is the
// core's PC mask, or 0 for a loop that reads it; test is the run's stop test, held in the
// loop's own word, so asking it is one indirect call.
template <bool OwnIrqTest, std::uint32_t Mask>
[[gnu::hot]] void goLoopWith(const std::uint8_t* stkp, kvx::StopTest test)
{
    const kvx::sim::GoForms forms;
    const SRC_POS* const lines = g_AddrSrcPos;
    keyEvent();
    // What is already there when the run starts.
    if (g_StopRequest.load() != 0)
        g_RunPending.fetch_or(kRunPendingStop);
    if (Sim_Key_Event_Pending())
        g_RunPending.fetch_or(kRunPendingKey);
    kvx::sim::GoPlace place(forms);
    kvx::sim::GoCore core;
    place.refresh(false);
    // The stop test after an instruction that began at start; true when the run ends.
    const auto stops = [&](std::uint32_t start) {
        const std::uint32_t pc = core.pc;
        // A standard core's PC never leaves the source range.
        if ((Mask == 0xFFFF || pc <= kSourcePcLimit) && lines[pc].attr == 3) [[likely]]
            return false;
        core.store();
        g_PcAtStep = start;
        if (g_BreakHit != 0 || askStopTest(test) || stopRequested())
            return true;
        core.load();
        return false;
    };
    for (;;) {
        const std::uint32_t start = core.pc;
        if (kvx::sim::goExecute<Mask>(core, place)) [[likely]] {
            if (stops(start))
                break;
            continue;
        }
        goOutside<OwnIrqTest>(core, place, stkp);
        if (stops(start))
            break;
        if (g_RunPending.load(std::memory_order_acquire) != 0) [[unlikely]] {
            core.store();
            g_PcAtStep = start;
            const bool ends = goPendingEnds();
            core.load();
            goRefresh<OwnIrqTest>(place, stkp);
            if (ends)
                break;
        }
    }
}

template <bool OwnIrqTest>
void goLoopFor(const std::uint8_t* stkp, kvx::StopTest test)
{
    if (kvx::sim::g_PcMask == 0xFFFF)
        goLoopWith<OwnIrqTest, 0xFFFF>(stkp, test);
    else if (kvx::sim::g_PcMask == 0x3FFFF)
        goLoopWith<OwnIrqTest, 0x3FFFF>(stkp, test);
    else
        goLoopWith<OwnIrqTest, 0>(stkp, test);
}

void goLoop(kvx::StopTest test)
{
    if (g_SimIrqPendingHook == Sim_Interrupt_Pending)
        goLoopFor<true>(g_RegStkp, test);
    else
        goLoopFor<false>(g_RegStkp, test);
}

}  // namespace

void Sim_Request_Stop()
{
    g_StopRequest = 1;
}

void Sim_Begin_Run()
{
    g_SimWarningFlag = 0;
    g_SimErrorFlag = 0;
    g_BreakHit = 0;
    g_RunStopFlags = 0;
    const int state = g_DebugState;
    if (state == kDbgHaltStopped)
        g_DebugState = kDbgHalted;
    else if (state != kDbgTraceReview)
        g_DebugState = kDbgRunning;
    g_SimPlotStarted = 0;
    Sim_Close_Log();
    g_SimLogLastPc = -1;
    g_SimLogColumn = 0;
    g_SimRunCounter = (g_SimRunCounter + 2) | kRunningBit;
    g_RunClockRunning = 1;
    Sim_Reset_Pacing();
}

void Sim_End_Run()
{
    kvx::syncSimClock();
    g_SimRunCounter &= ~kRunningBit;
    Lcd_Publish_Frame();
    Sim_Close_Log();
    if (g_SimErrorFlag != 0) {
        Asm_Cur_Pos_Store(SRC_POS{});
        g_Pc = g_PcAtStep;
    } else {
        const SRC_POS* r = pcRecord();
        if (!pcHasCode(r)) {
            g_PcNoCode = g_Pc;
            g_Pc = g_PcAtStep;
            g_StopRequest = 1;
        } else if (r->NoLine()) {
            g_StopRequest = 0;
            Sim_Run_On();
        } else {
            Asm_Cur_Pos_Store(*r);
        }
    }
    setRegisterByte(kRegPcl, g_Pc);
    setRegisterByte(kRegPch, g_Pc >> 8);
    if (g_CoreIsWide)
        setRegisterByte(kRegPchh, g_Pc >> 16);
    const int state = g_DebugState;
    if (state == kDbgHalted)
        g_DebugState = kDbgHaltStopped;
    else if (state != kDbgNoSession && state != kDbgTraceReview)
        g_DebugState = kDbgStopped;
}

void Sim_Run_On()
{
    for (;;) {
        if (g_DebugSession == 0 || stopRequested())
            break;
        const int state = g_DebugState;
        if (state != kDbgRunning && state != kDbgTraceReview)
            break;
        const SRC_POS* r = pcRecord();
        if (!pcHasCode(r) || !r->NoLine())
            break;
        gateAndExecute();
    }
    if (const SRC_POS* r = pcRecord())
        Asm_Cur_Pos_Store(*r);
}

int Sim_Step_Gate()
{
    return gate();
}

bool Sim_Stop_Test(kvx::StopTest stopTest)
{
    return askStopTest(stopTest);
}

void Sim_Step_Into(kvx::StopTest)
{
    Sim_Begin_Run();
    gateAndExecute();
    Sim_End_Run();
}

void Sim_Step_Over(kvx::StopTest stopTest)
{
    Sim_Begin_Run();
    const SRC_POS* start = pcRecord();
    const std::uint32_t line = start != nullptr ? start->line : 0;
    const int file = start != nullptr ? start->file : 0;
    g_NoCallPending = 1;
    if (gate() != 0) {
        executeOne();
        while (!stopRequested()) {
            const SRC_POS* r = pcRecord();
            if (r == nullptr || !r->IsAt(line, file)) {
                if (g_NoCallPending != 0 || askStopTest(stopTest))
                    break;
            }
            keyEvent();
            gateAndExecute();
        }
    }
    Sim_Apply_Held_Keys();
    Sim_End_Run();
}

void Sim_Step_Out(kvx::StopTest stopTest)
{
    Sim_Begin_Run();
    g_StepOutHit = 0;
    g_StepOutDepth = Sim_Stack_Depth();
    if (gate() != 0) {
        executeOne();
        while (g_StepOutHit == 0 && !stopRequested() && !askStopTest(stopTest)) {
            keyEvent();
            gateAndExecute();
        }
    }
    Sim_Apply_Held_Keys();
    Sim_End_Run();
}

void Sim_Run_To_Line(kvx::StopTest stopTest)
{
    Sim_Begin_Run();
    const std::uint32_t line = g_CurPos.line;
    const int file = g_CurPos.file;
    if (gate() != 0) {
        executeOne();
        for (;;) {
            if (askStopTest(stopTest) || stopRequested())
                break;
            const SRC_POS* r = pcRecord();
            if (r != nullptr && r->IsAt(line, file))
                break;
            keyEvent();
            gateAndExecute();
        }
    }
    Sim_Apply_Held_Keys();
    Sim_End_Run();
}

void Sim_Go(kvx::StopTest stopTest)
{
    Sim_Begin_Run();
    Sim_Sound_Enable(1);
    kvx::countT0AtEvents(true);
    goLoop(stopTest);
    kvx::countT0AtEvents(false);
    Sim_Sound_Enable(0);
    Sim_Apply_Held_Keys();
    Sim_End_Run();
}

void Sim_Reset_Counters()
{
    g_SimCycles = 0;
    Sim_Reset_Elapsed_Time();
    g_DebugState = kDbgRunning;
    Sim_Reset_Pacing();
}

void Sim_Reset_Cpu()
{
    Sim_Begin_Run();
    g_PcAtStep = 0;
    Sim_Reset_Counters();
    if (g_SimResetHook != nullptr)
        g_SimResetHook();
    Sim_Clear_Trace();
    Sim_Clear_Operand_History();
    Sim_End_Run();
    Sim_Stim_Reapply();
}

void Sim_Trace_Undo_Step()
{
    g_TraceReplaying = 0;
    if (atHead()) {
        g_TraceSavedState = g_DebugState;
        g_DebugState = kDbgTraceReview;
    }
    g_TraceEventBits = 0;
    for (;;) {
        const TRACE_ENTRY behind = kvx::tracePeekBack();
        const std::uint32_t tag = kvx::traceTag(behind);
        if (tag == 0)
            break;
        if (tag == kTraceTagEvent) {
            const TRACE_ENTRY e = Sim_Trace_Pop(false);
            g_TraceEventBits = e.pc;
            g_TraceEventWords[0] = e.value;
            g_TraceEventWords[1] = e.status;
        } else if (tag == kTraceTagPorts) {
            Sim_Restore_Ports();
        } else {
            Sim_Trace_Pop(false);
        }
    }
    g_PcAtStep = g_Pc;
    const TRACE_ENTRY e = Sim_Trace_Pop(false);
    setRegisterByte(kRegPflag, e.status >> 16);
    setRegisterByte(kRegIntrq, e.status >> 8);
    setRegisterByte(kRegStkp, ((static_cast<std::uint32_t>(g_SimRam[kRegStkp]) & 0x7F) |
                               (e.status & 0x80)));
    g_TraceOldValue = e.value;
    g_Pc = e.pc;
    if (g_SimUndoHook != nullptr)
        g_SimUndoHook(Asm_Rom_Word(g_Pc));
}

void Sim_Trace_Replay_Step()
{
    g_TraceReplaying = 1;
    while (!atHead() && kvx::traceTag(kvx::tracePeekForward()) == kTraceTagPorts)
        Sim_Trace_Pop(true);
    if (!atHead() && kvx::traceTag(kvx::tracePeekForward()) == kTraceTagStimulus) {
        Sim_Restore_Ports();
        if (atHead()) {
            endTraceReview();
            return;
        }
    }
    if (atHead()) {
        endTraceReview();
        return;
    }
    g_PcAtStep = g_Pc;
    if (Sim_Irq_Pending_Now()) {
        if (g_SimEnterIrqHook != nullptr)
            g_SimEnterIrqHook();
    } else {
        executeOne();
    }
    if (atHead())
        endTraceReview();
}

void Sim_Trace_Step(bool forward, int n)
{
    Sim_Begin_Run();
    if (!forward)
        Sim_Clear_Operand_History();
    for (int i = 0; i < n && Sim_Trace_Can_Step(forward); ++i) {
        if (forward)
            Sim_Trace_Replay_Step();
        else
            Sim_Trace_Undo_Step();
    }
    Sim_End_Run();
}

void Sim_Trace_Step_Into(kvx::StopTest)
{
    Sim_Begin_Run();
    replayOne();
    Sim_End_Run();
}

void Sim_Trace_Step_Out(kvx::StopTest stopTest)
{
    Sim_Begin_Run();
    g_StepOutHit = 0;
    g_StepOutDepth = Sim_Stack_Depth();
    while (replayOne() && g_StepOutHit == 0 && !stopRequested() && !askStopTest(stopTest)) {
    }
    Sim_End_Run();
}

void Sim_Trace_Step_Over(kvx::StopTest stopTest)
{
    Sim_Begin_Run();
    const SRC_POS* start = pcRecord();
    const std::uint32_t line = start != nullptr ? start->line : 0;
    const int file = start != nullptr ? start->file : 0;
    g_NoCallPending = 1;
    while (replayOne() && !stopRequested()) {
        const SRC_POS* r = pcRecord();
        const bool sameLine = r != nullptr && r->IsAt(line, file);
        if (g_NoCallPending == 0) {
            if (askStopTest(stopTest))
                break;
        } else if (!sameLine) {
            break;
        }
    }
    Sim_End_Run();
}

void Sim_Trace_Go(kvx::StopTest stopTest)
{
    Sim_Begin_Run();
    while (replayOne() && !stopRequested() && !askStopTest(stopTest)) {
    }
    Sim_End_Run();
}

void Sim_Trace_Run_To_Line(kvx::StopTest stopTest)
{
    Sim_Begin_Run();
    const std::uint32_t line = g_CurPos.line;
    const int file = g_CurPos.file;
    while (replayOne() && !stopRequested() && !askStopTest(stopTest)) {
        const SRC_POS* r = pcRecord();
        if (r != nullptr && r->IsAt(line, file))
            break;
    }
    Sim_End_Run();
}

namespace kvx {

void resetRunLoops()
{
    g_PcNoCode = 0;
}

}  // namespace kvx
