// Chip selection and build-control directives: EQU, CHIP, .REASSEMBLY, .CATCH, .SIMULATE,
// .W_LIMIT, the register-attribute EQUs, .Ram_EndAdr, TITLE, .EXEC and .NO_CODE_OPTION_WINDOW.
#include "asm/build_directives.h"

#include "asm/lexer.h"

void Asm_Chip_Statement()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

namespace kvx {

void equDirective(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void reassemblyDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void catchDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void simulateDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void wLimitDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void equRDirective(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void equWDirective(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void equRmwDirective(SYMBOL_ENTRY* /*name*/)
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void ramEndAdrDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void titleDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void execDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void noCodeOptionWindowDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

}  // namespace kvx
