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
    Table, Incms, Decms, Jmp, MovAM, B0movAM, MovMA, B0movMA, Bts0, Bts1, B0bts0, B0bts1,
    MovAI, AddAI, SubAI, AndAI, OrAI, XorAI, AddAM, SubAM, AndAM, OrAM, XorAM, Nop, Call, Ret,
    Movc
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
    {execB0bts0, GoForm::B0bts0},   {execB0bts1, GoForm::B0bts1},   {execMovAI, GoForm::MovAI},
    {execAddAI, GoForm::AddAI},     {execSubAI, GoForm::SubAI},     {execAndAI, GoForm::AndAI},
    {execOrAI, GoForm::OrAI},       {execXorAI, GoForm::XorAI},     {execAddAM, GoForm::AddAM},
    {execSubAM, GoForm::SubAM},     {execAndAM, GoForm::AndAM},     {execOrAM, GoForm::OrAM},
    {execXorAM, GoForm::XorAM},     {execNop, GoForm::Nop},         {execCall, GoForm::Call},
    {execRet, GoForm::Ret},         {execMovc, GoForm::Movc},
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
// The status word of the next trace entry is kept with them: its cycle byte advances with the
// cycle counter, and only Go's forms that change PFLAG change the rest (INTRQ and STKP change
// only outside them).
struct GoCore {
    std::uint32_t pc = g_Pc;
    std::uint32_t cycles = g_SimCycles;
    int countdown = g_TickCountdown;
    std::uint32_t status = kvx::traceStatus(g_SimCycles, g_SimRam);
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
        status = kvx::traceStatus(cycles, g_SimRam);
        trace.take();
    }
    // After a form that changed PFLAG.
    void flagsChanged()
    {
        status = (status & 0xFF00FFFFu) | static_cast<std::uint32_t>(*g_RegPflag) << 16;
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

    // What the words above were made from; nothing is made again while it stays the same.
    bool madeInPlace = false;
    int madeBank = -1;
    int madeRomPage = -1;
    // The core is the standard one (the forms of CALL and RET know its stack only).
    bool standardCore = g_CoreIsWide == 0;

    explicit GoPlace(const GoForms& f) : forms(&f) {}
    // inPlace: the core is running and has no interrupt to take.
    [[gnu::always_inline]] void refresh(bool inPlace)
    {
        if (inPlace != madeInPlace || g_SimBankBase != madeBank || g_SimRomPageBase != madeRomPage)
            remake(inPlace);
    }
    [[gnu::noinline]] void remake(bool inPlace)
    {
        madeInPlace = inPlace;
        madeBank = g_SimBankBase;
        madeRomPage = g_SimRomPageBase;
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

// The instruction's trace entry.
[[gnu::always_inline]] inline void goRecord(GoCore& core, const GoPlace& place,
                                            std::uint32_t oldValue)
{
    (void)place;
    core.trace.recordStatus(core.pc, oldValue, core.cycles, core.status);
}

template <int Cycles>
[[gnu::always_inline]] inline void goCommit(GoCore& core, std::uint32_t next)
{
    core.pc = next;
    core.cycles += Cycles;
    core.countdown -= Cycles;
    core.status += static_cast<std::uint32_t>(Cycles) << 24;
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
    core.flagsChanged();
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

// The operations of the A,#I and A,M forms on A and the operand, with their flags, as the
// opcode table's executors compute them.
enum class GoAlu { Add, Sub, And, Or, Xor };

template <GoAlu Op>
[[gnu::always_inline]] inline int goAluResult(int a, int operand)
{
    if constexpr (Op == GoAlu::Add)
        return addFlags(a, operand, 0);
    if constexpr (Op == GoAlu::Sub)
        return subFlags(a, operand, 0);
    const int result = Op == GoAlu::And ? (a & operand) : Op == GoAlu::Or ? (a | operand)
                                                                          : (a ^ operand);
    Sim_Set_Zero_Flag(result);
    return result & 0xFF;
}

// MOV A,#I: A's old value traced.
template <std::uint32_t Mask>
[[gnu::always_inline]] inline bool goMovAI(GoCore& core, const GoPlace& place, std::uint32_t word)
{
    std::uint32_t next;
    if (!goAdvance<Mask, 1, 1>(core, place, next))
        return false;
    goRecord(core, place, static_cast<std::uint32_t>(g_SimAcc) & 0xFF);
    g_SimAcc = static_cast<int>(word & 0xFF);
    goCommit<1>(core, next);
    return true;
}

// ADD, SUB, AND, OR and XOR with A as destination: A's old value traced before the flags
// change; the operand is the word's byte (Immediate) or a plain RAM cell.
template <GoAlu Op, bool Immediate, std::uint32_t Mask>
[[gnu::always_inline]] inline bool goAluA(GoCore& core, const GoPlace& place, std::uint32_t word)
{
    int operand = static_cast<int>(word & 0xFF);
    if constexpr (!Immediate) {
        std::int32_t* cell;
        if (!goPlainCell<false>(place, word, cell))
            return false;
        operand = *cell & 0xFF;
    }
    std::uint32_t next;
    if (!goAdvance<Mask, 1, 1>(core, place, next))
        return false;
    const int a = g_SimAcc & 0xFF;
    goRecord(core, place, static_cast<std::uint32_t>(a));
    g_SimAcc = goAluResult<Op>(a, operand) & 0xFF;
    core.flagsChanged();
    goCommit<1>(core, next);
    return true;
}

// NOP as the plain word 0000h (the other words of its opcode byte are the debugger's).
template <std::uint32_t Mask>
[[gnu::always_inline]] inline bool goNop(GoCore& core, const GoPlace& place, std::uint32_t word)
{
    std::uint32_t next;
    if (word != 0 || !goAdvance<Mask, 1, 1>(core, place, next))
        return false;
    goRecord(core, place, 0);
    goCommit<1>(core, next);
    return true;
}

// The standard core's stack level d (8-15): its two cells, and the return address they hold.
[[gnu::always_inline]] inline std::uint32_t goStackLevel(const GoPlace& place, int d)
{
    return (static_cast<std::uint32_t>(place.ram[0xE0 + 2 * d]) & 0xFF) |
           (static_cast<std::uint32_t>(place.ram[0xE1 + 2 * d]) & 0xFF) << 8;
}

// CALL on the standard core with room on its stack: the level's old cells traced, the return
// address pushed, the Step Over mark, two cycles. STKP's bit 7 stays as it is.
template <std::uint32_t Mask>
[[gnu::always_inline]] inline bool goCall(GoCore& core, const GoPlace& place, std::uint32_t word)
{
    const int stkp = *g_RegStkp;
    std::uint32_t next;
    if (!place.standardCore || !(stkp & 8) || !goAdvance<Mask, 1, 2>(core, place, next))
        return false;
    const int d = stkp & 15;
    goRecord(core, place, goStackLevel(place, d));
    std::int32_t* cells = g_SimRam + 0xE0 + 2 * d;
    cells[0] = static_cast<std::int32_t>(next & 0xFF);
    cells[1] = static_cast<std::int32_t>((next >> 8) & 0xFF);
    *g_RegStkp = static_cast<std::uint8_t>(stkp - 1);
    if (g_NoCallPending) {
        g_NoCallPending = 0;
        g_ReturnPc = next;
    }
    goCommit<2>(core, ((word & 0x3FFFu) + place.romPage) & goPcMask<Mask>(place));
    return true;
}

// RET on the standard core with a level to pop: the Step Out and Step Over marks, two cycles.
template <std::uint32_t Mask>
[[gnu::always_inline]] inline bool goRet(GoCore& core, const GoPlace& place)
{
    const int stkp = *g_RegStkp;
    const int d = (stkp + 1) & 15;
    if (!place.standardCore || d < 8 || core.countdown <= 2)
        return false;
    goRecord(core, place, 0);
    if ((stkp & 15) == g_StepOutDepth)
        g_StepOutHit = 1;
    *g_RegStkp = static_cast<std::uint8_t>(stkp + 1);
    const std::uint32_t to = goStackLevel(place, d) & goPcMask<Mask>(place);
    if (to == g_ReturnPc)
        g_NoCallPending = 1;
    goCommit<2>(core, to);
    return true;
}

// MOVC through Y:Z (the word's form 0) of a word the program holds as data in the first 64K
// words: R and A traced, the word into them, two cycles.
template <std::uint32_t Mask>
[[gnu::always_inline]] inline bool goMovc(GoCore& core, const GoPlace& place, std::uint32_t word)
{
    const std::uint32_t high = *g_RegX & (place.standardCore ? 15u : 7u);
    const std::uint32_t address =
        (high << 16) | (static_cast<std::uint32_t>(*g_RegY) << 8) | *g_RegZ;
    std::uint32_t next;
    if ((word & 3) != 0 || address > 0xFFFF || g_AddrSrcPos[address].attr != 1 ||
        !goAdvance<Mask, 1, 2>(core, place, next))
        return false;
    goRecord(core, place, static_cast<std::uint32_t>(*g_RegR) << 8 |
                              (static_cast<std::uint32_t>(g_SimAcc) & 0xFF));
    const std::uint16_t value = place.rom[address];
    g_SimAcc = value & 0xFF;
    *g_RegR = static_cast<std::uint8_t>(value >> 8);
    goCommit<2>(core, next);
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
    case GoForm::MovAI: return goMovAI<Mask>(core, place, word);
    case GoForm::AddAI: return goAluA<GoAlu::Add, true, Mask>(core, place, word);
    case GoForm::SubAI: return goAluA<GoAlu::Sub, true, Mask>(core, place, word);
    case GoForm::AndAI: return goAluA<GoAlu::And, true, Mask>(core, place, word);
    case GoForm::OrAI: return goAluA<GoAlu::Or, true, Mask>(core, place, word);
    case GoForm::XorAI: return goAluA<GoAlu::Xor, true, Mask>(core, place, word);
    case GoForm::AddAM: return goAluA<GoAlu::Add, false, Mask>(core, place, word);
    case GoForm::SubAM: return goAluA<GoAlu::Sub, false, Mask>(core, place, word);
    case GoForm::AndAM: return goAluA<GoAlu::And, false, Mask>(core, place, word);
    case GoForm::OrAM: return goAluA<GoAlu::Or, false, Mask>(core, place, word);
    case GoForm::XorAM: return goAluA<GoAlu::Xor, false, Mask>(core, place, word);
    case GoForm::Nop: return goNop<Mask>(core, place, word);
    case GoForm::Call: return goCall<Mask>(core, place, word);
    case GoForm::Ret: return goRet<Mask>(core, place);
    case GoForm::Movc: return goMovc<Mask>(core, place, word);
    default: break;
    }
    return false;
}

}  // namespace kvx::sim
