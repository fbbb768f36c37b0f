// ORG and .ALIGN through the assembler: the location counter in the code, data and constant
// segments, the range errors, the optimised module build's relative ORG, recorded origin and
// linker alignment, and the overwrite report that each ORG arms again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/error_table.h"
#include "asm/initcpu_directives.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "support/source_build.h"
#include "support/source_setup.h"

namespace {

// Tests assemble short sources and then read the location counter, the range and alignment records
// and the messages from the assembler's globals. SetUp puts the shared state and the emit state
// back, and offers one chip for the sources that name it.
class OrgAlign : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    OrgAlign() : SourceBuild("org") { chip.clear(); }

    void SetUp() override
    {
        kvxtest::resetSourceBuild();
        kvx::resetEmitState();
        g_ChipList.chips.push_back(kvxtest::makeTestChip("KVX8T256", 256));
    }

    void TearDown() override
    {
        // Some tests switch the optimised build on. Left on, it would change the counter cases,
        // since an absolute ORG then records an origin instead of moving the counter to the given
        // address.
        g_OptimizeModules = 0;
        g_OverwriteCheck = 1;
        kvx::clearCurrentFolder();
        g_ChipList.RemoveAll();
    }

    // Lines on which error n was reported, as a bit set.
    static unsigned linesOf(int n)
    {
        const std::string message = Asm_Error_Message(n);
        unsigned lines = 0;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kMessageError && e.text == message && e.line < 32)
                lines |= 1u << e.line;
        }
        return lines;
    }
};

// One source with the counter it must leave behind. In a case with an error that is the value from
// before the refused statement, as the statement must not move the counter.
struct CounterCase {
    const char* name;
    const char* source;
    std::uint32_t counter;  // location counter at the end
    int error;              // error reported on the last line, 0 none
};

// The limits in numbers: 101h aligned to 4 is 104h, and 104h stays. 7FFFFh aligned to 2 would be
// 80000h, one past the last ROM word. 6 is no power of two, and 20000h exceeds the largest
// alignment, 65536. In the constant segment 0FFFFFFF1h aligned to 16 would need 100000000h, which
// does not fit in 32 bits.
const CounterCase kCodeCases[] = {
    {"OrgSetsTheCounter", "  ORG 123h", 0x123, 0},
    {"OrgToTheLastRomWord", "  ORG 7FFFFh", 0x7FFFF, 0},
    {"OrgPastTheRom", "  ORG 100h\r\n  ORG 80000h", 0x100, kErrOverVoice},
    {"AlignRoundsUp", "  ORG 101h\r\n  .ALIGN 4", 0x104, 0},
    {"AlignedStays", "  ORG 104h\r\n  .ALIGN 4", 0x104, 0},
    {"AlignLargest", "  ORG 1\r\n  .ALIGN 65536", 0x10000, 0},
    {"AlignThree", "  ORG 101h\r\n  .ALIGN 3", 0x101, kErrAlignFormat},
    {"AlignOne", "  ORG 101h\r\n  .ALIGN 1", 0x101, kErrAlignFormat},
    {"AlignZero", "  ORG 101h\r\n  .ALIGN 0", 0x101, kErrAlignFormat},
    {"AlignSix", "  ORG 101h\r\n  .ALIGN 6", 0x101, kErrAlignFormat},
    {"AlignTooLarge", "  ORG 101h\r\n  .ALIGN 20000h", 0x101, kErrAlignFormat},
    {"AlignPastTheRom", "  ORG 7FFFFh\r\n  .ALIGN 2", 0x7FFFF, kErrOverVoice},
    {"DataOrgInsideRam", "  CHIP KVX8T256\r\n  .DATA\r\n  ORG 40h\r\n  .ALIGN 16", 0x40, 0},
    {"DataAlignRoundsUp", "  CHIP KVX8T256\r\n  .DATA\r\n  ORG 41h\r\n  .ALIGN 16", 0x50, 0},
    {"DataOrgPastTheRam",
     "  CHIP KVX8T256\r\n  .DATA\r\n  ORG 20h\r\n  ORG 1000h", 0x20, kErrOverRam},
    {"ConstOrgAnyValue", "  .CONST\r\n  ORG 0FFFFFFF0h\r\n  .ALIGN 8", 0xFFFFFFF0u, 0},
    // A constant counter that cannot be rounded up within 32 bits is refused, not wrapped.
    {"ConstAlignPastTheTop",
     "  .CONST\r\n  ORG 0FFFFFFF1h\r\n  .ALIGN 16", 0xFFFFFFF1u, kErrOverRange},
};

class CounterCases : public OrgAlign, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(CounterCases, LeaveTheCounter)
{
    const CounterCase& c = GetParam();
    assemble(c.source);
    EXPECT_EQ(g_LocationCounter, c.counter) << messages();
    int lastLine = 1;
    for (const char* p = c.source; *p != '\0'; ++p)
        lastLine += *p == '\n' ? 1 : 0;
    if (c.error == 0) {
        EXPECT_EQ(errors(), 0) << messages();
    } else {
        // linesOf shows where the error stands but hides repeats on the same line and errors of
        // other numbers. The count of exactly 1 closes that gap.
        EXPECT_EQ(linesOf(c.error), 1u << lastLine) << messages();
        EXPECT_EQ(errors(), 1) << messages();
    }
}

INSTANTIATE_TEST_SUITE_P(OrgAlign, CounterCases, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrgAlign, OrgAndAlignInCodeBecomeTheStatementAddress)
{
    // 30h is already a multiple of 8 and stays; 31h goes up to 38h. The statement address must be
    // the one after rounding, not the one at which .ALIGN began.
    assemble("  ORG 30h\r\n  .ALIGN 8");
    EXPECT_EQ(g_LastLabelAddress, 0x30u);
    assemble("  ORG 31h\r\n  .ALIGN 8");
    EXPECT_EQ(g_LastLabelAddress, 0x38u);
}

TEST_F(OrgAlign, EveryOrgArmsTheOverwriteReportAgain)
{
    g_OverwriteCheck = 1;
    assemble("  CHIP KVX8T256\r\n  NOP\r\n  ORG 0\r\n  NOP");
    EXPECT_EQ(linesOf(kErrCodeOverWrite), 1u << 4) << messages();
    EXPECT_EQ(g_OverwriteReported, 1);
    assemble("  CHIP KVX8T256\r\n  NOP\r\n  ORG 0\r\n  NOP\r\n  ORG 10h");
    EXPECT_EQ(g_OverwriteReported, 0);
}

TEST_F(OrgAlign, OptimisedRelativeOrgMovesTheCounterOnly)
{
    g_OptimizeModules = 1;
    // From 0 the two statements lead to 10h and then 14h, and the listing address follows. A
    // relative ORG closes no code range and leaves no range waiting for an origin, which is what
    // -1 stands for.
    assemble("  ORG $ + 10h\r\n  ORG $ + 4");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(g_LocationCounter, 0x14u);
    EXPECT_EQ(g_ListAddr, 0x14u);
    EXPECT_TRUE(g_CodeRangeList.empty());
    EXPECT_EQ(g_NamedRangeStart, -1);
}

TEST_F(OrgAlign, OptimisedOrgAcceptsOnlyAnAddedValue)
{
    g_OptimizeModules = 1;
    assemble("  ORG $ + 10h\r\n  ORG $ - 4\r\nAFTER EQU 1");
    EXPECT_EQ(linesOf(79), 1u << 2) << messages();
    EXPECT_EQ(g_LocationCounter, 0x10u);
    EXPECT_NE(Asm_Find_Symbol_Kind("AFTER", 66), nullptr);
}

TEST_F(OrgAlign, OptimisedAbsoluteOrgRecordsTheOriginForTheLinker)
{
    g_OptimizeModules = 1;
    // Trace: the first ORG leads to 10h. The absolute one reserves the word at 10h, so the closed
    // range runs from 0 with length 11h, and the next range starts at 11h with 300h noted as its
    // origin.
    assemble("  ORG $ + 10h\r\n  ORG 300h");
    EXPECT_EQ(errors(), 0) << messages();
    // The code range so far is closed (one word reserved behind it); the counter stays there
    // and the range that starts there waits for its origin.
    ASSERT_EQ(g_CodeRangeList.size(), 1u);
    EXPECT_EQ(g_CodeRangeList[0].start, 0u);
    EXPECT_EQ(g_CodeRangeList[0].length, 0x11u);
    EXPECT_EQ(g_LocationCounter, 0x11u);
    // Start and origin are kept apart: 11h is the place within this module, 300h the address
    // wanted from the linker. The counter itself does not jump to 300h.
    EXPECT_EQ(g_NamedRangeStart, 0x11);
    EXPECT_EQ(g_NamedRangeNumber, 0x300);
}

TEST_F(OrgAlign, OptimisedAlignReservesAWordAndRecordsTheAlignment)
{
    g_OptimizeModules = 1;
    // .ALIGN does not round here: it steps over one word and notes the place behind it. 20h
    // becomes 21h with exponent 4 for 16, then 22h with exponent 1 for 2. The final alignment is
    // left to the linker.
    assemble("  ORG $ + 20h\r\n  .ALIGN 16\r\n  .ALIGN 2");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(g_LocationCounter, 0x22u);
    // This has to be an ASSERT, as the checks below index the two records and would read past the
    // end of a shorter list.
    ASSERT_EQ(g_AlignRecords.size(), 2u);
    EXPECT_EQ(g_AlignRecords[0].address, 0x21u);
    EXPECT_EQ(g_AlignRecords[0].exponent, 4u);
    EXPECT_EQ(g_AlignRecords[1].address, 0x22u);
    EXPECT_EQ(g_AlignRecords[1].exponent, 1u);
    // The next pass starts without them.
    g_OptimizeModules = 1;
    assemble("  NOP");
    EXPECT_TRUE(g_AlignRecords.empty());
}

// ---------------------------------------------------------------------------------------------
// The INITCPU family, row by row

struct RowCase {
    // Expected content of one keyword row, with kind and value compared as plain numbers against
    // the built table.
    const char* name;
    int kind;
    std::uint32_t value;
};

// The sequence of the rows is part of the expectation, because the test steps through this list
// and the built table side by side. A row added to or moved in the table needs the same change
// here.
const RowCase kInitCpuRows[] = {
    {"MACRO", 6, 0},          {"EXPAND", 6, 0},        {"PURGE", 7, 1},
    {"ENDP", 7, 1},           {"TEXTEQU", 6, 2},       {"SIZESTR", 6, 1},
    {"INSTR", 6, 1},          {"CATSTR", 6, 2},        {"SUBSTR", 6, 2},
    {"@@", 12, 0},            {"@B", 17, 0},           {"@F", 17, 1},
    {"IF", 7, 2},             {"IFE", 7, 2},           {"IFB", 7, 2},
    {"IFNB", 7, 2},           {"IFDEF", 7, 2},         {"IFNDEF", 7, 2},
    {"IFIDN", 7, 2},          {"IFIDNI", 7, 2},        {"IFDIF", 7, 2},
    {"IFDIFI", 7, 2},         {"ELSEIF", 7, 3},        {"ELSEIFE", 7, 3},
    {"ELSEIFB", 7, 3},        {"ELSEIFNB", 7, 3},      {"ELSEIFDEF", 7, 3},
    {"ELSEIFNDEF", 7, 3},     {"ELSEIFIDN", 7, 3},     {"ELSEIFIDNI", 7, 3},
    {"ELSEIFDIF", 7, 3},      {"ELSEIFDIFI", 7, 3},    {"ELSE", 7, 4},
    {"ENDIF", 7, 5},          {".ERR", 7, 1},          {".ERRE", 7, 1},
    {".ERRNZ", 7, 1},         {".ERRB", 7, 1},         {".ERRNB", 7, 1},
    {".ERRDEF", 7, 1},        {".ERRNDEF", 7, 1},      {".ERRIDN", 7, 1},
    {".ERRIDNI", 7, 1},       {".ERRDIF", 7, 1},       {".ERRDIFI", 7, 1},
    {"REPEAT", 7, 1},         {"FOR", 7, 1},           {"FORC", 7, 1},
    {"EXITM", 7, 1},          {".NOLIST", 7, 1},       {".LIST", 7, 1},
    {".NOLISTMACRO", 7, 1},   {".LISTMACRO", 7, 1},    {".LISTMACROALL", 7, 1},
    {".NOLISTIF", 7, 1},      {".LISTIF", 7, 1},       {"ORG", 7, 1},
    {".ALIGN", 7, 1},         {"@FILESIZE", 18, 4},    {"@SYS", 18, 3},
    {"@SIN_FF", 18, 5},       {"@SET_GLOBAL_INT", 18, 6}, {"LOCAL", 7, 1},
};

TEST(InitCpuTable, RowsInOrderBetweenHeaderAndEnd)
{
    // No fixture stands behind this test, so the tables are built here before g_FamilyTables is
    // read.
    kvx::buildKeywordTables();
    const KEYWORD_ENTRY* header = g_FamilyTables[kFamilyInitCpu];
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->name, "INITCPU");
    EXPECT_EQ(header->nextFamily, -1);
    EXPECT_EQ(header->exec, nullptr);
    // Entry 0 is the header with the family's name, so the keywords begin one entry further on.
    const KEYWORD_ENTRY* row = header + 1;
    // A mismatch is noted and the walk goes on. One inserted or lost row therefore makes the rows
    // after it fail too; the first name reported is the one to look at.
    for (const RowCase& want : kInitCpuRows) {
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(row->name, want.name);
        EXPECT_EQ(row->kind, want.kind);
        EXPECT_EQ(row->value, want.value);
        EXPECT_EQ(row->form, 0u);
        EXPECT_EQ(row->exec, nullptr);
        // Statement rows carry their routine; "@B", "@F" and the @-operators have none.
        EXPECT_EQ(row->handler != nullptr, want.kind == 6 || want.kind == 7 || want.kind == 12);
        ++row;
    }
    // After the loop row stands just behind the last expected keyword. Finding the end mark of
    // kind 13 there shows that the table has no further rows.
    EXPECT_EQ(row->kind, 13);
    EXPECT_STREQ(row->name, "-1");

    const KEYWORD_ENTRY* second = g_FamilyTables[kFamilyInitCpu2];
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->name, "INITCPU2");
    EXPECT_EQ(second->nextFamily, -1);
    // The second family has no keywords at all: its end mark follows the header directly.
    EXPECT_EQ(second[1].kind, 13);
    EXPECT_STREQ(second[1].name, "-1");
}

}  // namespace
