// Text macros: TEXTEQU, SIZESTR, INSTR, CATSTR and SUBSTR.
#include "asm/text_macros.h"

#include <cstring>

#include "asm/input.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/symbols.h"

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

std::uint32_t Asm_Builtin_Function(int /*number*/)
{
    // For now the parenthesised argument is passed over and the value is 0.
    Asm_Next_Token();
    for (int depth = 0; !Asm_Token_Is_Eof(&g_Token);) {
        if (g_Token.cls == kvx::kKindChar && g_Token.value == '\n') {
            break;
        }
        if (g_Token.cls == kvx::kKindChar && g_Token.value == '(') {
            ++depth;
        } else if (g_Token.cls == kvx::kKindChar && g_Token.value == ')' && --depth <= 0) {
            break;
        }
        Asm_Next_Token();
    }
    return 0;
}

void Asm_Set_Text_Symbol(SYMBOL_ENTRY* symbol, const char* text)
{
    if (symbol == nullptr)
        return;
    const char* t = text != nullptr ? text : "";
    Asm_Store_Text(symbol, t, static_cast<std::uint32_t>(std::strlen(t)));
    symbol->kind = kvx::kKindTextMacro;
    Asm_Stamp_Position(symbol);
}
