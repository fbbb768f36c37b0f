// Directive tables, segments and data directives: the segment state and the code-word refusal.
#include "asm/directives.h"

#include "asm/diagnostics.h"
#include "asm/forward_refs.h"
#include "asm/lexer.h"
#include "codegen/build_driver.h"

// Starts as the code segment, as the pass reset leaves it.
int g_SegmentKind = 4;

void Asm_Check_Code_Allowed()
{
    switch (g_SegmentKind) {
    case 1: Asm_Error_Text_Abort("At .DATA area, only DS can be accessed !!!");
    case 2: Asm_Error_Text_Abort("At .CONST area, only DS can be accessed !!!");
    case 4:
    case 6: Asm_Error_Text_Abort("At .CODE area, only DW can be accessed !!!");
    case 5: Asm_Error_Text_Abort("At .ROM area, only DW can be accessed !!!");
    default: return;
    }
}

void Asm_Close_Segment()
{
    if (g_SegmentKind == 4)
        Asm_Close_Rom_Label(nullptr);
}

namespace kvx {

// For now each data and segment directive passes over its statement: its operands are skipped.
void dwDirective(SYMBOL_ENTRY*) { Asm_Skip_To_Line_End(); }
void dcDirective(SYMBOL_ENTRY*) { Asm_Skip_To_Line_End(); }
void includeBinDirective(SYMBOL_ENTRY*) { Asm_Skip_To_Line_End(); }
void drDirective(SYMBOL_ENTRY*) { Asm_Skip_To_Line_End(); }
void dsDirective(SYMBOL_ENTRY*) { Asm_Skip_To_Line_End(); }
void dbDirective(SYMBOL_ENTRY*) { Asm_Skip_To_Line_End(); }
void ddDirective(SYMBOL_ENTRY*) { Asm_Skip_To_Line_End(); }
void textDirective() { Asm_Skip_To_Line_End(); }
void wav2PcmDirective() { Asm_Skip_To_Line_End(); }
void fillSpaceDirective() { Asm_Skip_To_Line_End(); }
// For now .ROLLING_CODE only tells the build to keep the rolling-code settings file; its words
// and settings are not written yet.
void rollingCodeDirective()
{
    g_KeepRollingIni = 1;
    Asm_Skip_To_Line_End();
}
void codeDirective() { Asm_Skip_To_Line_End(); }
void dataDirective() { Asm_Skip_To_Line_End(); }
void constDirective() { Asm_Skip_To_Line_End(); }

}  // namespace kvx
