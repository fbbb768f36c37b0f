// The main frame's LCD commands over the simulator's pattern editor and the Run window's hooks.
#include "shell/lcd_commands.h"

#include "res/command_ids.h"
#include "services/debugger_services.h"
#include "shell/main_frame.h"
#include "sim/lcd_commands.h"

namespace kvx {

namespace {

bool patternShowable()
{
    return Lcd_Chip_Has_Lcd() && g_LcdPatternReady != 0;
}

// The refresh modes matter only while the session runs on the emulator: the simulator's LCD is
// drawn by the display thread as the program runs.
bool refreshModeEnabled()
{
    return patternShowable() && g_DebugSession != 0 && g_IceActive != 0;
}

void setRefreshMode(int periodic)
{
    g_LcdRefreshPeriodic = periodic;
    Lcd_Refresh_Display();
}

}  // namespace

void bindLcdCommands(CMainFrame& frame)
{
    frame.onCommand(cmd::kToggleLcdView, [] { Lcd_Toggle_Display(); });
    frame.onUpdate(cmd::kToggleLcdView, [](CCmdUI& ui) {
        ui.Enable(patternShowable());
        ui.SetCheck(Sim_Is_Run_Dialog_Visible());
    });
    frame.onCommand(cmd::kLcdDisable, [] { Lcd_Reset_Display(); });
    frame.onUpdate(cmd::kLcdDisable, [](CCmdUI& ui) { ui.SetCheck(Lcd_Display_Zoom() == 0); });
    frame.onCommand(cmd::kLcdRefreshPeriodic, [] { setRefreshMode(1); });
    frame.onUpdate(cmd::kLcdRefreshPeriodic, [](CCmdUI& ui) {
        ui.Enable(refreshModeEnabled());
        ui.SetCheck(g_LcdRefreshPeriodic != 0 && Lcd_Display_Zoom() != 0);
    });
    frame.onCommand(cmd::kLcdRefreshAtStop, [] { setRefreshMode(0); });
    frame.onUpdate(cmd::kLcdRefreshAtStop, [](CCmdUI& ui) {
        ui.Enable(refreshModeEnabled());
        ui.SetCheck(g_LcdRefreshPeriodic == 0 && Lcd_Display_Zoom() != 0);
    });
    const auto editorEnabled = [](CCmdUI& ui) { ui.Enable(!g_RunBusy && Lcd_Display_Zoom() == 0); };
    frame.onCommand(cmd::kLcdEdit, [] { Lcd_Edit_Pane_File(); });
    frame.onUpdate(cmd::kLcdEdit, editorEnabled);
    frame.onCommand(cmd::kBmpEdit, [] { Lcd_Edit_Bitmap_File(); });
    frame.onUpdate(cmd::kBmpEdit, editorEnabled);
}

}  // namespace kvx
