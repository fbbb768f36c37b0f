// Program words the user changes during a debug session: each changed address keeps the word it
// held before its first change, and the session's end (and every connect) puts those words back,
// so that a change never outlives the session. Also the source line of a program address shown
// from the register bar, and the renumbering of a saved file's lines in the build's records.
#pragma once

#include <cstdint>

#include "asm/arena.h"

// At most 128 pairs (program address, saved word) in 256 ints; g_RomPatchCount counts the ints.
inline constexpr int kRomPatchInts = 256;
extern std::int32_t g_RomPatches[kRomPatchInts];
extern int g_RomPatchCount;

// The ROM Code page's write of program address n: the word becomes *value (the emulator's copy
// too while it runs the session). Nothing while a run is busy; beyond the chip's ROM *value
// becomes 0 and nothing is written; a 129th address shows "Too much ROM Code be changed" and
// keeps its word. Writing an address's saved word back takes it off the list.
void Dbg_Patch_Rom_Word(std::uint32_t address, std::int32_t* value);
// Whether the address stands in the list (the page then shows its word as changed).
bool Dbg_Rom_Word_Patched(std::uint32_t address);
// Puts the saved words back into the ROM image while a session is open (the emulator keeps its
// copy until the next full download) and empties the list; a list that was not empty makes the
// next connect download again and the next run command connect again.
void Dbg_Restore_Rom_Patches();

// Shows the source line of a program address held in a register pair: g_ShownRomPos becomes its
// record; when the word before it lies at most four lines earlier in the same file, the editor
// shows that earlier line (the margin mark stays at the address's own line).
void Dbg_Show_Rom_Source(std::uint32_t address);

namespace kvx {
// Empties the list.
void resetRomPatches();
}  // namespace kvx
