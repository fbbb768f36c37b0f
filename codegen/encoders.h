// Instruction encoders: one routine per encoding rule of the instruction set, the register access
// checks they share, the flow state of the last instruction, and the short code sequences that
// procedure calls and structured statements emit directly.
#pragma once

#include <cstdint>

#include "asm/keywords.h"

struct SYMBOL_ENTRY;

// ---------------------------------------------------------------------------------------------
// State

// Flow state of the last emitted instruction: 1 ordinary, 2 the next instruction may be skipped,
// 3 control does not fall through.
extern int g_FlowState;
// Listing record count at the last flow end; 0xFFFFF0 when no listing was being captured.
extern std::uint32_t g_FlowEndListIndex;

// Jump-table tracking: the address after the last ADD PCL,A or B0ADD PCL,A, and the address at
// which a following JMP continues that table (-1 none; disarmed by every CHIP statement).
extern std::uint32_t g_JmpTableStart;
extern std::int32_t g_JmpTableNext;

// PIC-style RETLW chains: the location counter after the last entry of a chain (-1 none;
// disarmed by every CHIP statement) and the index of that entry.
extern std::int32_t g_RetlwChainEnd;
extern int g_RetlwCount;

// Flow states.
inline constexpr int kFlowNormal = 1;
inline constexpr int kFlowMaySkip = 2;
inline constexpr int kFlowNoFallThrough = 3;

// ---------------------------------------------------------------------------------------------
// Encoders. The statement dispatcher calls them with the instruction's keyword row (its value is
// the opcode; a row of form 2 carries its opcode forms in row.opcodes); the second argument is
// not used. Each reads its operands from the lexer, emits the words and leaves the lexer on the
// token after the statement.

void Gen_Encode_Alu3(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);        // MOV ADD SUB AND OR XOR
void Gen_Encode_Alu2(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);        // ADC SBC
void Gen_Encode_Cmprs(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);       // CMPRS
void Gen_Encode_B0mov(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);       // B0MOV
void Gen_Encode_Xch(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);         // XCH B0XCH
void Gen_Encode_Add_To_Mem(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);  // B0ADD SMOV
void Gen_Encode_Mem_To_Acc(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);  // SWAP RRC RLC ...
void Gen_Encode_Mem_In_Place(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);// SWAPM RRCM ...
void Gen_Encode_Mem_Write(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);   // CLR MOVWF CLRF
void Gen_Encode_Bit(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);         // BCLR ... B0BTS1
void Gen_Encode_Jump(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);        // JMP CALL GOTO
void Gen_Encode_Ret(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);         // RET
void Gen_Encode_Reti(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);        // RETI
void Gen_Encode_Fixed(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);       // NOP MOVC ...
void Gen_Encode_Wide_Word(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);   // MOVC1 MOVCM MOVCS
void Gen_Encode_Push_Pop(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);    // PUSH POP
void Gen_Encode_Daa(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);         // DAA
void Gen_Encode_Mul(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);         // MUL
void Gen_Encode_Short_Jump(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);  // SJMP SCALL
void Gen_Encode_Retlw(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);       // native RETLW
void Gen_Encode_Romwrt(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);      // ROMWRT

// PIC-style forms, assembled into native words.
void Gen_Encode_Pic_Literal(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused); // SUBLW ADDLW ...
void Gen_Encode_Pic_File(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);    // ADDWF ANDWF ...
void Gen_Encode_Pic_Bit(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);     // BCF BSF BTFSC BTFSS
void Gen_Encode_Pic_Comf(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);
void Gen_Encode_Pic_Movf(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);
void Gen_Encode_Pic_Subwf(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);
void Gen_Encode_Pic_Incdec(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);  // INCF DECF
void Gen_Encode_Pic_Retlw(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);
void Gen_Encode_Pic_Tris(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);
void Gen_Encode_Pic_Option(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* unused);

// ---------------------------------------------------------------------------------------------
// Access checks on the data address of the last operand (g_OperandValue), the last word
// (g_LastWord) and the location counter. All do nothing for a chip of the chip database.

void Gen_Check_Ram_Read();
void Gen_Check_Ram_Write();
void Gen_Check_Ram_Modify();   // instructions that read and write the operand
void Gen_Check_Bit_Read();
void Gen_Check_Bit_Write();
// The register limits of .W_LIMIT for a MOV A,#I followed by a write of A (mode bits 1, 2, 4).
void Gen_Check_Write_Limits(int mode);
// Access error of a type 0 to 7 (262 to 269); type 2 names the register.
void Gen_Report_Access_Error(int type);

// ---------------------------------------------------------------------------------------------
// Sequences for the procedure machinery and the structured statements

// After an unconditional transfer: a skippable transfer leaves the flow state ordinary,
// otherwise it becomes "no fall-through" and the listing position is remembered.
void Gen_Mark_Flow_End();

// Reads one source operand and emits a load of A: forms[0] + immediate for "#" or an immediate
// name, forms[1] + address (with the read check) for a data address.
void Gen_Encode_Acc_Source(const std::uint16_t* forms);

// One copy-back of Gen_Emit_Proc_Call: the parameter's variable, an optional second symbol the
// argument referred to, and the location counter after the argument's own load. A list of them
// ends with an entry whose param is null.
struct PROC_COPY_BACK {
    SYMBOL_ENTRY* param;
    SYMBOL_ENTRY* second;
    std::uint32_t counter;
};

// Stores one argument of a procedure call into its parameter: loads A by the parameter's
// argument form (0, 1, 2, 4 or 5; others load nothing) with defaultValue as the default's
// address or value, then emits MOV M,A with a pending reference of dest.
void Gen_Emit_Load_Argument(int argForm, std::uint32_t defaultValue, SYMBOL_ENTRY* dest);

// Emits the CALL of a procedure and the copies back of its copy-back parameters.
void Gen_Emit_Proc_Call(SYMBOL_ENTRY* proc, const PROC_COPY_BACK* copies);

// Emits RET (no flow mark, no token read).
void Gen_Emit_Ret();

// Evaluates the next operand as a 14-bit program address and emits JMP to it; no fall-through.
void Gen_Emit_Jmp_Label();

// Patches every pending reference of the symbol with the value 0 by whole-word stores (each
// referring word becomes 0x0000) and frees them.
void Gen_Resolve_Chain(SYMBOL_ENTRY* symbol);

namespace kvx {

// Restores the encoders' globals to their start-up values (tests, and nothing else: the pass
// itself keeps them, and CHIP disarms the jump-table and RETLW checks).
void resetEncoderState();

}  // namespace kvx
