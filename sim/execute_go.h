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
enum class GoForm : std::uint8_t {
    Table, Incms, Decms, Jmp, MovAM, B0movAM, MovMA, B0movMA, Bts0, Bts1, B0bts0, B0bts1
};

// The executors that have a form of Go's own.
struct GoFormOf {
    SIM_EXECUTOR executor;
    GoForm form;
};
inline constexpr GoFormOf kGoFormsOf[] = {
    {execIncms, GoForm::Incms},     {execDecms, GoForm::Decms},     {execJmp, GoForm::Jmp},
    {execMovAM, GoForm::MovAM},     {execB0movAM, GoForm::B0movAM}, {execMovMA, GoForm::MovMA},
    {execB0movMA, GoForm::B0movMA}, {execBts0, GoForm::Bts0},       {execBts1, GoForm::Bts1},
    {execB0bts0, GoForm::B0bts0},   {execB0bts1, GoForm::B0bts1},
};

// Go's forms of the 256 opcode bytes: own, from the executors the opcode table holds when Go
// starts, and all Table, for the next instruction of a core that is not running or has an
// interrupt to take (the gate's usual path then decides).
struct GoForms {
    GoForm own[256];
    GoForm table[256] = {};

    GoForms()
    {
        for (int op = 0; op < 256; ++op) {
            own[op] = GoForm::Table;
            for (const GoFormOf& f : kGoFormsOf) {
                if (g_SimOpTable[op] == f.executor)
                    own[op] = f.form;
            }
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
    std::int32_t* b0Ram = g_SimRam;   // bank 0, for the B0 forms
    std::uint32_t b0Below = static_cast<std::uint32_t>(std::min({g_RamSize, kSimRamCells, 0x80}));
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

// Mask is the PC mask when Go's loop is made for one core (0: place.pcMask).
template <std::uint32_t Mask>
[[gnu::always_inline]] inline std::uint32_t goPcMask(const GoPlace& place)
{
    return Mask != 0 ? Mask : place.pcMask;
}

// Whether a memory operand is a plain RAM cell, and which: bits 0-7 of the word in the current
// bank, or in bank 0 for a B0 form.
template <bool B0>
[[gnu::always_inline]] inline bool goPlainCell(const GoPlace& place, std::uint32_t word,
                                               std::int32_t*& cell)
{
    const std::uint32_t operand = word & 0xFF;
    if constexpr (B0) {
        cell = place.b0Ram + operand;
        return operand < place.b0Below;
    } else {
        cell = place.bankRam + operand;
        return operand < place.plainBelow;
    }
}

// The PC after Words words and whether the instruction may run in place: it leaves no last
// word of a 16K page (whose next PC has its low 14 bits 0; both PC masks keep them) and its
// Cycles reach no clock event.
template <std::uint32_t Mask, int Words, int Cycles>
[[gnu::always_inline]] inline bool goAdvance(const GoCore& core, const GoPlace& place,
                                             std::uint32_t& next)
{
    const std::uint32_t pc = core.pc;
    const std::uint32_t mask = goPcMask<Mask>(place);
    next = (pc + 1) & mask;
    bool pageEnd = Mask != 0 ? (next & 0x3FFF) == 0 : (pc & 0x3FFF) == 0x3FFF;
    if constexpr (Words == 2) {
        const std::uint32_t after = (next + 1) & mask;
        pageEnd = pageEnd || (Mask != 0 ? (after & 0x3FFF) == 0 : (next & 0x3FFF) == 0x3FFF);
        next = after;
    }
    return !pageEnd && core.countdown > Cycles;
}

// The instruction's trace entry, with the cycle count also in g_SimCycles, which the ring's own
// record takes at the wrap.
[[gnu::always_inline]] inline void goRecord(GoCore& core, const GoPlace& place,
                                            std::uint32_t oldValue)
{
    g_SimCycles = core.cycles;
    core.trace.record(core.pc, oldValue, core.cycles, place.ram);
}

template <int Cycles>
[[gnu::always_inline]] inline void goCommit(GoCore& core, std::uint32_t next)
{
    core.pc = next;
    core.cycles += Cycles;
    core.countdown -= Cycles;
}

// INCMS and DECMS on a plain RAM cell whose result is not 0.
template <int Delta, std::uint32_t Mask>
[[gnu::always_inline]] inline bool goStepInPlace(GoCore& core, const GoPlace& place,
                                                 std::uint32_t word)
{
    std::int32_t* cell;
    if (!goPlainCell<false>(place, word, cell))
        return false;
    const std::uint32_t old = static_cast<std::uint32_t>(*cell) & 0xFF;
    // The old value whose result is 0 (the skip).
    constexpr std::uint32_t kSkipOld = Delta > 0 ? 0xFF : 0x01;
    std::uint32_t next;
    if (old == kSkipOld || !goAdvance<Mask, 1, 1>(core, place, next))
        return false;
    goRecord(core, place, old);
    *cell = static_cast<std::int32_t>((old + Delta) & 0xFF);
    goCommit<1>(core, next);
    return true;
}

// JMP, whose two cycles reach no clock event.
template <std::uint32_t Mask>
[[gnu::always_inline]] inline bool goJmp(GoCore& core, const GoPlace& place, std::uint32_t word)
{
    if (core.countdown <= 2)
        return false;
    goRecord(core, place, 0);
    goCommit<2>(core, ((word & 0x3FFFu) + place.romPage) & goPcMask<Mask>(place));
    return true;
}

// MOV A,M and B0MOV A,M from a plain RAM cell: A's old value traced, Z from the value.
template <bool B0, std::uint32_t Mask>
[[gnu::always_inline]] inline bool goMovAM(GoCore& core, const GoPlace& place,
                                           std::uint32_t word)
{
    std::int32_t* cell;
    std::uint32_t next;
    if (!goPlainCell<B0>(place, word, cell) || !goAdvance<Mask, 1, 1>(core, place, next))
        return false;
    const std::uint32_t value = static_cast<std::uint32_t>(*cell) & 0xFF;
    goRecord(core, place, static_cast<std::uint32_t>(g_SimAcc) & 0xFF);
    g_SimAcc = static_cast<int>(value);
    *g_RegPflag = static_cast<std::uint8_t>((*g_RegPflag & ~kFlagZ) | (value == 0 ? kFlagZ : 0));
    goCommit<1>(core, next);
    return true;
}

// MOV M,A and B0MOV M,A into a plain RAM cell, its old value traced.
template <bool B0, std::uint32_t Mask>
[[gnu::always_inline]] inline bool goMovMA(GoCore& core, const GoPlace& place,
                                           std::uint32_t word)
{
    std::int32_t* cell;
    std::uint32_t next;
    if (!goPlainCell<B0>(place, word, cell) || !goAdvance<Mask, 1, 1>(core, place, next))
        return false;
    goRecord(core, place, static_cast<std::uint32_t>(*cell) & 0xFF);
    *cell = g_SimAcc & 0xFF;
    goCommit<1>(core, next);
    return true;
}

// BTS0, BTS1, B0BTS0 and B0BTS1 on a plain RAM cell (whose bit number is always bits 8-10 of
// the word): one word on, or two with the skip and its second cycle.
template <bool B0, bool SkipWhenSet, std::uint32_t Mask>
[[gnu::always_inline]] inline bool goBitTest(GoCore& core, const GoPlace& place,
                                             std::uint32_t word)
{
    std::int32_t* cell;
    if (!goPlainCell<B0>(place, word, cell))
        return false;
    const bool set = ((*cell >> ((word >> 8) & 7)) & 1) != 0;
    std::uint32_t next;
    if (set == SkipWhenSet) {
        if (!goAdvance<Mask, 2, 2>(core, place, next))
            return false;
        goRecord(core, place, 0);
        goCommit<2>(core, next);
        return true;
    }
    if (!goAdvance<Mask, 1, 1>(core, place, next))
        return false;
    goRecord(core, place, 0);
    goCommit<1>(core, next);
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
    const std::uint32_t word = place.rom[core.pc & 0x7FFFF];
    const GoForm form = place.now[static_cast<std::uint8_t>(word >> 8)];
    if (form == GoForm::Incms)
        return goStepInPlace<1, Mask>(core, place, word);
    if (form == GoForm::Jmp)
        return goJmp<Mask>(core, place, word);
    switch (form) {
    case GoForm::Decms: return goStepInPlace<-1, Mask>(core, place, word);
    case GoForm::MovAM: return goMovAM<false, Mask>(core, place, word);
    case GoForm::B0movAM: return goMovAM<true, Mask>(core, place, word);
    case GoForm::MovMA: return goMovMA<false, Mask>(core, place, word);
    case GoForm::B0movMA: return goMovMA<true, Mask>(core, place, word);
    case GoForm::Bts0: return goBitTest<false, false, Mask>(core, place, word);
    case GoForm::Bts1: return goBitTest<false, true, Mask>(core, place, word);
    case GoForm::B0bts0: return goBitTest<true, false, Mask>(core, place, word);
    case GoForm::B0bts1: return goBitTest<true, true, Mask>(core, place, word);
    default: break;
    }
    return false;
}

}  // namespace kvx::sim
