// System register and bit names of the database chips: the static name table, its
// installation into the keyword hash after a database chip is selected, and the address maps
// through which the debugger names a register or a bit.
#pragma once

#include <cstdint>

struct KEYWORD_ENTRY;

// Number of rows of the name table: 92 register rows, 320 bit rows and the end row.
inline constexpr int kRegNameRowCount = 413;

// The name table, built once at start-up: register rows (kind 66, value = address), each
// followed by its bit rows (kind 80, value = address | bit << 16 | condition mask << 24), then
// the end row (kind 13, value -1). A row's source is the chip parameter that enables it, or
// null when it is always enabled. Null until Chip_Build_Register_Names has run.
extern KEYWORD_ENTRY* g_RegNameTable;

// The enabled register row of each address 0x80 to 0xFF (index address - 0x80), null for none.
extern const KEYWORD_ENTRY* g_RegByAddress[128];
// The enabled bit row of bit b of register r at index (r - 0x80) + 128 * b, null for none.
extern const KEYWORD_ENTRY* g_BitByAddress[8 * 128];

// Builds the register-name table once during start-up, before any keyword family is installed;
// later calls do nothing.
void Chip_Build_Register_Names();

// Enters the selected database chip's register and bit names into the keyword hash and the
// address maps (nothing for a chip described by its description file).
void Chip_Enable_Register_Names();

// Whether a row of the name table is enabled for the current chip parameters: no enabling
// parameter, or (parameter AND condition mask) != 0, a condition mask of 0 counting as all bits.
// The built-in register-mask table applies the same rule.
bool Chip_Register_Row_Enabled(const KEYWORD_ENTRY& row);

// Empties both address maps (the description file's INC_VER key does this too).
void Chip_Clear_Register_Maps();
