// Code emission: source records, word tags, page bits and listing records of emitted words, the
// overwrite check by setting, the code-area and ROM-window checks and the 16K-boundary warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"

namespace {

// Emits single words straight into the global tables, without a source text, and checks what each
// one leaves in the ROM image, source records, tags, page bits, listing and message list. The
// fixture puts those tables and a made-up chip in place before each test, and its helpers set the
// address and run the emission at a level, so an abandoned statement comes back as a return code.
// State carries over between the emissions of one test: an error clears the output-ok flag and
// changes how later instruction words are treated, so their order matters. The settings-file tests
// stand apart and check only how the overwrite check is loaded.
constexpr std::uint32_t kCodeSize = 0x8000;
constexpr std::uint32_t kPromStart = 0x9000;
constexpr std::uint32_t kRomSize = 0xA000;

// A chip with a code area of 0x8000 words, a gap up to 0x9000 and a ROM window up to 0xA000.
class EmitTest : public ::testing::Test {
protected:
    // The general resets come first and the chip and position values after them, so that the
    // resets cannot undo the test's own setup. The tables are cleared in full because they are
    // globals shared by all the tests.
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetEmitState();
        kvx::resetOperandKinds();
        Gen_Init_Operand_Compat();
        std::fill_n(reinterpret_cast<std::uint8_t*>(g_AddrSrcPos), sizeof(SRC_POS) * kvx::kAddrRecordCount, 0);
        std::fill_n(g_RomImage, kvx::kRomWordCount, 0);
        // 0xFFFF is the mark of a word without a tag, so zero would not do as the cleared value
        // here.
        std::fill_n(g_RomWordAttr, kvx::kAddrRecordCount, 0xFFFF);
        std::fill_n(g_RomPageUsed, 64, 0);
        g_ChipRecord = {kRomSize, kCodeSize, 0x100, 37};
        g_PromStart = kPromStart;
        g_OtpTestKvxt = 0;
        g_SegmentKind = 4;
        g_OverwriteCheck = 1;
        g_CurPos = SRC_POS{};
        g_CurPos.line = 10;
        g_CurPos.file = 2;
        g_CurPos.attr = 3;
        g_ListingWanted = 1;
        g_ListingState = 2;
        g_ListCount = 0;
        g_ListAddr = 0;
        g_ListingFullWarned = 0;
        g_Token.cls = kvx::kKindChar;
        g_Token.value = kTokenLineEnd;
    }

    // The flag is global and would otherwise stay on for tests that do not use this fixture.
    void TearDown() override { g_ListingWanted = 0; }

    // Emits at the address at a level of its own; returns the unwinding code or -1.
    int emitCode(std::uint32_t address, std::uint16_t word)
    {
        g_LocationCounter = address;
        // Set on each call, because emitting a data word leaves the flag at 0.
        g_EmitIsCode = 1;
        return kvx::runAtLevel([&] { Gen_Emit_Word(word); });
    }

    int emitData(std::uint32_t address, std::uint16_t word)
    {
        g_LocationCounter = address;
        return kvx::runAtLevel([&] { Gen_Emit_Data_Word(word); });
    }

    int messages() const { return g_MessageList.GetCount(); }
    // Needs at least one message, since with an empty list the index would be -1. lastIs() tests
    // the count first for that reason.
    const CMessageEntry& lastMessage() const { return g_MessageList.GetAt(messages() - 1); }
    bool lastIs(int n, int type) const
    {
        return messages() > 0 && lastMessage().text == Asm_Error_Message(n) &&
               lastMessage().type == type;
    }
};

TEST_F(EmitTest, InstructionWordGetsRecordTagAndListingRecord)
{
    // Given to the word at 0x20 and then used up: the pending tag returns to -1, so the word at
    // 0x21 gets 0xFFFF again.
    g_PendingTag = 0x1234;   // a tag for the next word only
    ASSERT_EQ(emitCode(0x20, 0x2D05), kvx::kLevelCompleted);

    EXPECT_EQ(g_RomImage[0x20], 0x2D05);
    const SRC_POS& record = g_AddrSrcPos[0x20];
    EXPECT_EQ(record.line, 10u);
    EXPECT_EQ(record.file, 2);
    EXPECT_EQ(record.attr, 3);
    EXPECT_EQ(g_RomWordAttr[0x20], 0x1234);
    EXPECT_EQ(g_PendingTag, -1);
    EXPECT_EQ(g_LocationCounter, 0x21u);
    EXPECT_EQ(g_CodeEnd, 0x21u);
    EXPECT_EQ(g_HighestUsed, 0x21u);
    EXPECT_EQ(g_LastWord, 0x2D05);

    ASSERT_EQ(g_ListCount, 1u);
    EXPECT_EQ(g_ListingRecords[0].address, 0x20u);
    EXPECT_EQ(g_ListingRecords[0].kind, 4);
    EXPECT_EQ(g_ListingRecords[0].word, 0x2D05);
    EXPECT_EQ(g_ListAddr, 0x21u);   // a line without code that follows shows the next address

    // The next word is untagged again.
    ASSERT_EQ(emitCode(0x21, 0x0000), kvx::kLevelCompleted);
    EXPECT_EQ(g_RomWordAttr[0x21], 0xFFFF);
    EXPECT_EQ(messages(), 0);
}

TEST_F(EmitTest, DataWordMarksDataAndSetsPageBit)
{
    ASSERT_EQ(emitData(0x1234, 0xBEEF), kvx::kLevelCompleted);
    EXPECT_EQ(g_RomImage[0x1234], 0xBEEF);
    const SRC_POS& record = g_AddrSrcPos[0x1234];
    EXPECT_EQ(record.attr, 1);
    EXPECT_EQ(record.line, 0u);   // a data word keeps what the record held
    // One bit stands for 256 words and one entry for 32 such pages, or 0x2000 words. Address
    // 0x1234 is in page 0x12, so bit 18 of entry 0 is set.
    EXPECT_EQ(g_RomPageUsed[0x1234 >> 13], 1u << ((0x1234 >> 8) & 31));
    EXPECT_EQ(g_EmitIsCode, 0);
    EXPECT_EQ(g_HighestUsed, 0x1235u);
    // Data raises the highest used address but not the end of the code, which instruction words
    // move.
    EXPECT_EQ(g_CodeEnd, 0u);
    EXPECT_EQ(g_ListingRecords[0].word, 0xBEEF);
}

TEST_F(EmitTest, WordAfterAnErrorIsOnlyCounted)
{
    // A value other than 0 shows that the old word survives, not merely that nothing was written
    // to an empty place.
    g_RomImage[0x40] = 0x1111;
    g_OutputOk = 0;
    ASSERT_EQ(emitCode(0x40, 0x2222), kvx::kLevelCompleted);
    EXPECT_EQ(g_RomImage[0x40], 0x1111);
    EXPECT_TRUE(g_AddrSrcPos[0x40].IsEmpty());
    EXPECT_EQ(g_LocationCounter, 0x41u);
    EXPECT_EQ(g_CodeEnd, 0x41u);
    EXPECT_EQ(g_ListCount, 0u);

    // Data words are stored whatever the output-ok flag, but make no listing record.
    ASSERT_EQ(emitData(0x41, 0x3333), kvx::kLevelCompleted);
    EXPECT_EQ(g_RomImage[0x41], 0x3333);
    EXPECT_EQ(g_ListCount, 0u);
}

struct OverwriteCase {
    const char* name;
    const char* setting;   // null: the key is missing
    bool reported;
};

// The misspelt Waring is accepted like Warning, and enable works in lower case. A missing key
// behaves like Disable, so the overwrite is reported.
const OverwriteCase kOverwriteCases[] = {
    {"Enable", "Enable", false},   {"Disable", "Disable", true}, {"Once", "Once", true},
    {"Warning", "Warning", true},  {"Waring", "Waring", true},   {"Missing", nullptr, true},
    {"LowerCase", "enable", false},
};

class OverwriteTest : public EmitTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteTest, SecondWriteOfAWordFollowsTheSetting)
{
    g_OverwriteCheck = kvx::overwriteCheckFromSetting(GetParam().setting);
    ASSERT_EQ(emitCode(0x100, 0x1111), kvx::kLevelCompleted);
    // The second word is stored even when the overwrite is reported. The error takes effect from
    // the next instruction word on, which is counted but not stored.
    ASSERT_EQ(emitCode(0x100, 0x2222), kvx::kLevelCompleted);   // the statement goes on
    EXPECT_EQ(g_RomImage[0x100], 0x2222);
    if (GetParam().reported) {
        EXPECT_TRUE(lastIs(kErrCodeOverWrite, kMessageError));
        EXPECT_EQ(g_OutputOk, 0);
        // The words after the report are only counted.
        ASSERT_EQ(emitCode(0x101, 0x3333), kvx::kLevelCompleted);
        EXPECT_EQ(g_RomImage[0x101], 0);
    } else {
        EXPECT_EQ(messages(), 0);
        EXPECT_EQ(g_OutputOk, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, OverwriteTest, ::testing::ValuesIn(kOverwriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings file as written on disk, against the value the reader leaves in g_OverwriteCheck.
struct OverwriteFileCase {
    const char* name;
    const char* text;   // null: no settings file at all
    int expected;
};

// The four words give 0 to 3. A missing file, key or value, a key in the wrong section and a bare
// number all fall back to 1, so writing 0 does not switch the check off. Section, key and value
// match in either case, and spaces around the equals sign are allowed.
const OverwriteFileCase kOverwriteFileCases[] = {
    {"Enable", "[INI]\r\nCode_OverWrite=Enable\r\n", 0},
    {"Disable", "[INI]\r\nCode_OverWrite=Disable\r\n", 1},
    {"Once", "[INI]\r\nCode_OverWrite=Once\r\n", 2},
    {"Warning", "[INI]\r\nCode_OverWrite=Warning\r\n", 3},
    {"Waring", "[INI]\r\nHighClock=3580000\r\nCode_OverWrite = Waring\r\n", 3},
    {"NamesInOtherCase", "[ini]\r\ncode_overwrite=ENABLE\r\n", 0},
    {"MissingKey", "[INI]\r\nREPORT=1\r\n", 1},
    {"EmptyValue", "[INI]\r\nCode_OverWrite=\r\n", 1},
    {"NumberIsNoWord", "[INI]\r\nCode_OverWrite=0\r\n", 1},
    {"KeyInAnotherSection", "[WARNING]\r\nCode_OverWrite=Enable\r\n", 1},
    {"MissingFile", nullptr, 1},
};

class OverwriteFileTest : public ::testing::TestWithParam<OverwriteFileCase> {};

TEST_P(OverwriteFileTest, SettingsFileGivesTheCheck)
{
    const kvxtest::TempFolder temp("overwrite");
    const std::filesystem::path& folder = temp.path();
    const std::string ini = (folder / "KVXASM.INI").string();
    if (GetParam().text) {
        std::ofstream(ini, std::ios::binary) << GetParam().text;
    }
    // No row expects -1, so the later comparison shows that the loader really set the global and
    // did not just return the value.
    g_OverwriteCheck = -1;
    EXPECT_EQ(kvx::loadOverwriteCheckSetting(ini), GetParam().expected);
    EXPECT_EQ(g_OverwriteCheck, GetParam().expected);
    // The reader writes nothing back: a missing file stays missing.
    EXPECT_EQ(std::filesystem::exists(ini), GetParam().text != nullptr);
    // This test has no fixture to restore the global, so it leaves the default behind itself.
    g_OverwriteCheck = 1;
}

INSTANTIATE_TEST_SUITE_P(Files, OverwriteFileTest, ::testing::ValuesIn(kOverwriteFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second write is reported and the third is silent because g_OverwriteReported is then set.
// Clearing it allows one more report, and the last word is stored all the same.
TEST_F(EmitTest, DataOverwriteIsReportedOncePerOrg)
{
    ASSERT_EQ(emitData(0x200, 1), kvx::kLevelCompleted);
    ASSERT_EQ(emitData(0x200, 2), kvx::kLevelCompleted);
    EXPECT_TRUE(lastIs(kErrDataOverWrite, kMessageError));
    ASSERT_EQ(emitData(0x200, 3), kvx::kLevelCompleted);
    EXPECT_EQ(messages(), 1);   // reported once
    g_OverwriteReported = 0;    // what an ORG does
    ASSERT_EQ(emitData(0x200, 4), kvx::kLevelCompleted);
    EXPECT_EQ(messages(), 2);
    EXPECT_EQ(g_RomImage[0x200], 4);
}

// Words in the ROM window have no source record, so an earlier write shows only as a value other
// than 0. Writing 0 first therefore looks like an unused word, while the 7 makes the next write an
// overwrite.
TEST_F(EmitTest, DataOverwriteInRomWindowLooksAtTheWord)
{
    ASSERT_EQ(emitData(kPromStart, 0), kvx::kLevelCompleted);
    ASSERT_EQ(emitData(kPromStart, 7), kvx::kLevelCompleted);   // the word was 0: no report
    EXPECT_EQ(messages(), 0);
    ASSERT_EQ(emitData(kPromStart, 8), kvx::kLevelCompleted);
    EXPECT_TRUE(lastIs(kErrDataOverWrite, kMessageError));
}

// kCodeSize is the first address outside the code area. The word is refused and the statement
// abandoned, yet the counter still moves on. The overflow flag then lets later words complete
// without another report.
TEST_F(EmitTest, InstructionPastCodeAreaReportsOverCodeOnce)
{
    EXPECT_EQ(emitCode(kCodeSize, 0x1234), kvx::kErrErrorReturn);
    EXPECT_TRUE(lastIs(kErrOverCode, kMessageError));
    EXPECT_EQ(g_RomImage[kCodeSize], 0);
    EXPECT_EQ(g_EmitOverflow, 1);
    EXPECT_EQ(g_LocationCounter, kCodeSize + 1);
    // Later words are only counted; no second report.
    EXPECT_EQ(emitCode(kCodeSize + 5, 0x1234), kvx::kLevelCompleted);
    EXPECT_EQ(messages(), 1);
}

TEST_F(EmitTest, DataWordInTheRomWindowHasNoRecord)
{
    ASSERT_EQ(emitData(kPromStart + 3, 0x5555), kvx::kLevelCompleted);
    EXPECT_EQ(g_RomImage[kPromStart + 3], 0x5555);
    EXPECT_TRUE(g_AddrSrcPos[kPromStart + 3].IsEmpty());
    EXPECT_EQ(messages(), 0);
}

// The first address of the gap gives the message. The second call, just past the ROM window, fails
// too but adds nothing to the list.
TEST_F(EmitTest, DataWordBetweenCodeAreaAndRomWindowReportsOverVoice)
{
    EXPECT_EQ(emitData(kCodeSize, 0x5555), kvx::kErrErrorReturn);
    EXPECT_TRUE(lastIs(kErrOverVoice, kMessageError));
    EXPECT_EQ(g_RomImage[kCodeSize], 0);
    // Afterwards the statement is abandoned without a message.
    EXPECT_EQ(emitData(kRomSize, 0x5555), kvx::kErrErrorReturn);
    EXPECT_EQ(messages(), 1);
}

TEST_F(EmitTest, NonInstructionWordOutsideRomReportsOverVoice)
{
    g_LocationCounter = kRomSize;
    // Set by hand because emitCode() would mark the word as an instruction, and the out-of-range
    // error would then be a different one.
    g_EmitIsCode = 0;
    EXPECT_EQ(kvx::runAtLevel([] { Gen_Emit_Word(1); }), kvx::kErrErrorReturn);
    EXPECT_TRUE(lastIs(kErrOverVoice, kMessageError));
}

TEST_F(EmitTest, RomSizeBeyondTheImageIsRefusedNotWritten)
{
    g_ChipRecord = {0x100000, 0x100000, 0x100, 37};
    // This index is one past the last element that SetUp clears in g_RomImage, so a store here
    // would fall outside it. The large sizes in the chip record must not let it through.
    EXPECT_EQ(emitCode(kvx::kRomWordCount, 0x1234), kvx::kErrErrorReturn);
    EXPECT_TRUE(lastIs(kErrOverCode, kMessageError));
}

// 16K words end at 0x3FFF, so two instructions in a row at 0x3FFF and 0x4000 cross the boundary.
TEST_F(EmitTest, SixteenKBoundaryWarning)
{
    ASSERT_EQ(emitCode(0x3FFF, 0x0001), kvx::kLevelCompleted);
    ASSERT_EQ(emitCode(0x4000, 0x0002), kvx::kLevelCompleted);
    EXPECT_TRUE(lastIs(kErrOverIpBound, kMessageWarning));
    EXPECT_EQ(g_OutputOk, 1);   // only a warning
}

TEST_F(EmitTest, NoBoundaryWarningAfterADataWordWithoutLine)
{
    ASSERT_EQ(emitData(0x3FFF, 0x0001), kvx::kLevelCompleted);
    ASSERT_EQ(emitCode(0x4000, 0x0002), kvx::kLevelCompleted);
    EXPECT_EQ(messages(), 0);
}

TEST_F(EmitTest, ListingFullWarnsOnceAndStopsCapture)
{
    // Starts with the count at its limit, so the first word already finds the listing full.
    g_ListCount = kListingRecordMax;
    ASSERT_EQ(emitCode(0x10, 1), kvx::kLevelCompleted);
    EXPECT_TRUE(lastIs(kErrOverList, kMessageWarning));
    EXPECT_EQ(g_ListingState, 0);
    EXPECT_EQ(g_ListCount, kListingRecordMax);
    // Capture is switched on again by hand to show that the warning itself is given once, whatever
    // the capture state.
    g_ListingState = 2;
    ASSERT_EQ(emitCode(0x11, 1), kvx::kLevelCompleted);
    EXPECT_EQ(messages(), 1);
}

// A segment kind of 1 makes the instruction fail before it is stored and also sets the flag that
// stops the whole assembly.
TEST_F(EmitTest, CodeWordOutsideCodeSegmentStopsTheAssembly)
{
    g_SegmentKind = 1;
    EXPECT_EQ(emitCode(0x10, 1), kvx::kErrErrorReturn);
    EXPECT_EQ(lastMessage().text, "At .DATA area, only DS can be accessed !!!");
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(g_RomImage[0x10], 0);
}

TEST_F(EmitTest, DataWordCheckOnKvxtChips)
{
    g_OtpTestKvxt = 1;
    ASSERT_EQ(emitData(0x10, 0x0001), kvx::kLevelCompleted);
    EXPECT_TRUE(lastIs(kErrBugVq387P, kMessageError));
    EXPECT_EQ(g_RomImage[0x10], 0x0001);   // reported, and the statement goes on
    // Empties the list so that the count of 0 below speaks for the two passing words alone. 0x0100
    // and 0x00FC both have their two low bits clear, while 0x0001 has not.
    Asm_Reset_Message_List();
    ASSERT_EQ(emitData(0x11, 0x0100), kvx::kLevelCompleted);
    ASSERT_EQ(emitData(0x12, 0x00FC), kvx::kLevelCompleted);   // both low bits 0: passes
    EXPECT_EQ(messages(), 0);
    g_OtpTestKvxt = 0;
    ASSERT_EQ(emitData(0x13, 0x0001), kvx::kLevelCompleted);
    EXPECT_EQ(messages(), 0);
}

TEST_F(EmitTest, FixupErrorWithoutPositionUsesTheDefaultMessage)
{
    // The log goes to a temporary file for this one call. tmpfile opens in binary mode, so the CR
    // LF at the end of the line is read back unchanged.
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    g_ErrLog = log;
    Gen_Report_Fixup_Error(kErrJmpOver);
    g_ErrLog = nullptr;
    std::rewind(log);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, log), nullptr);
    std::fclose(log);
    EXPECT_EQ(std::string(line), std::string(g_ErrorTable[55].message) + "\r\n");

    ASSERT_EQ(messages(), 1);
    EXPECT_EQ(lastMessage().text, g_ErrorTable[55].message);
    EXPECT_EQ(lastMessage().file, "");
    EXPECT_EQ(lastMessage().line, 0);
    EXPECT_EQ(lastMessage().type, kMessageError);
    EXPECT_EQ(g_OutputOk, 0);
}

}  // namespace
