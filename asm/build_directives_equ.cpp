// The name-defining build directives: EQU, the register-attribute EQUs of chip description
// files (EQU_R, EQU_W, EQU_RMW) and .W_LIMIT, with the bit-symbol table and the name lists they
// fill.
#include <cstdint>

#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"

SYMBOL_ENTRY* g_BitSymbolByAddr[8 * 256] = {};
std::uint32_t g_SystemNameList = 0;
std::uint32_t g_NamedBitList = 0;

namespace {

constexpr std::uint32_t kLabelTableEnd = 0x3FFF;

bool isSystemRegister(std::uint32_t address)
{
    return address >= 0x80 && address <= 0xFF;
}

int registerIndex(std::uint32_t address)
{
    return static_cast<int>(address) - kSysRegFirst;
}

int bitNumber(std::uint32_t value)
{
    return static_cast<int>((value >> 16) & 7);
}

void noteBitSymbol(std::uint32_t address, int bit, SYMBOL_ENTRY* name)
{
    SYMBOL_ENTRY*& slot = g_BitSymbolByAddr[bit * 256 + static_cast<int>(address & 0xFF)];
    if (slot == nullptr)
        slot = name;
}

void noteLabelByAddress(std::uint32_t address, SYMBOL_ENTRY* name)
{
    if (address == 0 || address > kLabelTableEnd)
        return;
    SYMBOL_ENTRY*& slot = g_LabelByAddress[address - 1];
    if (slot == nullptr)
        slot = name;
}

// The lists are threaded through the symbols' list links. A symbol that came in as external
// may already sit in a list of its own; linking it a second time would close a cycle, so only
// names the source defines here are linked.
struct NameLinker {
    SYMBOL_ENTRY* name;
    bool linkable;

    void atHead(std::uint32_t& list) const
    {
        if (!linkable)
            return;
        name->listLink = list;
        list = Asm_Symbol_Ref(name);
    }

    void behind(SYMBOL_ENTRY* anchor) const
    {
        if (!linkable)
            return;
        name->listLink = anchor->listLink;
        anchor->listLink = Asm_Symbol_Ref(name);
    }
};

bool inList(std::uint32_t list, const SYMBOL_ENTRY* entry)
{
    const std::uint32_t ref = Asm_Symbol_Ref(entry);
    // The walk is bounded by the heap's capacity in entries, so a damaged list cannot hang it.
    for (std::uint32_t steps = 0; list != 0 && steps < kvx::kSymbolHeapSize / kSymbolHeadSize;
         ++steps) {
        if (list == ref)
            return true;
        const SYMBOL_ENTRY* e = Asm_Symbol_At(list);
        if (e == nullptr)
            return false;
        list = e->listLink;
    }
    return false;
}

// The register a bit of a chip description belongs to: the register name the description gave
// that address, when it is one (kind 30) and stands in the system-name list, so that a bit
// linked behind it stays reachable from the list's head.
SYMBOL_ENTRY* registerOfBit(std::uint32_t address)
{
    if (address == 0 || address > kLabelTableEnd)
        return nullptr;
    SYMBOL_ENTRY* reg = g_LabelByAddress[address - 1];
    if (reg == nullptr || reg->kind != kvx::kKindRamAddr || !inList(g_SystemNameList, reg))
        return nullptr;
    return reg;
}

void linkSystemBit(const NameLinker& link, std::uint32_t address)
{
    if (SYMBOL_ENTRY* reg = registerOfBit(address))
        link.behind(reg);
    else
        link.atHead(g_SystemNameList);
}

// EQU of a bit of an address below 0x100; returns the kind the name takes.
std::uint8_t equBit(const NameLinker& link, const TOKEN_VALUE& v)
{
    const std::uint32_t address = v.value & 0xFFFF;
    noteBitSymbol(address, bitNumber(v.value), link.name);
    if (g_InChipDescription && isSystemRegister(address)) {
        Chip_Define_Register_Bit(v.value);
        linkSystemBit(link, address);
        return kvx::kKindRamBits;
    }
    if (v.cls == kvx::kKindRamBits) {
        link.atHead(g_NamedBitList);
        return kvx::kKindRamBitsReloc;
    }
    link.atHead(g_RomDataLabelList);
    return g_LibraryMode ? kvx::kKindBitReloc : kvx::kKindBit;
}

// EQU of a register or RAM address below 0x4000; returns the kind the name takes.
std::uint8_t equRegister(const NameLinker& link, const TOKEN_VALUE& v)
{
    if (g_InChipDescription) {
        noteLabelByAddress(v.value, link.name);
        if (!isSystemRegister(v.value))
            return v.cls;
        g_WLimitTarget = registerIndex(v.value);
        g_RegDefined[g_WLimitTarget] |= kRegDefined;
        link.atHead(g_SystemNameList);
        return kvx::kKindRamAddr;
    }
    if (v.cls != kvx::kKindRamAddr)
        return v.cls;
    link.atHead(g_NamedBitList);
    return kvx::kKindRamReloc;
}

// EQU_R (4), EQU_W (8) and EQU_RMW (32) of a bit; returns the kind the name takes.
std::uint8_t attributeBit(const NameLinker& link, const TOKEN_VALUE& v, int attribute)
{
    const std::uint32_t address = v.value & 0xFFFF;
    if (address >= 0x100)
        Asm_Error_Abort(kErrAsmOpt4Format);
    noteBitSymbol(address, bitNumber(v.value), link.name);
    if (!isSystemRegister(address))
        return v.cls;
    const int index = registerIndex(address);
    const int bit = 1 << bitNumber(v.value);
    g_RegDefined[index] |= kRegBitNamed;
    if (attribute == kRegEquR) {
        if (g_RegDefined[index] & kRegEquW)
            Asm_Error_Abort(kErrAsmOpt4Format);
        g_RegReadMask[index] |= bit;
    } else if (attribute == kRegEquW) {
        if (g_RegDefined[index] & kRegEquR)
            Asm_Error_Abort(kErrAsmOpt4Format);
        g_RegWriteMask[index] |= bit;
    } else {
        Asm_Error_Abort(kErrAsmOpt4Format);
    }
    linkSystemBit(link, address);
    return kvx::kKindRamBits;
}

// EQU_R, EQU_W and EQU_RMW of a register; returns the kind the name takes.
std::uint8_t attributeRegister(const NameLinker& link, const TOKEN_VALUE& v, int attribute)
{
    if (v.value > kLabelTableEnd)
        Asm_Error_Abort(kErrAsmOpt4Format);
    noteLabelByAddress(v.value, link.name);
    if (!isSystemRegister(v.value))
        return v.cls;
    g_WLimitTarget = registerIndex(v.value);
    g_RegDefined[g_WLimitTarget] |= attribute;
    link.atHead(g_SystemNameList);
    return kvx::kKindRamAddr;
}

void attributeEqu(SYMBOL_ENTRY* name, int attribute)
{
    if (!g_InChipDescription)
        Asm_Error(kErrNotInSystem);
    const NameLinker link{name, (name->flags & kvx::kSymExternal) == 0};
    const TOKEN_VALUE v = Asm_Read_Typed_Value();
    std::uint8_t kind = 0;
    switch (v.cls) {
    case kvx::kKindRamAddr:
    case kvx::kKindValue:
        kind = attributeRegister(link, v, attribute);
        break;
    case kvx::kKindRamBits:
    case kvx::kKindBit:
        kind = attributeBit(link, v, attribute);
        break;
    case kvx::kKindUndefined:
        return;
    default:
        Asm_Error_Abort(kErrAsmOpt4Format);
    }
    // A name with pending references is reported by the definition itself.
    if (name->kind != kvx::kKindUndefined)
        Asm_Error_Continue(kErrSymbolPredef);
    Asm_Define_Typed_Value(name, kind, v.value);
}

using kvx::tokenIsChar;

}  // namespace

SYMBOL_ENTRY* Asm_Bit_Symbol_At(std::uint32_t address, int bit)
{
    if (address >= 0x100 || bit < 0 || bit > 7)
        return nullptr;
    return g_BitSymbolByAddr[bit * 256 + static_cast<int>(address)];
}

namespace kvx {

void equDirective(SYMBOL_ENTRY* name)
{
    const NameLinker link{name, (name->flags & kSymExternal) == 0};
    TOKEN_VALUE v = Asm_Read_Typed_Value();
    if (v.cls == kKindUndefined)
        return;
    // An error inside the value was reported at the value's own level, which leaves the number
    // 0: the name takes it, as a statement goes on after such an error, instead of drawing a
    // second report of a wrong kind.
    if (v.cls == kKindNumber)
        v.cls = kKindValue;
    // The name the statement defines is the one handed over: the last new name of the pass
    // need not be this statement's when the name was declared earlier.
    if (sameNameNoCase(name->Name(), "ICE_MODE"))
        g_IceModeFlag = v.value != 0 ? 1 : 0;
    if ((v.cls == kKindBit || v.cls == kKindRamBits) && (v.value & 0xFFFF) < 0x100)
        v.cls = equBit(link, v);
    else if ((v.cls == kKindValue || v.cls == kKindRamAddr) && v.value <= kLabelTableEnd)
        v.cls = equRegister(link, v);
    Asm_Assign_Value(name, v, 0);
}

void equRDirective(SYMBOL_ENTRY* name)
{
    attributeEqu(name, kRegEquR);
}

void equWDirective(SYMBOL_ENTRY* name)
{
    attributeEqu(name, kRegEquW);
}

void equRmwDirective(SYMBOL_ENTRY* name)
{
    attributeEqu(name, kRegEquRmw);
}

void wLimitDirective()
{
    if (!g_InChipDescription)
        Asm_Error(kErrNotInSystem);
    if (g_WLimitTarget < 0 || g_WLimitTarget >= kSysRegCount)
        Asm_Error_Abort(kErrAsmOpt4Format);
    const int target = g_WLimitTarget;
    const std::uint32_t high = Asm_Eval_Expr().value;
    g_RegWriteHighInv[target] = static_cast<int>(~high);
    if (!tokenIsChar(','))
        Asm_Error(kErrMissDot);
    const std::uint32_t low = Asm_Eval_Expr().value;
    g_RegWriteLowMask[target] = static_cast<int>(low);
    if ((high & low) != 0)
        Asm_Error_Abort(kErrAsmOpt4Format);
    g_WLimitTarget = -1;
}

void clearBuildDirectivePass()
{
    for (SYMBOL_ENTRY*& slot : g_BitSymbolByAddr)
        slot = nullptr;
    g_SystemNameList = 0;
    g_NamedBitList = 0;
    g_ChipStatementPos = SRC_POS{};
}

}  // namespace kvx
