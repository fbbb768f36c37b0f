// The debugger's local-symbol scope, answered from the assembler's procedure records.
#include "asm/debug_scope.h"

#include "asm/procedures.h"
#include "asm/symbols.h"
#include "services/debugger_services.h"

SRC_POS g_ShownRomPos{};

namespace {

// The code range of the procedure whose number a PROC-local symbol holds in its first 16 bits;
// false when there is no such procedure.
bool procRangeOf(const SYMBOL_ENTRY* symbol, std::uint32_t& start, std::uint32_t& end)
{
    if (symbol == nullptr)
        return false;
    const SYMBOL_ENTRY* proc = Asm_Proc_Record(symbol->scope | (symbol->byte1 << 8));
    if (proc == nullptr)
        return false;
    Asm_Proc_Range(proc, &start, &end);
    return true;
}

}  // namespace

int Dbg_Symbol_In_Pc_Scope(const SYMBOL_ENTRY* symbol)
{
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    if (!procRangeOf(symbol, start, end))
        return 0;
    return (start <= g_ScopePc && g_ScopePc <= end) ? 1 : 0;
}

int Dbg_Proc_Covers_Line(const SYMBOL_ENTRY* symbol)
{
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    if (!procRangeOf(symbol, start, end))
        return 0;
    if (start == 0xFFFFFFFFu || end == 0xFFFFFFFFu)
        return 0;
    const SRC_POS first = *Asm_Src_Pos_At(start);
    const SRC_POS last = *Asm_Src_Pos_At(end);
    const auto tipLine = static_cast<std::uint32_t>(g_TipLine);
    const auto tipFile = static_cast<std::int16_t>(g_TipFileIndex);
    return (first.file == tipFile && first.line <= tipLine && last.file == tipFile &&
            last.line >= tipLine)
               ? 1
               : 0;
}

void kvx::resetDebugScope()
{
    g_ShownRomPos = SRC_POS{};
}
