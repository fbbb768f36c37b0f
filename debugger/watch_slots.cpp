// The watch slots: names, their references and the entry of Add to Watch.
#include "debugger/watch_slots.h"

#include <algorithm>
#include <iterator>

#include "debugger/symbol_services.h"
#include "platform/ini.h"
#include "platform/paths.h"

// Keeps the watch list as two parallel arrays indexed by slot, where the reference alone tells a
// slot's state: free, named but unresolved, or resolved. Names come in from Add to Watch, which
// resolves them at once, or from the settings file, which leaves them unresolved until
// Dbg_Refresh_Watch_Slots() runs. The Watch page and the text listing then read values through the
// references.
std::string g_WatchNames[kWatchSlots];
// Free is not zero, so each slot needs its own initializer; raising kWatchSlots without adding
// entries would leave the new slots at 0, which does not count as free.
MEM_REF g_WatchRefs[kWatchSlots] = {kMemRefFree, kMemRefFree, kMemRefFree, kMemRefFree,
                                    kMemRefFree, kMemRefFree, kMemRefFree, kMemRefFree,
                                    kMemRefFree, kMemRefFree, kMemRefFree, kMemRefFree,
                                    kMemRefFree, kMemRefFree, kMemRefFree, kMemRefFree};

void Dbg_Set_Watch_Slot(int slot, const std::string& name, MEM_REF ref)
{
    if (slot < 0 || slot >= kWatchSlots)
        return;
    g_WatchNames[slot] = name;
    g_WatchRefs[slot] = ref;
}

void Dbg_Refresh_Watch_Slots()
{
    // Slots that failed to resolve earlier are tried again here, since just the free ones are
    // skipped. The name stays whatever the result.
    for (int i = 0; i < kWatchSlots; ++i)
        if (g_WatchRefs[i] != kMemRefFree)
            g_WatchRefs[i] = Dbg_Watch_Name_Ref(g_WatchNames[i]);
}

void Dbg_Clear_Watch_Slots()
{
    for (int i = 0; i < kWatchSlots; ++i) {
        g_WatchNames[i].clear();
        g_WatchRefs[i] = kMemRefFree;
    }
}

namespace {

constexpr const char* kWatchSection = "WATCH";

std::string watchKey(int slot)
{
    return "VAR" + std::to_string(slot);
}

}  // namespace

bool Dbg_Load_Save_Watch(int load, const std::string& file)
{
    if (load) {
        for (int i = 0; i < kWatchSlots; ++i) {
            const std::string name = kvx::iniGetString(file, kWatchSection, watchKey(i), "");
            // A loaded name gets kMemRefNone and not the free mark, as a refresh would pass over a
            // free slot and the name would not be resolved.
            if (name.empty())
                Dbg_Set_Watch_Slot(i, std::string(), kMemRefFree);
            else
                Dbg_Set_Watch_Slot(i, name, kMemRefNone);
        }
        return true;
    }
    // Removing the section first drops the keys of slots freed since the last save, which would
    // otherwise come back at the next load.
    bool written = kvx::iniDeleteSection(file, kWatchSection);
    // The write stands before && written, so one failed key does not keep the later ones from
    // being tried.
    for (int i = 0; i < kWatchSlots; ++i)
        if (g_WatchRefs[i] != kMemRefFree)
            written = kvx::iniWriteString(file, kWatchSection, watchKey(i), g_WatchNames[i]) &&
                      written;
    return written;
}

bool Dbg_Load_Save_Watch_Option(int load, const std::string& file)
{
    if (load) {
        g_SymbolSearchOptions = kvx::iniGetInt(file, kWatchSection, "OPTION", 0);
        return true;
    }
    // The default needs no key: a project without watches and options keeps no [WATCH] at all,
    // so saving settings nobody changed leaves the file as it was.
    const bool used = std::any_of(std::begin(g_WatchRefs), std::end(g_WatchRefs),
                                  [](MEM_REF ref) { return ref != kMemRefFree; });
    // With options at 0 but a watch in use, OPTION is still written as 0.
    if (g_SymbolSearchOptions == 0 && !used)
        return kvx::iniDeleteKey(file, kWatchSection, "OPTION");
    return kvx::iniWriteString(file, kWatchSection, "OPTION",
                               std::to_string(g_SymbolSearchOptions));
}

void Dbg_Access_Watch(int index, std::int32_t* value, int* operation, std::string* name)
{
    // Index 0x83 is row 3 in column group 1, so slot 3 + 8 = 11. Index 0x100 would give slot 16
    // and is turned away below with status 0.
    const int slot = (index & 0x7F) + 8 * (index >> 7);
    if (*operation != 5 && *operation != 6)
        return;
    if (slot < 0 || slot >= kWatchSlots) {
        *operation = 0;
        return;
    }
    const MEM_REF ref = g_WatchRefs[slot];
    // A write to a free or unresolved slot changes neither the value nor the operation word.
    // Otherwise the caller gets back what Dbg_Write_Ref() returns.
    if (*operation == 6) {
        if (ref != kMemRefFree && ref != kMemRefNone)
            *value = Dbg_Write_Ref(ref, *value);
        return;
    }
    if (ref == kMemRefFree) {
        *operation = 3;
        return;
    }
    // The name is handed over before the unresolved case returns, so that such a slot can still be
    // shown by name. Callers that do not want it pass null.
    if (name != nullptr)
        *name = g_WatchNames[slot];
    if (ref == kMemRefNone) {
        *operation = 4;
        return;
    }
    *value = Dbg_Read_Ref(ref, operation);
}

namespace kvx {

int addWatchName(const std::string& name)
{
    if (name.empty())
        return -1;
    // All slots are searched for the name before a free one is taken. In a single pass, a free
    // slot 0 would take a second copy of a name already held in slot 5. Letter case is ignored.
    for (int i = 0; i < kWatchSlots; ++i)
        if (g_WatchRefs[i] != kMemRefFree && equalsNoCase(g_WatchNames[i], name))
            return i;
    for (int i = 0; i < kWatchSlots; ++i)
        if (g_WatchRefs[i] == kMemRefFree) {
            // A name that does not resolve still takes the slot and can resolve at a later
            // refresh.
            Dbg_Set_Watch_Slot(i, name, Dbg_Watch_Name_Ref(name));
            return i;
        }
    return -1;
}

std::string watchSlotsText()
{
    std::string text;
    for (int i = 0; i < kWatchSlots; ++i) {
        if (g_WatchRefs[i] == kMemRefFree)
            continue;
        std::string value;
        if (g_WatchRefs[i] != kMemRefNone)
            Dbg_Format_Ref_Value(g_WatchRefs[i], &value);
        // The separator goes before a line and not after it, so the text has no trailing newline
        // and free slots leave no blank lines.
        if (!text.empty())
            text += '\n';
        text += std::to_string(i) + ": " + g_WatchNames[i] + " = " + value;
    }
    return text;
}

}  // namespace kvx
