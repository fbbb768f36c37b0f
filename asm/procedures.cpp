// Procedures imported from libraries: the procedure records, the procedure table, ENDP and .ENDP.
#include "asm/procedures.h"

#include <cstring>

#include "asm/diagnostics.h"
#include "asm/lexer.h"
#include "asm/symbols.h"

// No procedure table is built yet (procedures arrive with linked libraries): no row exists.
SYMBOL_ENTRY* Asm_Proc_Record(int /*number*/)
{
    return nullptr;
}

void Asm_Proc_Range(const SYMBOL_ENTRY* proc, std::uint32_t* start, std::uint32_t* end)
{
    *start = 0xFFFFFFFFu;
    *end = 0xFFFFFFFFu;
    if (proc == nullptr)
        return;
    // The list-link word of a procedure record holds the length of its name (NUL included);
    // the body, which begins with the end and start addresses, follows the name unaligned.
    const char* body = proc->Name() + (proc->listLink & 0xFFFF);
    std::memcpy(end, body, sizeof *end);
    std::memcpy(start, body + 4, sizeof *start);
}

void Asm_Call_Proc(SYMBOL_ENTRY* proc)
{
    // Procedure calls are not built yet: a call is an unknown statement.
    if (proc != nullptr)
        Asm_Error_Skip_Statement(36);
}

namespace kvx {

int currentProcedure()
{
    // For now no procedure is ever open.
    return kNoProcedure;
}

namespace {

// No procedure is ever open in a source (procedures only arrive with libraries), so ENDP and
// .ENDP always end the source: the rest of the line is skipped and the assembly ends at once,
// without an error and with the output-ok flag as it stands.
void endSourceHere()
{
    Asm_Skip_To_Line_End();
    g_StopAssembly = 1;
    g_StopSeen = 1;
}

}  // namespace

void endpDirective()
{
    endSourceHere();
}

void dotEndpDirective()
{
    endSourceHere();
}

}  // namespace kvx

void Asm_Allocate_Variables(std::uint32_t /*start*/)
{
    // Nothing to place while procedures and imported global variables are not built.
}
