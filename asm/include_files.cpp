// Include files and protected sources: the INCLUDE, INCLUDESTD, .EnCode and .NoEnCode
// statements.
#include "asm/include_files.h"

#include <cstring>
#include <string>

#include "asm/diagnostics.h"
#include "asm/lexer.h"
#include "asm/symbols.h"
#include "shell/paths.h"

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

namespace {

constexpr int kErrBufferOver = 63;
constexpr int kErrSourceError = 67;
constexpr int kRawFileName = 12;

}  // namespace

void Asm_Expand_Base_Prefix()
{
    if (g_TokenText == nullptr || g_TokenText[0] != '$' || g_TokenText[1] != ':')
        return;
    const std::string expanded = g_BaseFolder + std::string(g_TokenText + 2);
    // The token text lives below the top-down end of the symbol heap, like every lexer text.
    if (g_TokenText + expanded.size() + 1 >= g_SymbolHeapLow)
        Asm_Error_Abort(kErrBufferOver);
    std::memcpy(g_TokenText, expanded.c_str(), expanded.size() + 1);
    g_TokenEnd = g_TokenText + expanded.size();
}

void Asm_Read_Include_Name()
{
    if (Asm_Scan_Raw(kRawFileName) == 0)
        Asm_Error_Abort(kErrSourceError);
    Asm_Expand_Base_Prefix();
}

void Asm_Read_File_Name_Or(int n)
{
    if (Asm_Scan_Raw(kRawFileName) == 0)
        Asm_Error_Abort(n);
    Asm_Expand_Base_Prefix();
    // The end of the statement is found without reading a token, which would overwrite the
    // name in the token text; ";" starts the line's comment.
    if (Asm_Skip_To_Delimiter(";") < 0)
        Asm_Error_Abort(n);
    Asm_Skip_To_Line_End();
}
