// Text macros and value texts: TEXTEQU, CATSTR, SUBSTR, SIZESTR, INSTR, the text operand, the
// conversion of one token's value into text, the ECHO/ERROR message expansion, and the built-in
// functions @SYS, @SIN_FF, @SET_GLOBAL_INT and @DEFINED of the expression evaluator.
#pragma once

#include <cstdint>
#include <string>

struct SYMBOL_ENTRY;

// The value of @SET_GLOBAL_INT: 0 when the program starts and never reset, so it carries over
// from one assembly to the next within one run.
extern std::int32_t g_GlobalIntValue;

// Set by every evaluation of @SYS: an argument of a source-embedded debugger command that used
// it counts as a constant of the chip. Whoever asks clears it before the evaluation.
extern int g_SysFunctionMet;

// Makes the symbol a text macro (kind 22) holding a copy of the text, its definition position
// recorded. An undefined symbol that was already referenced reports error 136 (statement
// skipped); a text equal to the symbol's own name (ASCII case ignored) reports error 137.
void Asm_Set_Text_Symbol(SYMBOL_ENTRY* symbol, const char* text);

// Reads one text operand at the current character: "<...>" (a text macro's name in brackets
// gives that macro's text), "%" with a value, or the name of a text macro. Errors 135, 139, 13
// and 5 end the statement.
std::string Asm_Read_Text_Operand();

// Reads one token as at the start of a line (a text macro is not expanded) and gives its value
// as text with the format: numbers and classes 30, 42, 64, 66 and 70 as they are, class 68 by
// its low 16 bits, a text macro by its text. Any other token: error 129, the assembly stops.
std::string Asm_Value_To_Text(const char* format);

// The optional value format after a "%": "0x%X" unless the current character is a digit, in
// which case [0]digit(X|d|x): is read and the format becomes "%[0]digit letter". Returns 1 on
// success, 0 when the letter or the ":" is missing (format then holds the part read).
int Asm_Parse_Value_Format(std::string& format);

// ECHO and ERROR: appends the rest of the statement, with its expansions ("%$", "%%", "%"
// value texts), to the text at g_TokenText..g_TokenEnd, then reads the line-end token.
// Overflow of the symbol heap: error 63, the assembly stops.
void Asm_Expand_Message_Text();

// Whether the word after a text macro's name redefines it ("TEXTEQU", "CATSTR", "SUBSTR", any
// letter case): then 1, and the current token's routine names that directive's row.
int Asm_Is_Text_Directive(const char* word);

// The directives, each called with the symbol named before it; each ends by reading the token
// after its operands (the dispatcher requires the line end).
void Asm_Textequ_Directive(SYMBOL_ENTRY* name);
void Asm_Catstr_Directive(SYMBOL_ENTRY* name);
void Asm_Substr_Directive(SYMBOL_ENTRY* name);
void Asm_Sizestr_Directive(SYMBOL_ENTRY* name);
void Asm_Instr_Directive(SYMBOL_ENTRY* name);

// The built-in functions, called by the evaluator with the operator keyword as the current
// token; each reads its parenthesised argument and leaves the ")" as the current token.
std::uint32_t Asm_Sys_Function();
std::uint32_t Asm_Sin_Ff_Function();
std::uint32_t Asm_Set_Global_Int_Function();
std::uint32_t Asm_Defined_Operator();

// The built-in function of operator number 3 (@SYS), 5 (@SIN_FF), 6 (@SET_GLOBAL_INT) or
// 7 (@DEFINED); returns its value (0 for another number).
std::uint32_t Asm_Builtin_Function(int number);

namespace kvx {

// Reads a "<...>" text whose "<" is the current character (the macro language's bracketed
// text); a line end or the end of input inside reports lineEndError and stops the assembly.
std::string readBracketedString(int lineEndError);

// Skips blanks (TAB and space) at the current character.
void skipBlankChars();

}  // namespace kvx
