// Stand-ins for the run commands the editor calls (the source-line remap and the run-to-line
// commands); the breakpoint calls are the breakpoint services' (debugger/breakpoint_services.cpp).
#include "debugger/editor_breakpoints.h"

void Dbg_Remap_Source_Lines(int /*fileIndex*/, const int* /*table*/, int /*bound*/) {}

void Dbg_Run_To_Line(const char* /*path*/, int /*line*/) {}

void Dbg_Set_Pc_To_Line(const char* /*path*/, int /*line*/) {}
