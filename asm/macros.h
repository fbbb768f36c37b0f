// Macros: MACRO, EXPAND, PURGE, REPEAT, FOR, FORC, EXITM and LOCAL, the argument reader of a
// macro call and the LOCAL names of the expansions.
#pragma once

#include <cstdint>

#include "asm/symbols.h"

// A LOCAL name: a record of its own with the head and inline name of a symbol (kind 40 until
// the expansion defines it), so that the lexer hands it to the parsers as any symbol.
struct LOCAL_NAME : SYMBOL_ENTRY {};
static_assert(sizeof(LOCAL_NAME) == kSymbolHeadSize, "LOCAL name head layout");

// The LOCAL name of the running expansion with that name (letter case ignored), searched from
// the newest down to the file mark; null when there is none. The lexer asks for every name
// while g_LocalNamesActive is set and makes the record the current token's entry.
SYMBOL_ENTRY* Asm_Find_Local(const char* name);

// MACRO after a name: the name must be undefined and unreferenced (error 126, the assembly
// stops); then the macro is defined from the rest of the line and the body lines.
void Asm_Macro_Directive(SYMBOL_ENTRY* name);

// EXPAND after a name: as MACRO, for a traced macro whose expansion is numbered with the lines
// of its body.
void Asm_Expand_Directive(SYMBOL_ENTRY* name);

namespace kvx {

// PURGE name: a macro loses its definition and may be defined anew.
void purgeDirective();

// REPEAT count: the body up to its ENDM, count times.
void repeatDirective();

// FOR name, <items>: the body once per item, the name standing for the item.
void forDirective();

// FORC name, <text>: the body once per character of the text.
void forcDirective();

// EXITM: ends the innermost expansion or repetition at once.
void exitmDirective();

// LOCAL name [, name ...]: names that belong to the current expansion only.
void localDirective();

// Restores every global of the macro subsystem (tests and the pass reset): no LOCAL name, no
// stored definition listed.
void resetMacroState();

}  // namespace kvx

// LOCAL names of the expansions, newest first, and the two marks that bound what a lookup
// sees: names above the expansion mark belong to the current expansion, and no lookup goes
// below the file mark (both are list heads taken when the frame was pushed; null is the bottom).
extern LOCAL_NAME* g_LocalNames;
extern LOCAL_NAME* g_LocalExpansionMark;
extern LOCAL_NAME* g_LocalFileMark;
// Set while a LOCAL name lies above the file mark.
extern int g_LocalNamesActive;

// Head of the list of symbols that own a stored definition (symbol references, newest first,
// linked through the list link): macros and text macros.
extern unsigned g_MacroDefs;

// Releases the LOCAL names above the mark (end of an expansion or of one repetition): a name
// still undefined but referenced reports error 214 and becomes a code label at 0 so that its
// references are patched; a code label is accepted; any other kind reports error 215. The
// reports are made at the names' declarations and do not unwind.
void Asm_Release_Locals(LOCAL_NAME* mark);
// Frees every LOCAL name (end of an assembly, pass reset).
void Asm_Free_Local_Names();
// Whether the symbol is one of the LOCAL names now declared.
bool Asm_Is_Local_Name(const SYMBOL_ENTRY* symbol);

// A statement that begins with a macro name (the current token's entry): reads the arguments
// from the rest of the line and pushes the expansion, or redefines the macro when the first
// argument is MACRO or EXPAND.
void Asm_Invoke_Macro();

// Defines or redefines the symbol as a macro from the rest of the current line (the parameter
// list) and the following body lines up to the closing ENDM. Mode 0 MACRO, 1 EXPAND, 2 and 3
// the same as redefinitions. Returns the new kind (20, or 21 for a traced macro defined in a
// numbered frame).
int Asm_Define_Macro(SYMBOL_ENTRY* symbol, int mode);

// Skips the rest of a line after a "\" continuation, up to (not past) the line end: "//" and,
// in mode 1, ";" skip to the line end, "/*" comments are skipped also across lines. The end of
// the input reports the error number and stops the assembly, except number 290, which reports
// nothing. Returns 1 plus the number of line ends inside the skipped block comments.
int Asm_Skip_Continued_Line(int error, int mode);

// When the current character is neither a line end nor the end of input, skips the rest of the
// line as Asm_Skip_Continued_Line (290, 1); then reads the next character.
void Asm_Skip_Line_Rest();

namespace kvx {

// Reads a "<...>" text whose "<" is the current character: inner "<" ">" pairs nest and are
// kept, "!" escapes the characters of the macro language, and blanks, ";" and "\" are ordinary.
// The text without the outer brackets is appended to out, which must hold room bytes; the
// current character is then the one after the closing ">". A line end or the end of input
// inside reports error lineEndError and stops the assembly; a text longer than room reports
// error 61 and stops. Returns the number of bytes appended.
std::uint32_t readBracketedText(char* out, std::uint32_t room, int lineEndError);

}  // namespace kvx
