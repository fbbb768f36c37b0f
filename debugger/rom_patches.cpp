// The session's program-word changes and their restore, and the source of a program address.
#include "debugger/rom_patches.h"

#include <algorithm>

#include "asm/debug_scope.h"
#include "asm/forward_refs.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/emit.h"
#include "codegen/chip_params.h"
#include "debugger/editor_breakpoints.h"
#include "debugger/session_workers.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/shell_services.h"

std::int32_t g_RomPatches[kRomPatchInts] = {};
int g_RomPatchCount = 0;

namespace {

// The position of the address's pair in the list (counted in ints), or the list's end.
int patchIndex(std::uint32_t address)
{
    int i = 0;
    while (i < g_RomPatchCount && static_cast<std::uint32_t>(g_RomPatches[i]) != address)
        i += 2;
    return i;
}

}  // namespace

void Dbg_Patch_Rom_Word(std::uint32_t address, std::int32_t* value)
{
    if (g_RunBusy != 0)
        return;
    if (g_RomSizePtr == nullptr || address >= *g_RomSizePtr || address >= kvx::kRomWordCount) {
        *value = 0;
        return;
    }
    const int i = patchIndex(address);
    if (i >= kRomPatchInts) {
        Ide_Message_Box("Too much ROM Code be changed", MB_OK | MB_ICONQUESTION);
        return;
    }
    const auto word = static_cast<std::uint16_t>(*value);
    const bool added = i == g_RomPatchCount;
    g_RomPatches[i] = static_cast<std::int32_t>(address);
    if (added)
        g_RomPatches[i + 1] = Asm_Rom_Word(address);
    if (word == static_cast<std::uint16_t>(g_RomPatches[i + 1])) {
        // The word is back at its saved value: the pair leaves the list, the last pair taking
        // its place.
        if (!added) {
            g_RomPatchCount -= 2;
            g_RomPatches[i] = g_RomPatches[g_RomPatchCount];
            g_RomPatches[i + 1] = g_RomPatches[g_RomPatchCount + 1];
        }
    } else if (added) {
        g_RomPatchCount += 2;
    }
    *Asm_Rom_Word_Ptr(address) = word;
    if (g_IceActive != 0)
        Ice_Write_Rom_Word(address, word);
}

bool Dbg_Rom_Word_Patched(std::uint32_t address)
{
    return patchIndex(address) < g_RomPatchCount;
}

void Dbg_Restore_Rom_Patches()
{
    if (g_DebugSession != 0)
        for (int i = 0; i + 1 < g_RomPatchCount; i += 2)
            *Asm_Rom_Word_Ptr(static_cast<std::uint32_t>(g_RomPatches[i])) =
                static_cast<std::uint16_t>(g_RomPatches[i + 1]);
    if (g_RomPatchCount != 0) {
        g_IceImageValid = 0;
        g_DebugReady = 0;
    }
    g_RomPatchCount = 0;
}

void Dbg_Show_Rom_Source(std::uint32_t address)
{
    g_ShownRomPos = *Asm_Src_Pos_At(address);
    if (!g_ShownRomPos.HasLine())
        return;
    SRC_POS shown = g_ShownRomPos;
    if (address > 1) {
        const SRC_POS before = *Asm_Src_Pos_At(address - 1);
        // Any later line of the word before counts as near, the difference being signed.
        if (before.HasLine() && before.file == shown.file &&
            static_cast<std::int32_t>(shown.line - before.line) < 5)
            shown = before;
    }
    kvx::sessionShowSourcePos(shown);
}

namespace {

// The saved file's line table of the remap in progress (the reference walk takes a plain
// routine, so the table is the file's own for the walk's length; only the user-interface thread
// remaps).
struct LineMap {
    int file = -1;
    const int* table = nullptr;
    std::uint32_t bound = 0;

    // A line below the bound takes its new number, or the deleted mark when it has none; line 0
    // and lines at or above the bound stay.
    std::uint32_t map(std::uint32_t line, std::uint32_t deleted) const
    {
        if (line >= bound)
            return line;
        const int to = table[line];
        if (to != 0)
            return static_cast<std::uint32_t>(to);
        return line != 0 ? deleted : 0;
    }
};
LineMap g_LineMap;

constexpr std::uint32_t kDeletedLine = 0xFFFFFFFE;
constexpr std::uint32_t kDeletedPackedLine = 0xFFFFE;
constexpr std::uint32_t kPackedLineMask = 0xFFFFF;

int remapRef(FIXUP_REF& ref)
{
    if (ref.file == g_LineMap.file)
        ref.line = g_LineMap.map(ref.line, kDeletedLine);
    return 0;
}

void remapDefinition(SYMBOL_ENTRY& symbol)
{
    if (static_cast<int>(symbol.defPos >> 20) != g_LineMap.file)
        return;
    const std::uint32_t line = g_LineMap.map(symbol.defPos & kPackedLineMask, kDeletedPackedLine);
    symbol.defPos = (symbol.defPos & ~kPackedLineMask) | (line & kPackedLineMask);
}

bool inRange(std::uint8_t kind, std::uint8_t first, std::uint8_t last)
{
    return kind >= first && kind <= last;
}

// What the remap does with a symbol of the kind: its definition position, its reference chain.
void remapSymbol(SYMBOL_ENTRY& symbol, bool buildRunning)
{
    const std::uint8_t kind = symbol.kind;
    if (inRange(kind, 0x1E, 0x27) || inRange(kind, 0x42, 0x45) || inRange(kind, 0x50, 0x55) ||
        inRange(kind, 0x62, 0x65)) {
        remapDefinition(symbol);
    } else if (kind == 0x28) {
        if (buildRunning)
            Asm_Walk_Refs(symbol.value, remapRef, false);
    } else if (inRange(kind, 0x2A, 0x32) || kind == 0x40 || kind == 0x46 ||
               inRange(kind, 0x57, 0x61)) {
        remapDefinition(symbol);
        if ((symbol.flags & 4) != 0 && buildRunning)
            Asm_Walk_Refs(symbol.value, remapRef, false);
    }
}

}  // namespace

void Dbg_Remap_Source_Lines(int fileIndex, const int* table, int bound)
{
    if (table == nullptr || bound <= 0 || g_AddrSrcPos == nullptr)
        return;
    g_LineMap = LineMap{fileIndex, table, static_cast<std::uint32_t>(bound)};
    const bool buildRunning = g_BuildRunning == 1;
    if (g_LastBuildResult != 0 || buildRunning) {
        const std::uint32_t end = std::min<std::uint32_t>(g_CodeEnd, kvx::kAddrRecordCount);
        for (std::uint32_t a = 0; a < end; ++a) {
            SRC_POS& r = g_AddrSrcPos[a];
            if (r.file == fileIndex)
                r.line = g_LineMap.map(r.line, kDeletedLine);
        }
    }
    for (std::uint32_t bucket = 0; g_SymbolHash != nullptr && bucket < kvx::kHashBucketCount;
         ++bucket)
        for (SYMBOL_ENTRY* symbol = Asm_Symbol_At(g_SymbolHash[bucket]); symbol != nullptr;
             symbol = Asm_Symbol_At(symbol->hashChain))
            remapSymbol(*symbol, buildRunning);
    g_LineMap = LineMap{};
}

void kvx::resetRomPatches()
{
    g_RomPatchCount = 0;
}
