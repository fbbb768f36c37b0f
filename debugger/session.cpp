// The debug session: connect, the reset thread, the run workers on their threads, the automatic
// run, the report of a stop, the snapshot the windows read, and the session's suspension around a
// build.
#include "debugger/session.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "asm/arena.h"
#include "asm/input.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "debugger/breakpoint_services.h"
#include "debugger/breakpoints.h"
#include "debugger/debug_commands.h"
#include "debugger/editor_breakpoints.h"
#include "debugger/memory_access.h"
#include "debugger/memory_pages.h"
#include "debugger/rom_patches.h"
#include "debugger/run_commands.h"
#include "debugger/run_dialog.h"
#include "debugger/session_workers.h"
#include "ice/break_slots.h"
#include "platform/threads.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/shell_services.h"
#include "sim/errors.h"
#include "sim/execute.h"
#include "sim/pacing.h"
#include "sim/run_loops.h"
#include "sim/run_record.h"
#include "sim/lcd_commands.h"
#include "sim/run_window.h"
#include "sim/services.h"
#include "sim/sim_target.h"

namespace {

using Worker = void (*)(kvx::StopTest);

// The run modes of the worker rows 0 Step Into, 1 Step Over, 2 Step Out, 3 Go.
constexpr kvx::RunMode kRowModes[4] = {kvx::RunMode::StepInto, kvx::RunMode::StepOver,
                                       kvx::RunMode::StepOut, kvx::RunMode::Go};

// Trace review runs on the simulator's record of the run, not on the target: the simulator's
// trace column of the worker table. The emulator's trace column comes with its link.
Worker g_TraceWorkers[4] = {Sim_Trace_Step_Into, Sim_Trace_Step_Over, Sim_Trace_Step_Out,
                            Sim_Trace_Go};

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

// The threads of the session: the automatic run, the animation, the reset thread and the
// current worker.
std::mutex g_ThreadLock;
ThreadSlot g_AutoRunThread;
ThreadSlot g_AnimateThread;
ThreadSlot g_ResetThread;
ThreadSlot g_WorkerThread;

// Calls a part of the host's when it has one.
template <typename... Params, typename... Args>
void callHost(std::function<void(Params...)> DBG_SESSION_HOST::*member, Args&&... args)
{
    if (const auto& fn = g_Host.*member)
        fn(std::forward<Args>(args)...);
}

kvx::DebugSession& session()
{
    return kvx::debugSession();
}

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
    {
        std::lock_guard<std::mutex> hold(session().targetLock());
        Dbg_Connect();
        // Nothing has changed yet after a reset.
        Dbg_Snapshot_Ram(session().target());
    }
    session().publishSnapshot();
    callHost(&DBG_SESSION_HOST::startTypingGuard);
    g_RunBusy = 0;
    g_TargetRunning = 0;
    if (g_RunDlgZoom != 0)
        Lcd_Refresh_Display();
    Dbg_Update_Run_Dialog();
    callHost(&DBG_SESSION_HOST::checkDiskChanges);
    if (g_AutoRunStarted != 0) {
        sendNotify(kNotifyStop);
        g_DebugThreadActive = 0;
        Sim_Step_Event(0);
    } else {
        postNotify(kNotifyStop);
        g_DebugThreadActive = 0;
    }
    callHost(&DBG_SESSION_HOST::threadEnded);
}

void Dbg_Worker_Thread(kvx::RunMode mode, std::uintptr_t keyGuard)
{
    {
        // The windows' reads wait for nothing: they find the target taken and answer so.
        std::lock_guard<std::mutex> hold(session().targetLock());
        Dbg_Snapshot_Ram(session().target());
        session().target().run(mode, Dbg_Break_At);
    }
    session().publishSnapshot();
    kvx::removeKeyRepeatGuard(keyGuard);
    if (g_AutoRunning == 0)
        callHost(&DBG_SESSION_HOST::startTypingGuard);
    // Busy ends before the stop is sent: a user-interface thread waiting for the run's end
    // (Stop Debugging, the exit) sees it without handling the notification first.
    g_RunBusy = g_AutoRunning.load();
    g_TargetRunning = 0;
    sendNotify(kNotifyStop);
    Dbg_Update_Run_Dialog();
    if (g_RunBusy == 0)
        callHost(&DBG_SESSION_HOST::checkDiskChanges);
    if (g_AutoRunStarted != 0)
        Sim_Step_Event(0);
    g_DebugThreadActive = 0;
    callHost(&DBG_SESSION_HOST::threadEnded);
}

void Dbg_Auto_Run_Thread(int runWasBusy)
{
    kvx::DebugSessionFlags& flags = session().flags;
    if (runWasBusy != 0)
        Sim_Step_Event(1);
    g_StopRequest = 0;
    g_RunBusy = 1;
    flags.autoRunning = 1;
    for (;;) {
        const int code = flags.autoRunCode;
        if (code == kAutoRunQuit) {
            flags.autoRunStarted = 0;
            flags.autoRunning = 0;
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
        flags.autoRunCode = kAutoRunReset;
        Dbg_Start_Reset();
        Sim_Step_Event(1);
        if (g_StopRequest != 0)
            break;
        Dbg_Auto_Run_Command(3);
        if (g_StopRequest != 0 || flags.autoRunCode == kAutoRunReset)
            break;
    }
    flags.autoRunStarted = 0;
    flags.autoRunning = 0;
    g_RunBusy = 0;
}

// The target's configuration from the settings of the last build.
kvx::TargetConfig targetConfig()
{
    kvx::TargetConfig config;
    config.highClockHz = g_HighClockHz;
    config.lowClockHz = g_LowClockHz;
    config.warnMovc = g_WarnMovc;
    config.warnMovr = g_WarnMovr;
    config.warnStkp = g_WarnStkp;
    config.warnIp16k = g_WarnIp16k;
    return config;
}

}  // namespace

void Dbg_Install_Session_Host(const DBG_SESSION_HOST& host)
{
    g_Host = host;
}

void Dbg_Init_Sim_Tables()
{
    session().target().connect(targetConfig());
    Asm_Cur_Pos_Store(SRC_POS{});
}

namespace {

// The debug bars show once per session.
void showBarsOnce()
{
    if (session().flags.panesShown.exchange(1) == 0)
        sendNotify(kNotifyShowBars);
}

// The emulator's part of a connect: true when the session runs on it. Without the emulator's
// link Ice_Connect answers that nothing is there.
bool connectEmulator()
{
    if (Ice_Connect() == 0)
        return false;
    if (Ice_Initial() == 0) {
        g_IceActive = 0;
        return false;
    }
    session().flags.iceInitDone = 1;
    g_DebugConnected = 1;
    Dbg_Init_Sim_Tables();
    g_ScopePc = 0;
    callHost(&DBG_SESSION_HOST::resetLcd);
    Dbg_Revalidate_Breakpoints();
    g_DebugState = kDbgStopped;
    showBarsOnce();
    return true;
}

}  // namespace

void Dbg_Connect()
{
    kvx::DebugSessionFlags& flags = session().flags;
    Ide_Show_Wait_Cursor();
    Dbg_Restore_Rom_Patches();
    g_DebugReady = 1;
    const bool wasConnected = g_IceActive == 0 && g_DebugConnected != 0;
    g_IceImageValid = 1;
    g_DebugSession = 1;
    // The emulator is asked first at every connect.
    if (connectEmulator())
        return;
    if (g_SimulateAllowed == 0) {
        Ide_Message_Box("Can not connect to TARvO ICE !!\nYou can set \"SIMULATE=YES\" in "
                        "KVXASM.INI\nto enable software simulator !!",
                        MB_OK | MB_ICONINFORMATION);
        Dbg_End_Session();
        return;
    }
    if (flags.simSwitchNotice != 0) {
        flags.simSwitchNotice = 0;
        Ide_Message_Box("Can not detect TARvO ICE !\nSwitch to software simulator !!",
                        MB_OK | MB_ICONINFORMATION);
    }
    g_DebugSession = 1;
    if (!wasConnected) {
        g_DebugConnected = 1;
        Dbg_Revalidate_Breakpoints();
        Dbg_Init_Sim_Tables();
        if (g_DebugSession == 0) {
            g_DebugConnected = 0;
            return;
        }
        // The symbol services' scope follows the PC of the new program.
        g_ScopePc = 0;
    }
    showBarsOnce();
    Sim_Load_Project_Extras(g_MainPath);
    g_DebugState = kDbgStopped;
    session().target().reset();
}

void Dbg_End_Session()
{
    Dbg_Restore_Rom_Patches();
    g_IceActive = 0;
    g_DebugSession = 0;
    g_DebugConnected = 0;
    session().flags.panesShown = 0;
    g_DebugState = kDbgNoSession;
    sendNotify(kNotifyHideBars);
    // The PC's mark leaves the source views.
    callHost(&DBG_SESSION_HOST::invalidateViews);
}

void Dbg_Request_Stop()
{
    session().target().requestStop();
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
        if (kvx::runOnCallingThread(g_TraceWorkers[row]))
            sendNotify(kNotifyStop);
        return;
    }
    // Without a session there is no program on the simulator to run.
    if (g_DebugSession == 0 || !Asm_Cur_Pos_Load().IsCode())
        return;
    kvx::startRunWorker(kRowModes[row], SRC_POS{});
    Sim_Step_Event(1);
}

bool Dbg_Auto_Run_Started()
{
    return session().flags.autoRunStarted != 0;
}

namespace {

// The automatic run behind Dbg_Start_Auto_Run.
void startAutoRun(int code)
{
    kvx::DebugSessionFlags& flags = session().flags;
    flags.autoRunCode = code;
    if (flags.autoRunStarted.exchange(1) != 0)
        return;
    const int busy = g_RunBusy;
    launch(g_AutoRunThread, [busy] { Dbg_Auto_Run_Thread(busy); });
}

// A build inside the session ends the target's connection: the build installs the keywords for
// assembly, and the next reset sets the target up with the new program.
void suspendForBuild()
{
    kvx::DebugSessionFlags& flags = session().flags;
    if (g_DebugSession == 0 && g_DebugConnected == 0)
        return;
    flags.suspendedForBuild = 1;
    g_DebugConnected = 0;
    g_IceImageValid = 0;
}

// After a failed build there is no program to debug: the session ends. After a good one it
// stays open, and its next reset connects the target to the new program.
void resumeAfterBuild(bool built)
{
    if (session().flags.suspendedForBuild.exchange(0) == 0)
        return;
    if (!built)
        Dbg_End_Session();
}

std::uint32_t runMarkerCommand(std::uint32_t pc)
{
    return Dbg_Run_Debug_Command(session().target(), pc);
}

// The session's hooks are installed as soon as the debugger is part of a program.
const bool kInstalled = (kvx::installDebugSession(), true);

}  // namespace

void Dbg_Report_Stop()
{
    if (g_DebugSession == 0 || g_TargetRunning != 0)
        return;
    if (!Gen_Addr_Has_Code(Asm_Cur_Pos_Load())) {
        Ide_Message_Box(Sim_Error_Text(), MB_OK | MB_ICONQUESTION);
        const std::uint32_t pc = session().publishedSnapshot().pc;
        if (pc <= 0xFFFF)
            Asm_Cur_Pos_Store(*Asm_Src_Pos_At(pc));
    } else if (g_SimWarningFlag != 0) {
        Ide_Message_Box(Sim_Error_Text(), MB_OK | MB_ICONQUESTION);
    }
    // Every view repaints its PC mark; the PC's view comes to the front at the PC's line.
    callHost(&DBG_SESSION_HOST::invalidateViews);
    callHost(&DBG_SESSION_HOST::showSourcePos, Asm_Cur_Pos_Load());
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
    std::thread animation;
    {
        std::lock_guard<std::mutex> hold(g_ThreadLock);
        animation = std::move(g_AnimateThread.thread);
    }
    if (animation.joinable() && animation.get_id() != std::this_thread::get_id())
        animation.join();
    std::lock_guard<std::mutex> hold(g_ThreadLock);
    join(g_ResetThread);
    join(g_WorkerThread);
}

void Dbg_Show_Source_Pos(const SRC_POS& pos)
{
    if (g_Host.showSourcePos)
        g_Host.showSourcePos(pos);
}

kvx::TargetSnapshot Dbg_Published_Snapshot()
{
    return session().publishedSnapshot();
}

// The PC bytes read as the PC itself, whatever cells the target keeps for them.
kvx::DataByte Dbg_Read_Data_Byte(int address)
{
    constexpr int kPcLowAddress = 0xCE;
    constexpr int kPcHighAddress = 0xCF;
    constexpr int kPcTopAddress = 0xCD;   // the wide core's third PC byte
    std::unique_lock<std::mutex> hold(session().targetLock(), std::try_to_lock);
    if (!hold.owns_lock())
        return {};
    kvx::DebugTarget& target = session().target();
    address &= 0xFFFF;
    const int shift = address == kPcLowAddress                     ? 0
                      : address == kPcHighAddress                  ? 8
                      : address == kPcTopAddress && g_CoreIsWide   ? 16
                                                                   : -1;
    if (shift >= 0)
        return {static_cast<std::uint8_t>((target.pc() >> shift) & 0xFF), true};
    return target.readDataByte(address);
}

bool Dbg_Write_Data_Byte(int address, std::uint8_t value)
{
    std::unique_lock<std::mutex> hold(session().targetLock(), std::try_to_lock);
    if (!hold.owns_lock() || g_RunBusy != 0)
        return false;
    return session().target().writeDataByte(address, value);
}

namespace kvx {

void startRunWorker(RunMode mode, const SRC_POS& target)
{
    Asm_Cur_Pos_Store(target);
    g_RunBusy = 1;
    g_TargetRunning = 1;
    g_DebugThreadActive = 1;
    const std::uintptr_t keyGuard = installKeyRepeatGuard();
    launch(g_WorkerThread, [mode, keyGuard] { Dbg_Worker_Thread(mode, keyGuard); });
    // Quick steps never flash the Run window.
    Sim_Show_Run_Dialog_After(50, [] { return g_RunBusy != 0 && g_AutoRunning == 0; });
    if (g_AutoRunning == 0)
        callHost(&DBG_SESSION_HOST::runStarted);
}

bool runOnCallingThread(void (*worker)(StopTest))
{
    {
        // A session thread that holds the target may be waiting on this thread: no wait.
        std::unique_lock<std::mutex> hold(session().targetLock(), std::try_to_lock);
        if (!hold.owns_lock())
            return false;
        Dbg_Snapshot_Ram(session().target());
        worker(Dbg_Break_At);
    }
    session().publishSnapshot();
    return true;
}

void publishSessionSnapshot()
{
    session().publishSnapshot();
}

void launchAnimation(std::function<void()> body)
{
    launch(g_AnimateThread, std::move(body));
}

void sessionSend(int code)
{
    sendNotify(code);
}

void sessionPost(int code)
{
    postNotify(code);
}

void sessionShowSourcePos(const SRC_POS& pos)
{
    callHost(&DBG_SESSION_HOST::showSourcePos, pos);
}

void sessionInvalidateViews()
{
    callHost(&DBG_SESSION_HOST::invalidateViews);
}

int sessionEnsureBuilt()
{
    if (g_Host.ensureBuilt)
        return g_Host.ensureBuilt();
    return g_RunBusy == 0 && g_DebugThreadActive == 0 && g_LastBuildResult != 0 ? 1 : 0;
}

void sessionWaitForRunEnd(int ms)
{
    if (g_Host.waitForRunEnd) {
        g_Host.waitForRunEnd(ms);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (g_RunBusy != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void sessionCheckDiskChanges()
{
    callHost(&DBG_SESSION_HOST::checkDiskChanges);
}

void sessionStartTypingGuard()
{
    callHost(&DBG_SESSION_HOST::startTypingGuard);
}

DebugSession::DebugSession() : target_(std::make_unique<SimTarget>()) {}

DebugSession::~DebugSession() = default;

void DebugSession::setTarget(std::unique_ptr<DebugTarget> target)
{
    std::lock_guard<std::mutex> hold(targetLock_);
    target_ = target != nullptr ? std::move(target) : std::make_unique<SimTarget>();
}

void DebugSession::publishSnapshot()
{
    TargetSnapshot snapshot = target_->snapshot();
    std::lock_guard<std::mutex> hold(snapshotLock_);
    snapshot.serial = ++serial_;
    published_ = snapshot;
}

TargetSnapshot DebugSession::publishedSnapshot() const
{
    std::lock_guard<std::mutex> hold(snapshotLock_);
    return published_;
}

void DebugSession::reset()
{
    Dbg_Join_Auto_Run();
    setTarget(nullptr);
    {
        std::lock_guard<std::mutex> hold(snapshotLock_);
        published_ = TargetSnapshot{};
        serial_ = 0;
    }
    resetFlags();
}

void DebugSession::resetFlags()
{
    flags.panesShown = 0;
    flags.simSwitchNotice = 1;
    flags.iceInitDone = 0;
    flags.autoRunning = 0;
    flags.autoRunStarted = 0;
    flags.autoRunCode = 0;
    flags.suspendedForBuild = 0;
}

DebugSession& debugSession()
{
    static DebugSession instance;
    return instance;
}

void resetDebugSession()
{
    debugSession().reset();
    g_Host = DBG_SESSION_HOST{};
    resetMemoryPages();
}

void installDebugSession()
{
    (void)kInstalled;
    DebuggerHooks hooks;
    hooks.startAutoRun = startAutoRun;
    hooks.suspendForBuild = suspendForBuild;
    hooks.resumeAfterBuild = resumeAfterBuild;
    hooks.runDebugCommand = runMarkerCommand;
    hooks.stopDebugging = stopDebuggingSession;
    // The ROM Code page's edits are the session's patches, put back when it ends.
    RomPatchHooks patches;
    patches.write = [](std::uint32_t address, std::uint16_t word) {
        std::int32_t value = word;
        Dbg_Patch_Rom_Word(address, &value);
    };
    patches.patched = Dbg_Rom_Word_Patched;
    installRomPatchHooks(patches);
    hooks.reset = [] {
        resetBreakpoints();
        resetBreakSlots();
        resetRomPatches();
        debugSession().resetFlags();
    };
    installDebuggerHooks(hooks);
}

}  // namespace kvx

std::atomic<int>& g_DebugPanesShown = kvx::debugSession().flags.panesShown;
std::atomic<int>& g_SimSwitchNotice = kvx::debugSession().flags.simSwitchNotice;
std::atomic<int>& g_IceInitDone = kvx::debugSession().flags.iceInitDone;
std::atomic<int>& g_AutoRunning = kvx::debugSession().flags.autoRunning;
std::atomic<int>& g_AutoRunStarted = kvx::debugSession().flags.autoRunStarted;

BREAKPOINT_ENTRY (&g_Breakpoints)[kBreakpointCount] = kvx::debugSession().breakpoints.entries;
std::atomic<std::uint32_t> (&g_TriggerRows)[kTriggerRowCount] =
    kvx::debugSession().breakpoints.triggerRows;
std::atomic<int>& g_ResumeAfterStop = kvx::debugSession().breakpoints.resumeAfterStop;
std::vector<std::string>& g_BreakFiles = kvx::debugSession().breakpoints.files;
int& g_BreakpointsChanged = kvx::debugSession().breakpoints.changed;
int& g_BreakHwChanged = kvx::debugSession().breakpoints.hwChanged;
