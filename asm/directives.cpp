// Directive tables, segments and data directives: the segment state and the code-word refusal.
#include "asm/directives.h"

#include "asm/diagnostics.h"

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
