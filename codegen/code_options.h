// Code options: the .Code_Option and .Help directives.
#pragma once

#include <cstdint>

#include "asm/arena.h"

// Code-option block of the main source, as the lexer notices its marker comments (reset at the
// start of every assembly).
extern SRC_POS g_CodeOptionBlockStart;       // first "//{{TARVO_CODE_OPTION" line; empty when none
extern std::uint32_t g_CodeOptionBlockEnd;   // first closing marker line in the same file; 0 none
extern int g_CodeOptionBlockState;           // 2 between the markers, 3 otherwise

// The code-option value: 64 bits, read as four 16-bit option words (word k holds bits 16k to
// 16k + 15).
extern std::uint64_t g_CodeOptionWords;

// Clears the code-option state of the chip; run by every CHIP statement before the chip is
// looked up.
void Chip_Reset_Code_Options();

// .Code_Option name value: sets one code option.
void Asm_Code_Option_Directive();

namespace kvx {

// .Help: the code-option help texts.
void helpDirective();

}  // namespace kvx
