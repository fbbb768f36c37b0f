// The source breakpoints: toggling, placement on the target, the editor's marks, the name list
// and its compaction, and the breakpoints' share of the project file.
#include "debugger/breakpoint_services.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/source_files.h"
#include "debugger/breakpoints.h"
#include "debugger/editor_breakpoints.h"
#include "ice/break_slots.h"
#include "ice/dispatcher.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/editor_services.h"
#include "services/shell_services.h"

namespace {

// Keeps the source breakpoints in the packed entries of g_Breakpoints and their file names in
// g_BreakFiles, and carries changes to the emulator through the Ice_ calls. An entry names its
// file by list position, and that position leads to the source index used for placement. The
// setters change only the table, so callers unplace before they alter the kind or line of a placed
// breakpoint and place it again afterwards. A build refreshes the source indexes, which placement
// relies on. Loading and saving turn the entries into numbered items of the project file.
constexpr std::uint32_t kFieldMask = 0xFFF;
constexpr int kLineShift = 12;
constexpr std::uint32_t kEnabled = 1;
constexpr std::uint32_t kHardware = 2;
constexpr int kTypeShift = 2;
// Word 2 holds the flags, the type, the source index in bits 4 to 15, the slot and the count. The
// source index does not belong to the entry's own breakpoint but to the file name at the same
// position of g_BreakFiles; whoever rewrites word 2 must keep these bits.
constexpr int kSourceIndexShift = 4;
constexpr int kSlotShift = 16;
constexpr int kCountShift = 24;
constexpr int kNewCount = 2;
// Set in the slot result of a count break when the emulator used the other kind than the one asked
// for.
constexpr std::uint32_t kOtherKindBit = 1u << 31;
constexpr int kCountTrigger = 1;

// Reads (load 1) or writes (load 0) the name list; while it is null, loading and saving leave the
// list out.
void (*g_FileListIo)(int load, std::vector<std::string>& list, const char* section) = nullptr;

BREAKPOINT_ENTRY& entry(int i)
{
    return g_Breakpoints[i];
}

bool validIndex(int i)
{
    return i >= 0 && i < kBreakpointCount;
}

// The line alone decides; a freed entry may still carry a name, flags and a count.
bool inUse(int i)
{
    return validIndex(i) && (entry(i).words[0] >> kLineShift) != 0;
}

// A 12-bit field read as signed.
int signed12(std::uint32_t v)
{
    v &= kFieldMask;
    // Bit 11 is the sign: 0xFFF becomes 4095 - 4096 = -1, which is how a missing source index
    // survives its 12 bits.
    return (v & 0x800) != 0 ? static_cast<int>(v) - 0x1000 : static_cast<int>(v);
}

// Stores the source index of the name at this position; the breakpoint that shares the entry keeps
// its flags, slot and count.
void setSourceIndexAt(int position, int sourceIndex)
{
    if (!validIndex(position))
        return;
    std::atomic<std::uint32_t>& w = entry(position).words[2];
    w = (w & ~(kFieldMask << kSourceIndexShift)) |
        (static_cast<std::uint32_t>(sourceIndex) & kFieldMask) << kSourceIndexShift;
}

void setLine(int i, std::uint32_t line)
{
    std::atomic<std::uint32_t>& w = entry(i).words[0];
    w = (w & kFieldMask) | line << kLineShift;
}

void setSavedLine(int i, std::uint32_t line)
{
    std::atomic<std::uint32_t>& w = entry(i).words[1];
    w = (w & kFieldMask) | line << kLineShift;
}

// Only the low byte is kept, so the bits above it in an emulator result must be evaluated before
// this call.
void setSlotByte(int i, int slot)
{
    std::atomic<std::uint32_t>& w = entry(i).words[2];
    w = (w & ~(0xFFu << kSlotShift)) | (static_cast<std::uint32_t>(slot) & 0xFF) << kSlotShift;
}

void setFlag(int i, std::uint32_t flag, bool on)
{
    std::atomic<std::uint32_t>& w = entry(i).words[2];
    if (on)
        w |= flag;
    else
        w &= ~flag;
}

int slotOf(int i)
{
    return static_cast<int>((entry(i).words[2] >> kSlotShift) & 0xFF);
}

// The comparison ignores case, so two spellings of a path share one name.
int findName(const std::string& path)
{
    for (std::size_t k = 0; k < g_BreakFiles.size(); ++k)
        if (kvx::equalsNoCase(g_BreakFiles[k], path))
            return static_cast<int>(k);
    return -1;
}

bool buildCurrent()
{
    return g_ProjectChangeCount == 0;
}

// The code range: 0 up to the smaller of the code end and the chip's code size.
std::uint32_t codeLimit()
{
    // Bounds the loops over the address records, so a large code end cannot lead them past
    // kAddrRecordCount.
    std::uint32_t limit = std::min<std::uint32_t>(g_CodeEnd, kvx::kAddrRecordCount);
    if (g_CodeSizePtr != nullptr)
        limit = std::min(limit, *g_CodeSizePtr);
    return limit;
}

void startRow(int row, int i)
{
    // A row outside the trigger table is ignored; a valid one receives the entry's index.
    if (row >= 0 && row < kTriggerRowCount)
        g_TriggerRows[row] = static_cast<std::uint32_t>(i) & 0xFFFF;
}

// Every breakpoint attribute in the code range back to "code without a breakpoint"; on the
// emulator the words with break words get their assembled words back.
void resetBreakAttributes(bool restoreWords)
{
    const std::uint32_t limit = codeLimit();
    for (std::uint32_t a = 0; a < limit; ++a) {
        SRC_POS& r = g_AddrSrcPos[a];
        if (r.attr <= kAttrCodeLine)
            continue;
        if (restoreWords && g_IceActive && r.attr >= kAttrBreakWord)
            Ice_Patch_Break_Word(a, 0);
        r.attr = kAttrCodeLine;
    }
}

void zeroTable()
{
    // Names and entries go together: the source indexes of the names lie in the entries and the
    // entries point into the list.
    for (BREAKPOINT_ENTRY& e : g_Breakpoints)
        for (std::atomic<std::uint32_t>& w : e.words)
            w = 0;
    g_BreakFiles.clear();
}

// Six numbers joined by '_' as the project file stores a breakpoint.
bool parseItem(const std::string& text, int v[6])
{
    // The %n at the end is not counted in sscanf's result, so six still means six numbers; it
    // tells where they ended, and only blanks may follow.
    int used = 0;
    if (std::sscanf(text.c_str(), "%d_%d_%d_%d_%d_%d%n", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &used) != 6)
        return false;
    return text.find_first_not_of(" \t", static_cast<std::size_t>(used)) == std::string::npos;
}

void loadBreakpoints(const std::string& file)
{
    zeroTable();
    if (g_FileListIo != nullptr)
        g_FileListIo(1, g_BreakFiles, "BREAKFILE");
    // A hand-edited list longer than the table's names keeps only the names that fit; the
    // breakpoints of the others are skipped as naming no file.
    if (g_BreakFiles.size() > static_cast<std::size_t>(kBreakFileCount))
        g_BreakFiles.resize(kBreakFileCount);
    // Set before the entries are filled; the loop below preserves these bits when it writes word
    // 2.
    for (std::size_t k = 0; k < g_BreakFiles.size(); ++k)
        setSourceIndexAt(static_cast<int>(k), Gen_Source_File_Index(g_BreakFiles[k]));
    g_BreakpointsChanged = 0;
    int filled = 0;
    // n walks the stored items and filled the accepted ones, so a rejected item leaves no gap in
    // the table. The first missing number ends the list.
    for (int n = 0; filled < kBreakpointCount; ++n) {
        const std::string value =
            kvx::iniGetString(file, "BREAKPOINT", "ITEM_" + std::to_string(n), "");
        if (value.empty())
            break;
        int v[6] = {};
        if (!parseItem(value, v))
            continue;
        const int name = v[0], line = v[1], count = v[4], type = v[5];
        // Rejects what the packed fields cannot hold or name: the line must fit 20 bits and a
        // count trigger needs 2 to 256.
        if (name < 0 || name >= static_cast<int>(g_BreakFiles.size()) || line <= 0 ||
            line >= (1 << 20) || (type != 0 && type != 1) || count > 256 ||
            (type == kCountTrigger && count < 2))
            continue;
        bool duplicate = false;
        // Of several items for one file and line the first one wins.
        for (int k = 0; k < filled && !duplicate; ++k)
            duplicate = Dbg_Break_Name_Index(k) == name && Dbg_Break_Line(k) == line;
        if (duplicate)
            continue;
        const bool hardware = v[3] != 0;
        // A single break keeps the new breakpoint's count, as the dialog shows it.
        const int kept = type == kCountTrigger ? count : std::max(count, kNewCount);
        BREAKPOINT_ENTRY& e = entry(filled);
        e.words[0] = static_cast<std::uint32_t>(name) | static_cast<std::uint32_t>(line)
                                                              << kLineShift;
        setSavedLine(filled, static_cast<std::uint32_t>(line));
        // Nothing is placed here, so the slot is only a start value, 0xFF for hardware and 0 for
        // software, until a placement stores the real one. The item "0_12_-1_0_2_0" gives
        // 0x02000001 plus the source index bits; a count of 256 is stored as 0.
        e.words[2] = (e.words[2] & (kFieldMask << kSourceIndexShift)) |
                     (v[2] != 0 ? kEnabled : 0) | (hardware ? kHardware : 0) |
                     static_cast<std::uint32_t>(type) << kTypeShift |
                     (hardware ? 0xFFu : 0u) << kSlotShift |
                     (static_cast<std::uint32_t>(std::min(kept, 256)) & 0xFF) << kCountShift;
        ++filled;
    }
}

void saveBreakpoints(const std::string& file)
{
    // Compacting renumbers the names, so it must run before the list and the items that refer to
    // it are written.
    Dbg_Compact_Break_Files();
    if (g_FileListIo != nullptr)
        g_FileListIo(0, g_BreakFiles, "BREAKFILE");
    std::vector<std::string> lines;
    for (int i = 0; i < kBreakpointCount; ++i) {
        if (!inUse(i))
            continue;
        char value[96];
        // The order is name, line, enabled, hardware, count, type, as loadBreakpoints reads it;
        // the flags are written as -1 or 0 and read as non-zero or zero.
        std::snprintf(value, sizeof value, "%d_%d_%d_%d_%d_%d", Dbg_Break_Name_Index(i),
                      Dbg_Break_Line(i), Dbg_Break_Enabled(i) ? -1 : 0,
                      Dbg_Break_Hardware(i) ? -1 : 0, Dbg_Breakpoint_Count(entry(i)),
                      Dbg_Break_Type(i));
        // Numbered by the lines written and not by table index, since a gap would end the loading
        // early.
        lines.push_back("ITEM_" + std::to_string(lines.size()) + "=" + value);
    }
    // Deleted first, so that items of a longer earlier list do not remain and an empty table
    // leaves no section.
    kvx::iniDeleteSection(file, "BREAKPOINT");
    if (!lines.empty())
        kvx::iniWriteSection(file, "BREAKPOINT", lines);
}

}  // namespace

// An invalid index answers 0 like a free entry, so callers can test both at once.
int Dbg_Break_Line(int index)
{
    return validIndex(index) ? static_cast<int>(entry(index).words[0] >> kLineShift) : 0;
}

int Dbg_Break_Name_Index(int index)
{
    return validIndex(index) ? signed12(entry(index).words[0]) : -1;
}

int Dbg_Break_Enabled(int index)
{
    return validIndex(index) && (entry(index).words[2] & kEnabled) != 0 ? 1 : 0;
}

int Dbg_Break_Hardware(int index)
{
    return validIndex(index) && (entry(index).words[2] & kHardware) != 0 ? 1 : 0;
}

int Dbg_Break_Type(int index)
{
    return validIndex(index) ? static_cast<int>((entry(index).words[2] >> kTypeShift) & 3) : 0;
}

// Takes a position in the name list, not a breakpoint index; a name position of -1 is passed
// through as -1.
int Dbg_Break_File_Source_Index(int position)
{
    return validIndex(position) ? signed12(entry(position).words[2] >> kSourceIndexShift) : -1;
}

std::string Dbg_Break_File(int index)
{
    const int name = Dbg_Break_Name_Index(index);
    return name >= 0 && name < static_cast<int>(g_BreakFiles.size())
               ? g_BreakFiles[static_cast<std::size_t>(name)]
               : std::string();
}

// Changes the flag alone; placing or clearing the break on the target is left to the caller.
void Dbg_Set_Break_Enabled(int index, bool on)
{
    if (validIndex(index))
        setFlag(index, kEnabled, on);
    g_BreakpointsChanged = 1;
}

void Dbg_Set_Break_Hardware(int index, bool on)
{
    if (validIndex(index))
        setFlag(index, kHardware, on);
    g_BreakpointsChanged = 1;
}

// A placed breakpoint must be unplaced before this call, because its type decides how it is
// cleared.
void Dbg_Set_Break_Type(int index, int type)
{
    if (!validIndex(index))
        return;
    std::atomic<std::uint32_t>& w = entry(index).words[2];
    w = (w & ~(3u << kTypeShift)) | (static_cast<std::uint32_t>(type) & 3) << kTypeShift;
    g_BreakpointsChanged = 1;
}

void Dbg_Set_Break_Count(int index, int count)
{
    if (!validIndex(index) || count < 2 || count > 256)
        return;
    std::atomic<std::uint32_t>& w = entry(index).words[2];
    // Eight bits hold the count: 17 becomes 0x11 in the top byte and 256 becomes 0.
    w = (w & ~(0xFFu << kCountShift)) | (static_cast<std::uint32_t>(count) & 0xFF) << kCountShift;
    g_BreakpointsChanged = 1;
}

// Clears only the line. The name stays, so the file's marks can still be renewed, and so does the
// source index, which may serve another breakpoint's file.
void Dbg_Free_Breakpoint(int index)
{
    if (validIndex(index))
        setLine(index, 0);
    g_BreakpointsChanged = 1;
}

// Concerns software count triggers only; other entries have no trigger row to start again.
void Dbg_Restart_Break_Row(int index)
{
    if (inUse(index) && !Dbg_Break_Hardware(index) && Dbg_Break_Type(index) == kCountTrigger)
        startRow(slotOf(index), index);
}

bool Dbg_Build_Current()
{
    return buildCurrent();
}

void Dbg_Install_Break_File_List_Io(void (*io)(int load, std::vector<std::string>& list,
                                               const char* section))
{
    g_FileListIo = io;
}

// ---- Toggle ----------------------------------------------------------------------------------

int Dbg_Toggle_Breakpoint(const char* path, int line, int* number, int modified)
{
    // F9 is greyed while a run is busy; a call that comes anyway changes nothing.
    if (g_RunBusy != 0 || path == nullptr || line <= 0 || line >= (1 << 20))
        return -1;
    const bool current = buildCurrent();
    // The caller's number is one-based, so 0 becomes -1 and leads to the search for a free entry.
    int i = *number - 1;
    int name = -1;
    bool isNew = true;
    if (inUse(i)) {
        // An enabled breakpoint is removed, and its target break is cleared while the line is
        // still known. A disabled one goes on below and is set afresh under its old name.
        if (Dbg_Break_Enabled(i)) {
            if (current)
                Dbg_Unplace_Breakpoint(i);
            setLine(i, 0);
            g_BreakpointsChanged = 1;
            return 1;
        }
        name = Dbg_Break_Name_Index(i);
        isNew = false;
    } else {
        i = 0;
        while (i < kBreakpointCount && inUse(i))
            ++i;
        if (i == kBreakpointCount)
            return 2;
        name = findName(path);
        if (name < 0) {
            // Names without breakpoints stay in the list until it is full; only if compacting
            // frees no position is the toggle refused with 2.
            if (static_cast<int>(g_BreakFiles.size()) >= kBreakFileCount &&
                Dbg_Compact_Break_Files() >= kBreakFileCount)
                return 2;
            g_BreakFiles.emplace_back(path);
            name = static_cast<int>(g_BreakFiles.size()) - 1;
            setSourceIndexAt(name, Gen_Source_File_Index(path));
        }
    }
    // Without a current build this value alone decides the new breakpoint's kind: non-zero makes
    // it hardware.
    int slot = Ice_Sw_Breaks_Disabled();
    if (current) {
        const int source = Dbg_Break_File_Source_Index(name);
        // On failure a slot of -1 is answered like a full table (2). Otherwise a new breakpoint is
        // refused with 3, while an existing disabled one is freed and reported as removed (1).
        if (source < 0 || !Ice_Set_Hw_Line_Break(source, line, &slot)) {
            if (slot == -1)
                return 2;
            if (isNew)
                return 3;
            setLine(i, 0);
            return 1;
        }
    }
    BREAKPOINT_ENTRY& e = entry(i);
    e.words[0] = (static_cast<std::uint32_t>(name) & kFieldMask) |
                 static_cast<std::uint32_t>(line) << kLineShift;
    // For a modified file the saved line is 0, so mode 3 of Dbg_Move_Break_Line later frees the
    // entry.
    setSavedLine(i, modified ? 0u : static_cast<std::uint32_t>(line));
    // The mask keeps the source index of the name at this position. The type bits become 0, so
    // setting a disabled count trigger again makes it a single break with count 2.
    e.words[2] = (e.words[2] & (kFieldMask << kSourceIndexShift)) | kEnabled |
                 (slot != 0 ? kHardware : 0) | (static_cast<std::uint32_t>(slot) & 0xFF)
                                                   << kSlotShift |
                 static_cast<std::uint32_t>(kNewCount) << kCountShift;
    *number = i + 1;
    g_BreakpointsChanged = 1;
    return 0;
}

// Takes the one-based number; an invalid or disabled breakpoint has its own icon, and disabled
// software breaks show every enabled one as hardware.
int Dbg_Breakpoint_Icon(int numberPlusOne)
{
    const int i = numberPlusOne - 1;
    if (!validIndex(i) || !Dbg_Break_Enabled(i))
        return 364;
    return Dbg_Break_Hardware(i) || Ice_Sw_Breaks_Disabled() ? 365 : 362;
}

// ---- Placement -------------------------------------------------------------------------------

bool Dbg_Place_Breakpoint(int i)
{
    // On each failure the entry is left as it was; disabling it is up to the caller. The enabled
    // flag is not looked at.
    if (!inUse(i))
        return false;
    const int source = Dbg_Break_File_Source_Index(Dbg_Break_Name_Index(i));
    const int line = Dbg_Break_Line(i);
    if (source < 0)
        return false;
    const bool hardware = Dbg_Break_Hardware(i) != 0;
    int slot = 0;
    if (Dbg_Break_Type(i) == 0) {
        if (!(hardware ? Ice_Set_Hw_Line_Break(source, line, &slot)
                       : Ice_Set_Sw_Line_Break(source, line, &slot)))
            return false;
        setSlotByte(i, slot);
        // For a single break slot 0 means that it was placed as software. The flag follows what
        // the emulator did, and the loss of hardware is noted for the message in
        // Dbg_Revalidate_Breakpoints.
        if (hardware && slot == 0) {
            setFlag(i, kHardware, false);
            g_BreakHwChanged = 1;
        } else if (!hardware && slot != 0) {
            setFlag(i, kHardware, true);
        }
        return true;
    }
    if (Dbg_Break_Type(i) != kCountTrigger)
        return false;
    if (hardware) {
        if (!Ice_Set_Hw_Count_Break(source, line, &slot))
            return false;
        // A result of 0x80000003 means a software count in row 3: the flag changes and the row is
        // started instead of loading the hardware counter.
        if ((static_cast<unsigned>(slot) & kOtherKindBit) != 0) {
            setFlag(i, kHardware, false);
            g_BreakHwChanged = 1;
            startRow(slot & 0xFFFF, i);
        } else {
            Ice_Load_Break_Counter(Dbg_Breakpoint_Count(entry(i)));
        }
    } else {
        if (!Ice_Set_Sw_Count_Break(source, line, &slot))
            return false;
        // The opposite case: the count went to hardware, so the counter is loaded and the marker
        // bit is taken off the slot.
        if ((static_cast<unsigned>(slot) & kOtherKindBit) != 0) {
            setFlag(i, kHardware, true);
            Ice_Load_Break_Counter(Dbg_Breakpoint_Count(entry(i)));
            slot &= 0xFFFF;
        } else {
            startRow(slot, i);
        }
    }
    // Stored only after success; Dbg_Unplace_Breakpoint later frees exactly this slot.
    setSlotByte(i, slot);
    return true;
}

// Type, hardware flag, slot and line must still be those of the placement, since they select what
// is freed. The entry itself does not change.
void Dbg_Unplace_Breakpoint(int i)
{
    if (!inUse(i))
        return;
    const int source = Dbg_Break_File_Source_Index(Dbg_Break_Name_Index(i));
    const int line = Dbg_Break_Line(i);
    const bool hardware = Dbg_Break_Hardware(i) != 0;
    if (Dbg_Break_Type(i) == 0) {
        if (hardware)
            Ice_Clear_Range_Break(slotOf(i));
        else
            Ice_Clear_Line_Break(source, line);
    } else if (hardware) {
        Ice_Clear_Count_Break(slotOf(i));
    } else {
        // A software count break holds two things, the condition slot and the break on the line,
        // and both must go.
        Ice_Free_Cond_Slot(slotOf(i));
        Ice_Clear_Line_Break(source, line);
    }
}

// Drops all placements and places every enabled breakpoint again in table order, so earlier
// entries get first choice of the slots.
void Dbg_Revalidate_Breakpoints()
{
    resetBreakAttributes(false);
    Ice_Reset_Breaks(1);
    // Cleared here so that it reports only the changes made by this pass.
    g_BreakHwChanged = 0;
    bool disabled = false;
    for (int i = 0; i < kBreakpointCount; ++i) {
        // The order of the conditions matters: free and disabled entries are passed over before
        // any placement is tried.
        if (!inUse(i) || !Dbg_Break_Enabled(i) || Dbg_Place_Breakpoint(i))
            continue;
        // The breakpoint remains in the table, where the user can enable it again later.
        setFlag(i, kEnabled, false);
        disabled = true;
    }
    Ice_Reset_Breaks(0);
    if (disabled) {
        Dbg_Mark_Breakpoint_Lines(-1);
        Ide_Message_Box("One or more breakpionts are not positioned on valid lines, now be "
                        "removed !!",
                        MB_OK | MB_ICONQUESTION);
    } else if (g_IceActive && g_BreakHwChanged) {
        // Told only if no breakpoint was disabled, so one pass shows at most one message.
        Ide_Message_Box("The attrib of some breakpionts has changed !!", MB_OK | MB_ICONQUESTION);
    }
}

void Dbg_Remove_All_Breakpoints()
{
    Ice_Reset_Breaks(1);
    // Finds the break words by the address records and not by the table, which is therefore
    // emptied only afterwards.
    resetBreakAttributes(true);
    Ice_Reset_Breaks(0);
    Dbg_Clear_Breakpoints();
}

// Empties the table and the names and renews the editor's marks; the target is not touched.
void Dbg_Clear_Breakpoints()
{
    zeroTable();
    Dbg_Mark_Breakpoint_Lines(-1);
}

// Drops the names no breakpoint uses. With names A, B, C and B unused, C moves from position 2 to
// 1 together with its source index, and entries that said 2 then say 1. The result is the number
// of names left.
int Dbg_Compact_Break_Files()
{
    const int count = static_cast<int>(g_BreakFiles.size());
    // -1 marks an unused name; a used one gets 0 at first and its new position in the second loop.
    std::vector<int> newIndex(static_cast<std::size_t>(count), -1);
    for (int i = 0; i < kBreakpointCount; ++i) {
        const int name = Dbg_Break_Name_Index(i);
        if (inUse(i) && name >= 0 && name < count)
            newIndex[static_cast<std::size_t>(name)] = 0;
    }
    std::vector<std::string> kept;
    std::vector<int> sources;
    for (int k = 0; k < count; ++k) {
        if (newIndex[static_cast<std::size_t>(k)] < 0)
            continue;
        newIndex[static_cast<std::size_t>(k)] = static_cast<int>(kept.size());
        kept.push_back(g_BreakFiles[static_cast<std::size_t>(k)]);
        sources.push_back(Dbg_Break_File_Source_Index(k));
    }
    for (int k = 0; k < static_cast<int>(sources.size()); ++k)
        setSourceIndexAt(k, sources[static_cast<std::size_t>(k)]);
    for (int i = 0; i < kBreakpointCount; ++i) {
        const int name = Dbg_Break_Name_Index(i);
        // Free entries keep their old name position, which may no longer fit the list; it must not
        // be relied on after compacting.
        if (!inUse(i) || name < 0 || name >= count)
            continue;
        std::atomic<std::uint32_t>& w = entry(i).words[0];
        w = (w & ~kFieldMask) |
            static_cast<std::uint32_t>(newIndex[static_cast<std::size_t>(name)]);
    }
    g_BreakFiles = std::move(kept);
    return static_cast<int>(g_BreakFiles.size());
}

void Dbg_Mark_Breakpoint_Lines(int i)
{
    // Marking counts as a change of the breakpoints, even when no entry was altered.
    g_BreakpointsChanged = 1;
    if (i < 0) {
        Edit_Mark_Breakpoint_Lines(nullptr);
        return;
    }
    // The entry may already be free, as its name outlives the line.
    const int name = Dbg_Break_Name_Index(i);
    if (name >= 0 && name < static_cast<int>(g_BreakFiles.size()))
        Edit_Mark_Breakpoint_Lines(g_BreakFiles[static_cast<std::size_t>(name)].c_str());
}

// ---- Questions of the run commands and the emulator -----------------------------------------

int Dbg_Is_Break_Line(int fileIndex, int line)
{
    for (int i = 0; i < kBreakpointCount; ++i) {
        if (!inUse(i) || Dbg_Break_Line(i) != line ||
            Dbg_Break_File_Source_Index(Dbg_Break_Name_Index(i)) != fileIndex)
            continue;
        // The first entry on the line decides; a disabled breakpoint answers 0 just like none at
        // all.
        return Dbg_Break_Enabled(i) ? -1 : 0;
    }
    return 0;
}

int Dbg_Find_Line_Address(int fileIndex, int line)
{
    const std::uint32_t limit = codeLimit();
    // Searching upwards yields the lowest address when a line has code at several places; -1 means
    // it has none.
    for (std::uint32_t a = 0; a < limit; ++a)
        if (g_AddrSrcPos[a].IsAt(static_cast<std::uint32_t>(line), fileIndex))
            return static_cast<int>(a);
    return -1;
}

// Applies to every address of the line. The result tells whether the line has code at all, so it
// is 1 even if each address already had the attribute.
int Dbg_Set_Line_Break_Attr(int fileIndex, int line, int attr)
{
    const std::uint32_t limit = codeLimit();
    int matched = 0;
    for (std::uint32_t a = 0; a < limit; ++a) {
        SRC_POS& r = g_AddrSrcPos[a];
        if (!r.IsAt(static_cast<std::uint32_t>(line), fileIndex))
            continue;
        matched = 1;
        if (r.attr == attr)
            continue;
        r.attr = static_cast<std::uint8_t>(attr);
        // Patched only when the attribute really changed; a plain code line passes 0, which puts
        // the assembled word back.
        if (g_IceActive)
            Ice_Patch_Break_Word(a, attr > kAttrCodeLine ? 1 : 0);
    }
    return matched;
}

// ---- The editor's marks ---------------------------------------------------------------------

int Dbg_Next_File_Breakpoint(const char* file, int* cursor, int* record)
{
    // Two breakpoints on one line share nothing in the table: the second simply stays unmarked.
    if (file == nullptr)
        return 0;
    // A cursor of 0 starts the walk. Afterwards its low 16 bits hold the name and the upper ones
    // the next entry: name 2 found at entry 5 gives 0x60002. As the next entry is at least 1, even
    // name 0 does not start over.
    if (*cursor == 0) {
        const int name = findName(file);
        if (name < 0)
            return 0;
        *cursor = name;
    }
    const int name = *cursor & 0xFFFF;
    for (int i = static_cast<int>(static_cast<unsigned>(*cursor) >> 16); i < kBreakpointCount;
         ++i) {
        if (!inUse(i) || Dbg_Break_Name_Index(i) != name)
            continue;
        *record = i;
        *cursor = name | (i + 1) << 16;
        return Dbg_Break_Line(i);
    }
    *cursor = name | kBreakpointCount << 16;
    // Entries without a line are skipped above, so 0 can only mean the end; the cursor set before
    // it keeps further calls at the end.
    return 0;
}

// Frees the file's entries in the table only. Their names, flags and saved lines remain, so
// Dbg_Move_Break_Line can give them a line again.
void Dbg_Clear_File_Break_Lines(const char* path)
{
    const int name = path != nullptr ? findName(path) : -1;
    if (name < 0)
        return;
    for (int i = 0; i < kBreakpointCount; ++i)
        if (inUse(i) && Dbg_Break_Name_Index(i) == name)
            setLine(i, 0);
}

void Dbg_Move_Break_Line(int index, int line, int mode)
{
    // Only the index is checked, not whether the entry is in use, so an entry whose line was
    // cleared can be brought back.
    if (!validIndex(index) || line < 0 || line >= (1 << 20))
        return;
    const std::uint32_t l = static_cast<std::uint32_t>(line);
    switch (mode) {
    // Mode 0 moves the current line and leaves the saved one for a later return by mode 3; mode 1
    // makes the new line the saved one too.
    case 0:
        setLine(index, l);
        break;
    case 1:
        setLine(index, l);
        setSavedLine(index, l);
        break;
    case 2:
        setLine(index, 0);
        break;
    case 3:
        setLine(index, entry(index).words[1] >> kLineShift);
        break;
    default:
        break;
    }
}

// ---- The project file -----------------------------------------------------------------------

void Dbg_Load_Save_Breakpoints(int load, const std::string& settingsFile)
{
    if (load) {
        if (g_ProjectOpen)
            loadBreakpoints(settingsFile);
        return;
    }
    if (g_ProjectOpen)
        saveBreakpoints(settingsFile);
    // Follows the saving, which reads the table; it also runs when no project is open.
    Dbg_Clear_Breakpoints();
}

void Dbg_Refresh_Break_File_Indexes(int buildSucceeded)
{
    // A successful build makes buildCurrent true, so changes reach the target again; after a
    // failed one they stay in the table.
    g_ProjectChangeCount = buildSucceeded ? 0 : 1;
    g_SavedChangeCount = 0;
    // A build can renumber the source files. This must run before breakpoints are placed again,
    // because a source index below 0 makes Dbg_Place_Breakpoint fail.
    for (std::size_t k = 0; k < g_BreakFiles.size() && k < kBreakFileCount; ++k)
        setSourceIndexAt(static_cast<int>(k), Gen_Source_File_Index(g_BreakFiles[k]));
}
