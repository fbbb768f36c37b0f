// What the assembler and the code generator use of the debugger front end.
#include "services/debugger_services.h"


std::atomic<int> g_DebugConnected{0};
std::atomic<int> g_DebugSession{0};
std::atomic<int> g_IceActive{0};
std::atomic<std::uint32_t> g_RunPending{0};
StopRequestFlag g_StopRequest;
std::atomic<int> g_RunBusy{0};
std::atomic<int> g_DebugReady{1};
std::atomic<int> g_DebugPanesShown{0};
std::atomic<int> g_SimulateAllowed{1};
std::atomic<int> g_SimSwitchNotice{1};
std::atomic<int> g_IceImageValid{0};
std::atomic<int> g_IceInitDone{0};
std::atomic<int> g_TargetRunning{0};
std::atomic<int> g_DebugThreadActive{0};
std::atomic<int> g_AutoRunning{0};
std::atomic<int> g_AutoRunStarted{0};
std::atomic<int> g_DebugState{0};

std::uint32_t g_ScopePc = 0;
int g_TipFileIndex = 0;
int g_TipLine = 0;

std::uint32_t g_RamEndAdr = 0;
int g_RamEndAdrSet = 0;


DEBUG_RUN_CONTROL g_RunControl;

namespace {

kvx::DebuggerHooks g_DebuggerHooks;

}  // namespace

// Without a debug session only the pending command is stored.
void Dbg_Start_Auto_Run(int code)
{
    if (g_DebuggerHooks.startAutoRun != nullptr) {
        g_DebuggerHooks.startAutoRun(code);
        return;
    }
    g_RunControl.autoRunCode = code;
}

void kvx::installDebuggerHooks(const DebuggerHooks& hooks)
{
    g_DebuggerHooks = hooks;
}

// Ends the session flags; the run workers and the emulator link come with the debug session.
void Dbg_Stop_Debugging()
{
    g_IceActive = 0;
    g_DebugSession = 0;
    g_DebugConnected = 0;
}

void kvx::resetDebuggerServices()
{
    g_DebugConnected = 0;
    g_DebugSession = 0;
    g_IceActive = 0;
    g_StopRequest = 0;
    g_RunPending = 0;
    g_RunBusy = 0;
    g_DebugReady = 1;
    g_DebugPanesShown = 0;
    g_SimulateAllowed = 1;
    g_SimSwitchNotice = 1;
    g_IceImageValid = 0;
    g_IceInitDone = 0;
    g_TargetRunning = 0;
    g_DebugThreadActive = 0;
    g_AutoRunning = 0;
    g_AutoRunStarted = 0;
    g_DebugState = 0;
    g_ScopePc = 0;
    g_TipFileIndex = 0;
    g_TipLine = 0;
    g_RamEndAdr = 0;
    g_RamEndAdrSet = 0;
    g_RunControl = DEBUG_RUN_CONTROL{};
    if (g_DebuggerHooks.reset != nullptr)
        g_DebuggerHooks.reset();
}
