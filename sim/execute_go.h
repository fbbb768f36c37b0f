// Go's own forms of the hottest executors, run in place in Go's loop: each does the common case
// of its instruction (a plain RAM cell, no skip, no event at the end of a 16K-word page, no
// clock event within its cycles) with the same state changes as the opcode table's executor,
// and otherwise leaves the instruction untouched for that executor to run from its start.
// Between two of them the PC, the cycle counter and the cycles to the next clock event stay in
// the loop's own words (GoCore), written back before anything else runs.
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

// Go's forms of the 256 opcode bytes: own, from the executors the opcode table holds when Go
// starts, and all Table, for the next instruction of a core that is not running or has an
// interrupt to take (the gate's usual path then decides).
struct GoForms {
    GoForm own[256];
    GoForm table[256] = {};

    GoForms()
    {
        for (int op = 0; op < 256; ++op) {
            const SIM_EXECUTOR e = g_SimOpTable[op];
            own[op] = e == execIncms   ? GoForm::Incms
                      : e == execDecms ? GoForm::Decms
                      : e == execJmp   ? GoForm::Jmp
                                       : GoForm::Table;
        }
    }
};

// The PC, the cycle counter, the cycles left to the next clock event and the trace head while
// Go's own forms run; the words g_Pc, g_SimCycles, g_TickCountdown and the trace's indices hold
// them again whenever anything else runs (the store before, the load after).
struct GoCore {
    std::uint32_t pc = g_Pc;
    std::uint32_t cycles = g_SimCycles;
    int countdown = g_TickCountdown;
    kvx::TraceHead trace;

    void store() const
    {
        g_Pc = pc;
        g_SimCycles = cycles;
        g_TickCountdown = countdown;
        trace.put();
    }
    void load()
    {
        pc = g_Pc;
        cycles = g_SimCycles;
        countdown = g_TickCountdown;
        trace.take();
    }
};

// What Go's forms read of the chip: the images and the PC mask, which stay put while Go runs,
// and what the bank and ROM page registers select, which only what runs outside Go's own forms
// changes (refresh after it). The same holds for the debugger state and the interrupt test,
// except that another thread may change them: that is seen after the next instruction run
// outside Go's forms (a clock event comes at least every simulated millisecond), or at once
// with a stop request. An operand byte below plainBelow names a plain RAM cell of the current
// bank: in bank 0 the cells below the registers at 80h, in a higher bank the cells that lie
// within the chip's RAM.
struct GoPlace {
    const GoForms* forms;
    const GoForm* now = nullptr;   // the forms for the next instruction
    const std::uint16_t* rom = g_RomImage;
    const std::int32_t* ram = g_SimRam;
    std::uint32_t pcMask = g_PcMask;   // Mask below when it is not 0
    std::int32_t* bankRam = nullptr;
    std::uint32_t plainBelow = 0;
    std::uint32_t romPage = 0;

    explicit GoPlace(const GoForms& f) : forms(&f) {}
    // inPlace: the core is running and has no interrupt to take.
    [[gnu::noinline]] void refresh(bool inPlace)
    {
        now = inPlace ? forms->own : forms->table;
        const int ramLimit = std::min(g_RamSize, kSimRamCells);
        const int bank = g_SimBankBase;
        int below = 0;
        if (bank == 0)
            below = std::min(ramLimit, 0x80);
        else if (bank >= 0x100)
            below = std::clamp(ramLimit - bank, 0, 0x100);
        bankRam = g_SimRam + (below > 0 ? bank : 0);
        plainBelow = static_cast<std::uint32_t>(below);
        romPage = static_cast<std::uint32_t>(g_SimRomPageBase);
    }
};

// INCMS and DECMS on a plain RAM cell whose result is not 0.
// Mask is the PC mask when Go's loop is made for one core (0: place.pcMask).
template <std::uint32_t Mask>
[[gnu::always_inline]] inline std::uint32_t goPcMask(const GoPlace& place)
{
    return Mask != 0 ? Mask : place.pcMask;
}

template <int Delta, std::uint32_t Mask>
[[gnu::always_inline]] inline bool goStepInPlace(GoCore& core, const GoPlace& place,
                                                 std::uint32_t word)
{
    const std::uint32_t operand = word & 0xFF;
    if (operand >= place.plainBelow)
        return false;
    std::int32_t* cell = place.bankRam + operand;
    const std::uint32_t old = static_cast<std::uint32_t>(*cell) & 0xFF;
    const std::uint32_t result = (old + Delta) & 0xFF;
    const std::uint32_t pc = core.pc;
    // Leaving the last word of a 16K page: the next PC's low 14 bits are 0 (both PC masks keep
    // them).
    const std::uint32_t next = (pc + 1) & goPcMask<Mask>(place);
    const bool pageEnd = Mask != 0 ? (next & 0x3FFF) == 0 : (pc & 0x3FFF) == 0x3FFF;
    if (result == 0 || pageEnd || core.countdown <= 1)
        return false;
    g_SimCycles = core.cycles;   // what the ring's own record takes at the wrap
    core.trace.record(pc, old, core.cycles, place.ram);
    *cell = static_cast<std::int32_t>(result);
    core.pc = next;
    core.cycles += 1;
    core.countdown -= 1;
    return true;
}

// JMP, whose two cycles reach no clock event.
template <std::uint32_t Mask>
[[gnu::always_inline]] inline bool goJmp(GoCore& core, const GoPlace& place, std::uint32_t word)
{
    if (core.countdown <= 2)
        return false;
    g_SimCycles = core.cycles;
    core.trace.record(core.pc, 0, core.cycles, place.ram);
    core.pc = ((word & 0x3FFFu) + place.romPage) & goPcMask<Mask>(place);
    core.cycles += 2;
    core.countdown -= 2;
    return true;
}

// A break hit by what ran outside Go's own forms (the opcode table's executors, the interrupt
// entry, a halted core's tick) raises its bit for Go's loop.
inline void goNoteBreak()
{
    if (g_BreakHit != 0)
        g_RunPending.fetch_or(kRunPendingBreak, std::memory_order_relaxed);
}

// Runs the instruction at core.pc in place when its form can; false when it has not run.
template <std::uint32_t Mask>
[[gnu::always_inline]] inline bool goExecute(GoCore& core, const GoPlace& place)
{
    const std::uint16_t word = place.rom[core.pc & 0x7FFFF];
    const GoForm form = place.now[word >> 8];
    if (form == GoForm::Incms)
        return goStepInPlace<1, Mask>(core, place, word);
    if (form == GoForm::Jmp)
        return goJmp<Mask>(core, place, word);
    if (form == GoForm::Decms)
        return goStepInPlace<-1, Mask>(core, place, word);
    return false;
}

}  // namespace kvx::sim
