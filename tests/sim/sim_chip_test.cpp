// Two simulated chips side by side in one process, each running its own program, end exactly
// as each does when it runs alone: the whole record, its cycles and its trace. The program's
// chip runs one record at a time; a word of the chip's state kept outside the record would be
// shared by the two and carry one chip's state into the other's run.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/run_loops.h"
#include "sim/sim_chip.h"
#include "sim/trace.h"
#include "support/sim_program.h"

namespace {

using kvxtest::Core;

// Program A from 0 runs timer T0 with its interrupt and writes RAM in several ways; program B
// from 100h adds, rotates and calls, with no interrupt. Each has a breakpoint line of its own
// (kMarkA, kMarkB) at which Go stops.
const char* const kTwoPrograms =
    "        JMP     start\n"
    "        ORG     8\n"
    "isr:    B0XCH   A,2Eh\n"
    "        INCMS   30h\n"
    "        B0BCLR  0C8h.4\n"
    "        B0XCH   A,2Eh\n"
    "        RETI\n"
    "start:  MOV     A,#0F0h\n"
    "        B0MOV   0D9h,A\n"
    "        B0MOV   0D8h,A\n"
    "        MOV     A,#10h\n"
    "        B0MOV   0C9h,A\n"
    "        B0BSET  0DFh.7\n"
    "        MOV     A,#3\n"
    "        B0MOV   20h,A\n"
    "loop:   INCMS   21h\n"
    "        XCH     A,22h\n"
    "        RLCM    23h\n"
    "        SWAPM   24h\n"
    "        DECMS   20h\n"          // kMarkA
    "        JMP     loop\n"
    "        MOV     A,#3\n"
    "        B0MOV   20h,A\n"
    "        JMP     loop\n"
    "        ORG     100h\n"
    "other:  MOV     A,#5\n"
    "        B0MOV   40h,A\n"
    "again:  ADD     A,#3\n"
    "        B0ADD   41h,A\n"
    "        RRCM    42h\n"
    "        CALL    twice\n"
    "        DECMS   40h\n"          // kMarkB
    "        JMP     again\n"
    "        JMP     other\n"
    "twice:  INCMS   43h\n"
    "        INCMS   43h\n"
    "        RET\n";
constexpr std::uint32_t kStartB = 0x100;
constexpr std::uint32_t kMarkA = 0x16;
constexpr std::uint32_t kMarkB = 0x106;

int stopAtMarks(std::uint32_t)
{
    return 1;
}

// A slice of a chip's run: Go to its breakpoint line, then some steps.
struct Slice {
    int steps;
};

// Runs a slice on a chip: the record is swapped into the program's instance and out again.
void runSlice(kvx::SimChip& chip, const Slice& slice)
{
    std::swap(g_SimChip, chip);
    Sim_Go(stopAtMarks);
    for (int i = 0; i < slice.steps; ++i)
        Sim_Step_Into(stopAtMarks);
    std::swap(g_SimChip, chip);
}

// What differs between two records, named part by part where a part has a name.
std::string differences(const kvx::SimChip& want, const kvx::SimChip& got)
{
    std::ostringstream out;
    out << std::hex;
    if (want.pc != got.pc)
        out << "PC " << want.pc << " != " << got.pc << "\n";
    if (want.acc != got.acc)
        out << "A " << want.acc << " != " << got.acc << "\n";
    if (want.cycles != got.cycles)
        out << "cycles " << want.cycles << " != " << got.cycles << "\n";
    for (int i = 0; i < kSimRamCells; ++i) {
        if (want.ram[i] != got.ram[i])
            out << "cell " << i << ": " << want.ram[i] << " != " << got.ram[i] << "\n";
    }
    if (!(want.trace == got.trace))
        out << "the trace differs\n";
    if (out.str().empty() && !(want == got))
        out << "another word of the record differs\n";
    return out.str();
}

class SimChips : public ::testing::TestWithParam<Core> {
protected:
    void SetUp() override
    {
        program_.load(GetParam(), kTwoPrograms);
        kvxtest::openStoppedSession();
        marks_[0] = Asm_Src_Pos_At(kMarkA)->attr;
        marks_[1] = Asm_Src_Pos_At(kMarkB)->attr;
        Asm_Src_Pos_At(kMarkA)->attr = 2;   // breakpoint lines
        Asm_Src_Pos_At(kMarkB)->attr = 2;
    }
    void TearDown() override
    {
        Asm_Src_Pos_At(kMarkA)->attr = marks_[0];
        Asm_Src_Pos_At(kMarkB)->attr = marks_[1];
        kvxtest::closeSession();
    }

    // A chip as the reset leaves it, with its PC on the program's start.
    static std::unique_ptr<kvx::SimChip> chipAt(std::uint32_t start)
    {
        auto chip = std::make_unique<kvx::SimChip>(g_SimChip);
        chip->pc = start;
        return chip;
    }

    kvxtest::SimProgram program_;
    std::uint8_t marks_[2] = {};
};

TEST_P(SimChips, TwoChipsSideBySideEndAsEachAlone)
{
    std::vector<Slice> slicesA, slicesB;
    for (int i = 0; i < 40; ++i) {
        slicesA.push_back({1 + i % 5});
        slicesB.push_back({2 + i % 3});
    }
    auto a = chipAt(0);
    auto b = chipAt(kStartB);
    auto aloneA = chipAt(0);
    auto aloneB = chipAt(kStartB);
    const auto untouched = std::make_unique<kvx::SimChip>(g_SimChip);

    for (const Slice& s : slicesA)
        runSlice(*aloneA, s);
    for (const Slice& s : slicesB)
        runSlice(*aloneB, s);
    for (std::size_t i = 0; i < slicesA.size(); ++i) {
        runSlice(*a, slicesA[i]);
        runSlice(*b, slicesB[i]);
    }

    ASSERT_EQ(g_SimErrorFlag, 0) << Sim_Error_Text();
    EXPECT_GT(a->ram[0x30] & 0xFF, 0) << "chip A must have taken the interrupt";
    EXPECT_GT(b->ram[0x43] & 0xFF, 0) << "chip B must have run its own program";
    EXPECT_EQ(a->ram[0x43], 0) << "chip A must not see chip B's program";
    EXPECT_GT(a->trace.writeIndex, 0u);
    EXPECT_EQ(differences(*aloneA, *a), "");
    EXPECT_EQ(differences(*aloneB, *b), "");
    EXPECT_EQ(differences(*untouched, g_SimChip), "") << "the program's own chip is back";
}

// The reset by value gives the record of a fresh program, with the aliases on its image.
TEST_P(SimChips, ResetGivesTheFreshRecordAndItsAliases)
{
    runSlice(g_SimChip, {3});
    g_WarnMovr = 2;   // a setting, not the chip's state: the reset keeps it
    kvx::resetSimChip();
    EXPECT_EQ(g_Pc, 0u);
    EXPECT_EQ(g_SimCycles, 0u);
    EXPECT_EQ(g_SimRam[0x21], 0);
    EXPECT_EQ(g_SimTrace.writeIndex, 0u);
    EXPECT_EQ(g_WarnMovr, 2);
    g_WarnMovr = 0;
    EXPECT_EQ(g_RegPflag, reinterpret_cast<std::uint8_t*>(&g_SimRam[0x86]) +
                              (std::endian::native == std::endian::little ? 0 : 3));
    EXPECT_EQ(g_SimResetHook, &Sim_Reset_Core);
}

INSTANTIATE_TEST_SUITE_P(Cores, SimChips, ::testing::Values(Core::Standard, Core::Wide),
                         [](const auto& info) { return std::string(kvxtest::coreName(info.param)); });

}  // namespace
