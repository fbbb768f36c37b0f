// Include files and protected sources: the INCLUDE, INCLUDESTD, .EnCode and .NoEnCode
// statements.
#include "asm/include_files.h"

#include "asm/lexer.h"

namespace kvx {

void includeDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void includeStdDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void encodeDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void noEncodeDirective()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

}  // namespace kvx

int Asm_Decode_Encoded_Regions(std::string_view /*path*/)
{
    // No decoder yet: the source is always read as it stands.
    return 0;
}
