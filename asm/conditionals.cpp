// Conditional assembly and forced errors: the IF, ELSEIF, ELSE, ENDIF and .ERR forms.
#include "asm/conditionals.h"

#include "asm/lexer.h"

void Asm_If_Directive(const KEYWORD_ENTRY& /*row*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

namespace kvx {

void elseifDirective(const KEYWORD_ENTRY& /*row*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void elseDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void endifDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void forcedErrorDirective(const KEYWORD_ENTRY& /*row*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

}  // namespace kvx
