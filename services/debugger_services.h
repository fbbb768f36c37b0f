// What the assembler and the code generator use of the debugger front end: the session flags,
// the program address and editor line whose local symbols are visible, and the automatic run.
// The scope questions themselves are answered from the assembler's records (asm/debug_scope.h).
#pragma once

#include <atomic>
#include <cstdint>

// What Go's loop must look at between two instructions, one bit per cause: it tests this word
// after every instruction and the causes' own flags only when a bit is set. Whoever sets a
// cause sets its bit after it; a bit may outlast its cause, and the loop then clears it.
inline constexpr std::uint32_t kRunPendingStop = 1;    // g_StopRequest
inline constexpr std::uint32_t kRunPendingKey = 2;     // an event in the source view's key ring
inline constexpr std::uint32_t kRunPendingBreak = 4;   // g_BreakHit
extern std::atomic<std::uint32_t> g_RunPending;

// The stop request, polled by every run loop: an atomic flag that raises kRunPendingStop
// whenever it is set, whichever thread or subsystem sets it.
class StopRequestFlag {
public:
    StopRequestFlag& operator=(int value)
    {
        value_.store(value);
        if (value != 0)
            g_RunPending.fetch_or(kRunPendingStop, std::memory_order_release);
        return *this;
    }
    operator int() const { return value_.load(); }
    int load(std::memory_order order = std::memory_order_seq_cst) const
    {
        return value_.load(order);
    }

private:
    std::atomic<int> value_{0};
};

// Session flags, shared between the user-interface thread and the workers. The debug session
// (debugger/session.h) sets them; they live here because the simulator's run loops and the
// assembler's scope questions read them. The session's own words are the session's.
extern std::atomic<int> g_DebugConnected;   // the target has been set up with the program
extern std::atomic<int> g_DebugSession;     // a debug session is open
extern std::atomic<int> g_IceActive;        // the session runs on the emulator
extern StopRequestFlag g_StopRequest;       // stop request, polled by every run loop
extern std::atomic<int> g_RunBusy;          // a run worker is active
extern std::atomic<int> g_DebugReady;       // the PC and the program are valid for run commands
extern std::atomic<int> g_SimulateAllowed;  // [INI] SIMULATE is "YES": fall back to the simulator
extern std::atomic<int> g_IceImageValid;    // the program image in the emulator is current
extern std::atomic<int> g_TargetRunning;    // a run started and its worker has not ended
extern std::atomic<int> g_DebugThreadActive;  // a run, reset or auto-run step is in progress

// Debugger state: 0 no session, 1 running, 2 stopped, 3 running while the chip sleeps,
// 4 stopped while it sleeps, 5 trace review.
extern std::atomic<int> g_DebugState;
inline constexpr int kDbgNoSession = 0;
inline constexpr int kDbgRunning = 1;
inline constexpr int kDbgStopped = 2;
inline constexpr int kDbgHalted = 3;
inline constexpr int kDbgHaltStopped = 4;
inline constexpr int kDbgTraceReview = 5;

// The code address that decides which local symbols are visible in a debug session.
extern std::uint32_t g_ScopePc;
// Source file index and line of the editor position whose data tip is being built.
extern int g_TipFileIndex;
extern int g_TipLine;

// The RAM end address set by ".Ram_EndAdr" and whether the build gave one.
extern std::uint32_t g_RamEndAdr;
extern int g_RamEndAdrSet;

// Requests the automatic run with a command code (5 rebuild and rerun, 6 rerun, 7 quit): the
// debug session's automatic run; nothing without a session.
void Dbg_Start_Auto_Run(int code);
// Stops the running debug session and ends it (the session's; without one only the session
// flags are cleared).
void Dbg_Stop_Debugging();

namespace kvx {

// What the debug session installs behind the services above (debugger/session.h); empty members
// keep the behaviour without a session.
struct DebuggerHooks {
    void (*startAutoRun)(int code) = nullptr;
    // Around a build inside a session: suspendForBuild ends the target's connection before the
    // build starts, so the assembler installs its keywords for assembly and nothing runs on the
    // target while its program changes; resumeAfterBuild keeps the session open for the next
    // reset after a build that succeeded and ends it after one that failed.
    void (*suspendForBuild)() = nullptr;
    void (*resumeAfterBuild)(bool built) = nullptr;
    void (*reset)() = nullptr;   // the debugger's own state (breakpoints), run by the reset below
    // The executor of the source-embedded debugger commands (runDebugCommand below).
    std::uint32_t (*runDebugCommand)(std::uint32_t pc) = nullptr;
    void (*stopDebugging)() = nullptr;   // Dbg_Stop_Debugging's session
};
void installDebuggerHooks(const DebuggerHooks& hooks);

// The one build entry calls these around every build; without a session they do nothing.
void suspendSessionForBuild();
void resumeSessionAfterBuild(bool built);

// Run by the simulator at a marker word 0x001F at pc: the session runs the command recorded for
// the address. Returns the PC after the marker (pc + 1 without a session or a record).
std::uint32_t runDebugCommand(std::uint32_t pc);

// Restores every global of this file to its start value, and through the installed reset the
// debugger's own state.
void resetDebuggerServices();
}  // namespace kvx
