// Forward references through whole sources: patched when the label comes, reported once at the
// earliest use when it never comes, and anonymous labels that stay inside their own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "support/source_build.h"

namespace {

std::string g_IncludePath;

// The statement routine of these tests: a line "!" assembles the second file in place, as
// an INCLUDE statement does; every other line is an ordinary statement.
void statementWithInclude()
{
    if (g_CurChar == '!') {
        Asm_Next_Char();
        Asm_Assemble_File(g_IncludePath, 0);
        return;
    }
    Asm_Dispatch_Statement();
}

// The pass reset, a chip as CHIP leaves it, the main file, then the end-of-assembly report.
class SourceRefTest : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    SourceRefTest() : SourceBuild("refs")
    {
        chip = "KVXT8K";
        afterChip = [] {
            g_OverwriteCheck = 1;
            g_StatementRoutine = statementWithInclude;
        };
        afterSource = [] { Gen_Report_Undefined_Symbols(); };
        g_IncludePath = folder().file("REFS_INC.ASM");
    }

    static std::vector<std::uint16_t> words(std::uint32_t count)
    {
        return {g_RomImage, g_RomImage + count};
    }

    struct Entry {
        std::string text;
        int line;
        std::string file;
    };

    static std::vector<Entry> errors()
    {
        std::vector<Entry> out;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kMessageError) {
                out.push_back({e.text, e.line, e.file});
            }
        }
        return out;
    }
};

TEST_F(SourceRefTest, ForwardJumpIsPatchedByTheLabel)
{
    assemble("JMP LATER\r\nJMP LATER\r\nNOP\r\nLATER: NOP");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(words(4), (std::vector<std::uint16_t>{0x8003, 0x8003, 0x0000, 0x0000}));
    EXPECT_EQ(g_OutputOk, 1);
}

// Byte parts of a label defined later, in data directives as in instruction operands: each
// word is patched with its part when the label comes.
TEST_F(SourceRefTest, ForwardBytePartsInDataDirectives)
{
    assemble("DW LATER$L, LATER$M, LATER$H\r\nDD LATER$M\r\nDB LATER$L\r\nDB LATER$M, 5\r\n"
             "ORG 1234h\r\nLATER: NOP\r\nDW LATER$L, LATER$M");
    EXPECT_TRUE(errors().empty()) << (errors().empty() ? "" : errors()[0].text);
    EXPECT_EQ(words(7), (std::vector<std::uint16_t>{0x34, 0x12, 0x00, 0x12, 0x00, 0x34, 0x0512}));
    EXPECT_EQ(g_RomImage[0x1235], 0x34);
    EXPECT_EQ(g_RomImage[0x1236], 0x12);
}

TEST_F(SourceRefTest, ForwardBytePartCannotFillTheHighByteOfADbWord)
{
    assemble("DB 5, LATER$L\r\nLATER: NOP");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].line, 1);
    EXPECT_EQ(errors()[0].text, "only Label$H/M/L/J can access !!!");
}

TEST_F(SourceRefTest, UndefinedIsReportedOnceAtTheEarliestUse)
{
    assemble("NOP\r\nJMP NOWHERE\r\nNOP\r\nJMP NOWHERE\r\nJMP nowhere");
    const std::vector<Entry> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, "\"NOWHERE\" is Undefine !!!");
    EXPECT_EQ(e[0].line, 2);
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(SourceRefTest, AnonymousForwardAndBackward)
{
    assemble("JMP @F\r\nNOP\r\n@@: NOP\r\nJMP @B");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(words(4), (std::vector<std::uint16_t>{0x8002, 0x0000, 0x0000, 0x8002}));
}

TEST_F(SourceRefTest, AnonymousForwardWithoutLabelIsReportedWhenTheFileEnds)
{
    assemble("NOP\r\nJMP @F\r\nNOP");
    const std::vector<Entry> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, Asm_Error_Message(kErrLossAa));
    EXPECT_EQ(e[0].line, 2);
}

TEST_F(SourceRefTest, BackwardAtTheStartOfAFileIsRefused)
{
    assemble("JMP @B\r\nNOP");
    const std::vector<Entry> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, Asm_Error_Message(kErrLossAa));
    EXPECT_EQ(e[0].line, 1);
}

TEST_F(SourceRefTest, ForwardBeforeAnIncludeBindsInItsOwnFile)
{
    // The included file's "@@:" at address 1 must not take the jump; the main file's at 3 does.
    write("REFS_INC.ASM", "@@: NOP\r\n");
    assemble("JMP @F\r\n!\r\nNOP\r\n@@: NOP");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(words(4), (std::vector<std::uint16_t>{0x8003, 0x0000, 0x0000, 0x0000}));
}

TEST_F(SourceRefTest, IncludedFileDoesNotSeeTheIncludersLabelBackward)
{
    write("REFS_INC.ASM", "JMP @B\r\n");
    assemble("@@: NOP\r\n!\r\nNOP");
    const std::vector<Entry> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, Asm_Error_Message(kErrLossAa));
    EXPECT_EQ(e[0].file, g_IncludePath);
}

TEST_F(SourceRefTest, ForwardLeftInAnIncludeIsReportedThereNotInTheIncluder)
{
    write("REFS_INC.ASM", "JMP @F\r\n");
    assemble("NOP\r\n!\r\n@@: NOP");
    const std::vector<Entry> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].file, g_IncludePath);
    EXPECT_EQ(e[0].line, 1);
    EXPECT_EQ(g_RomImage[1], 0x8000) << "not bound to the includer's label";
}

TEST_F(SourceRefTest, LowPartOfAForwardLabel)
{
    assemble("MOV A,#LBL$L\r\nNOP\r\nNOP\r\nLBL: NOP");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(g_RomImage[0], 0x2D03);
}

}  // namespace
