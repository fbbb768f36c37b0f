// The native instruction encoders: one routine per encoding rule of the KVX8BASE rows, the
// state they keep (flow state, jump tables, RETLW chains) and the operand steps they share.
#include "codegen/encoders.h"

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/lexer.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoder_steps.h"
#include "codegen/operand_kinds.h"

#include "asm/debug_commands.h"

// Turns instruction statements into 16-bit words: an encoder reads its operand tokens, adds the
// operand to an opcode, passes the sum to Gen_Emit_Word and, where memory is accessed, runs the
// matching check. Evaluating an operand leaves the token after it current, while a token that was
// merely tested has to be passed with next(). Some state lives on from one statement to the next:
// g_FlowState tells a jump or return whether the instruction before may skip it, g_LastWord holds
// the word emitted before, and the jump-table variables follow consecutive JMPs. An encoder that
// needs the old state must read it before it sets the flow state or emits its own word.
int g_FlowState = kFlowNormal;
std::uint32_t g_FlowEndListIndex = 0xFFFFF0;
// First address after the ADD to PCL. A table may begin exactly on a 256-word boundary, so
// Gen_Encode_Jump exempts this address from its boundary error.
std::uint32_t g_JmpTableStart = 0;
// Address at which the next JMP would continue the table; -1 when no table is open, which no
// location counter in the ROM equals.
std::int32_t g_JmpTableNext = -1;
std::int32_t g_RetlwChainEnd = -1;
int g_RetlwCount = 0;

// ---------------------------------------------------------------------------------------------
// Shared steps

namespace kvx::enc {

void next()
{
    Asm_Next_Token();
}

bool isChar(int c)
{
    // The class is compared as well as the value, because a token of another class may carry the
    // same number as the character code.
    return g_Token.cls == kKindChar && g_Token.value == static_cast<std::uint32_t>(c);
}

bool isAcc()
{
    return g_Token.cls == kKindAccumulator;
}

bool isImmName()
{
    return g_Token.cls == kKindImmediate;
}

void pushBack()
{
    // The evaluators normally begin by reading a new token; this flag makes them begin with the
    // one already read, which an encoder had to look at to choose the operand form.
    g_TokenPushedBack = 1;
}

void skipComma()
{
    if (isChar(',')) {
        next();
    }
}

void requireAcc()
{
    skipComma();
    if (!isAcc()) {
        Asm_Error_Skip_Statement(kErrMissAlu);
    }
}

std::uint32_t operand8(int kind)
{
    return Asm_Eval_Operand(kind).value & 0xFF;
}

std::uint32_t operand8Here(int kind)
{
    pushBack();
    return operand8(kind);
}

std::uint32_t plainValue()
{
    const std::uint32_t value = Asm_Eval_Expr().value;
    // Stored by hand so that code reading g_OperandValue after the evaluation sees the whole
    // value, not just the byte that goes into the word.
    g_OperandValue = value;
    return value;
}

std::uint32_t picByte()
{
    const std::uint32_t value = Asm_Eval_Operand(kOperandStatement).value;
    // The value is unsigned, so -1 arrives as 0xFFFFFFFF and is refused by the same comparison.
    if (value >= 256) {
        Asm_Error_Skip_Statement(kErrOver0x100);
    }
    return value;
}

void checkImmediateAF(std::uint32_t immediate)
{
    if (g_CheckImmAF && (immediate & 0xFF) == 0xAF) {
        Asm_Error_Continue(kErrBugIceAf);
    }
}

std::uint32_t tokenByte()
{
    return g_Token.value & 0xFF;
}

int sysRegIndex(std::uint32_t address)
{
    return address >= 0x80 && address <= 0xFF ? static_cast<int>(address - 0x80) : -1;
}

}  // namespace kvx::enc

using namespace kvx::enc;

namespace {

// An instruction the chip refuses: reported at the statement, the build fails, unwinds.
constexpr int kReportRefused = kReportError | kReportAtCurrent | kReportFails | kReportUnwinds;

// Adds rather than masks, so the caller must keep the operand inside its field: 0x1F00 + 0x86
// gives 0x1F86, but 0x1F00 + 0x100 would carry into the opcode and give 0x2000.
std::uint16_t word(std::uint32_t opcode, std::uint32_t operand)
{
    return static_cast<std::uint16_t>(opcode + operand);
}

// The last word was MOV A,#I: the write of A that follows may meet the register's limits.
bool lastWordLoadsImmediate()
{
    // Looks at the word last given to an emitter, so it must be asked before the current
    // instruction is emitted; 0x2D12, a load of 12h, passes.
    return (g_LastWord >> 8) == 0x2D;
}

bool hasWriteLimits(std::uint32_t address)
{
    const int index = sysRegIndex(address);
    // The index test comes first because addresses outside 0x80 to 0xFF give -1, which must not
    // reach the table.
    return index >= 0 && (g_RegDefined[index] & kRegWLimit) != 0;
}

// Write-limit mode of an instruction that writes A into memory (0: not checked).
int writeLimitMode(std::uint16_t w)
{
    switch (w >> 8) {
    case 0x29: return 1;   // AND M,A
    case 0x19: return 2;   // OR M,A
    case 0x1C: return 4;   // XOR M,A
    case 0x1F: return 3;   // MOV M,A
    default: return 0;
    }
}

void checkLimitsBeforeWrite(std::uint32_t address, int mode)
{
    if (mode != 0 && lastWordLoadsImmediate() && hasWriteLimits(address)) {
        Gen_Check_Write_Limits(mode);
    }
}

// ADD PCL,A and B0ADD PCL,A begin a jump table at the next address.
void startJumpTable()
{
    // Called before the ADD is emitted, while the counter still holds the address of the ADD
    // itself; the first table entry is therefore one further on.
    g_JmpTableStart = g_LocationCounter + 1;
    g_JmpTableNext = static_cast<std::int32_t>(g_LocationCounter + 1);
}

// The operands after "A": "#" and an immediate, an immediate name, or a data address.
// The first two emit immForm + value, the last memForm + address with the read check.
void accumulatorSource(std::uint32_t immForm, std::uint32_t memForm)
{
    if (isChar('#')) {
        const std::uint32_t imm = operand8(kOperandImmediate);
        checkImmediateAF(imm);
        Gen_Emit_Word(word(immForm, imm));
    } else if (isImmName()) {
        const std::uint32_t imm = tokenByte();
        checkImmediateAF(imm);
        Gen_Emit_Word(word(immForm, imm));
        // A name was read straight from the token, so it is passed here; the other two branches
        // evaluate an operand, which already moves on.
        next();
    } else {
        Gen_Emit_Word(word(memForm, operand8Here(kOperandDataAddress)));
        Gen_Check_Ram_Read();
    }
}

// Reads past "A" and an optional comma.
void afterAccumulator()
{
    next();
    skipComma();
}

// The exchange rule: A, then M (XCH, MUL) or the bank-0 register (B0XCH); the modify check.
void exchange(std::uint32_t opcode)
{
    g_FlowState = kFlowNormal;
    next();
    if (!isAcc()) {
        Asm_Error_Skip_Statement(kErrMissAlu);
    }
    afterAccumulator();
    // 0x0200 is B0XCH, the one opcode here with chip-dependent rules; other opcodes take an
    // ordinary data address.
    if (opcode != 0x0200) {
        Gen_Emit_Word(word(opcode, operand8Here(kOperandDataAddress)));
    } else if (g_ChipCaps.NO_B0XCH) {
        Asm_Report_Error_Fmt(kReportRefused, kErrCmdX2Here, "B0XCH");
    } else if (g_ChipCaps.B0XCH_LIMIT) {
        pushBack();
        // The plain evaluation keeps the whole value for the range test. The error lets the
        // statement go on, so 200 is reported and still emitted as 0x02C8.
        const std::uint32_t value = plainValue();
        if (value > 127) {
            Asm_Error_Continue(kErrBugB0Xch80Ff);
        }
        Gen_Emit_Word(word(0x0200, value & 0xFF));
    } else {
        Gen_Emit_Word(word(0x0200, operand8Here(kOperandRegister)));
    }
    Gen_Check_Ram_Modify();
}

// Emits a word that has no operands and reads the token after the mnemonic.
void emitAlone(std::uint32_t opcode)
{
    Gen_Emit_Word(static_cast<std::uint16_t>(opcode));
    next();
}

void requireCapability(int flag)
{
    if (!flag) {
        Asm_Error(kErrNotTheChip);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Encoders

void Gen_Encode_Alu3(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    const std::uint16_t* forms = row.opcodes;   // A,M / M,A / A,#I
    g_FlowState = kFlowNormal;
    next();
    if (isAcc()) {
        afterAccumulator();
        accumulatorSource(forms[2], forms[0]);
        return;
    }
    const std::uint32_t address = operand8Here(kOperandDataAddress);
    const std::uint16_t w = word(forms[1], address);
    // The low byte alone is ambiguous: address 0x1CE would also give 0x13CE. Comparing the whole
    // address as well keeps such a RAM location from opening a jump table.
    if (w == 0x13CE && g_OperandValue == 0xCE) {
        startJumpTable();
    }
    // Must precede the emission, which replaces the g_LastWord that shows whether A was just
    // loaded with an immediate.
    checkLimitsBeforeWrite(g_OperandValue, writeLimitMode(w));
    Gen_Emit_Word(w);
    requireAcc();
    next();
    // MOV M,A stores without using the old content, so it gets the write check; the other M,A
    // forms combine A with what is there and get the modify check.
    if ((w >> 8) == 0x1F) {
        Gen_Check_Ram_Write();
    } else {
        Gen_Check_Ram_Modify();
    }
}

void Gen_Encode_Alu2(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    const std::uint16_t* forms = row.opcodes;   // A,M / M,A
    g_FlowState = kFlowNormal;
    next();
    if (isAcc()) {
        afterAccumulator();
        Gen_Emit_Word(word(forms[0], operand8Here(kOperandDataAddress)));
        Gen_Check_Ram_Read();
        return;
    }
    Gen_Emit_Word(word(forms[1], operand8Here(kOperandDataAddress)));
    requireAcc();
    next();
    Gen_Check_Ram_Modify();
}

void Gen_Encode_Cmprs(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    const std::uint16_t* forms = row.opcodes;   // A,#I / A,M
    // The following instruction may be skipped, so a JMP or RET there does not end the flow;
    // Gen_Mark_Flow_End reads this state when it encodes that instruction.
    g_FlowState = kFlowMaySkip;
    next();
    if (!isAcc()) {
        Asm_Error_Skip_Statement(kErrMissAlu);
    }
    afterAccumulator();
    // The row lists the immediate form first, the reverse of the order in Gen_Encode_Alu3.
    accumulatorSource(forms[0], forms[1]);
}

void Gen_Encode_B0mov(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    const std::uint16_t* forms = row.opcodes;   // A,M / M,A / M,#I
    g_FlowState = kFlowNormal;
    next();
    if (isAcc()) {
        afterAccumulator();
        Gen_Emit_Word(word(forms[0], operand8Here(kOperandRegister)));
        Gen_Check_Ram_Read();
        return;
    }
    const std::uint32_t reg = operand8Here(kOperandRegister);
    // Kept whole for the write-limit lookup, since reg holds only the low 8 bits.
    const std::uint32_t regAddress = g_OperandValue;
    skipComma();
    if (isAcc()) {
        checkLimitsBeforeWrite(regAddress, 3);
        Gen_Emit_Word(word(forms[1], reg));
        next();
        Gen_Check_Ram_Write();
        return;
    }
    const bool immName = isImmName();
    if (!immName && !isChar('#')) {
        Asm_Error_Skip_Statement(kErrNeedAluImm);
    }
    if (g_ChipCaps.NO_B0MOV_MI) {
        Asm_Report_Error_Fmt(kReportRefused, kErrCmdX2Here, "B0MOV M, #I");
    }
    const auto limitTest = [](std::uint32_t imm) {
        if (g_ChipCaps.B0MOV_MI_LIMIT && (imm == 0xE6 || imm == 0xE7)) {
            Asm_Error_Continue(kErrBugB0Mov86);
        }
    };
    const auto registerTest = [reg]() {
        // The word has room for just the low four bits of the register, so an address outside the
        // range would silently name another one: 0x93 would encode like 0x83. The range ends at
        // 0x87 on narrow cores and at 0x8F on wide ones.
        if (g_CoreIsWide ? (reg < 0x80 || reg > 0x8F) : (reg < 0x80 || reg > 0x87)) {
            Asm_Error_Skip_Line(g_CoreIsWide ? kErrOver0x808F : kErrOver0x8087);
        }
    };
    if (immName) {
        const std::uint32_t imm = tokenByte();
        limitTest(imm);
        registerTest();
        Gen_Emit_Word(static_cast<std::uint16_t>(forms[2] + (reg & 0x0F) * 256 + imm));
        next();
        return;
    }
    registerTest();
    const std::uint32_t imm = operand8(kOperandImmediate);
    // The register's low digit goes into bits 8 to 11 and the immediate below it: register 0x83
    // with 12h adds 0x312 to the opcode.
    Gen_Emit_Word(static_cast<std::uint16_t>(forms[2] + (reg & 0x0F) * 256 + imm));
    limitTest(imm);
}

void Gen_Encode_Xch(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    exchange(row.value);
}

void Gen_Encode_Add_To_Mem(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    const bool b0add = row.value == 0x0300;
    if (b0add) {
        const std::uint16_t w = word(0x0300, operand8(kOperandRegister));
        // Tested before the emission because startJumpTable counts from the address of this
        // instruction.
        if (w == 0x03CE) {
            startJumpTable();
        }
        Gen_Emit_Word(w);
    } else {
        const std::uint32_t value = plainValue();
        // This form takes a plain value with no masking, so anything above 255 has to be stopped
        // before it spills into the opcode.
        if (value >= 256) {
            Asm_Error_Skip_Statement(kErrOver0x100);
        }
        Gen_Emit_Word(word(0x0100, value));
    }
    requireAcc();
    next();
    if (b0add) {
        Gen_Check_Ram_Modify();
    }
}

void Gen_Encode_Mem_To_Acc(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    // These two opcodes can skip the next instruction; recording it keeps a jump placed after them
    // from being taken as the end of the flow.
    g_FlowState = (row.value == 0x1500 || row.value == 0x2500) ? kFlowMaySkip : kFlowNormal;
    Gen_Emit_Word(word(row.value, operand8(kOperandDataAddress)));
    Gen_Check_Ram_Read();
}

void Gen_Encode_Mem_In_Place(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    g_FlowState = (row.value == 0x1600 || row.value == 0x2600) ? kFlowMaySkip : kFlowNormal;
    Gen_Emit_Word(word(row.value, operand8(kOperandDataAddress)));
    Gen_Check_Ram_Modify();
}

void Gen_Encode_Mem_Write(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    Gen_Emit_Word(word(row.value, operand8(kOperandDataAddress)));
    Gen_Check_Ram_Write();
}

void Gen_Encode_Bit(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    std::uint32_t op = row.value;
    if (op == 0x5000 || op == 0x5800) {
        if (g_ChipCaps.NO_BTS) {
            Asm_Error_Continue(op == 0x5000 ? kErrBugBitTest0 : kErrBugBitTest1);
        }
        g_FlowState = kFlowMaySkip;
    } else {
        g_FlowState = (op == 0x7000 || op == 0x7800) ? kFlowMaySkip : kFlowNormal;
    }
    // Exchanges the two families of bit tests, 0x5000 with 0x7000 and 0x5800 with 0x7800. It comes
    // after the NO_BTS test and the flow state, which go by the opcode as written, while the
    // address test below sees the exchanged one.
    if (g_ChipCaps.SWAP_B0BTS_BTS && ((op & 0xF000) == 0x5000 || (op & 0xF000) == 0x7000)) {
        op ^= 0x2000;
    }
    // The evaluator packs both parts into one value, the address in the low 16 bits and the bit
    // number above it: 0x30086 is bit 3 of 0x86 and turns 0x5000 into 0x5386.
    const std::uint32_t bitOperand = Asm_Eval_Bit_Operand(kOperandReport).value;
    const std::uint32_t address = bitOperand & 0xFFFF;
    const std::uint32_t bit = (bitOperand >> 16) & 7;
    g_OperandValue = address;
    Gen_Emit_Word(static_cast<std::uint16_t>(op + bit * 256 + (address & 0xFF)));
    if (op >= 0x6000 && address > 0xFF) {
        Asm_Error(kErrOverB0Cmd);
    }
    if (g_FlowState == kFlowMaySkip) {
        Gen_Check_Bit_Read();
    } else {
        Gen_Check_Bit_Write();
    }
}

void Gen_Encode_Jump(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    if (row.value == 0x8000) {
        // Comes before any change of the flow state, since it must still see whether the previous
        // instruction may skip this jump.
        Gen_Mark_Flow_End();
        const std::uint32_t counter = g_LocationCounter;
        if (static_cast<std::int32_t>(counter) == g_JmpTableNext) {
            g_JmpTableNext = static_cast<std::int32_t>(counter + 1);
            // A table that runs into a new 256-word page is reported. With the ADD at 0xFD the
            // entries start at 0xFE, and the third JMP, at 0x100, gives the error; with the ADD at
            // 0xFF the table starts at 0x100 and does not.
            if ((counter & 0xFF) == 0 && counter != g_JmpTableStart) {
                Asm_Error_Continue(kErrMsgAddPcl);
            }
        } else {
            // A JMP anywhere else closes the table. Another instruction between entries has the
            // same effect, because it moves the counter past the expected address.
            g_JmpTableNext = -1;
        }
    } else {
        g_FlowState = kFlowNormal;
    }
    const std::uint32_t target = Asm_Eval_Operand(kOperandJumpAddress).value & 0x3FFF;
    Gen_Emit_Word(word(row.value, target));
}

void Gen_Encode_Ret(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    Gen_Mark_Flow_End();
    emitAlone(row.value);
}

void Gen_Encode_Reti(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    Gen_Mark_Flow_End();
    const std::uint16_t last = g_LastWord;
    // Words that may directly precede RETI without a warning; 0x02xx is B0XCH and words from
    // 0xC000 up include the calls. After 0x1F86 at address 0x20 the warning is given, provided the
    // second-pass callback is set.
    const bool saved = (last >> 8) == 0x02 || (last >> 8) == 0x2C || (last >> 8) == 0x05 ||
                       last >= 0xC000;
    const std::uint32_t counter = g_LocationCounter;
    // A RETI at address 8 is accepted whatever precedes it, and one at address 9 if the word
    // before it is 0x2BC8.
    if (g_Pass2Callback != nullptr && !saved && counter != 8 &&
        !(counter == 9 && last == 0x2BC8)) {
        Asm_Warning(kErrMsgAsmReti);
    }
    emitAlone(row.value);
}

void Gen_Encode_Fixed(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    emitAlone(row.value);
}

void Gen_Encode_Wide_Word(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    requireCapability(g_CoreIsWide);
    g_FlowState = kFlowNormal;
    emitAlone(row.value);
}

void Gen_Encode_Push_Pop(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    requireCapability(g_CoreIsWide || g_ChipCaps.PUSH);
    g_FlowState = kFlowNormal;
    emitAlone(row.value);
}

void Gen_Encode_Daa(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    if (g_ChipCaps.NO_DAA) {
        // This report unwinds, so no word is emitted for a refused DAA.
        Asm_Report_Error_Fmt(kReportRefused, kErrCmdX2Here, "DAA");
    }
    g_FlowState = kFlowNormal;
    emitAlone(row.value);
}

void Gen_Encode_Mul(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    requireCapability(g_ChipCaps.MUL);
    exchange(row.value);
    // Added to the modify check that exchange() has already made for the same operand.
    Gen_Check_Ram_Read();
}

void Gen_Encode_Short_Jump(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    requireCapability(g_ChipCaps.SJMP);
    // Only the low nine bits of the target fit: 0x1234 leaves 0x034.
    const std::uint32_t target = Asm_Eval_Operand(kOperandShortAddress).value & 0x1FF;
    Gen_Emit_Word(word(row.value, target));
}

void Gen_Encode_Retlw(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    requireCapability(g_ChipCaps.RETLW);
    g_FlowState = kFlowNormal;
    Gen_Emit_Word(word(row.value, operand8(kOperandRegister)));
}

void Gen_Encode_Romwrt(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    if (g_IceModeFlag) {
        Asm_Romwrt_Debug_Command();
        // The debug command takes the place of the instruction word, so the normal emission must
        // not follow.
        return;
    }
    emitAlone(row.value);
}

namespace kvx {

void resetEncoderState()
{
    g_FlowState = kFlowNormal;
    g_FlowEndListIndex = 0xFFFFF0;
    g_JmpTableStart = 0;
    // Zero would not do as the idle value: a JMP at address 0 would then count as a table entry.
    g_JmpTableNext = -1;
    g_RetlwChainEnd = -1;
    g_RetlwCount = 0;
}

}  // namespace kvx
