// Macros: MACRO, EXPAND, PURGE, REPEAT, FOR, FORC, EXITM and LOCAL.
#pragma once

struct SYMBOL_ENTRY;

// The symbol a LOCAL name of the running expansion stands for, or null.
SYMBOL_ENTRY* Asm_Find_Local(const char* name);

// MACRO after a name: defines a macro.
void Asm_Macro_Directive(SYMBOL_ENTRY* name);

// EXPAND after a name: defines a traced macro.
void Asm_Expand_Directive(SYMBOL_ENTRY* name);

namespace kvx {

// PURGE: removes macros.
void purgeDirective();

// REPEAT: a repeated block.
void repeatDirective();

// FOR: a block repeated over a list.
void forDirective();

// FORC: a block repeated over characters.
void forcDirective();

// EXITM: leaves an expansion.
void exitmDirective();

// LOCAL: the local names of an expansion.
void localDirective();

}  // namespace kvx

// LOCAL names of the expansions, newest first, and the two marks that bound what a lookup
// sees: names above the expansion mark belong to the current expansion, and no lookup goes
// below the file mark (both are list heads taken when the frame was pushed).
struct LOCAL_NAME;
extern LOCAL_NAME* g_LocalNames;
extern LOCAL_NAME* g_LocalExpansionMark;
extern LOCAL_NAME* g_LocalFileMark;
// Set while a LOCAL name lies above the file mark.
extern int g_LocalNamesActive;

// Head of the list of symbols that own a stored definition (symbol references, newest first,
// linked through the list link).
extern unsigned g_MacroDefs;

// Releases the LOCAL names above the mark (end of an expansion or of one repetition). No LOCAL
// statement records names yet, so there is nothing above any mark for now.
void Asm_Release_Locals(LOCAL_NAME* mark);
// Frees every LOCAL name; with none recorded yet it only empties the list and its marks.
void Asm_Free_Local_Names();
// Whether the symbol is a LOCAL name of the current expansion; none exist yet, so false.
bool Asm_Is_Local_Name(const SYMBOL_ENTRY* symbol);
// A statement that begins with a macro name; for now the call is passed over to the line end.
void Asm_Invoke_Macro();
// Defines the symbol as a macro (mode 0 MACRO, 1 EXPAND); for now passes over the line.
int Asm_Define_Macro(SYMBOL_ENTRY* symbol, int mode);
