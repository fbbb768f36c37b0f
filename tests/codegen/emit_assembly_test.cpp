// Emission and fixups through the assembler: forward references patched when the label is
// defined, the records of emitted words, and counting only after an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/keywords.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "support/source_build.h"

namespace {

class EmitAssemblyTest : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    // The pass reset, the chip as a CHIP statement leaves it, then the assembly of the source.
    EmitAssemblyTest() : SourceBuild("emit")
    {
        chip = "KVXTD32K";
        afterChip = [this] { g_OverwriteCheck = overwriteCheck_; };
    }

    int overwriteCheck_ = 1;
};

TEST_F(EmitAssemblyTest, ForwardJumpIsPatchedWhenTheLabelIsDefined)
{
    assemble("JMP L\r\nNOP\r\nL: NOP");
    EXPECT_EQ(g_MessageList.GetCount(), 0) << messages();
    EXPECT_EQ(g_RomImage[0], 0x8002);
    // The word carries no tag, and its record is the line of the jump.
    EXPECT_EQ(g_RomWordAttr[0], 0xFFFF);
    EXPECT_EQ(g_AddrSrcPos[0].line, 1u);
    EXPECT_EQ(g_AddrSrcPos[0].attr, 3);
    EXPECT_EQ(g_AddrSrcPos[2].line, 3u);
    EXPECT_EQ(g_LocationCounter, 3u);
    EXPECT_EQ(g_CodeEnd, 3u);
}

TEST_F(EmitAssemblyTest, ForwardImmediateIsPatchedWithItsCheck)
{
    assemble("MOV A,#L\r\nL: NOP");
    EXPECT_EQ(g_MessageList.GetCount(), 0) << messages();
    EXPECT_EQ(g_RomImage[0], 0x2D01);
}

TEST_F(EmitAssemblyTest, WordsAfterAnErrorAreOnlyCounted)
{
    assemble("MOV A,#100h\r\nNOP\r\nJMP 5");
    EXPECT_EQ(g_OutputOk, 0);
    // The instructions after the error moved the counter but stored nothing.
    EXPECT_GE(g_LocationCounter, 2u);
    EXPECT_EQ(std::count(g_RomImage, g_RomImage + g_LocationCounter, 0),
              static_cast<std::ptrdiff_t>(g_LocationCounter));
}

// A RAM operand written before its address is defined assembles to the same word as the address
// written directly, or is refused with the same error: untagged words are patched as bank 0, and
// system registers and every RAM address the direct operand takes are accepted.
struct ForwardRamCase {
    const char* name;
    const char* address;   // the EQU value
    bool accepted;
};

const ForwardRamCase kForwardRamCases[] = {
    {"Bank0Ram", "45h", true},
    {"SystemRegister", "85h", true},
    {"UpperRam", "17Fh", true},
    {"PastTheRam", "180h", false},
    {"FarAway", "1234h", false},
};

class ForwardRamTest : public EmitAssemblyTest,
                       public ::testing::WithParamInterface<ForwardRamCase> {};

TEST_P(ForwardRamTest, ForwardAddressAssemblesAsTheDirectOne)
{
    const std::string address = GetParam().address;
    assemble("MOV A," + address + "\r\nNOP");
    const int directErrors = g_MessageList.GetCount();
    const std::uint16_t directWord = g_RomImage[0];

    assemble("MOV A,M\r\nNOP\r\nM EQU " + address);
    EXPECT_EQ(g_MessageList.GetCount(), directErrors) << messages();
    if (GetParam().accepted) {
        EXPECT_EQ(directErrors, 0);
        EXPECT_EQ(g_RomImage[0], directWord);
        EXPECT_EQ(g_OutputOk, 1);
    } else {
        ASSERT_GT(g_MessageList.GetCount(), 0);
        EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrOverRange));
        EXPECT_EQ(g_MessageList.GetAt(0).line, 1);   // at the referring line
        EXPECT_EQ(g_OutputOk, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, ForwardRamTest, ::testing::ValuesIn(kForwardRamCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
