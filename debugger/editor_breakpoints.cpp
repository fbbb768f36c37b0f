// Stand-in for the source-line remap the editor calls after a save; the breakpoint calls are the
// breakpoint services' (debugger/breakpoint_services.cpp), the run-to-line commands the run
// commands' (debugger/run_commands.cpp).
#include "debugger/editor_breakpoints.h"

void Dbg_Remap_Source_Lines(int /*fileIndex*/, const int* /*table*/, int /*bound*/) {}
