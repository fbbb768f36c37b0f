// The simulated chip state: the register table's promises, the address decoder's bounds, the
// reset values and the registers whose routines derive state (bank, page, chip masks, PC bytes,
// indirect access), and the break events with their modes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/sim_program.h"

namespace {

using kvxtest::Core;
using kvxtest::SimProgram;

// The fixture loads a lone NOP just to have a chip installed and reset. Most tests then call the
// decoder or the notify routine directly, and the one that steps an instruction loads its own
// program first.
class ChipState : public ::testing::Test {
protected:
    void SetUp() override { program_.load(Core::Standard, "NOP"); }
    SimProgram program_;
};

TEST_F(ChipState, EveryRegisterRowHasAnAccessRoutine)
{
    // Row i serves register 0x80 + i, so the 128 rows run from 0x80 to 0xFF without a gap.
    for (int i = 0; i < 128; ++i) {
        EXPECT_NE(g_SysRegTable[i].access, nullptr) << "register " << std::hex << 0x80 + i;
    }
}

struct DecodeCase {
    const char* label;
    int address;
    bool real;       // the cell is the image's own cell of the address
    int writeBack;   // the out-word after the decode
};

std::ostream& operator<<(std::ostream& out, const DecodeCase& c)
{
    return out << c.label;
}

// The test chip has 256 bytes of RAM (0x00-0x7F and 0x100-0x17F) and no LCD.
const DecodeCase kDecodeCases[] = {
    {"RamBankZero", 0x20, true, kWriteBackPlain},
    {"RamBankOne", 0x17F, true, kWriteBackPlain},
    {"PastTheRam", 0x180, false, kWriteBackPlain},
    {"LastImageCell", 0x3FFF, false, kWriteBackPlain},
    {"PastTheImage", 0x4000, false, kWriteBackPlain},
    {"FarPastTheImage", 0x7FFFFFFF, false, kWriteBackPlain},
    {"Negative", -1, false, kWriteBackPlain},
    {"PlainRegister", 0x80, true, kWriteBackPlain},
    {"NumberedRegister", 0x86, true, 0x86},
    {"NoRegister", 0x99, false, kWriteBackPlain},
    {"WideOnlyOnStandard", 0x88, false, kWriteBackPlain},
    {"StackLevel", 0xFF, true, kWriteBackPlain},
    {"PcByte", 0xCE, true, kWriteBackPc},
};

// ChipState already brings in ::testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base and make its members ambiguous.
class AddressDecode : public ChipState, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(AddressDecode, StaysInsideTheImage)
{
    const DecodeCase& c = GetParam();
    // The word goes in holding the address and comes out as the row's writeBack: 0x86 keeps its
    // own number, while 0xCE turns into kWriteBackPc.
    g_DebugWriteBack = c.address;
    const std::int32_t* cell = Sim_Map_Data_Address(c.address, &g_DebugWriteBack);
    if (c.real) {
        // Pointers are compared, not values, so a copy of the right cell would fail. The index is
        // formed in this branch alone, which keeps -1 and 0x7FFFFFFF from being used on g_SimRam.
        EXPECT_EQ(cell, &g_SimRam[c.address]);
    } else {
        // Every address without a cell shares this one dummy, and it has to read 0 whatever was
        // decoded before.
        EXPECT_EQ(cell, &g_SimDummyCell);
        EXPECT_EQ(*cell, 0);
    }
    EXPECT_EQ(g_DebugWriteBack, c.writeBack);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AddressDecode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ChipState, ResetPutsTheRegistersToTheirValues)
{
    // Page bits 0 on the test chip: PFLAG's bits 3-7 read 1; STKP: pointer 15 and bits 4-6 set.
    EXPECT_EQ(SimProgram::ram(0x86), 0xF8);
    // 0x70 for bits 4-6 plus 0x0F for the pointer gives 0x7F.
    EXPECT_EQ(SimProgram::ram(0xDF), 0x7F);
    EXPECT_EQ(g_SimBankBase, 0);
    EXPECT_EQ(g_Pc, 0u);
}

TEST_F(ChipState, RbankSelectsTheBankWithinTheMask)
{
    // The raw store changes the cell alone. The notify call after it runs the register's routine,
    // which derives g_SimBankBase; without it the base would stay at its reset value of 0.
    g_SimRam[0x87] = 0xFF;
    Sim_Notify_Register_Write(0x87);
    EXPECT_EQ(SimProgram::ram(0x87), 0xFF);
    EXPECT_EQ(g_SimBankBase, (0xFF & g_RamBankMask) << 8);
    // Even the last cell of the selected bank, base + 0xFF, must lie inside g_SimRam, or a banked
    // access could run off the array.
    EXPECT_LT(g_SimBankBase + 0xFF, kSimRamCells);
}

TEST_F(ChipState, ChipMaskedWriteKeepsTheBitsThatAreNotWritable)
{
    // The masks are indexed from register 0x80. Here the upper four bits of 0xD8 can be read and
    // written and the lower four cannot.
    g_RegReadMask[0xD8 - 0x80] = 0xF0;
    g_RegWriteMask[0xD8 - 0x80] = 0xF0;
    g_SimRam[0xD8] = 0x05;
    g_ExecWriteBack = 0xD8;
    // A masked register decodes to the staging cell instead of its own. The stored 0x05 lies
    // wholly in unreadable bits, so it reads as (0x05 & 0xF0) | 0x0F = 0x0F.
    std::int32_t* cell = Sim_Map_Data_Address(0xD8, &g_ExecWriteBack);
    EXPECT_EQ(cell, &g_RegStaging);
    EXPECT_EQ(*cell, 0x0F) << "unreadable bits read 1";
    *cell = 0xFF;
    // Until this call the new value exists just in the staging cell; the notify merges it into the
    // register and updates the timer derived from it.
    Sim_Notify_Register_Write(g_ExecWriteBack);
    EXPECT_EQ(SimProgram::ram(0xD8), 0xFF) << "writable bits written, unreadable ones 1";
    EXPECT_EQ(g_T0Timer.enabled, 1);
    EXPECT_EQ(g_T0Timer.prescaleMask, 1) << "rate 7 counts every second cycle";
}

TEST_F(ChipState, PcBytesGiveTheNextAddressToAnInstructionAndThePcToTheDebugger)
{
    // The low byte is 0xFF so that the next address, 0x1300, differs from the PC in both bytes.
    // Decoding 0xCE refreshes 0xCF as well.
    g_Pc = 0x12FF;
    Sim_Map_Data_Address(0xCE, &g_ExecWriteBack);
    EXPECT_EQ(SimProgram::ram(0xCE), 0x00);
    EXPECT_EQ(SimProgram::ram(0xCF), 0x13);
    EXPECT_EQ(g_ExecWriteBack, kWriteBackPc);
    // The out-word's address tells the decoder who is asking: with g_DebugWriteBack it shows the
    // PC itself, 0x12FF, not the next address.
    Sim_Map_Data_Address(0xCE, &g_DebugWriteBack);
    EXPECT_EQ(SimProgram::ram(0xCE), 0xFF);
    EXPECT_EQ(SimProgram::ram(0xCF), 0x12);
}

TEST_F(ChipState, IndirectAccessReachesTheTargetAndShowsItsValue)
{
    // 0xE1 & 0x1F leaves 1 as the high byte, and 0x23 from register 0x80 is the low byte, giving
    // 0x123.
    g_SimRam[0x81] = 0xE1;   // H: only bits 0-4 count
    g_SimRam[0x80] = 0x23;
    g_SimRam[0x123] = 0x5A;
    const std::int32_t* cell = Sim_Map_Data_Address(0xE6, &g_ExecWriteBack);
    EXPECT_EQ(cell, &g_SimRam[0x123]);
    EXPECT_EQ(g_SimOperandAddr, 0x123);
    EXPECT_EQ(SimProgram::ram(0xE6), 0x5A);
}

struct BreakCase {
    const char* label;
    int mode;
    int firstCode;    // the code after the first read of 0x99 (-1 nothing raised)
    int secondCode;   // after a second read
};

std::ostream& operator<<(std::ostream& out, const BreakCase& c)
{
    return out << c.label;
}

const BreakCase kBreakCases[] = {
    {"Enable", 0, 6, 6},
    {"Disable", 1, -1, -1},
    {"Once", 2, 6, -1},
    {"Warning", 3, -1, -1},
};

class MovrEvent : public ::testing::TestWithParam<BreakCase> {
protected:
    SimProgram program_;
};

TEST_P(MovrEvent, ReadOfAMissingRegisterStopsAsTheModeSays)
{
    const BreakCase& c = GetParam();
    program_.load(Core::Standard, "MOV A,99h\nMOV A,99h");
    g_WarnMovr = c.mode;
    // A nonzero A shows that the missing register reads as 0 and that the instruction really
    // stores it.
    g_SimAcc = 0x55;
    SimProgram::step();
    EXPECT_EQ(g_SimAcc, 0);
    EXPECT_EQ(g_SimErrorCode, c.firstCode);
    EXPECT_EQ(g_StopRequest != 0, c.firstCode >= 0);
    EXPECT_EQ(g_Pc, 1u) << "the instruction completes";
    // Clearing the code and the stop lets the second read speak for itself; otherwise the first 6
    // would still stand in the "Once" case, which expects -1.
    g_SimErrorCode = -1;
    g_StopRequest = 0;
    SimProgram::step();
    EXPECT_EQ(g_SimErrorCode, c.secondCode);
}

TEST_F(ChipState, IndirectThroughTheIndirectRegisterIsAMissingRegister)
{
    // The pointer registers then name 0x0E6, the indirect register itself. Following it would lead
    // back to the same register, so the read must end as code 6 with the warning flag set.
    program_.load(Core::Standard, "B0MOV A,0E6h");
    g_SimRam[0x81] = 0;
    g_SimRam[0x80] = 0xE6;
    SimProgram::step();
    EXPECT_EQ(g_SimErrorCode, 6);
    EXPECT_TRUE(g_SimWarningFlag);
}

INSTANTIATE_TEST_SUITE_P(Modes, MovrEvent, ::testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
