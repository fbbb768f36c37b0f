// Text macros: TEXTEQU, SIZESTR, INSTR, CATSTR and SUBSTR.
#include "asm/text_macros.h"

#include "asm/lexer.h"

void Asm_Textequ_Directive(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Sizestr_Directive(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Instr_Directive(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Catstr_Directive(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Substr_Directive(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Expand_Message_Text()
{
    // For now nothing is appended: the rest of the statement is skipped.
    Asm_Skip_To_Line_End();
}
