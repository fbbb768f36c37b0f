// Directive tables, segments and data directives: the segment state the emitters read and the
// refusal of code words outside the code segment.
#pragma once

// Kind of the current segment: 1 .DATA, 2 .CONST, 4 .CODE (the state after the pass reset).
// Kinds 4 to 6 count as code.
extern int g_SegmentKind;

// Called when code words are about to be emitted outside the code segment: stops the assembly
// with the text of the current segment kind (1 .DATA, 2 .CONST, 4 and 6 .CODE, 5 .ROM); other
// kinds pass.
void Asm_Check_Code_Allowed();
