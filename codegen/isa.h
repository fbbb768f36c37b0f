// The instruction-set table: the rows of the three instruction families (native KVX8BASE, the
// empty KVX82X and the PIC-style PIC2KVX) with their opcodes, encoders, simulator executors and
// forms, the accumulator, the built-in size symbols and the HIGH/LOW operators. One constant
// table that the assembler (through the keyword rows built from it) and the simulator both read.
#pragma once

#include <cstdint>

#include "asm/keywords.h"
#include "services/sim_services.h"

namespace kvx {


// The variable that supplies the value of a built-in size symbol.
enum class IsaSize : std::uint8_t { None = 0, CodeSize, RomSize, RamSize, UsedSize, LcdSize, LcdBits };

// The core selector recorded in a family header.
enum class IsaSelector : std::uint8_t { None = 0, Base, Wide, Pic };

// One row of the instruction-set array. Which fields mean something depends on the kind:
// 13 header (value = family number, selector) or end row (value -1, name "-1"); 5 instruction
// (value = opcode for forms 0 and 1; opcodes/execs for form 2); 29 the accumulator; 66 a size
// symbol (size); 18 an operator keyword (value = operator number).
struct IsaRow {
    std::uint8_t kind;
    const char* name;
    std::uint32_t value;
    KEYWORD_HANDLER encode;
    std::uint8_t form;             // 0 no executor, 1 one executor, 2 an executor per opcode form
    SimExec exec;                  // form 1
    const std::uint16_t* opcodes;  // form 2: zero-terminated opcode forms
    const SimExec* execs;          // form 2: one executor per opcode form, same order
    IsaSize size;
    IsaSelector selector;
};

// Rows of the array: three headers, two accumulators, 50 native and 50 PIC-style instructions,
// six size symbols, two operators and the end row.
inline constexpr int kIsaRowCount = 114;
inline constexpr int kIsaNativeCount = 50;
inline constexpr int kIsaPicCount = 50;

// The table, in array order (the keyword-hash insertion order and the order in which a debug
// session writes executors: a later row wins where two rows name the same opcode).
extern const IsaRow kIsaRows[kIsaRowCount];

// The keyword rows built from kIsaRows by Gen_Build_Instruction_Table (null before it ran),
// kIsaRowCount consecutive rows of g_KeywordRows.
KEYWORD_ENTRY* isaKeywordRows();

// Number of opcode forms of a zero-terminated list.
int opcodeFormCount(const std::uint16_t* forms);

}  // namespace kvx

// Builds the instruction-set keyword rows from the table, in table order, recording the family
// headers; must run after the chip-record pointers exist and before the editor's keyword list
// is built. Later calls do nothing.
void Gen_Build_Instruction_Table();

// Row builders (each fills a new row of g_KeywordRows and returns it; the leading bytes and the
// chain stay for the keyword installation).
// value := opcode, second handler := executor, handler := encoder, form := 1.
KEYWORD_ENTRY* Gen_Keyword_Entry_Init_Single(int kind, const char* name, std::uint32_t opcode,
                                             SIM_EXECUTOR executor, KEYWORD_HANDLER encoder);
// The opcode list and the parallel executor list, handler := encoder, form := 2.
KEYWORD_ENTRY* Gen_Keyword_Entry_Init_List(int kind, const char* name,
                                           const std::uint16_t* opcodes,
                                           const SIM_EXECUTOR* executors, KEYWORD_HANDLER encoder);
// Every field as given.
KEYWORD_ENTRY* Gen_Keyword_Entry_Init_Full(int kind, const char* name, std::uint32_t value,
                                           SIM_EXECUTOR executor, KEYWORD_HANDLER encoder,
                                           int form);
