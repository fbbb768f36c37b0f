// The Run window's words and the host through which the engines show and hide it.
#include "sim/run_window.h"

#include <mutex>
#include <utility>

// Forwards show and hide requests from any thread to whichever host is installed, and keeps the
// window's state in atomics that need no lock.
std::atomic<int> g_RunDlgZoom{0};
std::atomic<int> g_RunDlgVisible{0};
std::atomic<int> g_RunClockRunning{0};

namespace {

std::mutex g_HostLock;
kvx::RunWindowHost g_Host;

// Returns a copy, so the callback runs after the lock is released and may itself install a host
// without deadlock.
kvx::RunWindowHost host()
{
    std::lock_guard<std::mutex> hold(g_HostLock);
    return g_Host;
}

}  // namespace

namespace kvx {

void installRunWindowHost(const RunWindowHost& host)
{
    std::lock_guard<std::mutex> hold(g_HostLock);
    g_Host = host;
}

}  // namespace kvx

void Sim_Show_Run_Dialog()
{
    if (const auto show = host().show)
        show();
}

void Sim_Hide_Run_Dialog()
{
    if (const auto hide = host().hide)
        hide();
}

void Sim_Show_Run_Dialog_After(int ms, std::function<bool()> still)
{
    // Without a showLater callback, still is dropped and never asked.
    if (const auto later = host().showLater)
        later(ms, std::move(still));
}


bool Lcd_Is_Display_Active()
{
    return g_RunDlgZoom.load() != 0 && g_RunDlgVisible.load() != 0;
}
