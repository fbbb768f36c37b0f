// What the debugging user sees and types of the last build's symbols: the data tip of a word in
// the editor, the definition of the last tip's symbol, a watch text turned into a memory
// reference, and the enumeration behind the label and RAM-symbol searches.
//
// Everything runs on the user-interface thread and reads the symbol table of the last finished
// build without changing it.
#pragma once

#include <cstdint>
#include <string>

#include "debugger/memory_access.h"

struct ENTRY_HEAD;
struct SRC_POS;

// Name of the entry that the last data tip resolved; empty for none. Cleared at every tip and
// set only by the variable and bit forms.
extern std::string g_TipSymbolName;
// The search's mode word (below 0x10000 a label search, 0x10000 + n a RAM-symbol search for watch
// slot n) and its option bits (bit 0 "EQU access", bit 1 "BIT access").
extern int g_SymbolSearchMode;
extern int g_SymbolSearchOptions;

// The data tip of a word under the mouse: the text begins with the identifier and carries the
// suffix the editor took with it ("[index]", ".bit"); line is the mouse's 0-based line in the
// document at path. Empty for no tip.
std::string Dbg_Symbol_Tip_Text(const std::string& word, const std::string& path, int line);
// A bit number typed after '.': a decimal number, or the name of a plain EQU constant; -1
// otherwise.
int Dbg_Parse_Bit_Number(const std::string& rest);
// The definition position (file index << 20 | line) of the last tip's symbol; 0 when there is
// none or it is a register variable or register bit of kind 30 or 32.
std::uint32_t Dbg_Tip_Symbol_Definition();

// A watch text ("name" or "name+offset") as a reference, or kMemRefNone.
MEM_REF Dbg_Watch_Name_Ref(const std::string& text);
// Splits "name+offset" at the first '+' and looks the name up without keywords; the offset is
// read as hexadecimal after "0x", as hexadecimal when it ends in 'h', else as decimal, and left
// alone when none is written. Null for an empty name, an empty or malformed offset, or no entry.
const ENTRY_HEAD* Dbg_Parse_Symbol_Offset(const std::string& text, int* offset);
// The reference of an entry and offset by the entry's category; kMemRefNone for none.
MEM_REF Dbg_Symbol_Ref(const ENTRY_HEAD* entry, int offset);

// Prepares a search for the mode word (label or RAM-symbol search) and gives the two check-box
// texts ("EQU access" and "BIT access" for a RAM-symbol search, empty for labels).
void Dbg_Symbol_Search_Begin(int* mode, std::string* option0, std::string* option1);
// The next symbol name the search lists, walking the symbol hash from where it stopped; null at
// the end, which restarts the walk.
const char* Dbg_Symbol_Search_Next();
// Applies a chosen text: a RAM-symbol search fills its watch slot with the name and its
// reference; a label search shows the source line of the label's first word (the line above it
// when that is above line 1).
void Dbg_Symbol_Search_Apply(const std::string& text);

namespace kvx {
// Installs what shows a label's source line (the editor's source window); without it the label
// search shows nothing.
void installSymbolSearchShow(void (*show)(const SRC_POS& pos));
// Restores the globals of the symbol services.
void resetSymbolServices();
}  // namespace kvx
