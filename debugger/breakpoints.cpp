// The stop test of the run loops.
#include "debugger/breakpoints.h"

#include "asm/arena.h"
#include "sim/services.h"

namespace {

constexpr int kAttrCodeLine = 3;
constexpr int kAttrFirstCountRow = 78;

}  // namespace

int Dbg_Break_At_Pc()
{
    const SRC_POS* r = g_Pc <= 0xFFFF ? Asm_Src_Pos_At(g_Pc) : nullptr;
    const int attr = r != nullptr ? r->attr : 0;
    if (attr == kAttrCodeLine)
        return 0;
    if (attr >= kAttrFirstCountRow)
        return Dbg_Count_Trigger_Hit(attr - kAttrFirstCountRow);
    return 1;
}

// No count triggers can be placed yet, so a row has no count to wait for.
int Dbg_Count_Trigger_Hit(int)
{
    return 1;
}
