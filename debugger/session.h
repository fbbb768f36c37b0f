// The debug session as far as the simulator needs it: connect, reset, the run workers started
// on their threads, the automatic run of the command line, and the report of a stop.
//
// This is the simulator-only part of the session. The emulator link, the breakpoint table, ROM
// patches, symbol scopes, the Run window and the debug bars belong to the full debugger; where
// the session would call them, this file notes it and goes on without them.
#pragma once

#include <functional>

#include "asm/arena.h"

// What the session asks of the front end. sendNotify delivers IDE_NOTIFY and returns once the
// main frame has handled it (1 stop report, 2 refresh the views, 3 show the debug bars, 4 hide
// them, 6 start a build); postNotify queues it; closeMainWindow posts WM_CLOSE. Without a host
// a stop report runs Dbg_Report_Stop at once and every other notification is dropped.
struct DBG_SESSION_HOST {
    std::function<void(int code)> sendNotify;
    std::function<void(int code)> postNotify;
    std::function<void()> closeMainWindow;
    std::function<void(const SRC_POS& pos)> showSourcePos;   // the PC line in the editor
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

namespace kvx {
// Waits for every thread of the session, then restores the session's words and its host.
void resetDebugSession();
// Installs the session's automatic run behind Dbg_Start_Auto_Run (services/debugger_services.h);
// done when the debugger is linked into a program.
void installDebugSession();
}  // namespace kvx
