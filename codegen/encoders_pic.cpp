// The PIC-style encoders of the PIC2KVX family: each mnemonic is assembled into one or more
// native words. Operands are plain expressions; f and k must lie below 256, and the destination
// designator after a comma selects A ("W", "0...") or the register ("F", "1...").
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/symbols.h"
#include "codegen/emit.h"
#include "codegen/encoder_steps.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"

using namespace kvx::enc;

namespace {

// A register operand and the symbol whose pending reference it left, if it named one that is
// not yet defined.
struct FileOperand {
    std::uint32_t value;
    SYMBOL_ENTRY* pending;
};

FileOperand readFile()
{
    g_RefSymbol = nullptr;
    const std::uint32_t value = picByte();
    return {value, g_RefSymbol};
}

bool sameWord(const char* text, char c)
{
    return text[0] != 0 && text[1] == 0 && (text[0] == c || text[0] == c + ('a' - 'A'));
}

// The destination designator: true when the result goes to the register (F), false for A.
// Without a comma it is A and nothing more is read; after a designator the next token is read.
bool readDestination()
{
    if (!isChar(',')) {
        return false;
    }
    if (!Asm_Scan_Raw(kRawWord)) {
        Asm_Error(kErrPicAsm1Format);
    }
    const char* text = g_TokenText;
    bool toFile;
    if (text[0] == '0' || sameWord(text, 'W')) {
        toFile = false;
    } else if (text[0] == '1' || sameWord(text, 'F')) {
        toFile = true;
    } else {
        Asm_Error(kErrPicAsm1Format);
    }
    next();
    return toFile;
}

// Emits a sequence of words of which those marked carry the register operand. The reference
// that an undefined register left names only the first word of the statement; it is moved to
// the first word that carries the register, and every further such word gets a reference of
// its own, so that each is patched when the register is defined.
void emitWithFile(const FileOperand& f, std::initializer_list<std::pair<std::uint32_t, bool>> words)
{
    bool placed = false;
    bool first = true;
    for (const auto& [w, carriesFile] : words) {
        if (f.pending != nullptr && carriesFile) {
            if (!placed) {
                if (!first) {
                    g_RefSymbol = f.pending;
                    Asm_Ref_Move_Last_Here();
                }
                placed = true;
            } else {
                FIXUP_REF ref{};
                Asm_Ref_Set_Here_Kind(ref, 19);
                f.pending->AddRef(ref);
            }
        }
        first = false;
        Gen_Emit_Word(static_cast<std::uint16_t>(w + (carriesFile ? f.value : 0)));
    }
}

}  // namespace

void Gen_Encode_Pic_Literal(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    Gen_Emit_Word(static_cast<std::uint16_t>(row.value + picByte()));
}

void Gen_Encode_Pic_File(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    const std::uint16_t* forms = row.opcodes;   // result to A / result to f
    // INCFSZ and DECFSZ skip the next instruction like INCS, INCMS, DECS and DECMS.
    const bool skips = (forms[0] >> 8) == 0x15 || (forms[0] >> 8) == 0x25;
    g_FlowState = skips ? kFlowMaySkip : kFlowNormal;
    const std::uint32_t f = picByte();
    const bool toFile = readDestination();
    Gen_Emit_Word(static_cast<std::uint16_t>((toFile ? forms[1] : forms[0]) + f));
}

void Gen_Encode_Pic_Bit(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    const std::uint32_t f = picByte();
    if (!isChar(',')) {
        pushBack();
    }
    const std::uint32_t bit = Asm_Eval_Expr().value;
    if (bit > 7) {
        Asm_Error(kErrPicAsm2Format);
    }
    Gen_Emit_Word(static_cast<std::uint16_t>(row.value + f + bit * 256));
}

void Gen_Encode_Pic_Comf(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    const FileOperand f = readFile();
    if (readDestination()) {
        emitWithFile(f, {{0x2C00, true}, {0x1DFF, false}, {0x2C00, true}});  // XCH, XOR #FF, XCH
    } else {
        emitWithFile(f, {{0x2DFF, false}, {0x1B00, true}});  // MOV A,#0FFh; XOR A,M
    }
}

void Gen_Encode_Pic_Movf(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    const FileOperand f = readFile();
    if (readDestination()) {
        emitWithFile(f, {{0x2F82, false}, {0x1E00, true}, {0x1F00, true}, {0x0280, false}});
    } else {
        emitWithFile(f, {{0x1E00, true}});
    }
}

void Gen_Encode_Pic_Subwf(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    const FileOperand f = readFile();
    const std::uint32_t sub = readDestination() ? 0x2200 : 0x2300;
    emitWithFile(f, {{0x2C00, true}, {sub, true}, {0x2C00, true}});
}

void Gen_Encode_Pic_Incdec(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    const FileOperand f = readFile();
    const std::uint32_t op = readDestination() ? row.value + 0x100 : row.value;
    emitWithFile(f, {{op, true}, {0x0000, false}});
}

void Gen_Encode_Pic_Retlw(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    const std::uint32_t k = picByte();
    const std::uint32_t counter = g_LocationCounter;
    if (static_cast<std::int32_t>(counter) == g_RetlwChainEnd && counter >= 2) {
        // The entry follows the previous entry of a chain: the previous value word becomes an
        // XOR that turns this entry's index into the previous literal, and this entry's value
        // word takes the place of the shared RET, which moves one word on.
        ++g_RetlwCount;
        const std::uint32_t v = (k ^ static_cast<std::uint32_t>(g_RetlwCount)) & 0xFF;
        g_LocationCounter = counter - 2;
        const std::uint32_t x = Asm_Rom_Word(g_LocationCounter) & 0xFF;
        Gen_Emit_Word(static_cast<std::uint16_t>(0x1D00 + (v ^ x)));
        *Asm_Src_Pos_At(g_LocationCounter) = g_CurPos;
        Gen_Emit_Word(static_cast<std::uint16_t>(0x1D00 + v));
        Gen_Emit_Word(0x0E00);
        g_RetlwChainEnd = static_cast<std::int32_t>(g_LocationCounter);
        return;
    }
    const std::uint32_t x = counter > 0 ? Asm_Rom_Word(counter - 1) & 0xFF : 0;
    g_RetlwCount = 0;
    Gen_Emit_Word(static_cast<std::uint16_t>(0x2D00 + k));
    Gen_Emit_Word(0x0E00);
    if (x == 0xCE) {
        g_RetlwChainEnd = static_cast<std::int32_t>(g_LocationCounter);
    }
}

void Gen_Encode_Pic_Tris(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    std::uint32_t p = Asm_Eval_Operand(kOperandStatement).value;
    if (p == 5 || p == 6) {
        p += 0xD1 - 5;
    }
    if (p < 0xD1 || p > 0xD7) {
        Asm_Error(kErrPicAsm3Format);
    }
    Gen_Emit_Word(0x1DFF);
    Gen_Emit_Word(static_cast<std::uint16_t>(0x2EF0 + p));   // B0MOV (p - 10h),A
    Gen_Emit_Word(0x1DFF);
}

void Gen_Encode_Pic_Option(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    g_FlowState = kFlowNormal;
    static constexpr std::uint16_t kWords[] = {0x2F82, 0x1782, 0x1DF0, 0x2AF0,
                                               0x5582, 0x1A08, 0x2E82};
    for (std::uint16_t w : kWords) {
        Gen_Emit_Word(w);
    }
    next();
}
