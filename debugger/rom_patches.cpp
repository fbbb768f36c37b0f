// The session's program-word changes and their restore, and the source of a program address.
#include "debugger/rom_patches.h"

#include "asm/debug_scope.h"
#include "codegen/chip_params.h"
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

void kvx::resetRomPatches()
{
    g_RomPatchCount = 0;
}
