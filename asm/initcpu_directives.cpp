// Listing control, ORG and .ALIGN.
#include "asm/initcpu_directives.h"

#include "asm/lexer.h"

void Asm_Nolist_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_List_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Nolistmacro_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Listmacro_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Listmacroall_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Nolistif_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Listif_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Org_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Align_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}
