// Fixups: the patch of every operand kind, applied to the word of a pending reference when its
// symbol is defined (or when an object module's references are linked), mirrored into the
// listing record of the reference.
#include <cstdint>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/forward_refs.h"
#include "asm/listing.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "services/shell_services.h"

std::uint32_t g_FixupValue = 0;
int g_LinkingModule = 0;

namespace {

constexpr std::uint32_t maskOf(int n)
{
    return (1u << n) - 1;
}

// The low n bits of x read as a signed n-bit number.
constexpr std::uint32_t sext(std::uint32_t x, int n)
{
    x &= maskOf(n);
    return (x & (1u << (n - 1))) ? x - (1u << n) : x;
}

constexpr bool inSignedRange(std::uint32_t v, int n)
{
    const auto s = static_cast<std::int32_t>(v);
    const std::int32_t half = std::int32_t{1} << (n - 1);
    return s >= -half && s <= half - 1;
}

// Saved value of the descriptor kinds 38 to 45, given back by kind 62.
std::uint32_t g_savedFixupValue = 0;

// The words a fixup reads and writes: W at the reference's address and the two after it.
// Words past the ROM image cannot be patched: a reference there only comes from a damaged
// object module and is reported instead of writing outside the image.
struct PatchWords {
    std::uint32_t a;
    std::uint16_t w[3];
};

SRC_POS positionOf(const FIXUP_REF& ref)
{
    SRC_POS pos{};
    pos.line = ref.line;
    pos.file = ref.file;
    return pos;
}

// An error of a fixup at the reference: without position while a module is linked, else at
// the reference's own position. Neither unwinds; the word stays unchanged.
void reportAtRef(int n, const FIXUP_REF& ref)
{
    if (g_LinkingModule)
        Gen_Report_Fixup_Error(n);
    else
        Asm_Error_At(n, positionOf(ref));
}

// Errors 109, 229 and 234 choose by the reference's position instead of the link mode.
void reportByPosition(int n, const FIXUP_REF& ref)
{
    const SRC_POS pos = positionOf(ref);
    if (pos.HasLine())
        Asm_Error_At(n, pos);
    else
        Gen_Report_Fixup_Error(n);
}

bool loadWords(const FIXUP_REF& ref, int count, PatchWords& p)
{
    p.a = ref.address;
    if (p.a >= kvx::kRomWordCount || kvx::kRomWordCount - p.a < static_cast<std::uint32_t>(count)) {
        reportAtRef(kErrOverRange, ref);
        return false;
    }
    for (int i = 0; i < count; ++i)
        p.w[i] = g_RomImage[p.a + i];
    return true;
}

// Stores the patched words and mirrors them into the reference's listing records.
void storeWords(const FIXUP_REF& ref, int count, const PatchWords& p)
{
    for (int i = 0; i < count; ++i)
        g_RomImage[p.a + i] = p.w[i];
    const std::uint32_t index = ref.ListIndex();
    if (!g_ListingWanted || g_LinkingModule || index == kNoListingIndex)
        return;
    for (int i = 0; i < count; ++i) {
        if (index + i < kvx::kListingRecordCount)
            g_ListingRecords[index + i].word = p.w[i];
    }
}

bool requireCode(const FIXUP_REF& ref, int error)
{
    if (kvx::compatIsCode(g_FixupKind))
        return true;
    reportAtRef(error, ref);
    return false;
}

// The fixups that patch an instruction field: the target must be code, then its words are read.
bool loadCodeWords(const FIXUP_REF& ref, int error, int count, PatchWords& p)
{
    return requireCode(ref, error) && loadWords(ref, count, p);
}

// Fields of 16 to 20 bits: bits 16 and up in the low bits of W, bits 0 to 15 in W1.
std::uint32_t splitField(const PatchWords& p, int n)
{
    return (p.w[0] & maskOf(n - 16)) * 65536u + p.w[1];
}

void putSplitField(PatchWords& p, int n, std::uint32_t d)
{
    p.w[0] = static_cast<std::uint16_t>((d >> 16) + (p.w[0] & ~maskOf(n - 16)));
    p.w[1] = static_cast<std::uint16_t>(d & 0xFFFF);
}

// --- families ------------------------------------------------------------------------------------

// Adds x to the word (16-bit wrap).
void wordAdd(const FIXUP_REF& ref, std::uint32_t x)
{
    PatchWords p;
    if (!loadWords(ref, 1, p))
        return;
    p.w[0] = static_cast<std::uint16_t>(p.w[0] + x);
    storeWords(ref, 1, p);
}

// Adds x to the low byte (8-bit wrap), then the immediate check.
void lowByteAdd(const FIXUP_REF& ref, std::uint32_t x)
{
    PatchWords p;
    if (!loadWords(ref, 1, p))
        return;
    p.w[0] = static_cast<std::uint16_t>((p.w[0] & 0xFF00) | ((p.w[0] + x) & 0xFF));
    storeWords(ref, 1, p);
    Gen_Check_Word_Errata(p.w[0], ref);
}

void add32(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadWords(ref, 2, p))
        return;
    const std::uint32_t t = (p.w[0] + p.w[1] * 65536u) + g_FixupValue;
    p.w[0] = static_cast<std::uint16_t>(t);
    p.w[1] = static_cast<std::uint16_t>(t >> 16);
    storeWords(ref, 2, p);
}

void wordAddChecked(const FIXUP_REF& ref)
{
    if (g_FixupValue >= 0x10000)
        return reportAtRef(kErrOver0x10000, ref);
    wordAdd(ref, g_FixupValue);
}

void lowByteAddChecked(const FIXUP_REF& ref)
{
    if (g_FixupValue >= 256)
        return reportAtRef(kErrOver0x100, ref);
    lowByteAdd(ref, g_FixupValue);
}

void highByteAddChecked(const FIXUP_REF& ref)
{
    if (g_FixupValue >= 256)
        return reportAtRef(kErrOver0x100, ref);
    PatchWords p;
    if (!loadWords(ref, 1, p))
        return;
    const std::uint32_t high = ((p.w[0] >> 8) + g_FixupValue) & 0xFF;
    p.w[0] = static_cast<std::uint16_t>((high << 8) | (p.w[0] & 0xFF));
    storeWords(ref, 1, p);
    Gen_Check_Word_Errata(p.w[0], ref);
}

void pageNibble(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 1, p))
        return;
    const std::uint32_t x = (g_FixupValue >> 10) & 0xF0;
    p.w[0] = static_cast<std::uint16_t>((p.w[0] & 0xFF00) | ((p.w[0] + x) & 0xFF));
    storeWords(ref, 1, p);
}

void split16(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolPredef, 2, p))
        return;
    const std::uint32_t v = g_FixupValue;
    const std::uint32_t w = p.w[0];
    const std::uint32_t w1 = p.w[1];
    const std::uint32_t s = (w1 & 0xFF) + v;
    p.w[1] = static_cast<std::uint16_t>((w1 & 0xFF00) + ((w1 + v) & 0xFF));
    p.w[0] = static_cast<std::uint16_t>((w & 0xFF00) + ((w + (s >> 8)) & 0xFF));
    storeWords(ref, 2, p);
}

// n-bit value field: the field plus the value must stay below 2^n.
void nBitValue(const FIXUP_REF& ref, int n, bool immCheck)
{
    PatchWords p;
    if (!loadWords(ref, 1, p))
        return;
    const std::uint32_t d = (p.w[0] & maskOf(n)) + g_FixupValue;
    if (d >= (1u << n))
        return reportAtRef(kErrOverRange, ref);
    p.w[0] = static_cast<std::uint16_t>(d + (p.w[0] & ~maskOf(n)));
    storeWords(ref, 1, p);
    if (immCheck)
        Gen_Check_Word_Errata(p.w[0], ref);
}

// RAM address with its bank part in the word's tag. An untagged word (0xFFFF, which every word
// of this system carries) has bank part 0; only a tag that an object module brought is used as
// it stands. A forward reference is accepted exactly when the same operand written directly
// is: a symbol of any kind the direct check takes as data (RAM addresses included), at an
// address among the system registers, the RAM or the LCD window.
void ramAddress(const FIXUP_REF& ref, int n)
{
    if (!kvx::compatIsData(g_FixupKind))
        return reportByPosition(kErrSymbolData, ref);
    PatchWords p;
    if (!loadWords(ref, 1, p))
        return;
    const bool hasTagSlot = p.a < kvx::kAddrRecordCount;
    const std::uint32_t tag = hasTagSlot ? g_RomWordAttr[p.a] : 0xFFFFu;
    const std::uint32_t bank = tag == 0xFFFFu ? 0 : tag;
    const std::uint32_t d = (p.w[0] & maskOf(n)) + g_FixupValue + (bank << n);
    if (hasTagSlot)
        g_RomWordAttr[p.a] = static_cast<std::uint16_t>(d >> n);
    if (!kvx::ramAddressAccepted(d))
        return reportAtRef(kErrOverRange, ref);
    p.w[0] = static_cast<std::uint16_t>((d & maskOf(n)) + (p.w[0] & ~maskOf(n)));
    storeWords(ref, 1, p);
    Gen_Check_Word_Errata(p.w[0], ref);
}

void absoluteOneWord(const FIXUP_REF& ref, int n)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 1, p))
        return;
    const std::uint32_t d = sext(p.w[0], n) + g_FixupValue;
    if (d >= (1u << n))
        return reportAtRef(kErrJmpOver, ref);
    p.w[0] = static_cast<std::uint16_t>(d + (p.w[0] & ~maskOf(n)));
    storeWords(ref, 1, p);
}

void absoluteTwoWords(const FIXUP_REF& ref, int n)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 2, p))
        return;
    const std::uint32_t d = sext(splitField(p, n), n) + g_FixupValue;
    if (d >= (1u << n))
        return reportAtRef(kErrJmpOver, ref);
    putSplitField(p, n, d);
    storeWords(ref, 2, p);
}

void truncatedOneWord(const FIXUP_REF& ref, int n)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 1, p))
        return;
    p.w[0] = static_cast<std::uint16_t>(((p.w[0] + g_FixupValue) & maskOf(n)) +
                                        (p.w[0] & ~maskOf(n)));
    storeWords(ref, 1, p);
}

void truncatedTwoWords(const FIXUP_REF& ref, int n)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 2, p))
        return;
    putSplitField(p, n, (splitField(p, n) + g_FixupValue) & maskOf(n));
    storeWords(ref, 2, p);
}

// Relative field: the distance from the referring word to the target, plus the constant part
// already in the field.
void relative(const FIXUP_REF& ref, int n)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 1, p))
        return;
    std::uint32_t d = g_FixupValue - p.a;
    if (!inSignedRange(d, n))
        return reportAtRef(kErrOverOJump, ref);
    d += sext(p.w[0], n);
    if (!inSignedRange(d, n))
        return reportAtRef(kErrOverOJump, ref);
    p.w[0] = static_cast<std::uint16_t>((d & maskOf(n)) + (p.w[0] & ~maskOf(n)));
    storeWords(ref, 1, p);
}

void bankLocal15(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 1, p))
        return;
    const std::uint32_t v = g_FixupValue;
    const std::uint32_t bankOfRef = (p.a >> 16) & 0xFF;
    if ((v & 0x8000) == 0 && ((v >> 16) & 0xFF) == bankOfRef) {
        const std::uint32_t d = v + sext(p.w[0] & 0x7FFFu, 15);
        if ((d & 0x8000) == 0 && ((d >> 16) & 0xFF) == bankOfRef) {
            p.w[0] = static_cast<std::uint16_t>((d & 0x7FFF) + (p.w[0] & 0x8000));
            return storeWords(ref, 1, p);
        }
    }
    reportAtRef(kErrJmpOver, ref);
}

void address16(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 1, p))
        return;
    const std::uint32_t d = p.w[0] + g_FixupValue;
    if (d >= 0x10000 || d < p.w[0])
        return reportAtRef(kErrJmpOver, ref);
    p.w[0] = static_cast<std::uint16_t>(d);
    storeWords(ref, 1, p);
}

void address24(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 2, p))
        return;
    const std::uint32_t d = (p.w[0] & 0xFu) * 65536u + p.w[1] + g_FixupValue;
    if (d >= 0x1000000)
        return reportAtRef(kErrJmpOver, ref);
    p.w[0] = static_cast<std::uint16_t>((p.w[0] & 0xFF00) + (d >> 16));
    p.w[1] = static_cast<std::uint16_t>(d & 0xFFFF);
    storeWords(ref, 2, p);
}

void address17(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadCodeWords(ref, kErrSymbolCode, 2, p))
        return;
    const std::uint32_t d = p.w[0] + g_FixupValue + 0x8000u * (p.w[1] & 1u);
    p.w[0] = static_cast<std::uint16_t>(d & 0xFFFF);
    p.w[1] = static_cast<std::uint16_t>((p.w[1] & 0xFFFE) + ((d >> 15) & 1));
    storeWords(ref, 2, p);
}

void split9(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadWords(ref, 1, p))
        return;
    const std::uint32_t v = g_FixupValue;
    const std::uint32_t w = p.w[0];
    const std::uint32_t c = ((v + (w & 0xFF)) >> 8) & 1;
    p.w[0] = static_cast<std::uint16_t>((w & 0xF700) + ((w + v) & 0xFF) +
                                        ((((w >> 11) & 1) ^ c) << 11));
    storeWords(ref, 1, p);
}

void countField(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadWords(ref, 2, p))
        return;
    std::uint32_t c = g_FixupValue >> 16;
    if ((p.w[0] & 0xF800) == 0xC800)
        c <<= 8;
    else if ((p.w[0] & 0xF000) == 0xD000)
        c <<= 9;
    else if (p.w[1] == 0x0414 && p.w[0] < 0x800)
        c <<= 5;
    p.w[0] = static_cast<std::uint16_t>(p.w[0] | c);
    storeWords(ref, 1, p);
}

void bit17Flag(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadWords(ref, 1, p))
        return;
    p.w[0] = static_cast<std::uint16_t>(p.w[0] | (((g_FixupValue >> 17) & 1) << 8));
    storeWords(ref, 1, p);
}

// 6-bit forward distance. Reported at the reference like every other fixup error: the patch
// runs where the symbol is defined (or while a module is linked), far from the referring
// statement, so abandoning the current statement would cut short the walk of the references.
void forward6(const FIXUP_REF& ref)
{
    PatchWords p;
    if (!loadWords(ref, 1, p))
        return;
    const std::uint32_t v = g_FixupValue;
    if ((p.w[0] & 0x3Fu) + v - p.a >= 64)
        return reportAtRef(kErrOverRange, ref);
    p.w[0] = static_cast<std::uint16_t>((p.w[0] & 0xFFC0) + ((p.w[0] + v) & 0x3F));
    storeWords(ref, 1, p);
}

void b0movImmediate(const FIXUP_REF& ref)
{
    if ((g_FixupValue & 0xFE) == 0xE6)
        return reportByPosition(kErrBugB0Mov86, ref);
    nBitValue(ref, 8, false);
}

void b0xchAddress(const FIXUP_REF& ref)
{
    if (g_FixupValue >= 128)
        return reportByPosition(kErrBugB0Xch80Ff, ref);
    nBitValue(ref, 8, false);
}

// Kinds 30 to 45 are driven by eight field descriptors that nothing in this system sets, so
// they change no word; kinds 38 to 45 keep the value, which kind 62 gives back.
void descriptorField(int kind)
{
    if (kind >= 38 && kind <= 45)
        g_savedFixupValue = g_FixupValue;
    else if (kind == 62)
        g_FixupValue = g_savedFixupValue;
}

}  // namespace

namespace kvx {

void applyFixupKind(int kind, FIXUP_REF& ref)
{
    const std::uint32_t v = g_FixupValue;
    if (kind >= 109 && kind <= 121)
        return nBitValue(ref, kind - 105, true);
    if (kind >= 122 && kind <= 130)
        return ramAddress(ref, kind - 114);
    if (kind >= 84 && kind <= 91)
        return absoluteOneWord(ref, kind - 76);
    if (kind >= 92 && kind <= 96)
        return absoluteTwoWords(ref, kind - 76);
    if (kind >= 97 && kind <= 99)
        return truncatedOneWord(ref, kind - 84);
    if (kind >= 100 && kind <= 104)
        return truncatedTwoWords(ref, kind - 84);
    if (kind >= 71 && kind <= 83)
        return relative(ref, kind - 67);
    if ((kind >= 30 && kind <= 45) || kind == 62)
        return descriptorField(kind);
    switch (kind) {
    case 19:
    case 23: return wordAdd(ref, v);
    case 24: return wordAdd(ref, v >> 16);
    case 20: return lowByteAdd(ref, v);
    case 21: return lowByteAdd(ref, v >> 8);
    case 22: return lowByteAdd(ref, v >> 16);
    case 25: return add32(ref);
    case 26: return wordAddChecked(ref);
    case 27:
    case 108:
    case 133: return lowByteAddChecked(ref);
    case 134: return highByteAddChecked(ref);
    case 28: return pageNibble(ref);
    case 29: return split16(ref);
    case 63: return split9(ref);
    case 64: return bankLocal15(ref);
    case 65: return address16(ref);
    case 66: return address24(ref);
    case 67: return address17(ref);
    case 68: return countField(ref);
    case 69: return bit17Flag(ref);
    case 105:
    case 106: return forward6(ref);
    case 131: return b0movImmediate(ref);
    case 132: return b0xchAddress(ref);
    default: return;   // 0 to 18, 46 to 61, 70, 107: no fixup
    }
}

}  // namespace kvx
