// Structured-logic engine: IF/ELSEIF/ELSE blocks compiled into code, the node table and the
// condition compiler the assembler installs at every pass.
#pragma once

// Closes every open block and resets the node table at the pass reset. No structured block can
// be opened yet, so there is nothing to close for now.
void Asm_Reset_Blocks();
