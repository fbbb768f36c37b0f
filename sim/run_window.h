// The Run window as the engines see it: its LCD zoom and its visibility, kept by the window, and
// the calls that show and hide it from any thread. The window itself (sim/ui/run_dlg.h) installs
// the host; without one (no window: the command line's runs, the engines' tests) the calls do
// nothing and the window counts as hidden.
#pragma once

#include <atomic>
#include <functional>

// 0 in Run mode, else the simulated LCD's zoom (the pattern's simulation size).
extern std::atomic<int> g_RunDlgZoom;
// The window is visible.
extern std::atomic<int> g_RunDlgVisible;
// The Run window's clock-running flag: cleared while a halt wait stops the chip's clock.
extern std::atomic<int> g_RunClockRunning;

namespace kvx {

// What the window does for the engines; each call only queues the work for the
// user-interface thread and returns at once. show: shown without activating it, with the
// status text; hide; showLater: after ms, shown when still() answers true then (on the
// user-interface thread). The LCD commands reach the window through kvx::lcdHooks()
// (sim/lcd_commands.h: Lcd_Toggle_Display, Lcd_Refresh_Display, Lcd_Reset_Display,
// Sim_Is_Run_Dialog_Visible), which the window fills too.
struct RunWindowHost {
    std::function<void()> show;
    std::function<void()> hide;
    std::function<void(int ms, std::function<bool()> still)> showLater;
};
void installRunWindowHost(const RunWindowHost& host);

}  // namespace kvx

// Writes the status text and shows the window without activating it.
void Sim_Show_Run_Dialog();
void Sim_Hide_Run_Dialog();
// A run has started: the window shows after ms when still() answers true then, so that quick
// steps never flash it.
void Sim_Show_Run_Dialog_After(int ms, std::function<bool()> still);
// The LCD display is shown: zoom non-zero and the window visible.
bool Lcd_Is_Display_Active();
