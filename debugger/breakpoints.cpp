// The breakpoint table's storage and the stop test of the run loops.
#include "debugger/breakpoints.h"

#include "asm/arena.h"
#include "sim/services.h"

namespace {

constexpr int kAttrCodeLine = 3;
constexpr int kAttrFirstCountRow = 78;
constexpr int kCountShift = 24;
constexpr int kLargestCount = 256;
constexpr std::uint32_t kRowIndexMask = 0xFFFF;
constexpr int kRowHitsShift = 16;

}  // namespace

int Dbg_Break_At_Pc()
{
    return Dbg_Break_At(g_Pc);
}

int Dbg_Break_At(std::uint32_t pc)
{
    const SRC_POS* r = pc <= 0xFFFF ? Asm_Src_Pos_At(pc) : nullptr;
    const int attr = r != nullptr ? r->attr : 0;
    if (attr == kAttrCodeLine)
        return 0;
    if (attr >= kAttrFirstCountRow)
        return Dbg_Count_Trigger_Hit(attr - kAttrFirstCountRow);
    return 1;
}

int Dbg_Breakpoint_Count(const BREAKPOINT_ENTRY& entry)
{
    // The count byte holds 2 to 255 as they are; a count of 256 does not fit and is held as 0.
    const int count = static_cast<int>(entry.words[2] >> kCountShift);
    return count == 0 ? kLargestCount : count;
}

int Dbg_Trigger_Row_Step(std::atomic<std::uint32_t>* row, int count)
{
    const std::uint32_t word = row->load();
    const std::uint32_t hits = (word >> kRowHitsShift) + 1;
    if (static_cast<int>(hits) < count) {
        row->store((word & kRowIndexMask) | hits << kRowHitsShift);
        g_ResumeAfterStop = 1;
        return 0;
    }
    row->store(word & kRowIndexMask);
    return 1;
}

// A row beyond the table, or one that names no count trigger in use, has nothing to count: the
// address stops the run as any other break does.
int Dbg_Count_Trigger_Hit(int row)
{
    if (row < 0 || row >= kTriggerRowCount)
        return 1;
    const std::uint32_t index = g_TriggerRows[row] & kRowIndexMask;
    if (index >= static_cast<std::uint32_t>(kBreakpointCount))
        return 1;
    const BREAKPOINT_ENTRY& entry = g_Breakpoints[index];
    const bool inUse = (entry.words[0] >> 12) != 0;
    const bool countTrigger = ((entry.words[2] >> 2) & 3) == 1;
    if (!inUse || !countTrigger)
        return 1;
    return Dbg_Trigger_Row_Step(&g_TriggerRows[row], Dbg_Breakpoint_Count(entry));
}

namespace kvx {

void resetBreakpoints()
{
    for (BREAKPOINT_ENTRY& e : g_Breakpoints)
        for (std::atomic<std::uint32_t>& w : e.words)
            w = 0;
    for (std::atomic<std::uint32_t>& r : g_TriggerRows)
        r = 0;
    g_ResumeAfterStop = 0;
    g_BreakFiles.clear();
    g_BreakpointsChanged = 0;
    g_BreakHwChanged = 0;
}

}  // namespace kvx
