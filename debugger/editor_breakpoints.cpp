// Stand-ins for the debugger services the editor calls (see the header): an empty breakpoint
// table, no code on any line, run commands that do nothing.
#include "debugger/editor_breakpoints.h"

int Dbg_Next_File_Breakpoint(const char* /*file*/, int* /*cursor*/, int* /*record*/)
{
    return 0;
}

void Dbg_Move_Break_Line(int /*index*/, int /*line*/, int /*mode*/) {}

void Dbg_Clear_File_Break_Lines(const char* /*path*/) {}

void Dbg_Remap_Source_Lines(int /*fileIndex*/, const int* /*table*/, int /*bound*/) {}

int Dbg_Toggle_Breakpoint(const char* /*path*/, int /*line*/, int* /*number*/, int /*modified*/)
{
    return 3;
}

int Dbg_Breakpoint_Icon(int /*numberPlusOne*/)
{
    return 362;
}

void Dbg_Run_To_Line(const char* /*path*/, int /*line*/) {}

void Dbg_Set_Pc_To_Line(const char* /*path*/, int /*line*/) {}
