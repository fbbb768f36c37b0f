// Listing control, ORG and .ALIGN.
#include "asm/initcpu_directives.h"

#include "asm/lexer.h"
#include "asm/listing.h"

void Asm_Nolist_Directive()
{
    Asm_Listing_Nolist();
    Asm_Next_Token();
}

void Asm_List_Directive()
{
    Asm_Listing_List();
    Asm_Next_Token();
}

void Asm_Nolistmacro_Directive()
{
    Asm_Listing_Set_Macro_Mode(kvx::kListMacroNone);
    Asm_Next_Token();
}

void Asm_Listmacro_Directive()
{
    Asm_Listing_Set_Macro_Mode(kvx::kListMacroCode);
    Asm_Next_Token();
}

void Asm_Listmacroall_Directive()
{
    Asm_Listing_Set_Macro_Mode(kvx::kListMacroAll);
    Asm_Next_Token();
}

void Asm_Nolistif_Directive()
{
    Asm_Listing_Set_If_Mode(kvx::kListIfHide);
    Asm_Next_Token();
}

void Asm_Listif_Directive()
{
    Asm_Listing_Set_If_Mode(kvx::kListIfShow);
    Asm_Next_Token();
}

void Asm_Org_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Align_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}
