// The 16 watch slots of the debugger: a name the user gave and the memory reference it resolved
// to in the last build.
#pragma once

#include <string>

#include "debugger/memory_access.h"

inline constexpr int kWatchSlots = 16;
// The reference of a free slot; a named slot that does not resolve holds kMemRefNone.
inline constexpr MEM_REF kMemRefFree = 0xFFFFFFFFu;

extern std::string g_WatchNames[kWatchSlots];
extern MEM_REF g_WatchRefs[kWatchSlots];

// Stores a name and its reference in a slot (slots outside 0 to 15 are ignored).
void Dbg_Set_Watch_Slot(int slot, const std::string& name, MEM_REF ref);
// Every slot that is not free resolves its name again (when debugging starts).
void Dbg_Refresh_Watch_Slots();
// Every slot becomes free.
void Dbg_Clear_Watch_Slots();

namespace kvx {
// Add to Watch: a name already watched keeps its slot; otherwise the first free slot takes the
// name and its reference. Returns the slot, or -1 when all 16 are used or the name is empty.
int addWatchName(const std::string& name);
// The used slots as lines "slot: name = value" separated by newlines; the value is blank while
// the name does not resolve.
std::string watchSlotsText();
}  // namespace kvx

// The Watch page's access function: index bits 0-6 the row and bit 7 the column group (slot = row
// + 8 x group). A read answers status 3 for a free slot, 4 with the name for one that did not
// resolve, else the value and status of the slot's reference with the slot's name; a write goes
// to a resolved slot's reference.
void Dbg_Access_Watch(int index, std::int32_t* value, int* operation, std::string* name);

// Loads (1) or saves (0) the watch names as VAR0 to VAR15 of section [WATCH] of the settings file:
// a load names every slot whose key has a text (unresolved until debugging starts) and frees the
// others; a save removes the section and writes a key for each slot in use. False when the file
// could not be written.
bool Dbg_Load_Save_Watch(int load, const std::string& file);
// Loads or saves the symbol search's option bits as OPTION of [WATCH] (decimal, default 0); saved
// after the names, whose save removes the section.
bool Dbg_Load_Save_Watch_Option(int load, const std::string& file);
