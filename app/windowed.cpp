// The entry of the program's window library: the windows' implementations installed, then the
// IDE's message loop.
#include "app/windowed.h"

#include <string>
#include <vector>

#include "app/session_hooks.h"
#include "app/source_editor.h"
#include "codegen/ui/install.h"
#include "debugger/ui/breakpoint_dlg.h"
#include "debugger/ui/debug_bars.h"
#include "debugger/ui/mem_dump.h"
#include "debugger/ui/symbol_search_dlg.h"
#include "ice/ui/ev_clock_dlg.h"
#include "ide/frame_services.h"
#include "shell/main_frame.h"
#include "shell/ide_app.h"
#include "shell/run_ide.h"
#include "shell/shell_hooks.h"
#include "sim/lcd_display.h"
#include "sim/ui/lcd_edit_dlg.h"
#include "sim/ui/run_dlg.h"

extern "C" int kvxRunWindowed(int argc, char** argv)
{
    // The program checks the entry's type through this pointer when it compiles.
    [[maybe_unused]] constexpr kvx::WindowedEntry checked = &kvxRunWindowed;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    kvx::installCodegenDialogs();
    kvx::installSessionHooks();
    kvx::installDebugBars();
    kvx::installLcdEditor();
    kvx::FrameServices iceWindows;
    iceWindows.evClockDialog = [](int& range, int& value) {
        return kvx::Ice_Ev_Clock_Dialog(range, value);
    };
    kvx::installFrameServices(iceWindows);
    kvx::installBreakpointWindows();
    kvx::registerSourceEditor();
    kvx::addDocTemplateFactory(kvx::makeMemDumpTemplate);
    kvx::shellHooks().symbolSearch = [](int mode) { Dbg_Symbol_Search(mode); };
    // The Run window with the simulated LCD, and the display thread that draws it.
    kvx::shellHooks().createRunWindow = [] { Sim_Create_Run_Dialog(kvx::mainFrame()); };
    kvx::shellHooks().startEngineThreads = [] { Sim_Start_Engine_Threads(); };
    kvx::shellHooks().stopEngineThreads = [] { Sim_Stop_Threads(); };
    return kvx::runIde(argc, argv, args);
}
