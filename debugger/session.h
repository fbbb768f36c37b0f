// The debug session: one object per program that owns the debug target (the simulator, later the
// emulator behind the same interface), the threads that run it, the session's own flags, and the
// snapshot of the target that the windows read after every stop. The functions below are the
// entry points the rest of the program calls; each works on the program's one session.
//
// The emulator link, ROM patches, symbol scopes, the Run window and the debug bars belong to the
// full debugger; where the session would call them, this file notes it and goes on without them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "asm/arena.h"
#include "debugger/breakpoints.h"
#include "services/debug_target.h"

// What the session asks of the front end. sendNotify delivers IDE_NOTIFY and returns once the
// main frame has handled it (1 stop report, 2 refresh the views, 3 show the debug bars, 4 hide
// them, 6 start a build); postNotify queues it; closeMainWindow posts WM_CLOSE. Without a host
// a stop report runs Dbg_Report_Stop at once and every other notification is dropped.
//
// The rest are the front end's parts of a run. The session calls them from its threads as well
// as from the user-interface thread; the front end runs each on its own thread. Empty ones do
// nothing, but for ensureBuilt, which then answers whether the last build succeeded and nothing
// runs, and waitForRunEnd, which then sleeps.
struct DBG_SESSION_HOST {
    std::function<void(int code)> sendNotify;
    std::function<void(int code)> postNotify;
    std::function<void()> closeMainWindow;
    std::function<void(const SRC_POS& pos)> showSourcePos;   // the PC line in the editor
    std::function<void()> invalidateViews;   // the source views repaint their PC marks
    std::function<int()> ensureBuilt;        // the build check in front of a run: 1 built
    // Waits up to ms milliseconds for the busy run to end, serving meanwhile what the workers
    // hand to the waiting thread (the user-interface thread never just sleeps on a worker).
    std::function<void(int ms)> waitForRunEnd;
    std::function<void()> runStarted;        // a command started a worker
    std::function<void()> resetLcd;          // a connect leaves the LCD display mode
    std::function<void()> checkDiskChanges;  // open documents changed on disk are offered again
    std::function<void()> startTypingGuard;  // typed characters are dropped for a while
    // A worker or the reset thread has ended (after its stop was sent or posted): the commands
    // and the status panes show what it left.
    std::function<void()> threadEnded;
};
void Dbg_Install_Session_Host(const DBG_SESSION_HOST& host);

// IDE_NOTIFY codes.
inline constexpr int kNotifyStop = 1;
inline constexpr int kNotifyRefresh = 2;
inline constexpr int kNotifyShowBars = 3;
inline constexpr int kNotifyHideBars = 4;
inline constexpr int kNotifyBuild = 6;

// Auto-run command codes.
inline constexpr int kAutoRunReset = 4;
inline constexpr int kAutoRunRebuild = 5;
inline constexpr int kAutoRunRerun = 6;
inline constexpr int kAutoRunQuit = 7;

// Opens or revalidates the session on the simulator (no emulator answers in this build).
void Dbg_Connect();
// Fills the opcode table from the selected chip's instruction family; clears g_CurPos.
void Dbg_Init_Sim_Tables();
// Ends the session: flags cleared, state 0, the debug bars hidden.
void Dbg_End_Session();
// Sets the stop request.
void Dbg_Request_Stop();
// Starts the reset thread (connect and reset).
void Dbg_Start_Reset();
// The run of a worker row (0 Step Into, 1 Step Over, 2 Step Out, 3 Go) without the readiness
// check: in trace review the trace worker runs at once; otherwise, when the PC is on code, the
// worker runs on its thread and the call waits for its end.
void Dbg_Auto_Run_Command(int row);
// The report of a stop on the user-interface thread (IDE_NOTIFY code 1).
void Dbg_Report_Stop();
// Waits for the automatic run's thread to end (the command line's run and tests).
void Dbg_Join_Auto_Run();
// True from the request of an automatic run until its thread has done its last step.
bool Dbg_Auto_Run_Started();

// Shows a source position in the editor through the host (nothing without one).
void Dbg_Show_Source_Pos(const SRC_POS& pos);

// The snapshot the session published at the last stop (a reset or the end of a run); safe from
// any thread. Its serial grows with every publication.
kvx::TargetSnapshot Dbg_Published_Snapshot();
// A data byte of the target, read and written through the session's target. Both are refused
// while a worker runs the target: the read then answers a byte that is not real, the write false.
kvx::DataByte Dbg_Read_Data_Byte(int address);
bool Dbg_Write_Data_Byte(int address, std::uint8_t value);

namespace kvx {

// The session's own words; the Parts' names for them below refer to the one session's.
struct DebugSessionFlags {
    std::atomic<int> panesShown{0};       // g_DebugPanesShown: the bars were shown this session
    std::atomic<int> simSwitchNotice{1};  // g_SimSwitchNotice: the switch notice is still due
    std::atomic<int> iceInitDone{0};      // g_IceInitDone: the emulator was set up this session
    std::atomic<int> autoRunning{0};      // g_AutoRunning: the automatic run is active
    std::atomic<int> autoRunStarted{0};   // g_AutoRunStarted: the automatic run's thread exists
    std::atomic<int> autoRunCode{0};      // g_RunControl's command: 4 reset, 5 rebuild, 6, 7
    std::atomic<int> suspendedForBuild{0};  // a build runs inside the open session
};

class DebugSession {
public:
    DebugSession();
    ~DebugSession();
    DebugSession(const DebugSession&) = delete;
    DebugSession& operator=(const DebugSession&) = delete;

    DebugSessionFlags flags;
    // The source breakpoints (g_Breakpoints and its companions name them).
    BreakpointTable breakpoints;

    // The target the session runs; the simulator until another is installed.
    DebugTarget& target() { return *target_; }
    // Installs another target (the emulator link, a test's fake); the session must be idle.
    void setTarget(std::unique_ptr<DebugTarget> target);

    // The lock a worker holds while it runs the target; the windows' reads and writes only try
    // it, so they never wait on a run.
    std::mutex& targetLock() { return targetLock_; }

    // Takes the target's snapshot and makes it the published one (the caller holds no lock the
    // windows wait on); read back from any thread.
    void publishSnapshot();
    TargetSnapshot publishedSnapshot() const;

    // Waits for every thread of the session, then returns it to the state of a new program: no
    // session open, the simulator as its target, nothing published, no host.
    void reset();
    // The session's own flags as a new program has them.
    void resetFlags();

private:
    std::unique_ptr<DebugTarget> target_;
    std::mutex targetLock_;
    mutable std::mutex snapshotLock_;
    TargetSnapshot published_;
    std::uint32_t serial_ = 0;
};

// The program's one debug session.
DebugSession& debugSession();

// Waits for every thread of the session, then restores the session's words and its host.
void resetDebugSession();
// Installs the session's automatic run and build hooks behind services/debugger_services.h;
// done when the debugger is linked into a program.
void installDebugSession();

}  // namespace kvx

// The Parts' names of the session's own words.
extern std::atomic<int>& g_DebugPanesShown;
extern std::atomic<int>& g_SimSwitchNotice;
extern std::atomic<int>& g_IceInitDone;
extern std::atomic<int>& g_AutoRunning;
extern std::atomic<int>& g_AutoRunStarted;
