// Structured-logic engine: IF/ELSEIF/ELSE blocks compiled into code.
#include "asm/structured_logic.h"

void Asm_Reset_Blocks()
{
    // No structured block is opened by any statement yet: nothing to close.
}
