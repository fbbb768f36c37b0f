// Small steps the instruction encoders share: reading and testing operand tokens, evaluating
// operands by kind, and the immediate check of older emulators. Internal to the encoders.
#pragma once

#include <cstdint>

#include "asm/lexer.h"

namespace kvx::enc {

// The next token (a plain read, operand kind 1).
void next();
// The current token is the single character c.
bool isChar(int c);
// The current token is the accumulator "A".
bool isAcc();
// The current token is a name standing for an immediate ("#" value given by EQU).
bool isImmName();
// The next evaluation starts at the current token.
void pushBack();
// Skips a comma when the current token is one.
void skipComma();
// Skips a comma; then the current token must be "A" (error 89 abandons the statement).
void requireAcc();

// Evaluates an operand of the given kind from the next token on; the low 8 bits of the value.
std::uint32_t operand8(int kind);
// The same, starting at the current token.
std::uint32_t operand8Here(int kind);
// Evaluates a plain expression from the next token on (undefined names reported at once) and
// records its value as the operand's data address; the whole value.
std::uint32_t plainValue();
// A PIC-style operand: an expression whose deferred references add to the whole word; a value
// at or above 256 (negative ones included) gives error 42.
std::uint32_t picByte();

// Error 233 when older emulators are served and the immediate is 0AFh (the statement goes on).
void checkImmediateAF(std::uint32_t immediate);

// The low 8 bits of the current token's value (an immediate name's value).
std::uint32_t tokenByte();

// Index 0 to 127 of a system register address 0x80 to 0xFF, -1 for any other address.
int sysRegIndex(std::uint32_t address);

}  // namespace kvx::enc
