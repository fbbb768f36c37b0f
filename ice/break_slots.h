// Break slots: turning a source line into the program addresses a run stops at. On the
// simulator a placement only writes the attribute bytes of the per-address source records,
// which the stop test reads; on the E.V.-board emulator it also takes hardware range slots and
// pass-count slots and writes break words, through the board operations of kvx::IceBreakBoard
// (break words by default through the dispatcher's Ice_Patch_Break_Word, ice/dispatcher.h).
//
// Attribute bytes: 3 code without a breakpoint; 5 the temporary break of a run to an address;
// 5 + n inside the block of range slot n (n = 1 to 63); 69 + n the address of pass-count slot
// n; 77 a software break word; 78 + n conditional slot n (n = 1 to 31), the count-trigger row n.
#pragma once

#include <cstdint>

inline constexpr int kAttrCodeLine = 3;
inline constexpr int kAttrTempBreak = 5;
inline constexpr int kAttrFirstRange = 5;
inline constexpr int kAttrFirstCount = 69;
inline constexpr int kAttrBreakWord = 77;
inline constexpr int kAttrFirstCond = 78;

// The slots in use, bit n = slot n; bit 0 is never used.
extern std::uint64_t g_RangeSlotMask;
extern std::uint32_t g_CountSlotMask;
extern std::uint32_t g_CondSlotMask;
// The usable slots of the connected board's E.V. type (slots 1 to 15 and slot 1 until a board
// says otherwise).
extern std::uint64_t g_RangeSlotUsable;
extern std::uint32_t g_CountSlotUsable;
// Per range slot its block and the next slot of the same breakpoint (255 ends the chain); per
// count slot its address.
extern std::uint32_t g_RangeSlotStart[64];
extern std::uint32_t g_RangeSlotEnd[64];
extern std::uint8_t g_RangeSlotNext[64];
extern std::uint32_t g_CountSlotAddr[32];
// g_SwBreaksAllowed (software break words may be used) and g_EvSingleBreak (the board stops on
// entering an address range) are latched by the emulator's connect (ice/ev_connect.h).
// The pending block of the line walks: its first and last address (the first code address of a
// line after Ice_Line_Break_Class, the address a count slot takes). Kept apart from the run
// control's g_IceRunTarget, which stops a running emulator at its address.
extern std::uint32_t g_BreakBlockStart;
extern std::uint32_t g_BreakBlockEnd;

// Questions of the breakpoint dialog.
// 0 when the line has no code; 3 when all its code is one block (with software breaks allowed:
// one single address), 2 when there is more. The first code address goes into g_BreakBlockStart.
int Ice_Line_Break_Class(int file, int line);
// The emulator is active with the E.V. kind and a range (count) slot is free.
int Ice_Has_Free_Range_Slot();
int Ice_Has_Free_Count_Slot();
// Software breaks may be placed: g_SwBreaksAllowed on the emulator, else 1. "Disabled" is its
// negation (on the simulator every breakpoint is a software one).
int Ice_Sw_Breaks_Allowed();
int Ice_Sw_Breaks_Disabled();
// 0 when all conditional slots are in use, else as Ice_Sw_Breaks_Allowed.
int Ice_Cond_Break_Allowed();

// Placing: 1 on success with the slot in *slot. The count forms set bit 31 of the slot when
// the other kind of slot than the name says was used.
int Ice_Set_Hw_Line_Break(int file, int line, int* slot);
int Ice_Set_Sw_Line_Break(int file, int line, int* slot);
int Ice_Set_Hw_Count_Break(int file, int line, int* slot);
int Ice_Set_Sw_Count_Break(int file, int line, int* slot);
// Loads the pass count for g_BreakBlockStart into the board's counter (emulator only).
void Ice_Load_Break_Counter(int count);
// Removing: every code word of the line gets attribute 3 (and its assembled word back on the
// emulator); the chain of range slots from slot; a count slot; a conditional slot (0 all).
void Ice_Clear_Line_Break(int file, int line);
void Ice_Clear_Range_Break(int slot);
void Ice_Clear_Count_Break(int slot);
void Ice_Free_Cond_Slot(int slot);
// Around a clean-up of all breakpoints: with clear every slot becomes free.
void Ice_Reset_Breaks(int clear);

// Run to an address on the emulator: the line's first block becomes the pending run target,
// further blocks break words (when words is set, also the earlier pending one). The number of
// blocks, 0 on failure. The clear form removes the words again.
int Ice_Set_Line_Temp_Break(int file, int line, int words);
void Ice_Clear_Line_Temp_Break(int file, int line);

namespace kvx {

// The board operations a placement on the E.V.-board emulator sends. The emulator's link
// installs them; without them (the simulator) nothing is sent.
struct IceBreakBoard {
    // Programs (set) or clears range slot n with its block; slot 0 switches the unit off.
    void (*sendBreakRange)(int slot, std::uint32_t address, std::uint32_t end, int set) = nullptr;
    // Loads the pass counter for the address.
    void (*sendCount)(std::uint32_t address, int count) = nullptr;
    // Writes the break word (set) or the assembled word back; without it the dispatcher's
    // Ice_Patch_Break_Word writes them.
    void (*patchBreakWord)(std::uint32_t address, int set) = nullptr;
    // Board command 9: the break units cleared (clear) or kept.
    void (*resetBreakUnits)(int clear) = nullptr;
};
void installIceBreakBoard(const IceBreakBoard& board);

// The slots all free and the settings as at start-up (tests).
void resetBreakSlots();

}  // namespace kvx
