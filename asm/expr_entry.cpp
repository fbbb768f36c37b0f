// Entry points of the expression evaluator: expressions, operands, bit operands, the typed
// right-hand side of EQU and "=", and the simple values of the text-macro functions.
#include "asm/expr.h"

#include "asm/diagnostics.h"
#include "asm/expr_internal.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "codegen/chip_params.h"
#include "codegen/operand_kinds.h"

using namespace kvx::exprdetail;

// An error that unwinds to this level leaves the value 0, and that same 0 then goes into
// g_LastValue.
TOKEN_VALUE Asm_Eval_Expr()
{
    TOKEN_VALUE result = guarded(1, [] {
        g_OperandKind = kOperandReport;
        TOKEN_VALUE v = Asm_Evaluate();
        if (g_BlockMode != kBlockCommands && tokenIsChar(')')) {
            Asm_Error_Skip_Line(kErrDetropSEnd);
        }
        return v;
    });
    g_LastValue = result.value;
    return result;
}

TOKEN_VALUE Asm_Eval_Operand(int operandKind)
{
    kvx::resetOperand(operandKind);
    TOKEN_VALUE result = guarded(1, [] { return Asm_Evaluate(); });
    // The class is noted here before it is flattened to kKindNumber below, so g_FixupKind is where
    // the caller can still find it. One undefined term marks the whole operand as undefined.
    g_FixupKind = g_ExprHasUndefined != 0 ? std::uint8_t{kKindUndefined} : result.cls;
    if (result.cls != kKindUndefined) {
        result.cls = kKindNumber;
    }
    g_OperandValue = result.value;
    // The check gets a pointer, so what it leaves there is returned, while g_OperandValue was set
    // from the value as evaluated.
    kvx::checkOperand(operandKind, &result.value);
    return result;
}

TOKEN_VALUE Asm_Eval_Bit_Operand(int operandKind)
{
    kvx::resetOperand(operandKind);
    bool failed = false;
    TOKEN_VALUE address = guarded(3, [] { return Asm_Evaluate(); }, &failed);
    if (failed) {
        return address;
    }
    // A named bit already carries its bit number from bit 16 up, so no "." follows. For 0x30025
    // the check sees only the address 0x25, and the 3 is put back afterwards.
    if (isBitClass(address.cls)) {
        std::uint32_t part = address.value & 0xFFFF;
        g_FixupKind = kvx::kKindDataLabel;
        g_OperandValue = part;
        kvx::checkOperand(operandKind, &part);
        address.value = ((address.value & 0xFFFFF) & ~0xFFFFu) | (part & 0xFFFF);
        return address;
    }
    const std::uint8_t addressClass = address.cls;
    std::uint32_t byte = address.value;
    // This must come before the bit number is evaluated, because that evaluation sets
    // g_ExprHasUndefined anew.
    g_FixupKind = g_ExprHasUndefined != 0 ? std::uint8_t{kKindUndefined} : addressClass;
    g_OperandValue = byte;
    kvx::checkOperand(operandKind, &byte);
    const TOKEN_VALUE bit = guarded(1, [] {
        if (!tokenIsChar('.')) {
            Asm_Error(kErrNeedBit);
        }
        Asm_Lex();
        if (g_SpaceBefore != 0) {
            Asm_Error(kErrDetropSpace);
        }
        // The token was read early just to learn whether a space preceded it; pushing it back lets
        // Asm_Evaluate start with it.
        g_TokenPushedBack = 1;
        TOKEN_VALUE n = Asm_Evaluate();
        if (n.value >= 8) {
            Asm_Error(kErrOverBit2Range);
        }
        return n;
    });
    const std::uint8_t cls = addressClass == kvx::kKindRamAddr ? kvx::kKindRamBits : kvx::kKindBit;
    // Address 0x25 with bit 3 gives 0x30025. If the bit part failed, its value is 0 and the result
    // names bit 0 of the address.
    return makeValue(cls, (byte & 0xFFFF) | ((bit.value & 7) << 16));
}

TOKEN_VALUE Asm_Read_Typed_Value()
{
    return guarded(1, [] {
        g_OperandKind = kOperandReport;
        Asm_Lex();
        TOKEN_VALUE v;
        if (tokenIsChar('#')) {
            v = Asm_Evaluate();
            // An undefined value leaves before the range check, since its number means nothing
            // yet.
            if (isUndefined(v)) {
                return v;
            }
            // The comparison is unsigned, so -1 arrives as 0xFFFFFFFF and is refused as well.
            if (v.value > 255) {
                Asm_Error(kErrOverImmRange);
            }
            return makeValue(kvx::kKindImmediate, v.value);
        }
        switch (g_Token.cls) {
        case kvx::kKindRamAddr: case kvx::kKindRamBits: case kvx::kKindBit:
        case kvx::kKindImmediate: case kvx::kKindPassValue:
            // These classes are copied as they stand, without arithmetic. The next token is read
            // so that the test for "." below sees it.
            v = g_Token;
            v.flags = 0;
            Asm_Lex();
            break;
        case kKindNumber: case kvx::kKindCode: case kvx::kKindRomData: case kvx::kKindDataLabel:
        case kvx::kKindValue: case kvx::kKindAnonRef: case kvx::kKindOperatorKeyword:
            g_TokenPushedBack = 1;
            v = Asm_Evaluate();
            if (v.cls != kKindUndefined) {
                v.cls = kvx::kKindValue;
            }
            break;
        default:
            Asm_Error(kErrEquFail);
        }
        if ((v.cls == kvx::kKindValue || v.cls == kvx::kKindRamAddr) && tokenIsChar('.')) {
            const std::uint32_t address = v.value;
            // Addresses 0x80 to 0xFF are accepted whatever the RAM size; others must lie below
            // g_RamSize.
            const bool systemRegister = address >= 0x80 && address <= 0xFF;
            if (!systemRegister && address >= static_cast<std::uint32_t>(g_RamSize)) {
                Asm_Error(kErrOverBit1Range);
            }
            Asm_Lex();
            if (g_SpaceBefore != 0) {
                Asm_Error(kErrDetropSpace);
            }
            g_TokenPushedBack = 1;
            const TOKEN_VALUE bit = Asm_Evaluate();
            if (bit.value > 7) {
                Asm_Error(kErrOverBit2Range);
            }
            // Address 0x90 with bit 3 gives 0x30090; the bit was limited to 0 to 7 just above.
            const std::uint32_t operand = (address & 0xFFFF) | (bit.value << 16);
            if (v.cls == kvx::kKindRamAddr) {
                return makeValue(kvx::kKindRamBits, operand);
            }
            if (systemRegister && g_EvChipClass == 0 && g_InChipDescription == 0) {
                Gen_Check_Bit_Access(operand);
            }
            return makeValue(kvx::kKindBit, operand);
        }
        return v;
    });
}

std::uint32_t Asm_Eval_Simple_Value()
{
    Asm_Next_Token();
    if (tokenIsChar('(')) {
        // Evaluation stops at the unmatched ")", which stays the current token for the test below.
        const TOKEN_VALUE v = guarded(1, [] { return Asm_Evaluate(); });
        if (!tokenIsChar(')')) {
            Asm_Error_Skip_Line(kErrMissSEnd);
        }
        return v.value;
    }
    if (g_Token.cls != kKindNumber && g_Token.cls != kvx::kKindValue) {
        Asm_Error_Skip_Statement(kErrNeedValue);
    }
    return g_Token.value;
}

