// System register and bit names of the database chips: the static name table and its
// installation into the keyword hash after a database chip is selected.
#pragma once

// Builds the register-name table once during start-up, before any keyword family is installed.
void Chip_Build_Register_Names();

// Enters the selected database chip's register and bit names into the keyword hash and the
// address maps (nothing for a chip described by its description file).
void Chip_Enable_Register_Names();
