// The debug commands: readiness, the run commands, Stop Debugging, Run to Cursor, Set Next
// Statement, the animation and the trace commands, with the rules that enable them.
#include "debugger/run_commands.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "asm/arena.h"
#include "asm/input.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/source_files.h"
#include "debugger/editor_breakpoints.h"
#include "debugger/memory_access.h"
#include "debugger/session.h"
#include "debugger/session_workers.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "sim/errors.h"
#include "sim/run_loops.h"
#include "sim/trace.h"

namespace {

using Worker = void (*)(kvx::StopTest);

// Runs, steps, animates, traces and ends debug sessions, and decides which of these commands are
// enabled. A run command clears any old stop request, checks the build and the session, then
// starts a run worker or, in trace review, calls a trace worker through runOnCallingThread. The
// shared flags tie this together: g_RunBusy blocks new commands, g_StopRequest asks a run to end
// and g_DebugState tells live running from review. Code here that uses the target directly only
// tries its lock and gives up if it is held, and publishes the session snapshot after releasing
// it.
constexpr kvx::RunMode kRowModes[4] = {kvx::RunMode::StepInto, kvx::RunMode::StepOver,
                                       kvx::RunMode::StepOut, kvx::RunMode::Go};
// The simulator's trace column; the emulator's comes with its link.
constexpr Worker kTraceWorkers[4] = {Sim_Trace_Step_Into, Sim_Trace_Step_Over,
                                     Sim_Trace_Step_Out, Sim_Trace_Go};

constexpr int kStackPointerAddress = 0xDF;

bool idle()
{
    return g_RunBusy == 0;
}

bool sessionReady()
{
    // Trace review counts as ready even when g_DebugReady is 0.
    return g_DebugSession != 0 && (g_DebugReady != 0 || g_DebugState == kDbgTraceReview);
}

bool pcOnCode()
{
    return Asm_Cur_Pos_Load().IsCode();
}

// The first program address of a source line, -1 when the line has no code: the code range is
// 0 up to the smaller of the code end and the chip's code size.
std::int64_t firstAddressOfLine(int file, int line)
{
    std::uint32_t end = std::min<std::uint32_t>(g_CodeEnd, 0x10000);
    if (g_CodeSizePtr != nullptr)
        end = std::min(end, *g_CodeSizePtr);
    // The scan goes upward, so a line with several words of code gives its lowest address. Records
    // of the line that are not code are passed over.
    for (std::uint32_t a = 0; a < end; ++a) {
        const SRC_POS* r = Asm_Src_Pos_At(a);
        if (r->IsAt(static_cast<std::uint32_t>(line), file) && r->IsCode())
            return a;
    }
    return -1;
}

// Sleeps ms milliseconds, or less once a stop is requested: the animation then ends at once.
void sleepUnlessStopped(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeping in 10 ms slices bounds how long a stop request goes unnoticed.
    while (g_StopRequest == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void animationThread(int into)
{
    // Row 0 steps into and row 1 steps over, in both the live and the trace table.
    const int row = into != 0 ? 0 : 1;
    for (;;) {
        if (g_DebugState == kDbgTraceReview) {
            if (kvx::runOnCallingThread(kTraceWorkers[row]))
                kvx::sessionSend(kNotifyStop);
            // The trace step itself can leave review; the animation ends there instead of going on
            // with live steps.
            if (g_DebugState != kDbgTraceReview)
                break;
        } else if (pcOnCode()) {
            kvx::startRunWorker(kRowModes[row], SRC_POS{});
        }
        sleepUnlessStopped(400);
        // The next step must not start while the last one's worker is active. The poll shortens
        // from 200 ms to 1 ms once a stop is requested.
        while (g_DebugThreadActive != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(g_StopRequest != 0 ? 1 : 200));
        if (g_StopRequest != 0 || g_BreakHit != 0)
            break;
    }
    // g_RunBusy is cleared last, so the commands that test it stay blocked until the typing guard
    // and the disk check are done.
    kvx::sessionStartTypingGuard();
    kvx::sessionCheckDiskChanges();
    g_AutoRunning = 0;
    g_RunBusy = 0;
}

}  // namespace

bool Dbg_Command_Enabled(DebugCommandRule rule, bool asmViewActive)
{
    // An active assembly view stands in for a good build result, but a run in progress disables
    // the command in either case.
    const bool runnable = (asmViewActive || g_LastBuildResult != 0) && idle();
    switch (rule) {
    case DebugCommandRule::Run:
        return runnable;
    case DebugCommandRule::StepOut:
        // With the emulator active the stack pointer is not consulted.
        return runnable && (g_IceActive != 0 || Dbg_Can_Step_Out());
    case DebugCommandRule::SessionIdle:
        return g_DebugSession != 0 && idle();
    case DebugCommandRule::Break:
        return !idle();
    case DebugCommandRule::StopDebugging:
        return g_DebugSession != 0;
    case DebugCommandRule::Idle:
        return idle();
    case DebugCommandRule::TraceForward:
    case DebugCommandRule::TraceBackward:
        // The emulator's trace answers through its link; without one only the simulator's.
        return g_DebugConnected != 0 && idle() &&
               Sim_Trace_Can_Step(rule == DebugCommandRule::TraceForward);
    }
    return false;
}

bool Dbg_Ready_To_Run()
{
    if (kvx::sessionEnsureBuilt() == 0)
        return false;
    if (sessionReady())
        return true;
    // Starting a reset still returns false, so the command that asked is dropped rather than run
    // after it.
    Dbg_Start_Reset();
    return false;
}

// Unlike Dbg_Ready_To_Run, this connects in place, so the caller can go on with its command when
// the result is not 0.
int Dbg_Ensure_Session()
{
    if (kvx::sessionEnsureBuilt() == 0)
        return 0;
    if (sessionReady())
        return 1;
    {
        // No worker runs after a good build check: the target is free.
        std::unique_lock<std::mutex> hold(kvx::debugSession().targetLock(), std::try_to_lock);
        if (!hold.owns_lock())
            return 0;
        Dbg_Connect();
        // Nothing has changed yet after a reset.
        Dbg_Snapshot_Ram(kvx::debugSession().target());
    }
    kvx::publishSessionSnapshot();
    if (g_DebugSession == 0)
        return 0;
    // A session whose current position has no code is closed again at once, and the simulator's
    // error text tells the user why.
    if (!Gen_Addr_Has_Code(Asm_Cur_Pos_Load())) {
        Dbg_End_Session();
        Ide_Message_Box(Sim_Error_Text(), MB_OK | MB_ICONQUESTION);
    }
    // Read again after the possible end above, so the caller sees the session's present state.
    return g_DebugSession;
}

// The row indexes kRowModes and kTraceWorkers alike: 0 into, 1 over, 2 out, 3 go. The two tables
// must keep the same order.
void Dbg_Run_Command(int row)
{
    if (row < 0 || row > 3)
        return;
    // A request left from an earlier stop must not carry over into the new run.
    g_StopRequest = 0;
    if (!Dbg_Ready_To_Run())
        return;
    if (g_DebugState == kDbgTraceReview) {
        // No worker thread is started here, so the busy flag is set and cleared around the call.
        g_RunBusy = 1;
        const bool ran = kvx::runOnCallingThread(kTraceWorkers[row]);
        g_RunBusy = 0;
        if (ran)
            kvx::sessionSend(kNotifyStop);
        return;
    }
    if (pcOnCode())
        kvx::startRunWorker(kRowModes[row], SRC_POS{});
}

void Dbg_Reset_Command()
{
    g_StopRequest = 0;
    if (kvx::sessionEnsureBuilt() != 0)
        Dbg_Start_Reset();
}

void Dbg_Go_Or_Break()
{
    if (g_RunBusy != 0)
        Dbg_Request_Stop();
    else
        Dbg_Run_Command(3);
}

void Dbg_Show_Next_Statement()
{
    kvx::sessionShowSourcePos(Asm_Cur_Pos_Load());
}

bool Dbg_Can_Step_Out()
{
    if (g_CoreIsWide != 0)
        return true;
    // Read through the session, which refuses while a worker holds the target.
    const kvx::DataByte stkp = Dbg_Read_Data_Byte(kStackPointerAddress);
    // Adding 1 modulo 16 and testing for 8 or more accepts low digits 7 to 14: 0xFD gives 14 and
    // allows the step, 0xFF gives 0 and refuses it. A byte that is not real refuses it too.
    return stkp.real && ((stkp.value + 1) & 15) >= 8;
}

void Dbg_Start_Animate(int into)
{
    g_StopRequest = 0;
    if (!Dbg_Ready_To_Run() || !pcOnCode())
        return;
    // Both flags are set before the launch, so no other command finds the session idle before the
    // thread gets going. animationThread clears them when it ends.
    g_RunBusy = 1;
    g_AutoRunning = 1;
    kvx::launchAnimation([into] { animationThread(into); });
}

void Dbg_Trace_Command(bool forward, int entries)
{
    if (g_DebugConnected == 0)
        return;
    {
        // The review moves through the target's record: under the target, as every run.
        std::unique_lock<std::mutex> hold(kvx::debugSession().targetLock(), std::try_to_lock);
        if (!hold.owns_lock())
            return;
        // Taken before the move, so that changed bits compare the new entry with the position just
        // left.
        Dbg_Snapshot_Ram(kvx::debugSession().target());
        Sim_Trace_Step(forward, entries);
    }
    kvx::publishSessionSnapshot();
    kvx::sessionSend(kNotifyStop);
}

void Dbg_Run_To_Line(const char* path, int line)
{
    g_StopRequest = 0;
    const int file = Gen_Source_File_Index(path != nullptr ? path : "");
    if (file < 0)
        return;
    // Checked before the session is ensured, so a line without code does not open one.
    if (firstAddressOfLine(file, line) < 0) {
        Ide_Message_Box("Can't run to here !!!", MB_OK | MB_ICONQUESTION);
        return;
    }
    if (Dbg_Ensure_Session() == 0)
        return;
    SRC_POS target{};
    target.line = static_cast<std::uint32_t>(line);
    target.file = static_cast<std::int16_t>(file);
    if (g_DebugState == kDbgTraceReview) {
        // runOnCallingThread is given only the worker, so the target line travels in the current
        // position.
        Asm_Cur_Pos_Store(target);
        if (kvx::runOnCallingThread(Sim_Trace_Run_To_Line))
            kvx::sessionSend(kNotifyStop);
        return;
    }
    if (pcOnCode())
        kvx::startRunWorker(kvx::RunMode::RunToLine, target);
}

void Dbg_Set_Pc_To_Line(const char* path, int line)
{
    const int file = Gen_Source_File_Index(path != nullptr ? path : "");
    if (file < 0) {
        Ide_Message_Box("Can't change PC to the file !!!", MB_OK | MB_ICONQUESTION);
        return;
    }
    // The 64-bit result keeps -1 apart from every program address.
    const std::int64_t address = firstAddressOfLine(file, line);
    if (address < 0) {
        Ide_Message_Box("Can't change PC to here !!!", MB_OK | MB_ICONQUESTION);
        return;
    }
    if (Dbg_Ensure_Session() == 0)
        return;
    {
        std::unique_lock<std::mutex> hold(kvx::debugSession().targetLock(), std::try_to_lock);
        if (!hold.owns_lock())
            return;
        // The PC and the current position are changed together under the lock; otherwise the
        // editor's position and the target would disagree.
        kvx::debugSession().target().setPc(static_cast<std::uint32_t>(address));
        Asm_Cur_Pos_Store(*Asm_Src_Pos_At(static_cast<std::uint32_t>(address)));
        // The recorded past no longer leads to this PC.
        Sim_Clear_Trace();
    }
    kvx::publishSessionSnapshot();
    kvx::sessionSend(kNotifyStop);
}

namespace kvx {

// Asks for a stop and waits briefly, then repeats the request with a longer wait, asking the user
// after each failure. Cancel returns with the run and the session still open; the session is ended
// only once g_RunBusy is 0.
void stopDebuggingSession()
{
    Dbg_Request_Stop();
    if (g_RunBusy != 0)
        sessionWaitForRunEnd(100);
    while (g_RunBusy != 0) {
        Dbg_Request_Stop();
        sessionWaitForRunEnd(1000);
        if (g_RunBusy == 0)
            break;
        if (Ide_Message_Box("Simulate not stop, do you want to retry.",
                            MB_RETRYCANCEL | MB_ICONQUESTION) == IDCANCEL)
            return;
    }
    Dbg_End_Session();
}

}  // namespace kvx
