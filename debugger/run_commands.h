// The debug commands of the main frame and the source view: the readiness checks in front of
// every run, the run commands, Stop Debugging, Run to Cursor, Set Next Statement, the animation,
// the trace review commands and the rules that enable each command. The windows bind these to
// their command ids; nothing here knows a window.
#pragma once

// When a command is enabled, by the rows of the frame's update table. Every rule reads the
// session's flags; asmViewActive tells whether an assembler-source view is active.
enum class DebugCommandRule {
    Run,            // reset, the steps, Go, the animations: a source view or a good build, idle
    StepOut,        // as Run, and the emulator runs or Dbg_Can_Step_Out
    SessionIdle,    // Fill RAM, Show Next Statement: a session, idle
    Break,          // a run is busy
    StopDebugging,  // a session is open
    Idle,           // the Breakpoints dialog: no run is busy
    TraceForward,   // connected, idle, and the trace can move forward
    TraceBackward,  // connected, idle, and the trace can move backward
};
bool Dbg_Command_Enabled(DebugCommandRule rule, bool asmViewActive);

// The build check, then true when a session is open and ready (or reviews the trace); on a
// target that is not ready it starts the reset thread instead and answers false, so the command
// connects this time and runs next time.
bool Dbg_Ready_To_Run();
// The build check, then 1 with a ready session; otherwise connects at once (this thread) and
// answers whether a session resulted. A PC without code after that connect ends the session with
// the simulator's error text.
int Dbg_Ensure_Session();
// Step Into (0), Step Over (1), Step Out (2), Go (3): in trace review the trace worker runs at
// once on this thread; otherwise, when the PC is on code, the worker of the row runs on its own.
void Dbg_Run_Command(int row);
// Reset (Ctrl+F5): after a good build check the reset thread connects and resets.
void Dbg_Reset_Command();
// F5: Break while a run is busy, else Go.
void Dbg_Go_Or_Break();
// Show Next Statement: the PC's line in the editor.
void Dbg_Show_Next_Statement();
// Whether Step Out can return anywhere: the wide core always; else the stack pointer (register
// 0xDF) shows at least one return address.
bool Dbg_Can_Step_Out();
// The animations: one step after another (into with 1, over with 0) on a thread of their own
// until a stop request or a breakpoint.
void Dbg_Start_Animate(int into);
// The trace commands: the review moves by entries forward or back, then the stop is shown.
void Dbg_Trace_Command(bool forward, int entries);

namespace kvx {
// Stop Debugging (Dbg_Stop_Debugging): the stop requested and waited for, asking "Simulate not
// stop, do you want to retry." every second while the run goes on (Cancel keeps the session and
// the run); then the session ends.
void stopDebuggingSession();
}  // namespace kvx
