// Go's own forms of the hottest executors, run in place in Go's loop: each does the common case
// of its instruction (a plain RAM cell, no skip, no event at the end of a 16K-word page, no
// clock event within its cycles) with the same state changes as the opcode table's executor,
// and otherwise leaves the instruction untouched for that executor to run from its start.
#pragma once

#include <algorithm>
#include <cstdint>

#include "asm/arena.h"
#include "services/debugger_services.h"
#include "services/sim_services.h"
#include "sim/chip_state.h"
#include "sim/decode.h"
#include "sim/execute_families.h"
#include "sim/timers.h"
#include "sim/trace.h"

namespace kvx::sim {

// What Go's loop does with an opcode byte: the table's executor, or a form of its own.
enum class GoForm : std::uint8_t { Table, Incms, Decms, Jmp };

// Go's form of each opcode byte, from the executors the opcode table holds when Go starts.
inline void fillGoForms(GoForm* forms)
{
    for (int op = 0; op < 256; ++op) {
        const SIM_EXECUTOR e = g_SimOpTable[op];
        forms[op] = e == execIncms   ? GoForm::Incms
                    : e == execDecms ? GoForm::Decms
                    : e == execJmp   ? GoForm::Jmp
                                     : GoForm::Table;
    }
}

// What Go's forms read that stays put while Go runs: the images and the end of plain RAM.
struct GoImages {
    const std::uint16_t* rom = g_RomImage;
    std::int32_t* ram = g_SimRam;
    int ramLimit = std::min(g_RamSize, kSimRamCells);
};

// INCMS and DECMS on a plain RAM cell whose result is not 0.
template <int Delta>
[[gnu::always_inline]] inline bool goStepInPlace(const GoImages& images, kvx::TraceHead& trace,
                                                 std::uint32_t pc, std::uint32_t word)
{
    const int address = (word & 0xFF) + g_SimBankBase;
    if (address >= images.ramLimit || static_cast<unsigned>(address - 0x80) < 0x80u)
        return false;
    std::int32_t* cell = images.ram + address;
    const std::uint32_t old = static_cast<std::uint32_t>(*cell) & 0xFF;
    const std::uint32_t result = (old + Delta) & 0xFF;
    if (result == 0 || (pc & 0x3FFF) == 0x3FFF || g_TickCountdown <= 1)
        return false;
    const std::uint32_t cycles = g_SimCycles;
    trace.record(pc, old, cycles, images.ram);
    *cell = static_cast<std::int32_t>(result);
    g_Pc = (pc + 1) & g_PcMask;
    g_SimCycles = cycles + 1;
    --g_TickCountdown;
    return true;
}

// JMP, whose two cycles reach no clock event.
[[gnu::always_inline]] inline bool goJmp(const GoImages& images, kvx::TraceHead& trace,
                                         std::uint32_t pc, std::uint32_t word)
{
    if (g_TickCountdown <= 2)
        return false;
    const std::uint32_t target =
        ((word & 0x3FFFu) + static_cast<std::uint32_t>(g_SimRomPageBase)) & g_PcMask;
    const std::uint32_t cycles = g_SimCycles;
    trace.record(pc, 0, cycles, images.ram);
    g_Pc = target;
    g_SimCycles = cycles + 2;
    g_TickCountdown -= 2;
    return true;
}

// A break hit by what ran outside Go's own forms (the opcode table's executors, the interrupt
// entry, a halted core's tick) raises its bit for Go's loop.
inline void goNoteBreak()
{
    if (g_BreakHit != 0)
        g_RunPending.fetch_or(kRunPendingBreak, std::memory_order_relaxed);
}

// Runs the instruction at pc (g_Pc), in place when its form can, else through the opcode table;
// returns the PC after it.
[[gnu::always_inline]] inline std::uint32_t goExecute(std::uint32_t pc, const GoForm* forms,
                                                      const GoImages& images,
                                                      kvx::TraceHead& trace)
{
    const std::uint32_t word = images.rom[pc & 0x7FFFF];
    const std::uint32_t op = word >> 8;
    const GoForm form = forms[op];
    if (form == GoForm::Incms) {
        if (goStepInPlace<1>(images, trace, pc, word)) return g_Pc;
    } else if (form == GoForm::Jmp) {
        if (goJmp(images, trace, pc, word)) return g_Pc;
    } else if (form == GoForm::Decms) {
        if (goStepInPlace<-1>(images, trace, pc, word)) return g_Pc;
    }
    trace.put();
    g_SimOpTable[op]();
    trace.take();
    goNoteBreak();
    return g_Pc;
}

}  // namespace kvx::sim
