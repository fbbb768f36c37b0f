// The executors through the real path: a source assembled for a test chip, the chip installed
// and reset, the before state set, one step, and the after state compared (A, PFLAG's Z, DC and
// C, one memory cell, PC, cycles), one table per instruction family on the standard and the wide
// core, and the PIC mnemonics on the PIC alias core.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "codegen/isa.h"
#include "support/sim_program.h"

namespace {

using kvxtest::Core;
using kvxtest::SimProgram;

// The values are the flags' bit positions in PFLAG (0x86), so a row's flags can be ORed into the
// register and compared with its low three bits unshifted.
constexpr int Z = 1;
constexpr int DC = 2;
constexpr int C = 4;

// One row is a whole experiment. addr names the single cell that is both preset and checked, so a
// row that tests a register's content points addr at it, as the CALL rows do with 0xFE and 0xDF.
struct StepCase {
    const char* label;
    const char* source;   // the first instruction is stepped
    int a;                // before: A, flags, the memory cell at addr
    int flags;
    int addr;
    int mem;
    int aAfter;           // after
    int flagsAfter;
    int memAfter;
    unsigned pcAfter;
    unsigned cycles;
};

std::ostream& operator<<(std::ostream& out, const StepCase& c)
{
    return out << c.label;
}

class Step : public ::testing::TestWithParam<std::tuple<StepCase, Core>> {
protected:
    void run()
    {
        const StepCase& c = std::get<0>(GetParam());
        // The capabilities are passed to load, not set afterwards, because the core selector puts
        // other executors in place of the multiplier and RETLW on a chip that lacks them.
        program_.load(std::get<1>(GetParam()), c.source, [] {
            g_ChipCaps.MUL = 1;
            g_ChipCaps.RETLW = 1;
            g_ChipCaps.PUSH = 1;
        });
        // The before state goes in after the load, since the load resets the chip and would
        // overwrite it.
        g_SimAcc = c.a;
        // Bits 3-7 of PFLAG keep their reset value; just the three flags are replaced, so a row
        // cannot disturb the page bits.
        g_SimRam[0x86] = (g_SimRam[0x86] & ~7) | c.flags;
        // This is a raw store without Sim_Notify_Register_Write, so state derived from a register
        // is not updated. A row must therefore give such a register the value it already has: the
        // 0xDF row presets 0x7F, the reset value.
        g_SimRam[c.addr] = c.mem;
        SimProgram::step();
        EXPECT_EQ(g_SimAcc, c.aAfter) << "A";
        EXPECT_EQ(SimProgram::ram(0x86) & 7, c.flagsAfter) << "flags";
        EXPECT_EQ(SimProgram::ram(c.addr), c.memAfter) << "memory";
        EXPECT_EQ(g_Pc, c.pcAfter) << "PC";
        // The row's count is the total since the load, which works because exactly one instruction
        // has been stepped.
        EXPECT_EQ(g_SimCycles, c.cycles) << "cycles";
        // An instruction can complete and still raise a warning, for example on a missing
        // register, so the stop request is checked apart from the results.
        EXPECT_EQ(g_StopRequest, 0) << "no stop";
    }
    SimProgram program_;
};

TEST_P(Step, GivesTheAfterState)
{
    run();
}

// Each row runs on more than one core and test names must be unique within a suite, so the core's
// name follows the label.
std::string caseName(const ::testing::TestParamInfo<std::tuple<StepCase, Core>>& info)
{
    return std::string(std::get<0>(info.param).label) + "_" +
           kvxtest::coreName(std::get<1>(info.param));
}

// label, source, A, flags, addr, mem -> A, flags, mem, PC, cycles
const StepCase kMoves[] = {
    {"MovFromMemory", "MOV A,20h", 0x11, C, 0x20, 0x5A, 0x5A, C, 0x5A, 1, 1},
    {"MovZeroSetsZ", "MOV A,20h", 0x11, 0, 0x20, 0x00, 0x00, Z, 0x00, 1, 1},
    {"MovToMemoryKeepsFlags", "MOV 20h,A", 0x33, Z, 0x20, 0x00, 0x33, Z, 0x33, 1, 1},
    {"MovImmediate", "MOV A,#7Fh", 0x00, 0, 0x20, 0, 0x7F, 0, 0, 1, 1},
    {"B0movFromMemory", "B0MOV A,20h", 0, 0, 0x20, 0x80, 0x80, 0, 0x80, 1, 1},
    {"B0movToMemory", "B0MOV 20h,A", 0x42, 0, 0x20, 0, 0x42, 0, 0x42, 1, 1},
    {"B0movRegisterImmediate", "B0MOV 82h,#5", 0, 0, 0x82, 0, 0, 0, 5, 1, 1},
    {"Exchange", "XCH A,20h", 0x01, 0, 0x20, 0x02, 0x02, 0, 0x01, 1, 1},
    {"B0Exchange", "B0XCH A,20h", 0x0A, 0, 0x20, 0x0B, 0x0B, 0, 0x0A, 1, 1},
    {"MovToPclJumps", "B0MOV 0CEh,A", 0x05, 0, 0x20, 0, 0x05, 0, 0, 5, 2},
};

// C after a subtraction means no borrow, and DC the same for the low digit: 0x10 - 1 = 0x0F
// borrows from the high digit, so C is set and DC is clear. An addition sets them on carry: 0x8F +
// 0x71 = 0x100 gives 0 with Z, DC and C. SBC takes one more away when C is clear: 5 - 3 - 1 = 1,
// and 3 - 3 - 1 = 0xFF with no flag left. With memory as the destination it is still A minus
// memory, so SUB 20h,A with 5 and 3 stores 2.
const StepCase kArithmetic[] = {
    {"AddAllFlags", "ADD A,20h", 0x8F, 0, 0x20, 0x71, 0x00, Z | DC | C, 0x71, 1, 1},
    {"AddHalfCarry", "ADD A,#1", 0x0F, 0, 0x20, 0, 0x10, DC, 0, 1, 1},
    {"AddToMemory", "ADD 20h,A", 0x01, 0, 0x20, 0xFF, 0x01, Z | DC | C, 0x00, 1, 1},
    {"B0AddToMemory", "B0ADD 20h,A", 0x10, C, 0x20, 0x20, 0x10, 0, 0x30, 1, 1},
    {"AdcWithCarry", "ADC A,20h", 0xFF, C, 0x20, 0x00, 0x00, Z | DC | C, 0x00, 1, 1},
    {"AdcWithoutCarry", "ADC A,20h", 0x10, 0, 0x20, 0x20, 0x30, 0, 0x20, 1, 1},
    {"AdcToMemory", "ADC 20h,A", 0x01, C, 0x20, 0x0E, 0x01, DC, 0x10, 1, 1},
    {"SubNoBorrow", "SUB A,#1", 0x10, 0, 0x20, 0, 0x0F, C, 0, 1, 1},
    {"SubBorrow", "SUB A,20h", 0x00, C, 0x20, 0x01, 0xFF, 0, 0x01, 1, 1},
    {"SubFromAIntoMemory", "SUB 20h,A", 0x05, 0, 0x20, 0x03, 0x05, DC | C, 0x02, 1, 1},
    {"SbcWithBorrowIn", "SBC A,20h", 0x05, 0, 0x20, 0x03, 0x01, DC | C, 0x03, 1, 1},
    {"SbcWithoutBorrowIn", "SBC A,20h", 0x05, C, 0x20, 0x05, 0x00, Z | DC | C, 0x05, 1, 1},
    {"SbcIntoMemory", "SBC 20h,A", 0x03, 0, 0x20, 0x03, 0x03, 0, 0xFF, 1, 1},
};

// Z follows the result while C and DC pass through, which is why several rows start with one of
// them set. 0xF0 & 0x0F = 0 adds Z to the C already there; 0x55 ^ 0xFF = 0xAA clears an old Z.
// When memory is the destination, A must come out unchanged.
const StepCase kLogic[] = {
    {"AndImmediateKeepsCarry", "AND A,#0Fh", 0xF0, C, 0x20, 0, 0x00, Z | C, 0, 1, 1},
    {"AndMemory", "AND A,20h", 0xF3, 0, 0x20, 0x3F, 0x33, 0, 0x3F, 1, 1},
    {"AndIntoMemory", "AND 20h,A", 0x0F, DC, 0x20, 0xF0, 0x0F, Z | DC, 0x00, 1, 1},
    {"OrIntoMemory", "OR 20h,A", 0x0F, C, 0x20, 0xF0, 0x0F, C, 0xFF, 1, 1},
    {"OrImmediate", "OR A,#80h", 0x01, 0, 0x20, 0, 0x81, 0, 0, 1, 1},
    {"OrMemory", "OR A,20h", 0x00, Z, 0x20, 0x00, 0x00, Z, 0, 1, 1},
    {"XorMemory", "XOR A,20h", 0x55, 0, 0x20, 0x55, 0x00, Z, 0x55, 1, 1},
    {"XorImmediate", "XOR A,#0FFh", 0x55, Z, 0x20, 0, 0xAA, 0, 0, 1, 1},
    {"XorIntoMemory", "XOR 20h,A", 0x01, 0, 0x20, 0x03, 0x01, 0, 0x02, 1, 1},
};

// CMPRS sets Z and C as A minus the operand would, but leaves DC as it was: 5 against 5 keeps the
// DC it started with, and 7 against 5 gives C without DC. It skips on equality. INCS and DECS put
// the result in A and leave memory alone; INCMS and DECMS do the reverse. All four skip when the
// result is 0 and touch no flag, so 0xFF + 1 = 0 leaves Z clear. A skip shows as PC 2 and 2
// cycles.
const StepCase kCompareAndCount[] = {
    {"CompareEqualSkips", "CMPRS A,#5", 0x05, DC, 0x20, 0, 0x05, Z | DC | C, 0, 2, 2},
    {"CompareSmallerClears", "CMPRS A,#6", 0x05, Z | C, 0x20, 0, 0x05, 0, 0, 1, 1},
    {"CompareMemoryLarger", "CMPRS A,20h", 0x07, Z, 0x20, 0x05, 0x07, C, 0x05, 1, 1},
    {"IncsToZeroSkips", "INCS 20h", 0x33, 0, 0x20, 0xFF, 0x00, 0, 0xFF, 2, 2},
    {"IncsIntoA", "INCS 20h", 0x33, 0, 0x20, 0x01, 0x02, 0, 0x01, 1, 1},
    {"DecsToZeroSkips", "DECS 20h", 0x33, 0, 0x20, 0x01, 0x00, 0, 0x01, 2, 2},
    {"IncmsToZeroSkips", "INCMS 20h", 0x33, 0, 0x20, 0xFF, 0x33, 0, 0x00, 2, 2},
    {"DecmsToZeroSkips", "DECMS 20h", 0x33, 0, 0x20, 0x01, 0x33, 0, 0x00, 2, 2},
    {"DecmsNoSkip", "DECMS 20h", 0x33, 0, 0x20, 0x05, 0x33, 0, 0x04, 1, 1},
};

// Rotates go through C: 0x02 rotated right with C set gives 0x01 | 0x80 = 0x81 and clears C.
// Rotates, SWAP, CLR and DAA all leave Z alone, even for a result of 0. DAA adds 6 to a low digit
// above 9 or after a half carry, so 0x0A becomes 0x10 and 0x11 with DC becomes 0x17. For 0x9A both
// digits are adjusted: 0x9A + 0x66 = 0x100, leaving 0 with C set.
const StepCase kRotateSwapClear[] = {
    {"RrcIntoA", "RRC 20h", 0x00, 0, 0x20, 0x01, 0x00, C, 0x01, 1, 1},
    {"RrcmTakesCarryIn", "RRCM 20h", 0x00, C, 0x20, 0x02, 0x00, 0, 0x81, 1, 1},
    {"RlcIntoA", "RLC 20h", 0x00, C, 0x20, 0x80, 0x01, C, 0x80, 1, 1},
    {"RlcmKeepsZ", "RLCM 20h", 0x00, Z, 0x20, 0x40, 0x00, Z, 0x80, 1, 1},
    {"SwapIntoA", "SWAP 20h", 0x00, 0, 0x20, 0x12, 0x21, 0, 0x12, 1, 1},
    {"SwapmInPlace", "SWAPM 20h", 0x00, 0, 0x20, 0x12, 0x00, 0, 0x21, 1, 1},
    {"ClearMemory", "CLR 20h", 0x00, C, 0x20, 0x55, 0x00, C, 0x00, 1, 1},
    {"DaaLowDigit", "DAA", 0x0A, 0, 0x20, 0, 0x10, 0, 0, 1, 1},
    {"DaaBothDigitsSetCarry", "DAA", 0x9A, 0, 0x20, 0, 0x00, C, 0, 1, 1},
    {"DaaHalfCarry", "DAA", 0x11, DC, 0x20, 0, 0x17, DC, 0, 1, 1},
};

// BTS0 skips on a clear bit and BTS1 on a set one, a skip again being PC 2 and 2 cycles. Setting
// or clearing a bit changes no flag by itself; the last row gets Z because its target is PFLAG bit
// 0.
const StepCase kBits[] = {
    {"BitSet", "BSET 20h.3", 0, 0, 0x20, 0x00, 0, 0, 0x08, 1, 1},
    {"BitClear", "BCLR 20h.0", 0, 0, 0x20, 0xFF, 0, 0, 0xFE, 1, 1},
    {"B0BitSet", "B0BSET 20h.7", 0, 0, 0x20, 0x01, 0, 0, 0x81, 1, 1},
    {"B0BitClear", "B0BCLR 20h.4", 0, 0, 0x20, 0x10, 0, 0, 0x00, 1, 1},
    {"TestClearSkips", "BTS0 20h.1", 0, 0, 0x20, 0x00, 0, 0, 0x00, 2, 2},
    {"TestClearNoSkip", "BTS0 20h.1", 0, 0, 0x20, 0x02, 0, 0, 0x02, 1, 1},
    {"TestSetSkips", "BTS1 20h.1", 0, 0, 0x20, 0x02, 0, 0, 0x02, 2, 2},
    {"B0TestSetNoSkip", "B0BTS1 20h.6", 0, 0, 0x20, 0x02, 0, 0, 0x02, 1, 1},
    {"B0TestClearSkips", "B0BTS0 20h.6", 0, 0, 0x20, 0x02, 0, 0, 0x02, 2, 2},
    {"SetTheZeroFlagBit", "B0BSET 86h.0", 0, 0, 0x20, 0, 0, Z, 0, 1, 1},
};

// The stack level written by a CALL from address 0 is 0xFE (low byte) on both cores.
const StepCase kFlow[] = {
    {"Jump", "JMP DEST\nNOP\nDEST: NOP", 0, 0, 0x20, 0, 0, 0, 0, 2, 2},
    {"CallPushesTheReturnAddress", "CALL DEST\nNOP\nDEST: NOP", 0, 0, 0xFE, 0x77, 0, 0, 0x01, 2, 2},
    {"CallLowersTheStackPointer", "CALL DEST\nNOP\nDEST: NOP", 0, 0, 0xDF, 0x7F, 0, 0, 0x7E, 2, 2},
    {"Nop", "NOP", 0x12, Z, 0x20, 0, 0x12, Z, 0, 1, 1},
    {"MultiplyIntoRA", "MUL A,20h", 0x10, 0, 0x20, 0x10, 0x00, Z, 0x10, 1, 2},
};

// Both cores must give the same after state for the same source, cycles included, so one set of
// tables serves the two. The PIC core is left out because its mnemonics differ.
const Core kNativeCores[] = {Core::Standard, Core::Wide};

// The row that moves A into 0xCE checks that a write to the PC byte acts as a jump: with A at 5
// the PC becomes 5, not 1, and the move costs 2 cycles.
INSTANTIATE_TEST_SUITE_P(Moves, Step, ::testing::Combine(::testing::ValuesIn(kMoves),
                                                         ::testing::ValuesIn(kNativeCores)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Arithmetic, Step,
                         ::testing::Combine(::testing::ValuesIn(kArithmetic),
                                            ::testing::ValuesIn(kNativeCores)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Logic, Step, ::testing::Combine(::testing::ValuesIn(kLogic),
                                                         ::testing::ValuesIn(kNativeCores)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(CompareAndCount, Step,
                         ::testing::Combine(::testing::ValuesIn(kCompareAndCount),
                                            ::testing::ValuesIn(kNativeCores)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(RotateSwapClear, Step,
                         ::testing::Combine(::testing::ValuesIn(kRotateSwapClear),
                                            ::testing::ValuesIn(kNativeCores)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Bits, Step, ::testing::Combine(::testing::ValuesIn(kBits),
                                                        ::testing::ValuesIn(kNativeCores)),
                         caseName);
// A CALL at address 0 stores return address 1 and lowers the pointer from 0x7F to 0x7E. MUL of
// 0x10 by 0x10 is 0x100, so A gets the low byte 0 and Z is set; it takes 2 cycles yet moves the PC
// by just 1.
INSTANTIATE_TEST_SUITE_P(Flow, Step, ::testing::Combine(::testing::ValuesIn(kFlow),
                                                        ::testing::ValuesIn(kNativeCores)),
                         caseName);

// The PIC mnemonics run the standard executors on the PIC alias core.
const StepCase kPic[] = {
    {"Movlw", "MOVLW 5", 0, 0, 0x20, 0, 0x05, 0, 0, 1, 1},
    {"Movwf", "MOVWF 20h", 0x66, 0, 0x20, 0, 0x66, 0, 0x66, 1, 1},
    {"Movfw", "MOVFW 20h", 0, 0, 0x20, 0x00, 0x00, Z, 0x00, 1, 1},
    {"AddwfToA", "ADDWF 20h", 0x8F, 0, 0x20, 0x71, 0x00, Z | DC | C, 0x71, 1, 1},
    {"AddwfToFile", "ADDWF 20h,F", 0x01, 0, 0x20, 0x02, 0x01, 0, 0x03, 1, 1},
    {"Sublw", "SUBLW 1", 0x10, 0, 0x20, 0, 0x0F, C, 0, 1, 1},
    {"Iorwf", "IORWF 20h,F", 0x0F, 0, 0x20, 0xF0, 0x0F, 0, 0xFF, 1, 1},
    {"Incfsz", "INCFSZ 20h,F", 0, 0, 0x20, 0xFF, 0, 0, 0x00, 2, 2},
    {"Decfsz", "DECFSZ 20h", 0, 0, 0x20, 0x02, 0x01, 0, 0x02, 1, 1},
    {"Rlf", "RLF 20h,F", 0, C, 0x20, 0x80, 0, C, 0x01, 1, 1},
    {"Bsf", "BSF 20h,2", 0, 0, 0x20, 0x00, 0, 0, 0x04, 1, 1},
    {"Btfss", "BTFSS 20h,2", 0, 0, 0x20, 0x04, 0, 0, 0x04, 2, 2},
    {"Clrf", "CLRF 20h", 0, 0, 0x20, 0x12, 0, 0, 0x00, 1, 1},
    {"Setc", "SETC", 0, 0, 0x20, 0, 0, C, 0, 1, 1},
    {"Skpz", "SKPZ", 0, Z, 0x20, 0, 0, Z, 0, 2, 2},
    {"Goto", "GOTO L\nNOP\nL: NOP", 0, 0, 0x20, 0, 0, 0, 0, 2, 2},
};

// Without ",F" the result goes to A and the file cell stays: DECFSZ 20h on 2 leaves 1 in A and 2
// in memory. SUBLW 1 takes the literal from A here, so 0x10 becomes 0x0F with C set for no borrow.
INSTANTIATE_TEST_SUITE_P(Pic, Step, ::testing::Combine(::testing::ValuesIn(kPic),
                                                       ::testing::Values(Core::Pic)),
                         caseName);

// Every instruction row's executor is a real one on the core that runs it: no entry that a row
// names stops with the decoding error.
class EveryRow : public ::testing::TestWithParam<Core> {
protected:
    SimProgram program_;
};

// The check walks the instruction table the assembler side uses and looks each opcode up in the
// simulator's dispatch table, so an instruction that assembles but has no executor is caught.
TEST_P(EveryRow, HasARealExecutor)
{
    program_.load(GetParam(), "NOP");
    const bool pic = GetParam() == Core::Pic;
    // Membership depends on row order: a row of kind 13 opens a family, and the rows after it
    // belong to that family until the next such row. Anything before the first one is passed over.
    bool inFamily = false;
    for (const kvx::IsaRow& row : kvx::kIsaRows) {
        if (row.kind == 13) {
            // The standard and the wide core share the Base family; just the PIC core has its own.
            inFamily = row.selector == (pic ? kvx::IsaSelector::Pic : kvx::IsaSelector::Base);
            continue;
        }
        if (!inFamily || row.kind != 5 || row.form == 0) continue;
        // A form 2 row holds several encodings, with opcodes[i] paired with execs[i]. The other
        // forms used here carry one opcode in value and one executor in exec.
        const int n = row.form == 2 ? kvx::opcodeFormCount(row.opcodes) : 1;
        for (int i = 0; i < n; ++i) {
            const int opcode = row.form == 2 ? row.opcodes[i] : static_cast<int>(row.value);
            const kvx::SimExec id = row.form == 2 ? row.execs[i] : row.exec;
            // Rows of instructions the core selector replaces (short jumps on the standard
            // core, the multiplier and RETLW where the chip has none) run what it put there.
            const SIM_EXECUTOR entry = g_SimOpTable[opcode >> 8];
            EXPECT_NE(entry, Sim_Default_Executor) << row.name;
            // The exact executor is required everywhere on the wide core. On the other two, high
            // bytes 0x30 to 0x3F may hold a replacement, so there the entry just has to differ
            // from the default.
            if (GetParam() == Core::Wide || (opcode >> 8) < 0x30 || (opcode >> 8) > 0x3F) {
                EXPECT_EQ(entry, Sim_Executor(id)) << row.name;
            }
        }
    }
    // The upper part of the table is checked entry by entry, so a high byte that no row names
    // cannot be left at the default either.
    for (int i = 0x40; i < 0x100; ++i) {
        EXPECT_NE(g_SimOpTable[i], Sim_Default_Executor) << std::hex << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, EveryRow,
                         ::testing::Values(Core::Standard, Core::Pic, Core::Wide),
                         [](const auto& info) { return std::string(kvxtest::coreName(info.param)); });

}  // namespace
