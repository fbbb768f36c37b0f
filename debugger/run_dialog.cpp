// The debugger's update of the Run window.
#include "debugger/run_dialog.h"

#include "sim/lcd_commands.h"
#include "sim/run_window.h"

void Dbg_Update_Run_Dialog()
{
    if (g_RunDlgZoom.load() == 0)
        Sim_Hide_Run_Dialog();
    else if (!Sim_Is_Run_Dialog_Visible())
        Sim_Show_Run_Dialog();
}
