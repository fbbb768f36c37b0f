// The hex-dump bar's pages through the memory access layer: the page table, the page access
// functions, the Auto page's operand lists and the Mem Name page's header text.
#include "debugger/memory_pages.h"

#include <algorithm>
#include <cstring>

#include "asm/arena.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "debugger/memory_internal.h"
#include "debugger/watch_slots.h"
#include "services/debugger_services.h"

// Answers the hex-dump bar's requests: a table row names the access function, which gets the
// operation in a word and, on a read, puts the status back into that word. Data bytes, program
// words and references are reached through the layer's own calls or withTarget, so a target held
// by a run gives no value instead of a wait. The Auto page works in two steps: the operand lists
// are collected first, partly by decoding instruction words, and its rows are then read and
// written as references. In the format words, 0x804 means 4 columns by 8 rows and 0x201010 means
// 16 by 16 in 32 segments.
MEM_PAGE g_MemPages[6] = {
    {2, "Auto", 1, 0x804, Dbg_Auto_Page_Access, 0},
    {3, "Watch", 1, 0x804, Dbg_Access_Watch, 0},
    {1, "Mem Name", 1, 0, Dbg_Access_Mem_Name, 0},
    {8, "Mem Wnd", 0, 0x201010, Dbg_Access_Ram, 0},
    {10, "ROM Code", 0, 0x204010, Dbg_Access_Rom, 0},
    {0, "", 0, 0, nullptr, 0},
};

MEM_REF g_AutoRecentOperands[8] = {};
MEM_REF g_AutoNextOperands[8] = {};
int g_AutoListsReady = 0;
std::string g_RegHeaderText;

namespace {

// Its space bits are 7, an invalid space, so no decoded operand can equal it.
constexpr MEM_REF kNoOperand = 0xFFFFFFFFu;
constexpr int kAutoRows = 8;
constexpr int kAheadWords = 32;
constexpr int kHistoryEntries = 64;

kvx::RomPatchHooks g_RomPatch;

// The status of a real byte against the run snapshot: 1 unchanged, 2 changed.
int byteStatus(int address, std::uint8_t byte)
{
    return byte != kvx::snapshotByte(address) ? 2 : 1;
}

// The width code lands from bit 16 up: code 2 with a changed byte gives 0x20002, code 0 gives
// plain 2. A byte that is not real gives 0 without any width.
void readByte(int index, std::int32_t* value, int* operation, int widthCode)
{
    const kvx::DataByte byte = kvx::readLayerByte(index);
    *value = byte.value;
    *operation = byte.real ? (widthCode << 16) + byteStatus(index & 0xFFFF, byte.value) : 0;
}

void fillFrom(MEM_REF* list, int from)
{
    for (int i = from; i < kAutoRows; ++i)
        list[i] = kNoOperand;
}

// Adds a reference not yet in the list; false once the list is full.
bool take(MEM_REF* list, int& count, MEM_REF ref)
{
    // A duplicate keeps its first place, so a list fed newest first stays in that order. The call
    // that fills the eighth entry already answers false, which ends the caller's loop.
    if (count >= kAutoRows)
        return false;
    if (std::find(list, list + count, ref) == list + count)
        list[count++] = ref;
    return count < kAutoRows;
}

}  // namespace

void Dbg_Access_Ram(int index, std::int32_t* value, int* operation, std::string*)
{
    switch (*operation) {
    case kMemOpRead:
        readByte(index, value, operation, 0);
        break;
    case kMemOpWrite:
        *value = Dbg_Write_Ram(index, static_cast<std::uint8_t>(*value));
        break;
    case kMemOpInfo:
        *value = 1;
        break;
    default:
        break;
    }
}

void Dbg_Access_Mem_Name(int index, std::int32_t* value, int* operation, std::string* name)
{
    switch (*operation) {
    case kMemOpRead:
        readByte(index, value, operation, 2);
        break;
    case kMemOpWrite:
        *value = Dbg_Write_Ram(index, static_cast<std::uint8_t>(*value));
        break;
    default:
        // The layout follows the chip and the symbols of the last build.
        Dbg_Register_Header_Text(std::min(g_RamSize, 0x80), 2);
        if (name != nullptr)
            *name = g_RegHeaderText;
        break;
    }
}

void Dbg_Access_Rom(int index, std::int32_t* value, int* operation, std::string*)
{
    // A negative index becomes a huge unsigned address and fails the size test. Without a ROM size
    // pointer the size is 0, so no word can be read or patched.
    const auto address = static_cast<std::uint32_t>(index);
    const std::uint32_t romSize = g_RomSizePtr != nullptr ? *g_RomSizePtr : 0;
    switch (*operation) {
    case kMemOpRead: {
        std::int32_t word = 0;
        const bool read = address < romSize && kvx::withTarget([&](kvx::DebugTarget& t) {
                              word = t.readRomWord(address);
                          });
        *value = word;
        *operation = !read ? 0 : g_RomPatch.patched && g_RomPatch.patched(address) ? 2 : 1;
        break;
    }
    case kMemOpWrite:
        if (address < romSize && g_RunBusy == 0 && g_RomPatch.write != nullptr)
            g_RomPatch.write(address, static_cast<std::uint16_t>(*value));
        // The word is read back even when the patch was not made, so a refused edit shows what the
        // ROM still holds.
        kvx::withTarget([&](kvx::DebugTarget& t) { *value = t.readRomWord(address); });
        break;
    default:
        break;
    }
}

MEM_REF Dbg_Operand_Ram_Address(std::uint32_t address)
{
    std::uint32_t w = 0;
    int bank = 0;
    // Word and bank are taken under one hold of the target. The bank is the one selected now, even
    // for a word further ahead of the PC.
    if (!kvx::withTarget([&](kvx::DebugTarget& t) {
            w = t.readRomWord(address);
            bank = (t.readDataByte(0x87).value & g_RamBankMask) * 256;
        }))
        return kNoOperand;
    const std::uint32_t s = (w >> 8) & 15;
    const std::uint32_t a = w & 0xFF;
    const std::uint32_t banked = a + static_cast<std::uint32_t>(bank);
    // Bits 8-10 of the word become the field's lowest bit, and the width bits stay 0 for a one-bit
    // field. The word 0x6345 gives 0x40030045: bit 3 of address 0x45.
    const std::uint32_t bitField = kMemRefBitField + ((w & 0x700) << 8);
    // The top four bits choose the class, and s the case within it. With bank 256 the word 0x1E20
    // gives 0x120 but 0x2E20 gives 0x20; 0x3520 gives 0x85, its low byte unused.
    switch (w >> 12) {
    case 0:
        if (s == 2 || s == 3)
            return a;
        return s >= 7 && s <= 11 ? banked : kNoOperand;
    case 1:
    case 2:
        if (s == 14 || s == 15)
            return (w >> 12) == 1 ? banked : a;
        return s == 4 || s == 10 || s == 13 ? kNoOperand : banked;
    case 3:
        return s == 8 ? banked : 0x80 + s;
    case 4:
    case 5:
        return bitField + banked;
    case 6:
    case 7:
        return bitField + a;
    default:
        return kNoOperand;  // jumps and calls
    }
}

void Dbg_Collect_Auto_Operands()
{
    // Both lists are emptied first, so each early return below leaves only unfilled entries.
    fillFrom(g_AutoRecentOperands, 0);
    fillFrom(g_AutoNextOperands, 0);
    if (g_LastBuildResult == 0)
        return;
    std::uint32_t history[kHistoryEntries];
    int used = 0;
    std::uint32_t pc = 0;
    // History and PC are copied out and the target released before any decoding:
    // Dbg_Operand_Ram_Address locks the same non-recursive mutex, so it must not be called inside
    // this access.
    if (!kvx::withTarget([&](kvx::DebugTarget& t) {
            used = t.recentOperands(history, kHistoryEntries);
            pc = t.pc();
        }))
        return;
    int n = 0;
    // The condition does all the work; up to 64 history entries are tried to find eight different
    // ones.
    for (int i = 0; i < used && take(g_AutoRecentOperands, n, history[i]); ++i) {
    }
    n = 0;
    // Words are taken in address order, without following jumps, up to the first one that has no
    // source line.
    for (std::uint32_t a = pc; a < pc + kAheadWords && a < 0x10000; ++a) {
        if (!Asm_Src_Pos_At(a)->HasLine())
            break;
        const MEM_REF ref = Dbg_Operand_Ram_Address(a);
        if (ref != kNoOperand && !take(g_AutoNextOperands, n, ref))
            break;
    }
}

void Dbg_Auto_Page_Access(int index, std::int32_t* value, int* operation, std::string* name)
{
    if (*operation == kMemOpInfo) {
        Dbg_Collect_Auto_Operands();
        return;
    }
    // Collected once on first use; afterwards only an information request renews the lists, or a
    // reset that clears the flag.
    if (g_AutoListsReady == 0 && g_RunBusy == 0) {
        Dbg_Collect_Auto_Operands();
        g_AutoListsReady = 1;
    }
    // Index 0x03 is row 3 of the recent operands, 0x83 row 3 of those ahead.
    const int row = index & 0x7F;
    const MEM_REF* list = (index & 0x80) != 0 ? g_AutoNextOperands : g_AutoRecentOperands;
    if (*operation != kMemOpRead && *operation != kMemOpWrite)
        return;
    // The row is checked before the list is indexed, since seven bits allow rows up to 127.
    if (row >= kAutoRows || list[row] == kNoOperand) {
        *operation = 0;
        return;
    }
    if (*operation == kMemOpRead)
        *value = Dbg_Read_Ref(list[row], operation, name);
    else
        *value = Dbg_Write_Ref(list[row], *value);
}

void Dbg_Register_Header_Text(int count, int code)
{
    std::string text(1, '\x08');
    for (int group = 0; group < count; group += 8) {
        const char* names[8] = {};
        int width = 1;
        // Addresses from count up stay nameless, so the last group still gets eight cells, the
        // surplus ones dashed.
        for (int k = 0; k < 8; ++k) {
            const int address = group + k;
            if (address >= count)
                continue;
            // Every byte of a variable carries its name, the bytes of an array too.
            if (const SYMBOL_ENTRY* s = Asm_Label_At_Address(static_cast<std::uint32_t>(address)))
                names[k] = Asm_Symbol_Name(s);
            if (names[k] != nullptr)
                width = std::max(width, static_cast<int>(std::strlen(names[k])));
        }
        width = std::min(width, 12);
        // This is a number stored as a character, from 2 to 13. A width of 9 stores 10, the line
        // feed code, so the text must not be split at line ends.
        text += static_cast<char>(width + 1);
        text += static_cast<char>(code);
        text += ' ';
        for (const char* name : names) {
            if (name == nullptr) {
                text += std::string(static_cast<std::size_t>(width), '-') + ' ';
                continue;
            }
            const int length = static_cast<int>(std::strlen(name));
            if (length >= width) {
                text.append(name, static_cast<std::size_t>(width));
                text += ' ';
                continue;
            }
            const std::size_t start = text.size();
            // An odd blank goes to the right: a 3-letter name in width 6 gets one blank before it
            // and three after, the last being the separator.
            text += std::string(static_cast<std::size_t>((width - length) / 2), ' ');
            text += name;
            text.resize(start + static_cast<std::size_t>(width) + 1, ' ');
        }
    }
    g_RegHeaderText = text;
}

namespace kvx {

void installRomPatchHooks(const RomPatchHooks& hooks)
{
    g_RomPatch = hooks;
}

// The installed ROM patch hooks are kept. The snapshot is shared with the target's threads, so the
// caller must ensure that none is using it.
void resetMemoryPages()
{
    for (MEM_PAGE& page : g_MemPages)
        page.cursor = 0;
    fillFrom(g_AutoRecentOperands, 0);
    fillFrom(g_AutoNextOperands, 0);
    g_AutoListsReady = 0;
    g_RegHeaderText.clear();
    g_RunSnapshot = RUN_SNAPSHOT{};
}

}  // namespace kvx
