// A debug session installs an instruction family into the simulator's opcode table: the
// executors of the family's rows, then the family's core selector.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "asm/keywords.h"
#include "codegen/chip_params.h"
#include "codegen/isa.h"
#include "services/debugger_services.h"
#include "services/sim_services.h"
#include "sim/executors.h"

namespace {

using kvx::SimExec;

// A debug session installs a family into the simulator's opcode table from the same rows the
// assembler reads: each entry holds the executor of the last row that names its opcode, then the
// family's core selector fills the repeated entries (B0MOV R,I, the bit groups, JMP and CALL)
// and, for the PIC alias family, sets the standard core's bank-0 and exchange forms back.
struct OpTableCase {
    const char* label;
    int family;
    int entry;       // the instruction word's high byte
    SimExec exec;    // None: the default executor
};

std::ostream& operator<<(std::ostream& out, const OpTableCase& c)
{
    return out << c.label;
}

const OpTableCase kOpTableCases[] = {
    {"SmovRunsTheRomWriteWord", kFamilyKvx8Base, 0x01, SimExec::Smov},
    {"MovFromMemory", kFamilyKvx8Base, 0x1E, SimExec::MovAM},
    {"MovToMemory", kFamilyKvx8Base, 0x1F, SimExec::MovMA},
    {"MovImmediate", kFamilyKvx8Base, 0x2D, SimExec::MovAI},
    {"B0movImmediateFirstForm", kFamilyKvx8Base, 0x30, SimExec::B0movRI},
    {"B0movImmediateOtherRegister", kFamilyKvx8Base, 0x31, SimExec::B0movRI},
    {"CompareMemory", kFamilyKvx8Base, 0x07, SimExec::CmprsAM},
    {"MovcBesideTheWideWords", kFamilyKvx8Base, 0x0D, SimExec::Movc},
    {"DecimalAdjust", kFamilyKvx8Base, 0x0C, SimExec::Daa},
    {"BitClear", kFamilyKvx8Base, 0x40, SimExec::Bclr},
    {"BitClearOtherBit", kFamilyKvx8Base, 0x41, SimExec::Bclr},
    {"Jump", kFamilyKvx8Base, 0x80, SimExec::Jmp},
    {"Call", kFamilyKvx8Base, 0xC0, SimExec::Call},
    {"NoShortCallOnTheStandardCore", kFamilyKvx8Base, 0x3C, SimExec::B0movRI},
    {"PicReturnFromInterrupt", kFamilyPic2Kvx, 0x0F, SimExec::Reti},
    {"PicLiteralMove", kFamilyPic2Kvx, 0x2D, SimExec::MovAI},
    {"PicIncrementSkip", kFamilyPic2Kvx, 0x15, SimExec::Incs},
    {"PicFileToFile", kFamilyPic2Kvx, 0x13, SimExec::AddMA},
    {"PicBankZeroBitClearIsStandard", kFamilyPic2Kvx, 0x60, SimExec::B0bclr},
    {"PicExchangeIsStandard", kFamilyPic2Kvx, 0x2C, SimExec::Xch},
    {"PicHasNoMultiplyRow", kFamilyPic2Kvx, 0x38, SimExec::None},
};

class OpTable : public ::testing::TestWithParam<OpTableCase> {
protected:
    void SetUp() override
    {
        kvx::installSimulator();
        kvx::buildKeywordTables();
        kvx::clearKeywordHash();
        Sim_Reset_Op_Table();
        g_OpcodeShift = 8;
        g_DebugSession = 1;
    }
    void TearDown() override
    {
        g_DebugSession = 0;
        Sim_Reset_Op_Table();
    }
};

TEST_P(OpTable, EntryHoldsTheExecutorOfTheLastRowNamingIt)
{
    Asm_Install_Family(GetParam().family, KeywordInstall::Executors);
    EXPECT_EQ(g_SimOpTable[GetParam().entry], Sim_Executor(GetParam().exec));
    // The keyword hash keeps what the last assembly left in it.
    EXPECT_EQ(kvx::findKeyword("MOV"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Families, OpTable, ::testing::ValuesIn(kOpTableCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
