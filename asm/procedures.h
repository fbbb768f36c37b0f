// Procedures imported from libraries: the procedure records, the procedure table, ENDP and .ENDP.
#pragma once

#include <cstdint>

struct SYMBOL_ENTRY;

// The procedure record of a procedure number (a row of the procedure table), or null when there
// is no such row.
SYMBOL_ENTRY* Asm_Proc_Record(int number);

// First and last code address of a procedure record (0xFFFFFFFF when it has none), read from
// the body that follows the record's name.
void Asm_Proc_Range(const SYMBOL_ENTRY* proc, std::uint32_t* start, std::uint32_t* end);

// A statement that begins with a procedure name (kinds 47 and 48) calls it with its argument
// list; with null, every procedure still open is closed. The procedure call is not built yet:
// a call is reported as an unknown statement, and null does nothing.
void Asm_Call_Proc(SYMBOL_ENTRY* proc);

// End of every assembly: places the used variables of the imported globals and of the
// procedures from the start address on. Nothing is imported yet, so nothing is placed.
void Asm_Allocate_Variables(std::uint32_t start);

namespace kvx {

// Number of the procedure being assembled; kNoProcedure outside every procedure.
inline constexpr int kNoProcedure = -1;
int currentProcedure();

// ENDP: outside an open procedure, ends the source.
void endpDirective();

// .ENDP: outside an open procedure, ends the source.
void dotEndpDirective();

}  // namespace kvx
