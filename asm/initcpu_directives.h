// Listing control, ORG and .ALIGN.
#pragma once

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

// ORG: sets the location counter.
void Asm_Org_Directive();

// .ALIGN: aligns the location counter.
void Asm_Align_Directive();
