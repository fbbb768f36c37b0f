// Forward references: the reference pool, per-symbol chains, their walks and patching, the
// report of what stayed undefined, line renumbering and the ROM-label page check.
#include "asm/forward_refs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/symbols.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "services/shell_services.h"

// Owns the slots of all chains. A reference into it is a byte offset counted from 32, so 0 can
// stand for "no slot".
CRefPool g_RefPool;
// Symbol of the latest operand reference, kept so that Asm_Ref_Move_Last_Here can find that
// reference again.
SYMBOL_ENTRY* g_RefSymbol = nullptr;
int g_RefUsedAsRomData = 0;
SYMBOL_ENTRY* g_CurRomLabel = nullptr;
std::uint32_t g_RelocationList = 0;

namespace {

// The operand kind of a DB item that fills the high byte of its word.

// Byte offsets inside a 32-byte slot.
constexpr std::uint32_t kHeadRecord = 16;     // the head's own reference
constexpr std::uint32_t kSecondRecord = 16;   // a continuation slot's second reference

std::uint16_t& linkAt(std::uint8_t* slot, std::uint32_t byteOffset)
{
    return *reinterpret_cast<std::uint16_t*>(slot + byteOffset);
}

// Joins the link halves at the ends of both records. In the last slot of a chain the upper half is
// 0 and the lower one tells whether one or two records are filled; in earlier slots they form the
// next slot's reference, so 0x12340 is stored as 0x2340 at offset 14 and 1 at offset 30.
std::uint32_t combinedLink(std::uint8_t* slot)
{
    return (static_cast<std::uint32_t>(linkAt(slot, 30)) << 16) | linkAt(slot, 14);
}

// Byte 4 is the in-use mark: the 1 in a head's second word, or the operand kind of a continuation
// slot's first record. The bitmap is left alone, so the slot becomes available again when
// RebuildBitmap next runs over its block.
void markSlotFree(std::uint8_t* slot) { slot[4] = 0; }

// Does not return, which lets callers use the pointers they tested without a further branch.
[[noreturn]] void corruptChain() { Asm_Error_Abort(kErrInterError); }

// The result is stored above the operand kind, in the upper 24 bits of a record's kind word.
std::uint32_t currentListingIndex()
{
    return g_ListingState == kvx::kListCapturing ? g_ListCount : kRefNoListing;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The pool

CRefPool::CRefPool() = default;
CRefPool::~CRefPool() = default;

std::uint8_t* CRefPool::AllocateSlots(std::size_t bytes)
{
    return new (std::nothrow) std::uint8_t[bytes];
}

// On failure the list of blocks is unchanged, so the caller can simply try again. Zeroed slots
// have a zero byte 4 and so count as free.
bool CRefPool::NewBlock()
{
    Block block;
    block.slots.reset(m_allocateSlots(kSlotsPerBlock * kSlotSize));
    if (!block.slots) {
        return false;
    }
    std::memset(block.slots.get(), 0, kSlotsPerBlock * kSlotSize);
    std::memset(block.bitmap, 0, sizeof block.bitmap);
    m_blocks.push_back(std::move(block));
    return true;
}

// Derives the bitmap from the in-use bytes, which is how freed slots are picked up. A slot handed
// out by Alloc must therefore get its mark before the next Alloc, or a rebuild would take it for
// free.
std::uint32_t CRefPool::RebuildBitmap(Block& block)
{
    std::uint32_t used = 0;
    std::memset(block.bitmap, 0, sizeof block.bitmap);
    for (std::uint32_t i = 0; i < kSlotsPerBlock; ++i) {
        if (block.slots[i * kSlotSize + 4] != 0) {
            block.bitmap[i / 32] |= 1u << (i % 32);
            ++used;
        }
    }
    return used;
}

// Slots come from the current block until m_used passes its capacity. Then the blocks are searched
// for one with enough room, and a new block is made if there is none. The caller gets a zeroed
// slot and must mark it in use.
std::uint32_t CRefPool::Alloc()
{
    ++m_used;
    if (m_used > kSlotsPerBlock) {
        bool found = false;
        for (std::size_t i = 0; i < m_blocks.size(); ++i) {
            const std::uint32_t used = RebuildBitmap(m_blocks[i]);
            // More than a quarter of the block must be free, so that a scan of the blocks pays for
            // many allocations and is not repeated after a few.
            if (used < kSlotsPerBlock * 3 / 4) {
                m_current = i;
                // The rebuilt count replaces the old one, plus one for the slot about to be taken.
                m_used = used + 1;
                found = true;
                break;
            }
        }
        if (!found) {
            while (!NewBlock()) {
                const int answer = Ide_Message_Box(
                    "Please close some other applications and Press OK.\nInsufficient Memory "
                    "Available",
                    MB_OKCANCEL | MB_ICONWARNING);
                if (answer != IDOK) {
                    m_used = kSlotsPerBlock;
                    Asm_Error_Abort(kErrNewMem);
                }
            }
            m_current = m_blocks.size() - 1;
            m_used = 1;
        }
        m_search = 0;
    }
    Block& block = m_blocks[m_current];
    for (std::uint32_t n = 0; n < kSlotsPerBlock / 32; ++n) {
        // The search starts at the word that gave the last slot and wraps around, so full words at
        // the front are not tested each time.
        const std::uint32_t w = (m_search + n) % (kSlotsPerBlock / 32);
        if (block.bitmap[w] != 0xFFFFFFFFu) {
            std::uint32_t bit = 0;
            while ((block.bitmap[w] & (1u << bit)) != 0) {
                ++bit;
            }
            block.bitmap[w] |= 1u << bit;
            m_search = w;
            const std::uint32_t index = w * 32 + bit;
            std::memset(&block.slots[index * kSlotSize], 0, kSlotSize);
            const auto global = static_cast<std::uint32_t>(m_current * kSlotsPerBlock + index);
            // Slot 0 of the first block gives 32 and slot 5 gives 192; the added one keeps 0 free
            // as the empty reference.
            return (global + 1) * kSlotSize;
        }
    }
    // A block whose bitmap shows no free slot although its count said otherwise: take a new
    // block rather than hand out a slot twice.
    m_used = kSlotsPerBlock;
    return Alloc();
}

void CRefPool::Reset()
{
    // The new generation tells walkAllChains that references stored in symbols before this point
    // no longer name their slots.
    ++m_generation;
    m_blocks.clear();
    m_current = 0;
    // A full count with no blocks sends the next Alloc straight to making one.
    m_used = kSlotsPerBlock;
    m_search = 0;
}

// The low five bits are dropped, so a reference to either record of a slot finds the slot. Values
// below 32 and blocks that do not exist give null.
std::uint8_t* CRefPool::Slot(std::uint32_t ref) const
{
    if (ref < kSlotSize) {
        return nullptr;
    }
    const std::uint32_t global = ref / kSlotSize - 1;
    const std::size_t block = global / kSlotsPerBlock;
    if (block >= m_blocks.size()) {
        return nullptr;
    }
    return &m_blocks[block].slots[(global % kSlotsPerBlock) * kSlotSize];
}

FIXUP_REF* CRefPool::Record(std::uint32_t recordRef) const
{
    // A record sits at the start or in the middle of a slot: 48 is the second half of the slot at
    // 32. Other offsets are refused.
    const std::uint32_t within = recordRef % kSlotSize;
    if (within != 0 && within != 16) {
        return nullptr;
    }
    std::uint8_t* slot = Slot(recordRef - within);
    return slot != nullptr ? reinterpret_cast<FIXUP_REF*>(slot + within) : nullptr;
}

std::uint32_t* CRefPool::SlotWords(std::uint32_t ref) const
{
    return reinterpret_cast<std::uint32_t*>(Slot(ref));
}

// ---------------------------------------------------------------------------------------------
// References and chains

void FIXUP_REF::Apply() { kvx::applyFixup(*this); }

void Asm_Ref_Set_Here_Kind(FIXUP_REF& ref, int operandKind)
{
    ref.address = g_LocationCounter;
    // Operand kind 22 with listing index 5 is stored as 0x516.
    ref.kind = (static_cast<std::uint32_t>(operandKind) & 0xFF) | (currentListingIndex() << 8);
    ref.line = g_CurPos.line;
    ref.file = g_CurPos.file;
    ref.link = 0;
}

void Asm_Ref_Set_Here(FIXUP_REF& ref) { Asm_Ref_Set_Here_Kind(ref, g_OperandKind); }

void Asm_Add_Relocation(const FIXUP_REF& ref, std::uint32_t value)
{
    auto* block = static_cast<std::uint32_t*>(
        Asm_Heap_Push(&g_RelocationList, sizeof(RELOCATION_RECORD)));
    RELOCATION_RECORD record{ref, value};
    // The record goes in behind the block's first word, which stays as Asm_Heap_Push left it.
    std::memcpy(block + 1, &record, sizeof record);
}

namespace {

std::uint32_t allocSlot() { return g_RefPool.Alloc(); }

void fillRecord(FIXUP_REF* record, const FIXUP_REF& ref, std::uint16_t link)
{
    *record = ref;
    record->link = link;
    // The low byte of a continuation slot's second word (its first reference's operand kind)
    // tells the pool that the slot is in use. Kind 0 patches nothing, like kind 5, so it is
    // stored as 5 to keep that mark.
    if ((record->kind & 0xFF) == 0) {
        // The low byte is 0 here, so the 5 goes in without touching the listing index above it.
        record->kind |= 5;
    }
}

}  // namespace

// Appends in constant time through head[3], which names the last record or last continuation slot.
// The first reference goes into the head, the second opens a continuation slot, the third fills
// that slot's other half and the fourth opens another slot. The link of the last record tells
// which step comes next.
void SYMBOL_ENTRY::AddRef(const FIXUP_REF& ref)
{
    if (!HasRefChain()) {
        return;
    }
    if (value == 0) {
        const std::uint32_t h = allocSlot();
        std::uint32_t* words = g_RefPool.SlotWords(h);
        words[0] = 0;
        words[1] = 1;
        words[2] = 0;
        // Word 3 points at the head's own record as long as no continuation slot exists.
        words[3] = h + kHeadRecord;
        fillRecord(g_RefPool.Record(h + kHeadRecord), ref, kRefLinkFilled);
        value = h;
        return;
    }
    std::uint32_t* head = g_RefPool.SlotWords(value);
    if (head == nullptr || (head[1] & 0xFF) == 0) {
        corruptChain();
    }
    FIXUP_REF* last = g_RefPool.Record(head[3]);
    if (last == nullptr) {
        corruptChain();
    }
    auto* lastSlot = reinterpret_cast<std::uint8_t*>(last);
    switch (last->link) {
    case kRefLinkFilled: {
        // A filled link belongs to the head's own record, so head[3] must still point there.
        if (head[3] != value + kHeadRecord) {
            corruptChain();
        }
        const std::uint32_t q = allocSlot();
        head = g_RefPool.SlotWords(value);
        // The first continuation slot is both the start of the list walked from word 2 and its
        // current end.
        head[2] = q;
        head[3] = q;
        std::uint8_t* slot = g_RefPool.Slot(q);
        fillRecord(reinterpret_cast<FIXUP_REF*>(slot), ref, 1);
        linkAt(slot, 30) = 0;
        return;
    }
    case kRefLinkOne:
        last->link = kRefLinkTwo;
        // Link 0 keeps the upper half of the combined link clear, so the slot still reads as the
        // last one. head[3] stays at the slot's start.
        fillRecord(reinterpret_cast<FIXUP_REF*>(lastSlot + kSecondRecord), ref, 0);
        return;
    case kRefLinkTwo: {
        const std::uint32_t q = allocSlot();
        head = g_RefPool.SlotWords(value);
        last = g_RefPool.Record(head[3]);
        lastSlot = reinterpret_cast<std::uint8_t*>(last);
        // The full slot's end mark is overwritten by the new slot's reference, which makes it an
        // inner slot of the chain.
        linkAt(lastSlot, 14) = static_cast<std::uint16_t>(q & 0xFFFF);
        linkAt(lastSlot, 30) = static_cast<std::uint16_t>(q >> 16);
        head[3] = q;
        std::uint8_t* slot = g_RefPool.Slot(q);
        fillRecord(reinterpret_cast<FIXUP_REF*>(slot), ref, 1);
        linkAt(slot, 30) = 0;
        return;
    }
    case kRefLinkReserved:
        // AttachRefHead made this head without a reference, so its own record is used before a
        // continuation slot is opened.
        fillRecord(last, ref, kRefLinkFilled);
        return;
    default:
        corruptChain();
    }
}

// Gives the symbol a chain head that carries a payload, even before it has a reference. An
// existing head keeps its references and has just the payload replaced. The value word must be 0
// or a chain reference on entry.
void SYMBOL_ENTRY::AttachRefHead(std::uint32_t payload)
{
    std::uint32_t* head = value != 0 ? g_RefPool.SlotWords(value) : nullptr;
    if (head == nullptr || (head[1] & 0xFF) == 0) {
        const std::uint32_t h = allocSlot();
        head = g_RefPool.SlotWords(h);
        head[1] = 1;
        head[2] = 0;
        head[3] = h + kHeadRecord;
        FIXUP_REF* first = g_RefPool.Record(h + kHeadRecord);
        *first = FIXUP_REF{};
        // The reserved link makes walks skip this empty record until AddRef fills it.
        first->link = kRefLinkReserved;
        value = h;
    }
    head[0] = payload;
}

// Visits the references in the order they were added and returns the routine's last result, or 0
// if it was not called. A null routine with freeSlots merely releases the chain. The symbol's
// value word is not cleared, so that is left to the caller.
int Asm_Walk_Refs(std::uint32_t headRef, RefRoutine routine, bool freeSlots)
{
    std::uint8_t* head = g_RefPool.Slot(headRef);
    if (head == nullptr || head[4] == 0) {
        return 0;
    }
    int result = 0;
    auto* first = reinterpret_cast<FIXUP_REF*>(head + kHeadRecord);
    if (first->link != kRefLinkReserved && routine != nullptr) {
        result = routine(*first);
    }
    std::uint32_t next = reinterpret_cast<std::uint32_t*>(head)[2];
    // A chain never holds more slots than the pool has; the bound keeps a damaged chain from
    // looping.
    std::size_t budget = g_RefPool.BlockCount() * CRefPool::kSlotsPerBlock;
    while (next != 0 && budget-- > 0) {
        std::uint8_t* slot = g_RefPool.Slot(next);
        if (slot == nullptr) {
            break;
        }
        // The link is read before the routine runs and before the slot is released, so neither can
        // change where the walk goes next.
        const std::uint32_t link = combinedLink(slot);
        if (routine != nullptr) {
            result = routine(*reinterpret_cast<FIXUP_REF*>(slot));
            // Any link other than kRefLinkOne means both halves are filled, whether the slot is
            // the last or leads on to another.
            if (link != kRefLinkOne) {
                result = routine(*reinterpret_cast<FIXUP_REF*>(slot + kSecondRecord));
            }
        }
        if (freeSlots) {
            markSlotFree(slot);
        }
        next = (link == kRefLinkOne || link == kRefLinkTwo) ? 0 : link;
    }
    if (freeSlots) {
        markSlotFree(head);
    }
    return result;
}

int Asm_Apply_Ref(FIXUP_REF& ref)
{
    ref.Apply();
    return 1;
}

int Asm_Apply_Ref_Checked(FIXUP_REF& ref)
{
    const int k = ref.OperandKind();
    if (k >= 109 && k <= 129 && ref.address < kvx::kAddrRecordCount &&
        g_RomWordAttr[ref.address] != 0xFFFF) {
        // Raised but not lowered here, so it covers all references checked since it was last
        // cleared.
        g_RefUsedAsRomData = 1;
    }
    ref.Apply();
    return 1;
}

std::uint32_t Asm_Ref_Head_Payload(std::uint32_t head)
{
    const std::uint32_t* words = g_RefPool.SlotWords(head);
    return words != nullptr ? words[0] : 0;
}

FIXUP_REF* Asm_First_Ref(std::uint32_t headRef)
{
    std::uint8_t* head = g_RefPool.Slot(headRef);
    if (head == nullptr || head[4] == 0) {
        return nullptr;
    }
    auto* first = reinterpret_cast<FIXUP_REF*>(head + kHeadRecord);
    if (first->link != kRefLinkReserved) {
        return first;
    }
    // With no continuation slot, word 2 is 0 and Slot gives null, so a chain that holds a payload
    // alone has no first reference.
    std::uint8_t* slot = g_RefPool.Slot(reinterpret_cast<std::uint32_t*>(head)[2]);
    return slot != nullptr ? reinterpret_cast<FIXUP_REF*>(slot) : nullptr;
}

void SYMBOL_ENTRY::ReportUndefined()
{
    if (!HasRefChain() || value == 0) {
        return;
    }
    // The message is placed at the oldest reference, where the name was first used. A chain
    // without references gives no message but is still released below.
    if (const FIXUP_REF* first = Asm_First_Ref(value)) {
        char text[600];
        std::snprintf(text, sizeof text, "\"%s\" is Undefine !!!", Name());
        g_ErrPos.line = first->line;
        g_ErrPos.file = first->file;
        g_ErrPos.attr = 0;
        g_ErrPos.scope = 0;
        Asm_Report_Text(text);
        g_OutputOk = 0;
        flags |= kvx::kSymReported;
    }
    Asm_Walk_Refs(value, nullptr, true);
    if ((flags & kvx::kSymRelocatable) == 0) {
        // The chain is gone, and 0 makes a later AddRef start a new one.
        value = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Operand references

void Asm_Ref_Operand(SYMBOL_ENTRY* symbol)
{
    g_RefSymbol = symbol;
    int kind = g_OperandKind;
    // A "$" directly behind the name selects a part of the value by replacing the operand kind;
    // small letters work too. With a wrong letter the kind stays as it was.
    if (g_CurChar == '$') {
        Asm_Next_Char();
        switch (std::toupper(static_cast<unsigned char>(g_CurChar))) {
        case 'H': kind = 22; break;
        case 'J': kind = 28; break;
        case 'L': kind = 20; break;
        case 'M': kind = 21; break;
        default:
            Asm_Error_Continue(kErrBadHmlj);
            break;
        }
        // A part patches the low byte of its word: the high byte of a DB word cannot take one.
        if (g_OperandKind == kOperandHighByte)
            Asm_Error_Continue(kErrBadHmlj);
        // Steps over the letter, but leaves a line end or the end of input for the code that reads
        // on.
        if (g_CurChar != -1 && g_CurChar != '\n') {
            Asm_Next_Char();
        }
    }
    FIXUP_REF ref{};
    Asm_Ref_Set_Here_Kind(ref, kind);
    symbol->AddRef(ref);
}

void Asm_Ref_Move_Last_Here()
{
    // Corrects the place of the reference made last, for the symbol noted by Asm_Ref_Operand.
    // Address and listing index are replaced; operand kind, source line, file and link stay.
    if (g_RefSymbol == nullptr || !g_RefSymbol->HasRefChain()) {
        return;
    }
    const std::uint32_t* head = g_RefPool.SlotWords(g_RefSymbol->value);
    if (head == nullptr || (head[1] & 0xFF) == 0) {
        return;
    }
    FIXUP_REF* last = g_RefPool.Record(head[3]);
    // A reserved head record is no reference yet, so there is nothing to move.
    if (last == nullptr || (head[3] == g_RefSymbol->value + kHeadRecord &&
                            last->link == kRefLinkReserved)) {
        return;
    }
    // The last record of a continuation slot is its second one when both are filled.
    if (head[3] % CRefPool::kSlotSize == 0 && last->link == kRefLinkTwo) {
        // With head[3] at 64 and both halves filled, the newest record is the one at 80.
        last = g_RefPool.Record(head[3] + kSecondRecord);
    }
    last->address = g_LocationCounter;
    last->kind = (last->kind & 0xFF) | (currentListingIndex() << 8);
}

// ---------------------------------------------------------------------------------------------
// Line renumbering

namespace {

// The pool generation in which the current symbol table's chains were made (set when the
// table is rewound). Once the pool has been reset again, the value words of those symbols name
// slots that are gone or belong to other chains.
std::uint32_t g_ChainGeneration = 0;

// A walk routine receives nothing but the reference, so these globals carry the arguments of the
// renumbering to it.
int g_RenumberFile = 0;
std::uint32_t g_RenumberFirst = 0;
std::int32_t g_RenumberDelta = 0;
const std::uint32_t* g_RenumberTable = nullptr;
std::uint32_t g_RenumberCount = 0;

int shiftLine(FIXUP_REF& ref)
{
    if (ref.file == g_RenumberFile && ref.line >= g_RenumberFirst) {
        ref.line = static_cast<std::uint32_t>(static_cast<std::int64_t>(ref.line) + g_RenumberDelta);
    }
    return 0;
}

int mapLine(FIXUP_REF& ref)
{
    if (ref.file == g_RenumberFile && ref.line < g_RenumberCount) {
        const std::uint32_t mapped = g_RenumberTable[ref.line];
        if (mapped != 0) {
            ref.line = mapped;
        } else if (ref.line != 0) {
            ref.line = 0xFFFFFFFE;
        }
    }
    return 0;
}

// Walks the chain of every symbol that still has one. After the end of an assembly the pool
// has been reset and the value words name slots that no longer exist, even when later
// allocations have made new blocks: nothing is walked then.
void walkAllChains(RefRoutine routine)
{
    if (!g_RefPool.HasBlocks() || g_RefPool.Generation() != g_ChainGeneration ||
        g_SymbolHash == nullptr) {
        return;
    }
    for (std::uint32_t b = 0; b < kvx::kHashBucketCount; ++b) {
        std::uint32_t ref = g_SymbolHash[b];
        // The bound is the number of symbol heads that could fit in the heap, so a damaged hash
        // chain cannot loop forever.
        for (std::uint32_t guard = 0; ref != 0 && guard < kvx::kSymbolHeapSize / kSymbolHeadSize;
             ++guard) {
            SYMBOL_ENTRY* e = Asm_Symbol_At(ref);
            if (e == nullptr) {
                break;
            }
            // For a symbol without a chain the value word is no pool reference and must not be
            // walked.
            if (e->HasRefChain() && e->value != 0) {
                Asm_Walk_Refs(e->value, routine, false);
            }
            ref = e->hashChain;
        }
    }
}

}  // namespace

void Asm_Shift_Ref_Lines(int file, std::uint32_t firstLine, std::int32_t delta)
{
    g_RenumberFile = file;
    g_RenumberFirst = firstLine;
    g_RenumberDelta = delta;
    walkAllChains(shiftLine);
}

void Asm_Map_Ref_Lines(int file, const std::uint32_t* table, std::uint32_t count)
{
    if (table == nullptr) {
        return;
    }
    g_RenumberFile = file;
    g_RenumberTable = table;
    g_RenumberCount = count;
    walkAllChains(mapLine);
    // The table belongs to the caller and is used just during the walk, so the pointer is not
    // kept.
    g_RenumberTable = nullptr;
}

// ---------------------------------------------------------------------------------------------
// ROM labels

void Asm_Close_Rom_Label(SYMBOL_ENTRY* label)
{
    // A label's extent is known when the next one opens, so the check is made on the previous
    // label. Passing null closes it without opening another.
    if (g_CurRomLabel != nullptr) {
        std::uint32_t a = g_CurRomLabel->value;
        switch (g_CurRomLabel->kind) {
        case kvx::kKindRomData: case kvx::kKindRomDataSet:
        case kvx::kKindRomDataReloc: case kvx::kKindRomDataInternal:
            // For these kinds just the low 16 bits are the address.
            a &= 0xFFFF;
            break;
        default:
            break;
        }
        const std::uint32_t c = g_LocationCounter;
        // The location counter is one past the data, so c - 1 is the last word used, and a < c
        // rules out an empty label. From 0xF0 to a counter of 0x100 stays in one 256-word page; a
        // counter of 0x101 reaches 0x100 and is printed.
        if (a < c && (a >> 8) != ((c - 1) >> 8)) {
            Asm_Print("ROM_Label ( %s ) : range from 0%Xh ~ 0%Xh", g_CurRomLabel->Name(), a, c - 1);
        }
    }
    g_CurRomLabel = label;
}

namespace kvx {

void resetAnonLabels();

void resetForwardRefState()
{
    g_RefPool.Reset();
    g_RefPool.m_allocateSlots = CRefPool::AllocateSlots;
    // Must follow the pool reset, which raises the generation. Taken earlier, the number would not
    // match and walkAllChains would skip the chains made from now on.
    g_ChainGeneration = g_RefPool.Generation();
    g_RefSymbol = nullptr;
    g_RefUsedAsRomData = 0;
    g_CurRomLabel = nullptr;
    g_RelocationList = 0;
    resetAnonLabels();
}

}  // namespace kvx
