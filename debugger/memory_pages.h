// The pages of the hex-dump bar as the memory access layer offers them: the page table, the access
// function of each page (read, write, page information), the Auto page's operand lists and the
// name header of the Mem Name page.
#pragma once

#include <cstdint>
#include <string>

#include "debugger/memory_access.h"

// The operations of a page's access function.
inline constexpr int kMemOpRead = 5;    // status out: 0 no value, 1 unchanged, 2 changed
inline constexpr int kMemOpWrite = 6;   // the value stored comes back
inline constexpr int kMemOpInfo = 7;    // page information

// The access function of a page: (index, in/out value, in/out operation word, out name). The
// operation goes in and the status comes back in the same word. The list pages (Auto, Watch) give
// the display name of a row in name, when it is not null; the Mem Name page gives its layout text
// there for operation 7. An operation a function does not name leaves value and status alone.
using MEM_ACCESS_FN = void (*)(int index, std::int32_t* value, int* operation, std::string* name);

// A row of the page table: the bar shows one tab per row up to the row of kind 0. format holds
// columns, rows and segments in its bytes 0, 1 and 2; cursor is the bar's own word, column + 256 x
// row + 65536 x segment of the page's cursor, kept while another page is shown.
struct MEM_PAGE {
    int kind;
    const char* title;
    int flags;
    std::uint32_t format;
    MEM_ACCESS_FN access;
    std::uint32_t cursor;
};

// Auto, Watch, Mem Name, Mem Wnd, ROM Code and the end row.
extern MEM_PAGE g_MemPages[6];

// Mem Wnd: the data byte of a data address; information answers 1 (the status column is shown).
void Dbg_Access_Ram(int index, std::int32_t* value, int* operation, std::string* name);
// Mem Name: the data byte with a status of 0x20001 or 0x20002 (two digits); any other operation
// than read and write gives the layout text in name.
void Dbg_Access_Mem_Name(int index, std::int32_t* value, int* operation, std::string* name);
// ROM Code: the program word of a program address; status 0 at or beyond the ROM size, 2 for a
// word patched in this session; a write is the ROM patch of the session.
void Dbg_Access_Rom(int index, std::int32_t* value, int* operation, std::string* name);
// Auto: rows 0 to 7 of the recent operands, or with bit 7 of the index the operands of the code
// ahead of the PC; information collects both lists again.
void Dbg_Auto_Page_Access(int index, std::int32_t* value, int* operation, std::string* name);

// The Auto page's lists: newest operand first, and the operands of the code ahead of the PC; -1
// for an entry not filled.
extern MEM_REF g_AutoRecentOperands[8];
extern MEM_REF g_AutoNextOperands[8];
extern int g_AutoListsReady;
// Fills both lists from the target (both empty after a failed build).
void Dbg_Collect_Auto_Operands();

// The Mem Name page's layout text: the character 8 (the rows), then per group of 8 data addresses
// the characters (column width + 1) and code and a blank, and the 8 name cells of width + 1
// characters each (a name cut to the width or centred, dashes for an address without a name).
extern std::string g_RegHeaderText;
// Builds g_RegHeaderText for the data addresses 0 to count - 1, named by the last build's symbols.
void Dbg_Register_Header_Text(int count, int code);

namespace kvx {

// What the ROM Code page needs of the session's ROM patches: the write of one word and whether an
// address was patched. Until they are installed the page shows the words and takes no edits.
struct RomPatchHooks {
    void (*write)(std::uint32_t address, std::uint16_t word) = nullptr;
    bool (*patched)(std::uint32_t address) = nullptr;
};
void installRomPatchHooks(const RomPatchHooks& hooks);

// Restores the page table's cursors, the Auto lists, the header text and the run snapshot.
void resetMemoryPages();

}  // namespace kvx
