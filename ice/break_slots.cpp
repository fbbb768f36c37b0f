// Break slots: line walks over the per-address source records, the slot masks and the
// placements of line, count and temporary breaks.
#include "ice/break_slots.h"

#include <algorithm>
#include <vector>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "ice/dispatcher.h"
#include "ice/ev_connect.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"

// In the three masks bit n is set while slot n is taken. Bit 0 is never handed out, because slot
// number 0 means no slot to the placing functions.
std::uint64_t g_RangeSlotMask = 0;
std::uint32_t g_CountSlotMask = 0;
std::uint32_t g_CondSlotMask = 0;
// Bits 1 to 15, so fifteen range slots can be taken until another mask is set; the count mask
// below has only bit 1, which leaves a single count slot.
std::uint64_t g_RangeSlotUsable = 0xFFFE;
std::uint32_t g_CountSlotUsable = 2;
std::uint32_t g_RangeSlotStart[64] = {};
std::uint32_t g_RangeSlotEnd[64] = {};
// Number of the next slot of the same line, so that one slot number handed to a caller stands for
// all the blocks of that line.
std::uint8_t g_RangeSlotNext[64] = {};
std::uint32_t g_CountSlotAddr[32] = {};
std::uint32_t g_BreakBlockStart = 0;
std::uint32_t g_BreakBlockEnd = 0;

namespace {

kvx::IceBreakBoard g_Board;

constexpr std::uint8_t kChainEnd = 255;
constexpr std::uint32_t kCondSlotsFull = 0xFFFFFFFEu;
// Set in a returned slot number when a count break got the other kind of slot than its function
// prefers: a count slot from Ice_Set_Sw_Count_Break, a conditional slot from
// Ice_Set_Hw_Count_Break. It makes the number negative as an int.
constexpr int kOtherKindBit = 31;

// The E.V.-board emulator holds the session: the slots and break words are real.
bool onBoard()
{
    return g_IceActive != 0 && g_IceKind == 0;
}

// Addresses from 0 up to the smaller of the code end and the chip's code size; never past the
// records that exist.
std::uint32_t codeLimit()
{
    std::uint32_t limit = std::min<std::uint32_t>(g_CodeEnd, kvx::kAddrRecordCount);
    if (g_CodeSizePtr != nullptr)
        limit = std::min(limit, *g_CodeSizePtr);
    return limit;
}

bool isCodeOf(const SRC_POS& r, int file, int line)
{
    // An attribute above 2 counts as code. Break attributes must stay above 2 as well, since the
    // clearing walks find marked words through this test.
    return r.IsAt(static_cast<std::uint32_t>(line), file) && r.attr > 2;
}

// A run of consecutive addresses of the line that holds code.
struct Block {
    std::uint32_t start;
    std::uint32_t end;
    // May be shorter than the run: addresses 10 to 12 with attributes 3, 1, 3 give start 10, end
    // 12 and code words 10 and 12.
    std::vector<std::uint32_t> code;   // its code words in address order
};

std::vector<Block> blocksOf(int file, int line)
{
    std::vector<Block> blocks;
    const std::uint32_t limit = codeLimit();
    for (std::uint32_t a = 0; a < limit; ++a) {
        const SRC_POS& r = g_AddrSrcPos[a];
        if (!r.IsAt(static_cast<std::uint32_t>(line), file))
            continue;
        Block b{a, a, {}};
        // Advances the outer loop's own index. It stops on the first address that is not of the
        // line, so the outer increment skips nothing that could start a block.
        for (; a < limit && g_AddrSrcPos[a].IsAt(static_cast<std::uint32_t>(line), file); ++a) {
            b.end = a;
            if (g_AddrSrcPos[a].attr > 2)
                b.code.push_back(a);
        }
        // A run without any code word cannot hold a break and is dropped, so an empty result means
        // that the line has no code.
        if (!b.code.empty())
            blocks.push_back(std::move(b));
    }
    return blocks;
}

void setAttr(std::uint32_t address, int attr)
{
    g_AddrSrcPos[address].attr = static_cast<std::uint8_t>(attr);
}

void patchWord(std::uint32_t address, int set)
{
    // Without the board session only the attribute set by the caller marks the break.
    if (!onBoard())
        return;
    if (g_Board.patchBreakWord != nullptr)
        g_Board.patchBreakWord(address, set);
    else
        Ice_Patch_Break_Word(address, set);
}

void markWord(std::uint32_t address, int attr)
{
    setAttr(address, attr);
    patchWord(address, 1);
}

void sendRange(int slot, std::uint32_t address, std::uint32_t end, int set)
{
    if (onBoard() && g_Board.sendBreakRange != nullptr)
        g_Board.sendBreakRange(slot, address, end, set);
}

void sendCount(std::uint32_t address, int count)
{
    if (onBoard() && g_Board.sendCount != nullptr)
        g_Board.sendCount(address, count);
}

template <typename Mask>
int lowestFree(Mask used, Mask usable)
{
    // Starts at 1 so that 0 can report that nothing is free. With slots 1 and 2 taken (used 6) and
    // usable 0xFFFE the result is 3.
    for (int n = 1; n < static_cast<int>(sizeof(Mask) * 8); ++n) {
        const Mask bit = static_cast<Mask>(Mask{1} << n);
        if ((usable & bit) != 0 && (used & bit) == 0)
            return n;
    }
    return 0;
}

int allocRangeSlot(std::uint32_t start, std::uint32_t end)
{
    const int slot = lowestFree(g_RangeSlotMask, g_RangeSlotUsable);
    if (slot == 0)
        return 0;
    g_RangeSlotMask |= std::uint64_t{1} << slot;
    sendRange(slot, start, end, 1);
    // The end is inclusive and every address of the range is marked, not just its code words. The
    // attribute carries the slot number, so the slot can be told from any address in it.
    for (std::uint32_t a = start; a <= end; ++a)
        setAttr(a, kAttrFirstRange + slot);
    g_RangeSlotStart[slot] = start;
    g_RangeSlotEnd[slot] = end;
    g_RangeSlotNext[slot] = kChainEnd;
    return slot;
}

int allocCountSlot()
{
    // Works on g_BreakBlockStart, so the caller must have run Ice_Line_Break_Class or a pending
    // markLineBreaks for this line first. The board learns of the address only through
    // Ice_Load_Break_Counter.
    const int slot = lowestFree(g_CountSlotMask, g_CountSlotUsable);
    if (slot == 0)
        return 0;
    g_CountSlotMask |= 1u << slot;
    if (g_BreakBlockStart < kvx::kAddrRecordCount)
        setAttr(g_BreakBlockStart, kAttrFirstCount + slot);
    g_CountSlotAddr[slot] = g_BreakBlockStart;
    return slot;
}

int allocCondSlot()
{
    // A conditional slot is only a number from 1 to 31. It has no address of its own and reaches
    // the code words as part of the attribute that markLineBreaks writes.
    const int slot = lowestFree(g_CondSlotMask, kCondSlotsFull);
    if (slot != 0)
        g_CondSlotMask |= 1u << slot;
    return slot;
}

// One range slot per block of the line, chained from the last block to the first; on failure
// the slots taken so far are freed again.
int rangeSlotsForLine(int file, int line, int* slot)
{
    int head = kChainEnd;
    for (const Block& b : blocksOf(file, line)) {
        const int n = Ice_Has_Free_Range_Slot() ? allocRangeSlot(b.start, b.end) : 0;
        if (n == 0) {
            if (head != kChainEnd)
                Ice_Clear_Range_Break(head);
            return 0;
        }
        // Three blocks given slots 1, 2 and 3 end up linked 3 to 2 to 1 to kChainEnd, and 3 is
        // returned. Linking at once keeps the chain complete, so a failure at a later block can
        // free it through its head.
        g_RangeSlotNext[n] = static_cast<std::uint8_t>(head);
        head = n;
    }
    if (head == kChainEnd)
        return 0;
    *slot = head;
    return 1;
}

// Writes the attribute into the code words of every block of the line that may be written: on
// the simulator all, on the emulator all when software breaks are allowed, else none. A block
// that may not be written stays pending in g_BreakBlockStart when it is the first and keepSingle
// is set. The number of blocks, 0 on failure (no code, or a block that can be neither).
int markLineBreaks(int file, int line, int attr, bool keepSingle, bool* pending)
{
    *pending = false;
    const std::vector<Block> blocks = blocksOf(file, line);
    const bool writable = !g_IceActive || Ice_Sw_Breaks_Allowed();
    bool failed = blocks.empty();
    for (std::size_t i = 0; i < blocks.size() && !failed; ++i) {
        if (writable) {
            for (const std::uint32_t a : blocks[i].code)
                markWord(a, attr);
        } else if (i == 0 && keepSingle) {
            // Left for the caller, which places a hardware slot on this block. A second block
            // makes the whole call fail, since one pending block is all the caller can take.
            g_BreakBlockStart = blocks[i].start;
            g_BreakBlockEnd = blocks[i].end;
            *pending = true;
        } else {
            failed = true;
        }
    }
    if (!failed)
        return static_cast<int>(blocks.size());
    if (blocks.size() > 1)
        Ice_Clear_Line_Temp_Break(file, line);
    *pending = false;
    return 0;
}

}  // namespace

int Ice_Line_Break_Class(int file, int line)
{
    // The result is 0 for no code, 3 when one slot can cover the line and 2 when it cannot;
    // callers test bit 0. With software breaks allowed, a second code word already gives 2;
    // without them, only a second block does. As a side effect g_BreakBlockStart becomes the first
    // code word, which allocCountSlot then uses.
    int cls = 0;
    for (const Block& b : blocksOf(file, line)) {
        for (std::size_t k = 0; k < b.code.size(); ++k) {
            if (cls == 0) {
                g_BreakBlockStart = b.code[k];
                cls = 3;
                if (!Ice_Sw_Breaks_Allowed())
                    break;   // the rest of the first block fits the same slot
            } else {
                return 2;
            }
        }
    }
    return cls;
}

int Ice_Has_Free_Range_Slot()
{
    // Comparing for equality is enough because lowestFree hands out usable bits only. Away from
    // the board the answer is 0, so callers fall back to break words.
    return onBoard() && g_RangeSlotMask != g_RangeSlotUsable ? 1 : 0;
}

int Ice_Has_Free_Count_Slot()
{
    return onBoard() && g_CountSlotMask != g_CountSlotUsable ? 1 : 0;
}

int Ice_Sw_Breaks_Allowed()
{
    // The flag counts only while an emulator is active; on the simulator break words can always be
    // set.
    return g_IceActive != 0 ? (g_SwBreaksAllowed != 0 ? 1 : 0) : 1;
}

int Ice_Sw_Breaks_Disabled()
{
    return Ice_Sw_Breaks_Allowed() ? 0 : 1;
}

int Ice_Cond_Break_Allowed()
{
    return g_CondSlotMask == kCondSlotsFull ? 0 : Ice_Sw_Breaks_Allowed();
}

int Ice_Set_Hw_Line_Break(int file, int line, int* slot)
{
    bool pending = false;
    if (!Ice_Has_Free_Range_Slot()) {
        if (Ice_Sw_Breaks_Allowed())
            return markLineBreaks(file, line, kAttrBreakWord, false, &pending) > 0 ? 1 : 0;
        *slot = -1;
        return 0;
    }
    // With software breaks allowed a range slot is spent only on a line with a single code word;
    // several words become break words and report slot 0. Otherwise each block needs a range slot
    // of its own.
    if (Ice_Sw_Breaks_Allowed()) {
        std::vector<std::uint32_t> code;
        for (const Block& b : blocksOf(file, line))
            code.insert(code.end(), b.code.begin(), b.code.end());
        if (code.empty())
            return 0;
        if (code.size() == 1) {
            *slot = allocRangeSlot(code[0], code[0]);
            return *slot != 0 ? 1 : 0;
        }
        for (const std::uint32_t a : code)
            markWord(a, kAttrBreakWord);
        *slot = 0;
        return 1;
    }
    return rangeSlotsForLine(file, line, slot);
}

int Ice_Set_Sw_Line_Break(int file, int line, int* slot)
{
    const bool freeRange = Ice_Has_Free_Range_Slot() != 0;
    if (g_IceActive && !Ice_Sw_Breaks_Allowed() && !freeRange)
        return 0;
    *slot = 0;
    bool pending = false;
    if (markLineBreaks(file, line, kAttrBreakWord, freeRange, &pending) == 0)
        return 0;
    // The line is one block that could not be written, so it takes the range slot whose
    // availability was checked above, using the bounds markLineBreaks stored.
    if (pending) {
        *slot = allocRangeSlot(g_BreakBlockStart, g_BreakBlockEnd);
        return *slot != 0 ? 1 : 0;
    }
    return 1;
}

int Ice_Set_Sw_Count_Break(int file, int line, int* slot)
{
    if (Ice_Cond_Break_Allowed()) {
        // Taken before the words are marked because the slot number is part of their attribute; it
        // has to be given back if the marking fails.
        const int n = allocCondSlot();
        bool pending = false;
        const bool freeCount = Ice_Has_Free_Count_Slot() != 0;
        if (n == 0 || markLineBreaks(file, line, kAttrFirstCond + n, freeCount, &pending) == 0) {
            // The test matters: Ice_Free_Cond_Slot(0) would free every conditional slot.
            if (n != 0)
                Ice_Free_Cond_Slot(n);
            return 0;
        }
        if (!pending) {
            *slot = n;
            return 1;
        }
        Ice_Free_Cond_Slot(n);
    } else if (!Ice_Has_Free_Count_Slot() || (Ice_Line_Break_Class(file, line) & 1) == 0) {
        return 0;
    }
    // Count slot 1 is returned as 0x80000001, which tells the caller that it did not get a
    // conditional slot.
    const int n = allocCountSlot();
    if (n == 0)
        return 0;
    *slot = static_cast<int>(static_cast<unsigned>(n) | 1u << kOtherKindBit);
    return 1;
}

int Ice_Set_Hw_Count_Break(int file, int line, int* slot)
{
    // Called before any slot is taken, since it also records the address that allocCountSlot
    // needs.
    const int cls = Ice_Line_Break_Class(file, line);
    if (cls == 0)
        return 0;
    if (Ice_Has_Free_Count_Slot() && (cls & 1) != 0) {
        *slot = allocCountSlot();
        return *slot != 0 ? 1 : 0;
    }
    if (!Ice_Cond_Break_Allowed())
        return 0;
    const int n = allocCondSlot();
    if (n == 0)
        return 0;
    bool pending = false;
    if (markLineBreaks(file, line, kAttrFirstCond + n, false, &pending) == 0) {
        Ice_Free_Cond_Slot(n);
        return 0;
    }
    *slot = static_cast<int>(static_cast<unsigned>(n) | 1u << kOtherKindBit);
    return 1;
}

void Ice_Load_Break_Counter(int count)
{
    // The board gets one less than the count: 5 is sent as 4, while 1, 0 and negative counts are
    // sent as 0. The address is that of the latest placement, so load the counter before placing
    // another break.
    sendCount(g_BreakBlockStart, count > 0 ? count - 1 : 0);
}

void Ice_Clear_Line_Break(int file, int line)
{
    const std::uint32_t limit = codeLimit();
    for (std::uint32_t a = 0; a < limit; ++a) {
        if (!isCodeOf(g_AddrSrcPos[a], file, line))
            continue;
        // Resets the line's code words whatever break they carry, but frees no slot; the slot
        // masks are cleared by the functions that take a slot number.
        setAttr(a, kAttrCodeLine);
        patchWord(a, 0);
    }
}

void Ice_Clear_Range_Break(int slot)
{
    if (!onBoard())
        return;
    // Follows the chain built by rangeSlotsForLine, so passing its head frees all the slots of the
    // line. Numbers outside 1 to 63 do nothing.
    for (int n = slot; n > 0 && n < 64;) {
        g_RangeSlotMask &= ~(std::uint64_t{1} << n);
        sendRange(n, 0, 0, 0);
        for (std::uint32_t a = g_RangeSlotStart[n];
             a <= g_RangeSlotEnd[n] && a < kvx::kAddrRecordCount; ++a)
            setAttr(a, kAttrCodeLine);
        // Read before the link is overwritten, or the rest of the chain would stay taken.
        const int next = g_RangeSlotNext[n];
        g_RangeSlotNext[n] = kChainEnd;
        n = next == kChainEnd ? 0 : next;
    }
}

void Ice_Clear_Count_Break(int slot)
{
    // A number that still carries bit 31 is negative and is ignored here, so the caller must strip
    // that bit first.
    if (!onBoard() || slot <= 0 || slot >= 32)
        return;
    g_CountSlotMask &= ~(1u << slot);
    sendCount(0, 0);
    if (g_CountSlotAddr[slot] < kvx::kAddrRecordCount)
        setAttr(g_CountSlotAddr[slot], kAttrCodeLine);
}

void Ice_Free_Cond_Slot(int slot)
{
    // Slot 0 stands for all conditional slots; negative numbers and those above 31 change nothing.
    if (slot == 0)
        g_CondSlotMask = 0;
    else if (slot > 0 && slot < 32)
        g_CondSlotMask &= ~(1u << slot);
}

void Ice_Reset_Breaks(int clear)
{
    if (clear)
        g_CondSlotMask = 0;
    if (onBoard() && g_Board.resetBreakUnits != nullptr)
        g_Board.resetBreakUnits(clear ? 2 : 0);
    // Without clear only the board's break units are reset, and the slots stay recorded as taken.
    if (!clear)
        return;
    g_RangeSlotMask = 0;
    g_CountSlotMask = 0;
    sendRange(0, 0, 0, 0);
    sendCount(0, 0);
}

int Ice_Set_Line_Temp_Break(int file, int line, int words)
{
    const std::vector<Block> blocks = blocksOf(file, line);
    const bool swAllowed = Ice_Sw_Breaks_Allowed() != 0;
    if (blocks.empty() || (!swAllowed && !g_EvSingleBreak))
        return 0;
    // The pending block is not marked here but left in these two globals. Without words it is just
    // the first address if software breaks are allowed, otherwise the whole first block.
    g_BreakBlockStart = blocks[0].start;
    g_BreakBlockEnd = swAllowed && !words ? blocks[0].start : blocks[0].end;
    bool wrote = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (const std::uint32_t a : blocks[i].code) {
            if (a >= g_BreakBlockStart && a <= g_BreakBlockEnd)
                continue;
            if (words && i > 0) {
                break;   // the block becomes the pending one below
            }
            if (!swAllowed) {
                Ice_Clear_Line_Temp_Break(file, line);
                return 0;
            }
            markWord(a, kAttrBreakWord);
            wrote = true;
        }
        if (words && i > 0) {
            // The pending block moves on to the current one, so the one before it must become
            // break words. After three blocks the first two are marked and the third is pending.
            for (const std::uint32_t a : blocks[i - 1].code)
                markWord(a, kAttrBreakWord);
            wrote = true;
            g_BreakBlockStart = blocks[i].start;
            g_BreakBlockEnd = blocks[i].end;
        }
    }
    // 1 means that the pending block alone covers the line, 2 or more that break words were
    // written too. One block of two code words gives 2 without words, if software breaks are
    // allowed, and 1 with words.
    return wrote ? std::max<int>(2, static_cast<int>(blocks.size())) : 1;
}

void Ice_Clear_Line_Temp_Break(int file, int line)
{
    const std::uint32_t limit = codeLimit();
    for (std::uint32_t a = 0; a < limit; ++a) {
        // Only plain break words are taken back; range, count and conditional breaks on the same
        // line keep their attributes.
        if (isCodeOf(g_AddrSrcPos[a], file, line) && g_AddrSrcPos[a].attr == kAttrBreakWord) {
            setAttr(a, kAttrCodeLine);
            patchWord(a, 0);
        }
    }
}

namespace kvx {

void installIceBreakBoard(const IceBreakBoard& board)
{
    // Members may be null: patchWord then uses Ice_Patch_Break_Word, and the other sends are
    // skipped.
    g_Board = board;
}

void resetBreakSlots()
{
    // Resets only the bookkeeping: the installed board stays, nothing is sent to it and the
    // address records keep their attributes.
    g_RangeSlotMask = 0;
    g_CountSlotMask = 0;
    g_CondSlotMask = 0;
    g_RangeSlotUsable = 0xFFFE;
    g_CountSlotUsable = 2;
    std::fill(std::begin(g_RangeSlotStart), std::end(g_RangeSlotStart), 0u);
    std::fill(std::begin(g_RangeSlotEnd), std::end(g_RangeSlotEnd), 0u);
    std::fill(std::begin(g_RangeSlotNext), std::end(g_RangeSlotNext), kChainEnd);
    std::fill(std::begin(g_CountSlotAddr), std::end(g_CountSlotAddr), 0u);
    g_BreakBlockStart = 0;
    g_BreakBlockEnd = 0;
}

}  // namespace kvx
