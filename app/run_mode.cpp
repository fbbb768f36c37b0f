// The command-line run without a window.
#include "app/run_mode.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <atomic>

#include "asm/arena.h"
#include "asm/input.h"
#include "codegen/source_files.h"
#include "debugger/session.h"
#include "ide/command_line.h"
#include "ide/settings.h"
#include "platform/threads.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "sim/errors.h"
#include "sim/log_engine.h"
#include "sim/services.h"

namespace {

std::atomic<int> g_QuitRequested{0};

// Only lock-free atomics are touched here: the build's statement loop and every run loop poll
// them and end what they do.
extern "C" void onStopSignal(int signal)
{
    kvx::stopSignal = signal;
    g_StopRequest = 1;
}

void installHost()
{
    DBG_SESSION_HOST host;
    host.sendNotify = [](int code) {
        if (code == kNotifyStop)
            Dbg_Report_Stop();
        else if (code == kNotifyBuild)
            kvx::buildFromCommandLine();
    };
    host.closeMainWindow = [] { g_QuitRequested = 1; };
    Dbg_Install_Session_Host(host);
}

// Where the run stopped, for the user who cannot look at the editor.
void printStopReport()
{
    std::string where;
    if (g_CurPos.HasLine() && g_CurPos.file >= 0 &&
        static_cast<std::size_t>(g_CurPos.file) < g_SourceFiles.size()) {
        where = " in " + g_SourceFiles[static_cast<std::size_t>(g_CurPos.file)] + "(" +
                std::to_string(g_CurPos.line) + ")";
    }
    const char* reason = g_SimErrorFlag != 0     ? "a simulator error"
                         : g_SimWarningFlag != 0 ? "a simulator warning"
                         : g_BreakHit != 0       ? "a break"
                                                 : "a PC without code";
    std::fprintf(stderr, "kvxasm: the run stopped on %s at PC %05X%s\n", reason,
                 static_cast<unsigned>(Dbg_Published_Snapshot().pc), where.c_str());
    std::fflush(stderr);
}

// Waits for the automatic run; a signal that came before the run cleared the stop request is
// passed on again.
void waitForRun()
{
    while (Dbg_Auto_Run_Started()) {
        if (kvx::stopSignal != 0)
            g_StopRequest = 1;
        kvx::sleepMs(20);
    }
    Dbg_Join_Auto_Run();
}

// The build, then the run until it ends; the exit status of the run.
int buildAndRun(const std::vector<std::string>& args)
{
    if (kvx::commandLineRunBuild(args) != 0)
        return kvx::stopSignal != 0 ? 128 + kvx::stopSignal : 1;
    installHost();
    Dbg_Start_Auto_Run(6);
    waitForRun();
    Sim_Close_Log();
    if (kvx::stopSignal != 0)
        return 128 + kvx::stopSignal;
    if (g_QuitRequested != 0)
        return 0;
    if (g_DebugSession != 0)
        printStopReport();
    return 1;
}

}  // namespace

namespace kvx {

bool displayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::strncmp(platform, "offscreen", 9) == 0)
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

void installStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int runHeadless(const std::vector<std::string>& args)
{
    installStopSignals();
    const int status = buildAndRun(args);
    // The program ends as the windowed one does when its window closes.
    writeShutDownSettings();
    return status;
}

}  // namespace kvx
