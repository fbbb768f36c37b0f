// The INITCPU directives of their own: listing control, ORG and .ALIGN.
#pragma once

#include <cstdint>
#include <vector>

// An .ALIGN left to the linker in an optimised module build: the address after the word it
// reserved and the power of two the code after it is aligned to.
struct ALIGN_RECORD {
    std::uint32_t address;
    std::uint32_t exponent;
};
// The module's alignment records in statement order (written to the object module).
extern std::vector<ALIGN_RECORD> g_AlignRecords;

// .NOLIST: listing off.
void Asm_Nolist_Directive();

// .LIST: listing on.
void Asm_List_Directive();

// .NOLISTMACRO: expansion lines mode 4.
void Asm_Nolistmacro_Directive();

// .LISTMACRO: expansion lines mode 5.
void Asm_Listmacro_Directive();

// .LISTMACROALL: expansion lines mode 6.
void Asm_Listmacroall_Directive();

// .NOLISTIF: hides conditional lines.
void Asm_Nolistif_Directive();

// .LISTIF: shows conditional lines.
void Asm_Listif_Directive();

// ORG expression: sets the location counter through the segment's range check; in a code
// segment of an optimised module build "ORG $ + n" moves the counter on by n and any other
// ORG opens a range the linker places at the given origin.
void Asm_Org_Directive();

// .ALIGN n (a power of two from 2 to 65536): rounds the location counter up to a multiple of
// n; in a code segment of an optimised module build one word is reserved and the alignment is
// recorded for the linker.
void Asm_Align_Directive();

namespace kvx {

// Pass reset of the alignment records.
void resetInitcpuPass();

}  // namespace kvx
