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

// Stores the location counter into the saved counter of the current segment kind (every
// segment switch and the end of a pass). For now only the code segment's ROM label is closed:
// the saved counters come with the segment directives.
void Asm_Close_Segment();

struct SYMBOL_ENTRY;

namespace kvx {

// Handlers of the segment and data directive rows; for now each passes over its statement.
void dwDirective(SYMBOL_ENTRY* label);          // DW: program words
void dcDirective(SYMBOL_ENTRY* label);          // DC: constant words
void includeBinDirective(SYMBOL_ENTRY* label);  // INCLUDEBIN: a binary file as ROM data
void drDirective(SYMBOL_ENTRY* label);          // DR: RAM image bytes
void dsDirective(SYMBOL_ENTRY* label);          // DS: reserved space
void dbDirective(SYMBOL_ENTRY* label);          // DB: bytes
void ddDirective(SYMBOL_ENTRY* label);          // DD: double words
void textDirective();          // .TEXT: an ignored text block
void wav2PcmDirective();       // .WAV2PCM: a sound file as ROM data
void fillSpaceDirective();     // .FILL_SPACE: the fill word of unused ROM
void rollingCodeDirective();   // .ROLLING_CODE: the rolling-code words
void codeDirective();          // .CODE
void dataDirective();          // .DATA
void constDirective();         // .CONST

}  // namespace kvx
