// The register and RAM breakpoint's setting. Only the E.V.-board emulator can watch a location,
// so until its link exists the setting stays at its defaults and nothing is written.
#include "debugger/ram_break.h"

RAM_BREAK g_RamBreak;
int g_RamBreakChanged = 0;

void Dbg_Load_Save_Ram_Break(int load, const char* /*settingsFile*/)
{
    if (load) {
        g_RamBreakChanged = 0;
        g_RamBreak = RAM_BREAK{};
    }
}
