// The simulator-only debug session: connect, the reset thread, the run workers on their threads,
// the automatic run and the report of a stop.
#include "debugger/session.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "asm/arena.h"
#include "asm/input.h"
#include "codegen/build_state.h"
#include "debugger/breakpoints.h"
#include "platform/threads.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "sim/errors.h"
#include "sim/execute.h"
#include "sim/pacing.h"
#include "sim/run_loops.h"
#include "sim/run_record.h"
#include "sim/services.h"

namespace {

using Worker = void (*)(kvx::StopTest);

// Rows 0 Step Into, 1 Step Over, 2 Step Out, 3 Go; columns 0 simulator, 1 emulator,
// 2 simulator trace review, 3 emulator trace review. The emulator's workers come with its link.
Worker g_RunWorkers[4][4] = {
    {Sim_Step_Into, nullptr, Sim_Trace_Step_Into, nullptr},
    {Sim_Step_Over, nullptr, Sim_Trace_Step_Over, nullptr},
    {Sim_Step_Out, nullptr, Sim_Trace_Step_Out, nullptr},
    {Sim_Go, nullptr, Sim_Trace_Go, nullptr},
};
constexpr int kColumnSim = 0;
constexpr int kColumnSimTrace = 2;

DBG_SESSION_HOST g_Host;

// A thread of the session. At process exit a thread that has ended is joined; one still
// waiting (a program that never ends, stopped by the exit itself) is let go.
struct ThreadSlot {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(true);
    ~ThreadSlot()
    {
        if (!thread.joinable())
            return;
        if (*done)
            thread.join();
        else
            thread.detach();
    }
};

// The threads of the session: the automatic run, the reset thread and the current worker.
std::mutex g_ThreadLock;
ThreadSlot g_AutoRunThread;
ThreadSlot g_ResetThread;
ThreadSlot g_WorkerThread;

void sendNotify(int code)
{
    if (g_Host.sendNotify)
        g_Host.sendNotify(code);
    else if (code == kNotifyStop)
        Dbg_Report_Stop();
}

void postNotify(int code)
{
    if (g_Host.postNotify)
        g_Host.postNotify(code);
    else
        sendNotify(code);
}

void join(ThreadSlot& slot)
{
    if (slot.thread.joinable() && slot.thread.get_id() != std::this_thread::get_id())
        slot.thread.join();
}

// Starts a thread of the session in its slot, after the one before in that slot has ended.
template <typename F>
void launch(ThreadSlot& slot, F body)
{
    std::lock_guard<std::mutex> hold(g_ThreadLock);
    join(slot);
    slot.done = std::make_shared<std::atomic<bool>>(false);
    slot.thread = std::thread([body, done = slot.done] {
        body();
        *done = true;
    });
}

void Dbg_Reset_Thread()
{
    Dbg_Connect();
    g_RunBusy = 0;
    g_TargetRunning = 0;
    if (g_AutoRunStarted != 0) {
        sendNotify(kNotifyStop);
        g_DebugThreadActive = 0;
        Sim_Step_Event(0);
    } else {
        postNotify(kNotifyStop);
        g_DebugThreadActive = 0;
    }
}

void Dbg_Worker_Thread(Worker worker, std::uintptr_t keyGuard)
{
    worker(Dbg_Break_At);
    kvx::removeKeyRepeatGuard(keyGuard);
    g_RunBusy = g_AutoRunning.load();
    g_TargetRunning = 0;
    sendNotify(kNotifyStop);
    if (g_AutoRunStarted != 0)
        Sim_Step_Event(0);
    g_DebugThreadActive = 0;
}

// Starts a run worker with no run target.
void startWorker(Worker worker)
{
    Asm_Position_Clear(g_CurPos);
    g_RunBusy = 1;
    g_TargetRunning = 1;
    g_DebugThreadActive = 1;
    const std::uintptr_t keyGuard = kvx::installKeyRepeatGuard();
    launch(g_WorkerThread, [worker, keyGuard] { Dbg_Worker_Thread(worker, keyGuard); });
}

void Dbg_Auto_Run_Thread(int runWasBusy)
{
    if (runWasBusy != 0)
        Sim_Step_Event(1);
    g_StopRequest = 0;
    g_RunBusy = 1;
    g_AutoRunning = 1;
    for (;;) {
        const int code = g_RunControl.autoRunCode;
        if (code == kAutoRunQuit) {
            g_AutoRunStarted = 0;
            g_AutoRunning = 0;
            g_RunBusy = 0;
            if (g_Host.closeMainWindow)
                g_Host.closeMainWindow();
            return;
        }
        if (code == kAutoRunRebuild) {
            sendNotify(kNotifyBuild);
            if (g_LastBuildResult == 0)
                g_StopRequest = 1;
        }
        if (g_StopRequest != 0)
            break;
        g_RunControl.autoRunCode = kAutoRunReset;
        Dbg_Start_Reset();
        Sim_Step_Event(1);
        if (g_StopRequest != 0)
            break;
        Dbg_Auto_Run_Command(3);
        if (g_StopRequest != 0 || g_RunControl.autoRunCode == kAutoRunReset)
            break;
    }
    g_AutoRunStarted = 0;
    g_AutoRunning = 0;
    g_RunBusy = 0;
}

}  // namespace

void Dbg_Install_Session_Host(const DBG_SESSION_HOST& host)
{
    g_Host = host;
}

void Dbg_Init_Sim_Tables()
{
    Sim_Reset_Op_Table();
    Sim_Install_Chip();
    Asm_Position_Clear(g_CurPos);
}

void Dbg_Connect()
{
    Ide_Show_Wait_Cursor();
    g_DebugReady = 1;
    const bool wasConnected = g_IceActive == 0 && g_DebugConnected != 0;
    g_IceImageValid = 1;
    g_DebugSession = 1;
    // The emulator is asked first at every connect; without its link nothing answers.
    if (g_SimulateAllowed == 0) {
        Ide_Message_Box("Can not connect to TARvO ICE !!\nYou can set \"SIMULATE=YES\" in "
                        "KVXASM.INI\nto enable software simulator !!",
                        MB_OK | MB_ICONINFORMATION);
        Dbg_End_Session();
        return;
    }
    if (g_SimSwitchNotice != 0) {
        g_SimSwitchNotice = 0;
        Ide_Message_Box("Can not detect TARvO ICE !\nSwitch to software simulator !!",
                        MB_OK | MB_ICONINFORMATION);
    }
    g_DebugSession = 1;
    if (!wasConnected) {
        g_DebugConnected = 1;
        Dbg_Init_Sim_Tables();
        if (g_DebugSession == 0) {
            g_DebugConnected = 0;
            return;
        }
    }
    if (g_DebugPanesShown == 0) {
        g_DebugPanesShown = 1;
        sendNotify(kNotifyShowBars);
    }
    Sim_Load_Project_Extras(g_MainPath);
    g_DebugState = kDbgStopped;
    Sim_Reset_Cpu();
}

void Dbg_End_Session()
{
    g_IceActive = 0;
    g_DebugSession = 0;
    g_DebugConnected = 0;
    g_DebugPanesShown = 0;
    g_DebugState = kDbgNoSession;
    sendNotify(kNotifyHideBars);
}

void Dbg_Request_Stop()
{
    Sim_Request_Stop();
}

void Dbg_Start_Reset()
{
    g_RunBusy = 1;
    g_TargetRunning = 1;
    g_DebugThreadActive = 1;
    launch(g_ResetThread, [] { Dbg_Reset_Thread(); });
}

void Dbg_Auto_Run_Command(int row)
{
    if (row < 0 || row > 3)
        return;
    if (g_DebugState == kDbgTraceReview) {
        g_RunWorkers[row][kColumnSimTrace](Dbg_Break_At);
        sendNotify(kNotifyStop);
        return;
    }
    // Without a session there is no program on the simulator to run.
    if (g_DebugSession == 0 || !g_CurPos.IsCode())
        return;
    startWorker(g_RunWorkers[row][kColumnSim]);
    Sim_Step_Event(1);
}

namespace {

// The automatic run behind Dbg_Start_Auto_Run.
void startAutoRun(int code)
{
    g_RunControl.autoRunCode = code;
    if (g_AutoRunStarted.exchange(1) != 0)
        return;
    const int busy = g_RunBusy;
    launch(g_AutoRunThread, [busy] { Dbg_Auto_Run_Thread(busy); });
}

// The session's automatic run is installed as soon as the debugger is part of a program.
const bool kInstalled = (kvx::installDebugSession(), true);

}  // namespace

void kvx::installDebugSession()
{
    (void)kInstalled;
    installDebuggerHooks({startAutoRun, resetBreakpoints});
}

void Dbg_Report_Stop()
{
    if (g_DebugSession == 0 || g_TargetRunning != 0)
        return;
    if (!Gen_Addr_Has_Code(g_CurPos)) {
        Ide_Message_Box(Sim_Error_Text(), MB_OK | MB_ICONQUESTION);
        if (g_Pc <= 0xFFFF)
            g_CurPos = *Asm_Src_Pos_At(g_Pc);
    } else if (g_SimWarningFlag != 0) {
        Ide_Message_Box(Sim_Error_Text(), MB_OK | MB_ICONQUESTION);
    }
    if (g_Host.showSourcePos)
        g_Host.showSourcePos(g_CurPos);
    sendNotify(kNotifyRefresh);
}

void Dbg_Join_Auto_Run()
{
    std::thread autoRun;
    {
        std::lock_guard<std::mutex> hold(g_ThreadLock);
        autoRun = std::move(g_AutoRunThread.thread);
    }
    if (autoRun.joinable() && autoRun.get_id() != std::this_thread::get_id())
        autoRun.join();
    std::lock_guard<std::mutex> hold(g_ThreadLock);
    join(g_ResetThread);
    join(g_WorkerThread);
}

namespace kvx {

void resetDebugSession()
{
    Dbg_Join_Auto_Run();
    g_Host = DBG_SESSION_HOST{};
}

}  // namespace kvx
