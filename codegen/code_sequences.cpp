// Code sequences that the procedure machinery and the structured statements emit directly:
// the flow-end mark, loads of A from a source operand, argument stores, procedure calls with
// their copies back, RET, JMP to a label, and the clearing of words that referred to a symbol
// that gets no address.
#include "asm/arena.h"
#include "asm/expr.h"
#include "asm/forward_refs.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/symbols.h"
#include "codegen/emit.h"
#include "codegen/encoder_steps.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "services/shell_services.h"

using namespace kvx::enc;

void Gen_Mark_Flow_End()
{
    if (g_FlowState == kFlowMaySkip) {
        // The transfer itself may be skipped, so control can still fall through.
        g_FlowState = kFlowNormal;
        return;
    }
    g_FlowState = kFlowNoFallThrough;
    g_FlowEndListIndex = g_ListingState == kvx::kListCapturing ? g_ListCount : kNoListingIndex;
}

void Gen_Encode_Acc_Source(const std::uint16_t* forms)
{
    g_FlowState = kFlowNormal;
    next();
    if (isChar('#')) {
        const std::uint32_t imm = operand8(kOperandImmediate);
        checkImmediateAF(imm);
        Gen_Emit_Word(static_cast<std::uint16_t>(forms[0] + imm));
    } else if (isImmName()) {
        Gen_Emit_Word(static_cast<std::uint16_t>(forms[0] + tokenByte()));
        next();
    } else {
        Gen_Emit_Word(static_cast<std::uint16_t>(forms[1] + operand8Here(kOperandDataAddress)));
        Gen_Check_Ram_Read();
    }
}

namespace {

constexpr std::uint16_t kLoadForms[] = {0x2D00, 0x1E00};

// MOV A,M from a data address with the modify check (the argument is copied back later).
void loadFromDataAddress()
{
    g_FlowState = kFlowNormal;
    Gen_Emit_Word(static_cast<std::uint16_t>(0x1E00 + operand8(kOperandDataAddress)));
    Gen_Check_Ram_Modify();
}

// A pending reference of the symbol for the word at the location counter, as a data address.
void referToData(SYMBOL_ENTRY* symbol)
{
    g_OperandKind = kOperandDataAddress;
    Asm_Ref_Operand(symbol);
}

}  // namespace

void Gen_Emit_Load_Argument(int argForm, std::uint32_t defaultValue, SYMBOL_ENTRY* dest)
{
    const bool explicitArgument = g_TokenPushedBack != 0;
    switch (argForm) {
    case 0:
        Gen_Encode_Acc_Source(kLoadForms);
        break;
    case 1:
        if (explicitArgument) {
            Gen_Encode_Acc_Source(kLoadForms);
        } else {
            Gen_Emit_Word(static_cast<std::uint16_t>(0x1E00 + (defaultValue & 0xFF)));
        }
        break;
    case 2:
        if (explicitArgument) {
            Gen_Encode_Acc_Source(kLoadForms);
        } else {
            Gen_Emit_Word(static_cast<std::uint16_t>(0x2D00 + (defaultValue & 0xFF)));
        }
        break;
    case 5:
        if (!explicitArgument) {
            Gen_Emit_Word(static_cast<std::uint16_t>(0x1E00 + (defaultValue & 0xFF)));
            break;
        }
        loadFromDataAddress();
        break;
    case 4:
        loadFromDataAddress();
        break;
    default:
        break;
    }
    if (dest != nullptr) {
        referToData(dest);
    }
    Gen_Emit_Word(0x1F00);
}

void Gen_Emit_Proc_Call(SYMBOL_ENTRY* proc, const PROC_COPY_BACK* copies)
{
    if (proc->flags & kvx::kSymRelocatable) {
        g_OperandKind = kOperandCheckedAddress;
        Asm_Ref_Operand(proc);
        Gen_Emit_Word(0xC000);
    } else {
        Gen_Emit_Word(static_cast<std::uint16_t>(0xC000 + (proc->value & 0x3FFF)));
    }
    for (const PROC_COPY_BACK* c = copies; c != nullptr && c->param != nullptr; ++c) {
        referToData(c->param);
        Gen_Emit_Word(0x1E00);
        if (c->second != nullptr) {
            referToData(c->second);
        }
        // MOV M,A back to the address that the argument's own load read.
        const std::uint32_t loadAddress = c->counter >= 2 ? c->counter - 2 : 0;
        Gen_Emit_Word(static_cast<std::uint16_t>(0x1F00 + (Asm_Rom_Word(loadAddress) & 0xFF)));
    }
}

void Gen_Emit_Ret()
{
    Gen_Emit_Word(0x0E00);
}

void Gen_Emit_Jmp_Label()
{
    const std::uint32_t target = Asm_Eval_Operand(kOperandCheckedAddress).value & 0x3FFF;
    Gen_Emit_Word(static_cast<std::uint16_t>(0x8000 + target));
    g_FlowState = kFlowNoFallThrough;
}

namespace {

// The whole-word store of the value 0: the referring word becomes 0x0000, mirrored into its
// listing record.
int clearReferringWord(FIXUP_REF& ref)
{
    if (ref.address < kvx::kRomWordCount) {
        g_RomImage[ref.address] = 0;
    }
    const std::uint32_t index = ref.ListIndex();
    if (g_ListingWanted && !g_LinkingModule && index != kNoListingIndex &&
        index < kvx::kListingRecordCount) {
        g_ListingRecords[index].word = 0;
    }
    return 0;
}

}  // namespace

void Gen_Resolve_Chain(SYMBOL_ENTRY* symbol)
{
    g_FixupValue = 0;
    if (symbol == nullptr || !symbol->HasRefChain() || symbol->value == 0) {
        return;
    }
    Asm_Walk_Refs(symbol->value, clearReferringWord, true);
    symbol->value = 0;
}
