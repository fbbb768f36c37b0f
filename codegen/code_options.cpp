// Code options: the .Code_Option and .Help directives.
#include "codegen/code_options.h"

#include "asm/lexer.h"

SRC_POS g_CodeOptionBlockStart = {};
std::uint32_t g_CodeOptionBlockEnd = 0;
int g_CodeOptionBlockState = 3;
std::uint64_t g_CodeOptionWords = 0;

void Chip_Reset_Code_Options()
{
    // For now the option value is the only code-option state there is: it is cleared.
    g_CodeOptionWords = 0;
}

void Asm_Code_Option_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

namespace kvx {

void helpDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

}  // namespace kvx
