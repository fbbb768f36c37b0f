// The register bar's cells through the memory access layer: the accumulator, the PC and the
// stack pairs, with their changed bits against the run snapshot.
#include <mutex>

#include "asm/arena.h"
#include "asm/input.h"
#include "codegen/chip_params.h"
#include "debugger/memory_access.h"
#include "debugger/memory_internal.h"
#include "services/debugger_services.h"

namespace {

// Reads, writes and follows the register bar's cells, each picked by a selector number. The
// accumulator and PC go through the debug target, while a stack pair is two neighbouring RAM
// bytes. Reads also return the XOR with the run snapshot, so a 1 marks a bit that differs from it.
// Writes to a cell are dropped during a run, and a PC or pair that points at code of a source line
// brings that line up in the editor.
constexpr int kSelectorAcc = 0;
constexpr int kSelectorPc = 1;
constexpr int kFirstPair = 0xF8;

bool isPair(int selector)
{
    return selector >= kFirstPair && selector <= 0xFF;
}

int pairLow(int selector)
{
    // Pairs are two bytes apart from 0xF0: selector 0xF8 gives 0xF0, 0xFC gives 0xF8 and 0xFF
    // gives 0xFE.
    return 0xF0 + 2 * (selector - kFirstPair);
}

// The record of a program address when it is code of a source line, else null.
const SRC_POS* lineCode(std::uint32_t address)
{
    if (address > 0xFFFF)
        return nullptr;
    const SRC_POS* r = Asm_Src_Pos_At(address);
    return r->HasLineCode() ? r : nullptr;
}

}  // namespace

std::uint32_t Dbg_Read_Reg_Cell(int selector, std::uint32_t* changed)
{
    *changed = 0;
    if (selector == kSelectorAcc || selector == kSelectorPc) {
        std::uint32_t value = 0;
        // Value and changed bits both stay 0 unless the lambda runs.
        kvx::withTarget([&](kvx::DebugTarget& t) {
            value = selector == kSelectorAcc ? t.accumulator() : t.pc();
            *changed = value ^ (selector == kSelectorAcc ? g_RunSnapshot.accumulator
                                                         : g_RunSnapshot.pc);
        });
        return value;
    }
    if (!isPair(selector))
        return 0;
    std::uint32_t lowChanged = 0;
    std::uint32_t highChanged = 0;
    const int low = pairLow(selector);
    // The low byte comes first: 0x34 at 0xF0 and 0x12 at 0xF1 read as 0x1234, with the changed
    // bits placed the same way.
    const std::uint32_t value = Dbg_Read_Ram_Changed(low, &lowChanged) |
                                std::uint32_t{Dbg_Read_Ram_Changed(low + 1, &highChanged)} << 8;
    *changed = lowChanged | highChanged << 8;
    return value;
}

std::uint8_t Dbg_Read_Ram_Changed(int address, std::uint32_t* changed)
{
    const std::uint8_t byte = kvx::readLayerByte(address).value;
    *changed = std::uint32_t{byte} ^ kvx::snapshotByte(address & 0xFFFF);
    return byte;
}

void Dbg_Write_Reg_Cell(int selector, std::uint32_t value)
{
    if (g_RunBusy != 0)
        return;
    if (selector == kSelectorAcc) {
        kvx::withTarget(
            [&](kvx::DebugTarget& t) { t.setAccumulator(static_cast<std::uint8_t>(value)); });
        return;
    }
    if (selector == kSelectorPc) {
        // Nothing has run since the reset: a PC put on 4 starts the program as an interrupt
        // service would, so the interrupt entry becomes 6.
        const SRC_POS* r = lineCode(value);
        kvx::withTarget([&](kvx::DebugTarget& t) {
            if (value == 4 && t.snapshot().cycles == 0)
                t.useInterruptVector6();
            // An address without line code leaves the PC where it was.
            if (r != nullptr)
                t.setPc(value);
        });
        if (r != nullptr) {
            Asm_Cur_Pos_Store(*r);
            Dbg_Show_Source_Pos(*r);
        }
        return;
    }
    if (!isPair(selector))
        return;
    const int low = pairLow(selector);
    Dbg_Write_Ram(low, static_cast<std::uint8_t>(value));
    Dbg_Write_Ram(low + 1, static_cast<std::uint8_t>(value >> 8));
    if (const SRC_POS* r = lineCode(value & 0xFFFF))
        Dbg_Show_Source_Pos(*r);
}

// Selectors other than the PC and the pairs, the accumulator among them, have no address to follow
// and do nothing.
void Dbg_Reg_Cell_Focus(int selector)
{
    if (selector == kSelectorPc) {
        std::uint32_t pc = 0;
        if (!kvx::withTarget([&](kvx::DebugTarget& t) { pc = t.pc(); }))
            return;
        // Unlike a pair, the PC's record is stored and shown without a test for line code; a PC
        // above 0xFFFF uses the record at 0x80000.
        const SRC_POS r = *Asm_Src_Pos_At(pc <= 0xFFFF ? pc : 0x80000);
        Asm_Cur_Pos_Store(r);
        Dbg_Show_Source_Pos(r);
        return;
    }
    if (!isPair(selector))
        return;
    const int low = pairLow(selector);
    // The mask keeps the whole low byte and only the high bits in g_PcHighMask: with 0x1F, bytes
    // 0xF2 and 0x34 give 0x1234.
    const std::uint32_t address =
        (std::uint32_t{kvx::readLayerByte(low + 1).value} * 256 + kvx::readLayerByte(low).value) &
        static_cast<std::uint32_t>(g_PcHighMask * 256 + 255);
    if (const SRC_POS* r = lineCode(address))
        Dbg_Show_Source_Pos(*r);
}

std::uint8_t Dbg_Write_Reg_Ram(int address, std::uint8_t byte)
{
    return Dbg_Write_Ram(address, byte);
}
