// What the assembler and the code generator use of the debugger front end.
#include "services/debugger_services.h"


// Keeps the debugger state that other parts share and passes their requests to whatever hooks are
// installed. Each service tests its own hook first, so with none installed it does nothing or
// takes a small fallback. The start values here are repeated in resetDebuggerServices and must be
// changed in both places.
std::atomic<int> g_DebugConnected{0};
std::atomic<int> g_DebugSession{0};
std::atomic<int> g_IceActive{0};
std::atomic<std::uint32_t> g_RunPending{0};
StopRequestFlag g_StopRequest;
std::atomic<int> g_RunBusy{0};
std::atomic<int> g_DebugReady{1};
std::atomic<int> g_SimulateAllowed{1};
std::atomic<int> g_IceImageValid{0};
std::atomic<int> g_TargetRunning{0};
std::atomic<int> g_DebugThreadActive{0};
std::atomic<int> g_DebugState{0};

std::uint32_t g_ScopePc = 0;
int g_TipFileIndex = 0;
int g_TipLine = 0;

std::uint32_t g_RamEndAdr = 0;
int g_RamEndAdrSet = 0;

namespace {

kvx::DebuggerHooks g_DebuggerHooks;

}  // namespace

void Dbg_Start_Auto_Run(int code)
{
    if (g_DebuggerHooks.startAutoRun != nullptr)
        g_DebuggerHooks.startAutoRun(code);
}

void kvx::installDebuggerHooks(const DebuggerHooks& hooks)
{
    // The whole record is replaced, so a member left null removes the hook installed before it.
    g_DebuggerHooks = hooks;
}

void kvx::suspendSessionForBuild()
{
    if (g_DebuggerHooks.suspendForBuild != nullptr)
        g_DebuggerHooks.suspendForBuild();
}

void kvx::resumeSessionAfterBuild(bool built)
{
    if (g_DebuggerHooks.resumeAfterBuild != nullptr)
        g_DebuggerHooks.resumeAfterBuild(built);
}

std::uint32_t kvx::runDebugCommand(std::uint32_t pc)
{
    if (g_DebuggerHooks.runDebugCommand != nullptr)
        return g_DebuggerHooks.runDebugCommand(pc);
    // Steps over the marker word: a marker at 0x10 continues at 0x11.
    return pc + 1;
}

void Dbg_Stop_Debugging()
{
    if (g_DebuggerHooks.stopDebugging != nullptr) {
        g_DebuggerHooks.stopDebugging();
        return;
    }
    // Reached only without a hook; an installed hook has to clear these flags itself.
    g_IceActive = 0;
    g_DebugSession = 0;
    g_DebugConnected = 0;
}

void kvx::resetDebuggerServices()
{
    g_DebugConnected = 0;
    g_DebugSession = 0;
    g_IceActive = 0;
    // Storing 0 leaves g_RunPending alone, so its bits are cleared separately.
    g_StopRequest = 0;
    g_RunPending = 0;
    g_RunBusy = 0;
    g_DebugReady = 1;
    g_SimulateAllowed = 1;
    g_IceImageValid = 0;
    g_TargetRunning = 0;
    g_DebugThreadActive = 0;
    g_DebugState = 0;
    g_ScopePc = 0;
    g_TipFileIndex = 0;
    g_TipLine = 0;
    g_RamEndAdr = 0;
    g_RamEndAdrSet = 0;
    // Runs last, when the globals already hold their start values; the hooks stay installed.
    if (g_DebuggerHooks.reset != nullptr)
        g_DebuggerHooks.reset();
}
