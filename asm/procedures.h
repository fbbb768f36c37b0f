// Procedures imported from libraries and typed variables: the procedure records, the procedure
// table and call graph, procedure calls from the source, the allocation of variables in RAM,
// and ENDP and .ENDP.
#pragma once

#include <cstdint>

struct SYMBOL_ENTRY;

// Flags of a procedure symbol, beside kSymUsed and kSymExternal.
inline constexpr std::uint8_t kProcInterrupt = 0x10;  // belongs to the interrupt routine

// Allocation states of a procedure.
inline constexpr std::uint16_t kProcPending = 0;
inline constexpr std::uint16_t kProcSearching = 1;
inline constexpr std::uint16_t kProcOnLoop = 2;
inline constexpr std::uint16_t kProcDone = 3;
inline constexpr std::uint16_t kProcAllocated = 4;

// Flags of a parameter descriptor. The low three bits are also the argument form of
// Gen_Emit_Load_Argument.
inline constexpr std::uint8_t kParamHasDefault = 0x03;
inline constexpr std::uint8_t kParamCopyBack = 0x04;

// Body of a procedure record; it follows the record's name unaligned (read and written whole
// through Asm_Proc_Body / Asm_Proc_Set_Body). Words that held pointers hold heap references.
struct PROC_BODY {
    std::uint32_t end;       // last code address
    std::uint32_t start;     // first code address
    std::uint32_t next;      // next procedure record of the procedure list
    std::uint32_t locals;    // first local-variable symbol, chained through the list links
    std::uint32_t reserved0;
    std::uint32_t callees;   // first CALL_NODE
    std::uint16_t base;      // RAM address where the locals begin
    std::uint16_t state;     // kProcPending ... kProcAllocated
    std::uint16_t callers;   // callers not yet allocated
    std::uint16_t reserved1;
    std::uint16_t paramCount;
    std::uint16_t reserved2;
};
inline constexpr std::uint32_t kProcBodySize = 36;

// Parameter descriptor, following the body (paramCount of them, each `length` bytes long):
// 16-bit type, 16-bit count, 8-bit flags, 8-bit length, the 32-bit default value storage and,
// as its last word, the heap reference of the parameter's variable symbol.
struct PROC_PARAM {
    std::uint16_t type;
    std::uint16_t count;
    std::uint8_t flags;
    std::uint8_t length;
    std::uint32_t defaultValue;  // a default's value or address; for an external procedure's
                                 // parameter the reference of the symbol it is stored through
    std::uint32_t variable;      // the parameter's variable symbol; 0 = none
};
inline constexpr std::uint32_t kProcParamSize = 14;

// One node of a procedure's callee list.
struct CALL_NODE {
    std::uint16_t row;    // callee row number, 1-based; 0 = the main program's call record
    std::uint16_t extra;  // extra offset of the callee's locals
    std::uint32_t next;   // next node (heap reference), 0 = last
};

// Header that precedes a variable symbol in the heap.
struct VAR_HEADER {
    std::uint32_t offset;  // locals: subtracted from the procedure's base
    std::uint16_t type;
    std::uint16_t count;
};

// Heads of the pass's lists (symbol references, 0 = empty): the procedure list (through the
// bodies' next words) and the imported global variables (through their list links).
extern std::uint32_t g_ProcList;
extern std::uint32_t g_GlobalVarList;

// The procedure record of a procedure (row) number, 1-based, or null when there is no such row.
SYMBOL_ENTRY* Asm_Proc_Record(int number);

// First and last code address of a procedure record (0xFFFFFFFF when it has none).
void Asm_Proc_Range(const SYMBOL_ENTRY* proc, std::uint32_t* start, std::uint32_t* end);

// Reading and writing a procedure record's body and parameter descriptors.
PROC_BODY Asm_Proc_Body(const SYMBOL_ENTRY* proc);
void Asm_Proc_Set_Body(SYMBOL_ENTRY* proc, const PROC_BODY& body);
PROC_PARAM Asm_Proc_Param(const SYMBOL_ENTRY* proc, int index);
// The header of a variable symbol.
VAR_HEADER* Asm_Var_Header(SYMBOL_ENTRY* variable);

// A statement that begins with a procedure name (kinds 47 and 48) calls it with its argument
// list; with null (end of the assembly), closes every open structured block unless the
// assembly was stopped.
void Asm_Call_Proc(SYMBOL_ENTRY* proc);

// Before a library is linked in: a chip, the code segment and no open procedure are required;
// then every structured block is closed.
void Asm_Check_No_Open_Proc();

// Builds the procedure table of the pass and reports the unused procedures; with an
// interrupt-use table (16-bit words by code address, size words), procedures that start at a
// word with bit 15 set belong to the interrupt routine.
void Asm_Build_Proc_Table(const std::uint16_t* interruptUse, std::uint32_t size = 0x10000);
// Number of rows of the procedure table (0 before it is built).
int Asm_Proc_Count();

// Writes each procedure's row number into the array at its start address (size words).
void Asm_Number_Procs(std::uint16_t* byStart, std::uint32_t size = 0x10000);
// Adds a callee node to the caller's list once and counts one more caller for the callee.
void Asm_Add_Call_Edge(int callerRow, int calleeRow);

// End of every assembly: places the used global variables from the start address on, then the
// locals of the main program's procedures along the call tree, then those of the interrupt
// routine's; reports unused items and the first recursive call chain.
void Asm_Allocate_Variables(std::uint32_t start);

// "%s not be used, and be bypass" at the symbol's definition; its kind grows by 5.
void Asm_Report_Bypassed_Proc(SYMBOL_ENTRY* symbol);

namespace kvx {

// Number of the procedure being assembled; kNoProcedure outside every procedure, which is
// always the case: procedures are imported, never defined in a source.
inline constexpr int kNoProcedure = -1;
int currentProcedure();

// ENDP: outside an open procedure, ends the source.
void endpDirective();

// .ENDP: outside an open procedure, ends the source.
void dotEndpDirective();

// Record builders of the library reader. A procedure record of that kind, name and code range
// with its parameter descriptors (each written with kProcParamSize bytes), linked at the end of
// the procedure list.
SYMBOL_ENTRY* newProcRecord(const char* name, std::uint8_t kind, std::uint32_t start,
                            std::uint32_t end, const PROC_PARAM* params, int paramCount);
// A variable symbol of that kind behind its header; not linked into any list.
SYMBOL_ENTRY* newVariable(const char* name, std::uint8_t kind, std::uint32_t offset,
                          std::uint16_t type, std::uint16_t count);
// Points a procedure's parameter descriptor at another variable symbol (a heap reference).
void setProcParamVariable(SYMBOL_ENTRY* proc, int index, std::uint32_t variable);
// Appends a node to a procedure's callee list without counting a caller; returns it.
CALL_NODE* appendCallNode(SYMBOL_ENTRY* proc, std::uint16_t row, std::uint16_t extra);
// Links a variable at the end of the global-variable list, or of a procedure's locals.
void addGlobalVariable(SYMBOL_ENTRY* variable);
void addLocalVariable(SYMBOL_ENTRY* proc, SYMBOL_ENTRY* variable);

// Restores the procedure lists, table and call graph, and the type table (the pass reset).
void resetProcedurePass();

}  // namespace kvx
