// Macros: MACRO, EXPAND, PURGE, REPEAT, FOR, FORC, EXITM and LOCAL.
#include "asm/macros.h"

#include "asm/input.h"
#include "asm/lexer.h"

void Asm_Macro_Directive(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Expand_Directive(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

SYMBOL_ENTRY* Asm_Find_Local(const char* /*name*/)
{
    // For now no expansion declares LOCAL names, so none is found.
    return nullptr;
}

namespace kvx {

void purgeDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void repeatDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void forDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void forcDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void exitmDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void localDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

}  // namespace kvx

LOCAL_NAME* g_LocalNames = nullptr;
LOCAL_NAME* g_LocalExpansionMark = nullptr;
LOCAL_NAME* g_LocalFileMark = nullptr;
int g_LocalNamesActive = 0;
unsigned g_MacroDefs = 0;

void Asm_Release_Locals(LOCAL_NAME* /*mark*/)
{
    // No LOCAL names are recorded yet: only the visibility flag is brought up to date.
    g_LocalNamesActive = g_LocalNames != g_LocalFileMark;
}

void Asm_Free_Local_Names()
{
    // No LOCAL names are recorded yet: the list and its marks are emptied.
    g_LocalNames = g_LocalExpansionMark = g_LocalFileMark = nullptr;
    g_LocalNamesActive = 0;
}

bool Asm_Is_Local_Name(const SYMBOL_ENTRY* /*symbol*/)
{
    // No LOCAL statement records names yet, so no symbol is one.
    return false;
}

void Asm_Invoke_Macro()
{
    // No macro is defined yet; the statement is passed over to its line end.
    Asm_Skip_To_Line_End();
}

int Asm_Define_Macro(SYMBOL_ENTRY* /*symbol*/, int mode)
{
    // For now the definition line is passed over; the kind it would give is returned.
    Asm_Skip_To_Line_End();
    return (mode == 1 || mode == 3) ? 21 : 20;
}

int Asm_Skip_Continued_Line(int /*error*/, int /*mode*/)
{
    // The rest of the line is passed over to its line end.
    while (g_CurChar != -1 && g_CurChar != '\n')
        Asm_Next_Char();
    return 1;
}

void Asm_Skip_Line_Rest()
{
    if (g_CurChar != -1 && g_CurChar != '\n')
        Asm_Skip_Continued_Line(290, 1);
    Asm_Next_Char();
}

namespace kvx {

void resetMacroState()
{
    Asm_Free_Local_Names();
    g_MacroDefs = 0;
}

std::uint32_t readBracketedText(char* /*out*/, std::uint32_t /*room*/, int /*lineEndError*/)
{
    return 0;
}

}  // namespace kvx
