// Chip description files: the .ASSEMBLY header directive.
#include "codegen/chip_description.h"

#include "asm/lexer.h"

void Chip_Assembly_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}
