// Text macros: TEXTEQU, SIZESTR, INSTR, CATSTR and SUBSTR.
#pragma once

struct SYMBOL_ENTRY;

// TEXTEQU after a name: defines a text macro.
void Asm_Textequ_Directive(SYMBOL_ENTRY* name);

// Makes the symbol a text macro (kind 22) holding a copy of the text, its definition position
// recorded. For now the checks of a symbol already used or defined as its own name are not
// made: only the pass reset and CHIP call it.
void Asm_Set_Text_Symbol(SYMBOL_ENTRY* symbol, const char* text);

// SIZESTR after a name: the length of a text.
void Asm_Sizestr_Directive(SYMBOL_ENTRY* name);

// INSTR after a name: the position of a text in another.
void Asm_Instr_Directive(SYMBOL_ENTRY* name);

// CATSTR after a name: joins texts.
void Asm_Catstr_Directive(SYMBOL_ENTRY* name);

// SUBSTR after a name: part of a text.
void Asm_Substr_Directive(SYMBOL_ENTRY* name);

// ECHO and ERROR: appends the rest of the statement, with its expansions, to the text at
// g_TokenText..g_TokenEnd, then reads the line-end token.
void Asm_Expand_Message_Text();

#include <cstdint>

// The built-in functions of expressions, called by the evaluator after their operator keyword:
// 3 @SYS, 5 @SIN_FF, 6 @SET_GLOBAL_INT, 7 @DEFINED. Returns the function's value.
std::uint32_t Asm_Builtin_Function(int number);
