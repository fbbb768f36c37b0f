// Chip selection and build-control directives: EQU, CHIP, .REASSEMBLY, .CATCH, .SIMULATE,
// .W_LIMIT, the register-attribute EQUs, .Ram_EndAdr, TITLE, .EXEC and .NO_CODE_OPTION_WINDOW.
#pragma once

struct SYMBOL_ENTRY;

// CHIP: selects the chip and installs its instruction family.
void Asm_Chip_Statement();

namespace kvx {

// EQU after a name: defines the name from the typed value that follows.
void equDirective(SYMBOL_ENTRY* name);

// .REASSEMBLY: names the file the build assembles next.
void reassemblyDirective();

// .CATCH: arms one error number to be swallowed.
void catchDirective();

// .SIMULATE: sets the simulator clocks.
void simulateDirective();

// .W_LIMIT: sets the write limits of the data memory.
void wLimitDirective();

// EQU_R after a name: a register readable only.
void equRDirective(SYMBOL_ENTRY* name);

// EQU_W after a name: a register writable only.
void equWDirective(SYMBOL_ENTRY* name);

// EQU_RMW after a name: a read-modify-write register.
void equRmwDirective(SYMBOL_ENTRY* name);

// .Ram_EndAdr: the debugger's RAM end address.
void ramEndAdrDirective();

// TITLE: the listing title.
void titleDirective();

// .EXEC: runs a command line.
void execDirective();

// .NO_CODE_OPTION_WINDOW: the build shows no code-option dialog.
void noCodeOptionWindowDirective();

}  // namespace kvx
