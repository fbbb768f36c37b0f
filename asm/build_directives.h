// Chip selection and build-control directives: CHIP, EQU and the register-attribute EQUs,
// .W_LIMIT, .SIMULATE, .CATCH, .REASSEMBLY (with its bounded chain of builds), .EXEC, TITLE,
// .Ram_EndAdr and .NO_CODE_OPTION_WINDOW, and the word reader of the chip description header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm/arena.h"

struct SYMBOL_ENTRY;

// ---------------------------------------------------------------------------------------------
// State

// Position (line and file word) of the last CHIP statement; the final checks and the writer of
// the code-option block place their findings there when nothing better is known.
extern SRC_POS g_ChipStatementPos;

// Position of the next chip description file in the program's "USE_INC2" folder that a CHIP
// statement naming "@SEARCH_ALL_CHIP" takes; kept for the life of the process, so that
// successive builds walk through every description file and start again at the first.
extern int g_SearchChipIndex;

// The name given by EQU to each bit of the data addresses 0 to 0xFF: entry b x 256 + address is
// the first symbol defined for bit b of that address, or null. Cleared for every pass.
extern SYMBOL_ENTRY* g_BitSymbolByAddr[8 * 256];

// Lists of the symbols EQU and the register-attribute EQUs define (symbol references linked
// through the entries' list links, 0 = empty, newest first): system registers and their bits of
// a chip description, and the named RAM bytes and bits of a source. The object-module writer
// reads them. Cleared for every pass.
extern std::uint32_t g_SystemNameList;
extern std::uint32_t g_NamedBitList;

// ---------------------------------------------------------------------------------------------
// Chip selection

// CHIP name [, PIC]: selects the chip (error 72 with stop when one is already selected).
void Asm_Chip_Statement();

// Selects the chip named by the current token. Mode 0 is the CHIP statement, which reads the
// rest of its statement; mode 1 is the link step of a project build: the name is taken from the
// token text (g_TokenText), no statement text is read and no error unwinds (errors stop the
// assembly and the call returns).
void Asm_Chip_Directive(int mode);

// The common tail of every chip selection: code size limited to the ROM size, the parameters
// derived, the chip's instruction family installed and "@TVQ_CPU_NAME" set to the chip name.
void Asm_Apply_Chip();

// Reads the next blank-delimited word into the token text: blanks are skipped; a line end, ";"
// or the end of input gives a one-character word that is not consumed; otherwise characters up
// to a line end, blank, comma or the end of input. Error 63 with stop when the text would reach
// the top-down end of the symbol heap.
void Asm_Read_Word();

// Returns the symbol named for bit b (0 to 7) of a data address below 0x100, or null.
SYMBOL_ENTRY* Asm_Bit_Symbol_At(std::uint32_t address, int bit);

namespace kvx {

// ---------------------------------------------------------------------------------------------
// Directive handlers reached through the keyword rows

// EQU after a name: defines the name from the typed value that follows.
void equDirective(SYMBOL_ENTRY* name);

// EQU_R, EQU_W, EQU_RMW after a name (chip description files only): a system register or bit
// that can only be read, only be written, or is read-modify-write.
void equRDirective(SYMBOL_ENTRY* name);
void equWDirective(SYMBOL_ENTRY* name);
void equRmwDirective(SYMBOL_ENTRY* name);

// .W_LIMIT high, low (chip description files only): the bits of the last register named that
// must be written as 1 (high) and as 0 (low).
void wLimitDirective();

// .SIMULATE HCLK f / .SIMULATE LCLK f: the simulator's high and low instruction clocks.
void simulateDirective();

// .CATCH [error identifier]: arms one error number to be swallowed once.
void catchDirective();

// .REASSEMBLY file: names the file the shell builds next after a successful build.
void reassemblyDirective();

// .EXEC program [arguments]: runs the command line through /bin/sh and waits for it.
void execDirective();

// TITLE text: ignored; the rest of the line is skipped.
void titleDirective();

// .Ram_EndAdr address: the end of the RAM the debugger accesses.
void ramEndAdrDirective();

// .NO_CODE_OPTION_WINDOW: the code-option pass opens no window.
void noCodeOptionWindowDirective();

// ---------------------------------------------------------------------------------------------
// The chain of builds made through .REASSEMBLY

// A source that names itself, or a cycle of sources naming each other, would make the shell
// build for ever. .REASSEMBLY therefore records the main files one Build command has built so
// far and refuses, with a warning, a file already among them or a chain longer than this; the
// refused build leaves g_ReassemblyPath empty, so the shell's loop ends.
inline constexpr std::size_t kReassemblyChainLimit = 64;

// Starts a new chain. The shell's Build command calls it once before its first build; the
// builds it then makes on g_ReassemblyPath must not call it. (Without the call, a build whose
// main file is neither the chain's last file nor the file last named by .REASSEMBLY starts a
// new chain by itself.)
void startReassemblyChain();

// The main files of the current chain, in build order (tests and the shell's report).
const std::vector<std::string>& reassemblyChain();

// ---------------------------------------------------------------------------------------------
// Resets

// Clears what belongs to one pass: the bit-symbol table, the two name lists and the CHIP
// statement's position. The pass reset calls it.
void clearBuildDirectivePass();

// Restores the globals of this file to their start-up values. The "@SEARCH_ALL_CHIP" index and
// the reassembly chain belong to the session (they go on from one build to the next): with
// keepSession set they stay (the reset at a build's start), else they are cleared too (tests).
void resetBuildDirectives(bool keepSession = false);

// The link step's chip selection: places the name in the token text and selects the chip as
// a CHIP statement naming it would (Asm_Chip_Directive in mode 1).
void selectChipByName(std::string_view name);

}  // namespace kvx
