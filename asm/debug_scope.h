// What the debugger and the data tips ask of the assembler's records: which local symbols a
// program address or an editor line sees, and the source record last shown for a ROM address.
#pragma once

#include "asm/arena.h"

struct SYMBOL_ENTRY;

// The source record of the program address last shown for a ROM address (cleared by every
// assembly pass).
extern SRC_POS g_ShownRomPos;

// Non-zero when g_ScopePc lies within the start and end addresses of the procedure whose number
// the symbol holds in its first 16 bits.
int Dbg_Symbol_In_Pc_Scope(const SYMBOL_ENTRY* symbol);
// Non-zero when the symbol's procedure has a start and an end address, the source record of its
// start is in file g_TipFileIndex at or before g_TipLine, and that of its end in the same file
// at or after g_TipLine.
int Dbg_Proc_Covers_Line(const SYMBOL_ENTRY* symbol);

namespace kvx {
// Clears g_ShownRomPos.
void resetDebugScope();
}  // namespace kvx
