// Forward references: pending reference records, the reference pool and the per-symbol chains,
// anonymous labels ("@@:", "@F", "@B" and their named forms) and the ROM-label page check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SYMBOL_ENTRY;
#include "asm/lexer.h"

// One pending reference: where a value is still missing and how it must be encoded.
struct FIXUP_REF {
    std::uint32_t address;   // program word address of the instruction or data
    std::uint32_t kind;      // bits 0-7 operand kind (0 = free), bits 8-31 listing index
    std::uint32_t line;      // source line of the reference
    std::int16_t file;       // source file index of the reference
    std::uint16_t link;      // chain state (see the pool)

    int OperandKind() const { return static_cast<int>(kind & 0xFF); }
    std::uint32_t ListIndex() const { return kind >> 8; }
    // Hands the reference to the fixup routine of its operand kind, which reads the value and
    // kind to apply from g_FixupValue and g_FixupKind.
    void Apply();
};
static_assert(sizeof(FIXUP_REF) == 16, "two references fill half a pool slot each");

// Listing index of a reference made while no listing is captured.
inline constexpr std::uint32_t kRefNoListing = 0xFFFFF0;

// Link-word states.
inline constexpr std::uint16_t kRefLinkFilled = 0;   // the head's reference, last of the chain
inline constexpr std::uint32_t kRefLinkOne = 1;      // continuation slot: first only, chain ends
inline constexpr std::uint32_t kRefLinkTwo = 2;      // continuation slot: both, chain ends
inline constexpr std::uint16_t kRefLinkReserved = 3; // head's reference reserved and empty

// The pool of 32-byte slots from which every reference chain is built. A slot is named by a
// 32-bit reference (a multiple of 32, never 0, 1 or 2); a record inside a slot by the slot's
// reference plus its byte offset (0 or 16).
class CRefPool {
public:
    static constexpr std::uint32_t kSlotsPerBlock = 4096;
    static constexpr std::uint32_t kSlotSize = 32;

    CRefPool();
    ~CRefPool();
    CRefPool(const CRefPool&) = delete;
    CRefPool& operator=(const CRefPool&) = delete;

    // Returns a free slot (zeroed); asks for memory again while a new block cannot be had,
    // and reports error 65 (stopping the assembly) when the user cancels.
    std::uint32_t Alloc();
    // Frees every block and marks the pool full, so the next Alloc starts a new block. Every
    // chain made before is void afterwards.
    void Reset();

    // The 32-byte slot of a reference (or the record at a record reference), or null when the
    // reference names no slot of a live block.
    std::uint8_t* Slot(std::uint32_t ref) const;
    FIXUP_REF* Record(std::uint32_t recordRef) const;
    // Words 0 to 3 of a slot.
    std::uint32_t* SlotWords(std::uint32_t ref) const;

    // Whether chains made since the last Reset can still be walked.
    bool HasBlocks() const { return !m_blocks.empty(); }
    // Counts the Resets: a chain reference is only meaningful in the generation that made it.
    std::uint32_t Generation() const { return m_generation; }
    std::size_t BlockCount() const { return m_blocks.size(); }
    std::uint32_t UsedInBlock() const { return m_used; }

    // Where a new block's slots come from: the bytes asked for, or null when memory is short
    // (the user is then asked to close other programs). Tests put in one that runs short.
    using SlotAllocator = std::uint8_t* (*)(std::size_t bytes);
    static std::uint8_t* AllocateSlots(std::size_t bytes);   // new[], null instead of throwing
    SlotAllocator m_allocateSlots = AllocateSlots;

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> slots;
        std::uint32_t bitmap[kSlotsPerBlock / 32];
    };
    bool NewBlock();
    std::uint32_t RebuildBitmap(Block& block);

    std::vector<Block> m_blocks;
    std::size_t m_current = 0;
    std::uint32_t m_used = kSlotsPerBlock;  // full: the next Alloc looks for a block
    std::uint32_t m_search = 0;
    std::uint32_t m_generation = 0;
};

extern CRefPool g_RefPool;

// The symbol the current operand refers to (its last-written reference can be re-addressed).
extern SYMBOL_ENTRY* g_RefSymbol;

// Set by the checked application when a reference is a ROM-word operand on a tagged word.
extern int g_RefUsedAsRomData;

// The current ROM label (opened by a label in front of DW, DC, DD or INCLUDEBIN), or null.
extern SYMBOL_ENTRY* g_CurRomLabel;

// Relocation records of a relocatable module (g_OptimizeModules): where a module-relative
// address must be added at link time. A heap list (Asm_Heap_Push), newest first; each block
// holds its link word, then a RELOCATION_RECORD.
struct RELOCATION_RECORD {
    FIXUP_REF ref;          // the word to patch and its operand kind
    std::uint32_t value;    // the module-relative address to add
};
extern std::uint32_t g_RelocationList;
void Asm_Add_Relocation(const FIXUP_REF& ref, std::uint32_t value);

// Fills a reference from the location counter, g_CurPos, g_OperandKind and the listing index.
void Asm_Ref_Set_Here(FIXUP_REF& ref);
// The same with an explicit operand kind.
void Asm_Ref_Set_Here_Kind(FIXUP_REF& ref, int operandKind);

// Records that the current operand refers to the symbol; a "$H", "$J", "$L" or "$M" written
// right behind the name chooses operand kind 22, 28, 20 or 21 (another letter: error 25).
void Asm_Ref_Operand(SYMBOL_ENTRY* symbol);

// Moves the last-written reference of g_RefSymbol to the current location counter and
// listing index (for a word emitted later than its operand was parsed).
void Asm_Ref_Move_Last_Here();

// A routine applied to each filled reference of a chain; the walk returns its last result.
using RefRoutine = int (*)(FIXUP_REF& ref);

// Calls the routine (or nothing) on every filled reference of a chain in order and, with
// freeSlots, marks every slot of the chain free.
int Asm_Walk_Refs(std::uint32_t head, RefRoutine routine, bool freeSlots);

// Applies every reference with g_FixupValue / g_FixupKind.
int Asm_Apply_Ref(FIXUP_REF& ref);
// The application used when an EQU number is defined: first notes in g_RefUsedAsRomData a
// ROM-word operand (kinds 109 to 129) on a word that carries an operand tag.
int Asm_Apply_Ref_Checked(FIXUP_REF& ref);

// The payload word of a chain's head (the address a relocatable symbol stands for).
std::uint32_t Asm_Ref_Head_Payload(std::uint32_t head);
// The first filled reference of a chain, or null.
FIXUP_REF* Asm_First_Ref(std::uint32_t head);

// Line renumbering after lines of a source file were inserted or deleted. Both walk only
// chains of a live pool; after the end of an assembly there is nothing to renumber.
// Adds delta to the line of every reference of the file at or after firstLine.
void Asm_Shift_Ref_Lines(int file, std::uint32_t firstLine, std::int32_t delta);
// Replaces the line of every reference of the file that lies inside table[0..count) by its
// new line; a line mapped to 0 becomes 0xFFFFFFFE unless it was 0.
void Asm_Map_Ref_Lines(int file, const std::uint32_t* table, std::uint32_t count);

// Ends the current ROM label (page-crossing message) and makes the given one current.
void Asm_Close_Rom_Label(SYMBOL_ENTRY* label);

// Anonymous labels.
// State of one source file, saved by the input layer when a file frame begins and restored
// when it ends, so anonymous labels never cross file boundaries.
struct ANON_LABEL_STATE {
    std::uint32_t flags;        // bit 0: an "@@:" has been defined in this file
    std::uint32_t lastAddress;  // address of the last "@@:"
    std::uint32_t namedList;    // head of the file's named anonymous labels (symbol ref)
    std::uint32_t pendingMark;  // heap offset of the file's first pending "@F" record
};

// Saves the current file's state into saved and starts a fresh one for a new file.
void Asm_Anon_Begin_File(ANON_LABEL_STATE& saved);
// Ends the file's state (its named labels are discarded) and restores the includer's.
void Asm_Anon_End_File(const ANON_LABEL_STATE& saved);
// End of a file's statements: every "@F" of this file still waiting, plain or named, reports
// error 91 at its own position and is dropped. Nothing when the assembly was stopped.
void Asm_Anon_Report_Pending();

// The "@@" statement: "@@:" or "@@.name:".
void Asm_Anon_Label_Statement();
// An "@F" (forward) or "@B" token in an expression, with an optional ".name"; the result is
// the operand (class 40 value 0 for forward, class 64 with the address for backward).
TOKEN_VALUE Asm_Anon_Reference(bool forward);

namespace kvx {

// Restores every global of the forward-reference machinery, the pool included (tests).
void resetForwardRefState();

// Restores the anonymous-label state of the current file (part of the reset above).
void resetAnonLabels();

// Number of plain "@F" records waiting in the current file (tests and diagnostics).
std::uint32_t pendingForwardCount();

}  // namespace kvx
