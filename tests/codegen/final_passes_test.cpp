// The final passes: the mask-ROM option word, the reserved-area and reset-jump checks, the fill
// and the option words below the PROM start, and the check sums, run through whole builds of
// small sources and through the steps on a prepared image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_table.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/emit.h"
#include "codegen/final_passes.h"
#include "codegen/option_rules.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Mask-ROM option word

struct MaskCase {
    const char* name;
    std::uint64_t option;
    // The OR must follow the AND. With 0x1234, AND 0x00FF gives 0x0034, OR 0x0100 gives 0x0134 and
    // XOR 1 gives 0x0135, stored with its bytes exchanged as 0x3501; an OR done first would lose
    // bit 8 to the AND.
    int andValue, orValue, xorValue;
    // Each word packs up to four swap bytes, read from the low end, and each byte names two bit
    // numbers in its nibbles. 0x3021 is read as 0x21 (bits 1 and 2), then 0x30 (bits 0 and 3). The
    // first zero byte ends the whole list.
    std::uint32_t swaps[4];
    // The result after the final exchange of the two bytes, so bit 3 of the swapped word is seen
    // here as 0x0800.
    std::uint16_t expected;
};

const MaskCase kMaskCases[] = {
    {"PlainBytesExchanged", 0x1234, 0xFFFF, 0, 0, {0, 0, 0, 0}, 0x3412},
    {"AndOrXorApplied", 0x1234, 0x00FF, 0x0100, 0x0001, {0, 0, 0, 0}, 0x3501},
    // Bits 1 and 2 of 0x0002 exchanged give 0x0004.
    {"SwapByteExchangesTwoBits", 0x0002, 0xFFFF, 0, 0, {0x21, 0, 0, 0}, 0x0400},
    // The second byte of the word (0x30: bits 0 and 3) is still read.
    {"SecondSwapByteOfAWord", 0x0001, 0xFFFF, 0, 0, {0x3021, 0, 0, 0}, 0x0800},
    // A zero word ends the swapping: the later word's swap of bits 0 and 4 is not done.
    {"ZeroWordEndsTheSwapping", 0x0001, 0xFFFF, 0, 0, {0, 0x40, 0, 0}, 0x0100},
    {"EqualBitsLeaveTheWord", 0x0008, 0xFFFF, 0, 0, {0x33, 0, 0, 0}, 0x0800},
    // A word with fewer than four swap bytes ends the swapping: the next word is not read.
    {"ShortWordEndsTheSwapping", 0x0001, 0xFFFF, 0, 0, {0x21, 0xF0, 0, 0}, 0x0100},
    // After a full word the next one is read: its 0xF0 exchanges bits 0 and 15.
    {"FullWordLeadsToTheNext", 0x0001, 0xFFFF, 0, 0, {0x11111121, 0xF0, 0, 0}, 0x0080},
};

// No SetUp is needed, because each case writes all the AND, OR, XOR and swap values itself before
// the call.
class MaskWordTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskWordTest, FollowsTheOtp2MskValues)
{
    const MaskCase& c = GetParam();
    g_Otp2MskAnd = c.andValue;
    g_Otp2MskOr = c.orValue;
    g_Otp2MskXor = c.xorValue;
    // All four words are copied, zeros included, so no swap of the case before can remain in the
    // list.
    for (int i = 0; i < 4; ++i)
        g_Otp2MskSwaps[i] = c.swaps[i];
    EXPECT_EQ(kvx::maskOptionWord(c.option), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskWordTest, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Whole builds

class FinalPassBuild : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture, derived ones included, so the start helper
    // must bear repeated calls in one process.
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests());
    }
    // The resets go first and the services last. The message box is replaced by one that answers
    // OK at once, so a build that shows a box does not wait for a user.
    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        kvx::resetFinalPasses();
        IDE_SERVICES services;
        services.messageBox = [](std::string_view, std::string_view, unsigned) {
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
    }

    // Writes the source and runs the whole command-line build; the tests expect 0 for success and
    // 1 for failure. Binary mode keeps the "\r\n" of the sources as written, and the temporary
    // stream is closed at the end of its statement, before the build reads the file.
    int build(const std::string& source)
    {
        std::ofstream(dir_ + "/MAIN.ASM", std::ios::binary) << source;
        g_MainPath = dir_ + "/MAIN.ASM";
        return kvx::buildFromCommandLine();
    }

    // The texts of the build messages, in order.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            out.push_back(g_MessageList.GetAt(i).text);
        return out;
    }
    // Matches a part of a message, so "EPROM Check Sum" alone can prove that no sum was printed,
    // whatever its value. An empty text would match any message.
    bool hasMessage(const std::string& text) const
    {
        for (const std::string& m : messages())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Must be declared before dir_, which is initialised from it. The test framework makes a new
    // fixture object for each test, so each test has its own folder.
    kvxtest::TempFolder folder_{"final"};
    std::string dir_ = folder_.path().string();
};

TEST_F(FinalPassBuild, ProgramWithoutResetJumpFailsAtItsLastEarlyLine)
{
    EXPECT_EQ(build("CHIP KVX8A01\r\n NOP\r\n NOP\r\n"), 1);
    EXPECT_TRUE(hasMessage(Asm_Error_Message(kErrChkCode03)));
    EXPECT_FALSE(hasMessage("EPROM Check Sum"));
}

// The word at address 0 is 0x8000, a jump to address 0. The jump opcode alone is not enough: the
// target must also lie outside the first eight words, as in the programs below that jump to 8.
TEST_F(FinalPassBuild, ResetJumpBelowEightIsNoResetJump)
{
    EXPECT_EQ(build("CHIP KVX8A01\r\nstart:\r\n JMP start\r\n"), 1);
    EXPECT_TRUE(hasMessage(Asm_Error_Message(kErrChkCode03)));
}

TEST_F(FinalPassBuild, GoodProgramPrintsTheByteSumOfItsWords)
{
    ASSERT_EQ(build("CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\nstart:\r\n MOV A,#12h\r\n"
                    " JMP start\r\n"),
              0);
    // The expected sum is recomputed from the finished image, so it follows whatever the build
    // itself places there. The range runs from 0 up to, but not including, the higher of the PROM
    // start and the highest used address, and the message shows the low 16 bits.
    const std::uint32_t p = static_cast<std::uint32_t>(g_PromStart);
    std::uint32_t s = kvx::romByteSum(0, std::max<std::uint32_t>(g_HighestUsed, p));
    char expected[64];
    std::snprintf(expected, sizeof expected, "EPROM Check Sum is %04X.", s & 0xFFFF);
    EXPECT_TRUE(hasMessage(expected)) << expected;
    EXPECT_EQ(g_VromUsed, static_cast<std::int32_t>(g_HighestUsed - p));
}

// The NOP at address 5 is the word 0x0000, so it is the fact of being written that is refused, not
// the value. The reset jump is good here, which keeps the other error out.
TEST_F(FinalPassBuild, CodeInTheWordsFourToSevenIsRefused)
{
    EXPECT_EQ(build("CHIP KVX8A01\r\n JMP start\r\n ORG 5\r\n NOP\r\n ORG 8\r\nstart:\r\n"
                    " JMP start\r\n"),
              1);
    EXPECT_TRUE(hasMessage(Asm_Error_Message(kErrChkCode47)));
    EXPECT_FALSE(hasMessage(Asm_Error_Message(kErrChkCode03)));
}

// A prepared image run through the pass and the check-sum steps, with the build's services.
class FinalPassImage : public FinalPassBuild {
protected:
    // The base SetUp goes first, so that nothing it resets can undo the values set here. With the
    // PROM start at 0x40 and the user ROM ending at 0x30, the sixteen words between them hold the
    // check block of format 2, P-16 to P-1.
    void SetUp() override
    {
        FinalPassBuild::SetUp();
        for (std::uint32_t a = 0; a < 0x1000; ++a) {
            *Asm_Rom_Word_Ptr(a) = 0;
            // Clearing the word is not enough: the checks tell a written word from an unwritten
            // one by its source position, and a position left by an earlier test would make a zero
            // word count as code.
            Asm_Position_Clear(*Asm_Src_Pos_At(a));
        }
        g_OutputOk = 1;
        g_ChipName = "KVX8A01";
        g_EvChipClass = 1;
        g_PromStart = 0x40;
        g_UserRomSize = 0x30;
        // Equal to the PROM start, so by default there is no ROM past it; the test of the larger
        // ROM raises the size.
        g_ChipRecord.romSize = 0x40;
        g_AsmFormat = 1;
        g_PgmType = 2;
        g_OtpBodySize = 0;
        // A valid reset jump to address 8, without which the pass would stop before the sums. Its
        // bytes add 0x88 to a byte sum over the image.
        put(0, 0x8008, 2);
        g_HighestUsed = 1;
    }
    void TearDown() override
    {
        g_OtpBodySize = 0;
        FinalPassBuild::TearDown();
    }
    // Stores a word as if source line `line` had produced it. A word stored through the pointer
    // alone has no source line and counts as unwritten in the checks.
    void put(std::uint32_t address, std::uint16_t value, std::uint32_t line)
    {
        *Asm_Rom_Word_Ptr(address) = value;
        Asm_Addr_Record_Set(*Asm_Src_Pos_At(address), 0, line);
    }
    static std::string hex4(const char* format, std::uint32_t v)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, v);
        return text;
    }
};

TEST_F(FinalPassImage, LargerRomGetsOneMoreWordInTheImageAndTheSum)
{
    g_ChipRecord.romSize = 0x48;
    *Asm_Rom_Word_Ptr(0x48) = 0x0102;
    Gen_Output_Pass("");
    EXPECT_EQ(g_ChipRecord.romSize, 0x49u);
    // The 8 is 0x48 - 0x40, the size before the additional word; the grown size of 0x49 would give
    // 9.
    EXPECT_EQ(g_VromMax, 8);
    EXPECT_EQ(g_VromUsed, 0);
    EXPECT_EQ(g_VromFree, 8);
    // 0x80 + 0x08 of the reset jump and 0x01 + 0x02 of the word past the PROM.
    EXPECT_TRUE(hasMessage("EPROM Check Sum is 008B."));
}

TEST_F(FinalPassImage, MissingTestPatternEndsThePassWithTheFatalReport)
{
    g_ChipTestText = "NOSUCH.TST";
    Gen_Output_Pass("");
    EXPECT_TRUE(hasMessage("Loss test-file, (At KVXASM.ZIP) ..."));
    EXPECT_FALSE(hasMessage("EPROM Check Sum"));
    EXPECT_EQ(g_OutputOk, 0);
    // The name is global, so it is cleared here and no later pass looks for this pattern.
    g_ChipTestText.clear();
}

// The block is tested by its relations rather than by fixed numbers: w at P-14 and q at P-13,
// their complements in the next two words, six words of 0xFFFF, and the two XOR words at P-16 and
// P-15.
TEST_F(FinalPassImage, FormatTwoCheckBlockHoldsItsValueAndComplements)
{
    g_AsmFormat = 2;
    put(1, 0x4040, 3);  // toggles both parity bits
    put(2, 0x1234, 4);
    const std::uint32_t p = 0x40;
    Gen_Output_Pass("");
    const std::uint16_t q = Asm_Rom_Word(p - 13);
    const std::uint16_t w = Asm_Rom_Word(p - 14);
    EXPECT_EQ(Asm_Rom_Word(p - 12), w ^ 0xFFFF);
    EXPECT_EQ(Asm_Rom_Word(p - 11), q ^ 0xFFFF);
    for (std::uint32_t a = p - 10; a <= p - 5; ++a)
        EXPECT_EQ(Asm_Rom_Word(a), 0xFFFF) << a;
    // The XOR of the even words (and of P - 4, P - 2) and of the odd ones.
    EXPECT_EQ(Asm_Rom_Word(p - 16), 0x8008 ^ 0x1234 ^ Asm_Rom_Word(p - 4) ^ Asm_Rom_Word(p - 2));
    EXPECT_EQ(Asm_Rom_Word(p - 15), 0x4040 ^ Asm_Rom_Word(p - 3) ^ Asm_Rom_Word(p - 1));
    // The four words P-14 to P-11 are left out of both ranges and enter as a constant. A word and
    // its complement have bytes that add up to 2 * 0xFF = 0x1FE, so the two pairs give 0x3FC
    // whatever w and q are. That is how q can be part of its own sum.
    const std::uint32_t sum = 0x3FC + kvx::romByteSum(0, p - 14) + kvx::romByteSum(p - 10, p);
    EXPECT_EQ(q, sum & 0xFFFF);
    // The high byte of w repeats the low byte of q.
    EXPECT_EQ(w & 0xFF00, (q << 8) & 0xFF00);
    EXPECT_EQ(w & 0x40, 0x40);
    EXPECT_TRUE(hasMessage(hex4("EPROM Check Sum is %04X.", q)));
    EXPECT_TRUE(Asm_Src_Pos_At(p - 16)->attr == 1);
}

TEST_F(FinalPassImage, ResetJumpFailureStopsBeforeTheSums)
{
    put(0, 0x0000, 2);
    Gen_Output_Pass("");
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_FALSE(hasMessage("EPROM Check Sum"));
}

TEST_F(FinalPassImage, DescribedChipWithoutMaskTestCodeIsStopped)
{
    g_EvChipClass = 0;
    g_ChipName = "NOSUCHCHIP";
    // Cleared explicitly, since the flag decides this test: with it set, the same unknown chip
    // name goes through in the next test.
    g_BuildModeFlags &= ~kBuildMaskTestCode;
    g_Otp2MskAnd = 0xFFFF;
    // Chosen so that a pass that went on would show: adding the fixed bits would turn 0x1234 into
    // 0x9234.
    g_CodeOptionWords = 0x1234;
    g_OptionFixHigh = 0x8000;
    Gen_Code_Option_Pass("");
    EXPECT_TRUE(hasMessage(Asm_Error_Message(kErrAsmOpt3Format)));
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(g_RuleCode, nullptr);
    // Output-ok is clear: the pass ends before the fixed bits and the mask word.
    EXPECT_EQ(g_CodeOptionWords, 0x1234u);
    EXPECT_EQ(g_MaskOptionWord, 0);
}

TEST_F(FinalPassImage, CodeOptionPassAddsTheFixedHighBits)
{
    g_EvChipClass = 0;
    g_ChipName = "NOSUCHCHIP";
    g_BuildModeFlags |= kBuildMaskTestCode;
    g_Otp2MskAnd = 0xFFFF;
    g_CodeOptionWords = 0x1234;
    g_OptionFixHigh = 0x8000;
    Gen_Code_Option_Pass("");
    EXPECT_EQ(g_OutputOk, 1);
    EXPECT_EQ(g_CodeOptionWords, 0x9234u);
    // 0x1234 | 0x8000 is 0x9234, and its bytes exchanged give 0x3492. This holds only while the
    // OR, XOR and swap values have no effect, as the test sets just the AND value.
    EXPECT_EQ(g_MaskOptionWord, 0x3492);
    g_BuildModeFlags &= ~kBuildMaskTestCode;
    g_OptionFixHigh = 0;
}

struct SecurityCase {
    const char* name;
    const char* chip;
    int pgmType;
    std::uint64_t option;
    std::vector<std::uint16_t> words;  // from address 0; the ROM is 4 words
    const char* message;               // null: no message
};

// The sums by hand: type 12 adds 0x12 + 0x56 + 0x00 + 0x01 = 0x69; type 3 adds words 1 and 3, 0x12
// + 0x34 + 0x01 + 0x01 = 0x48; type 1 adds 4 + 4 for word 0 and 0xC2 + 0xC2 = 0x184 for the last
// word, together 0x18C.
const SecurityCase kSecurityCases[] = {
    {"HighBytesOfSmallWordsSumToZero", "KVX8A01", 2, 0, {0x12, 0xFF, 0x80, 0x01}, "Security Check Sum is 0000."},
    {"HighBytesOfEveryWord", "KVX8A01", 12, 0, {0x1234, 0x5600, 0, 0x0100}, "Security Check Sum is 0069."},
    {"BothBytesOfTheOddWords", "KVX8A01", 3, 0, {0xFFFF, 0x1234, 0xFFFF, 0x0101}, "Security Check Sum is 0048."},
    // Body size 2: word 0 (each zero byte becomes 4), then the last ROM word (0x42 becomes 0xC2).
    {"TransformedBytesOfTheBodyAndTheLastWord", "KVX8A01", 1, 0, {0, 0x7777, 0x7777, 0x4242}, "Security Check Sum is 018C."},
    {"UnknownType", "KVX8A01", 16, 0, {0, 0, 0, 0}, "Unknown OTP Type."},
    // KVX8D10 lists Security at bit 1 with Enable as its second value.
    {"SecurityDisabledPrintsNothing", "KVX8D10", 2, 0, {0x100, 0, 0, 0}, nullptr},
    {"SecurityEnabledByTheOption", "KVX8D10", 2, 2, {0x100, 0, 0, 0}, "Security Check Sum is 0001."},
};

// The parameter comes through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class SecurityTest : public FinalPassImage, public ::testing::WithParamInterface<SecurityCase> {};

TEST_P(SecurityTest, SumFollowsTheProgramType)
{
    const SecurityCase& c = GetParam();
    g_ChipName = c.chip;
    g_PgmType = c.pgmType;
    // Must not be zero, or the step would end without any message, as the test after these cases
    // shows.
    g_OtpBodySize = 2;
    g_CodeOptionWords = c.option;
    g_ChipRecord.romSize = 4;
    // Four words fill the whole ROM of the case, so the reset jump that SetUp put at address 0 is
    // overwritten and does not enter the sum.
    for (std::size_t i = 0; i < c.words.size(); ++i)
        *Asm_Rom_Word_Ptr(static_cast<std::uint32_t>(i)) = c.words[i];
    Gen_Security_Checksum();
    if (c.message != nullptr) {
        EXPECT_TRUE(hasMessage(c.message)) << c.message;
    } else {
        EXPECT_FALSE(hasMessage("Check Sum"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SecurityTest, ::testing::ValuesIn(kSecurityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinalPassImage, NoOtpBodyNoSecuritySum)
{
    g_OtpBodySize = 0;
    Gen_Security_Checksum();
    EXPECT_TRUE(messages().empty());
}

// A described chip: the option word lies below the PROM start (PGM_TYPE 2: bytes exchanged),
// the fixed-high bits of the description are in it and the mask word is made from it.
TEST_F(FinalPassBuild, DescribedChipPlacesItsOptionWord)
{
    ASSERT_EQ(build("CHIP KVX8D10\r\n JMP 8\r\n"), 0) << (messages().size() > 1 ? messages()[1] : "");
    const std::uint32_t p = static_cast<std::uint32_t>(g_PromStart);
    // In mode 2 four option words are placed instead of one, and the single word checked at P-1
    // would not describe the result.
    ASSERT_NE(g_OptionWordMode, 2);
    const std::uint16_t option = static_cast<std::uint16_t>(g_CodeOptionWords & 0xFFFF);
    EXPECT_EQ(option & 0xF0, 0xF0);  // OPTION 4 : 7 Fix_High
    // The cast is needed: the shift is done in int, and the high byte of the option would
    // otherwise remain above bit 15 and spoil the comparison.
    EXPECT_EQ(Asm_Rom_Word(p - 1), static_cast<std::uint16_t>((option >> 8) | (option << 8)));
    EXPECT_EQ(Asm_Src_Pos_At(p - 1)->attr, 1);  // ASM_FORMAT 1 marks it a data word
    EXPECT_EQ(g_MaskOptionWord, kvx::maskOptionWord(g_CodeOptionWords));
    EXPECT_TRUE(hasMessage("EPROM Check Sum is"));
}

// The test pattern of a database chip, assembled after a build from the program folder's
// "TEST_PAT", with its check words below the PROM start.
TEST_F(FinalPassBuild, TestPatternCompletesTheImageWithItsCheckWords)
{
    ASSERT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n"), 0);
    const std::uint32_t p = static_cast<std::uint32_t>(g_PromStart);
    // Keeps the user ROM end set below, P-0x20, above address 0x20, so the words 4 to 7 are not
    // counted twice in the zero sum at the end.
    ASSERT_GT(p, 0x40u);
    fs::create_directories(dir_ + "/TEST_PAT");
    std::ofstream(dir_ + "/TEST_PAT/PAT.TST", std::ios::binary)
        << " ORG " << (p - 9) << "\r\n MOV A,#12h\r\n";
    const std::string saved = kvx::programFolder();
    // The folder is global, and the paths are reset after each change of it. No ASSERT may stand
    // between here and the restoring call, because a failing one would return with the test's
    // folder still in place.
    kvx::setProgramFolder(dir_ + "/");
    Ide_Reset_Paths();
    // Drops the messages of the first build. Its own "EPROM Check Sum is" line would otherwise
    // satisfy the last check of this test.
    Asm_Reset_Message_List();
    g_ChipTestText = "PAT.TST";
    g_OutputOk = 1;
    g_UserRomSize = static_cast<int>(p - 0x20);  // the check words lie past the user ROM
    Gen_Output_Pass("");
    kvx::setProgramFolder(saved);
    Ide_Reset_Paths();
    g_ChipTestText.clear();

    EXPECT_EQ(g_OutputOk, 1) << (messages().empty() ? std::string() : messages().front());
    EXPECT_EQ(Asm_Rom_Word(p - 9), 0x2D12);
    EXPECT_EQ(g_Pass2Callback, nullptr);
    EXPECT_EQ(g_ChipRecord.codeSize, p);
    // The argument is the index of a character, so the words 2 and 6 hold the name from its third
    // and seventh characters, two characters to a word.
    EXPECT_EQ(Asm_Rom_Word(p - 8), Gen_Chip_Name_Word(2));
    EXPECT_EQ(Asm_Rom_Word(p - 6), Gen_Chip_Name_Word(6));
    EXPECT_EQ(Asm_Rom_Word(p - 5), 0);
    EXPECT_EQ(Asm_Rom_Word(p - 3), 0);
    const std::uint32_t user = static_cast<std::uint32_t>(g_UserRomSize);
    // Only the low byte of the user ROM's byte sum is stored, and the sum stops before the user
    // ROM end, so the pattern and the check words are not in it.
    EXPECT_EQ(Asm_Rom_Word(p - 2), kvx::romByteSum(0, user) & 0xFF);
    // The words from the user ROM end to the PROM start and the words 4 to 7 sum to zero.
    std::uint32_t c16 = 0;
    for (std::uint32_t a = user; a < p; ++a)
        c16 += Asm_Rom_Word(a);
    for (std::uint32_t a = 4; a < 8; ++a)
        c16 += Asm_Rom_Word(a);
    EXPECT_EQ(c16 & 0xFFFF, 0u);
    EXPECT_TRUE(hasMessage("EPROM Check Sum is"));
}

// The pattern writes P-8, the first of the check words, where the test before ended at P-9. It
// also lies in another folder, SPC_REQ, which is searched as well. The message list is emptied
// after the build so that the last line sees only this pass.
TEST_F(FinalPassBuild, TestPatternWritingItsCheckWordsIsRefused)
{
    ASSERT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n"), 0);
    const std::uint32_t p = static_cast<std::uint32_t>(g_PromStart);
    fs::create_directories(dir_ + "/SPC_REQ");
    std::ofstream(dir_ + "/SPC_REQ/PAT.TST", std::ios::binary)
        << " ORG " << (p - 8) << "\r\n MOV A,#12h\r\n";
    const std::string saved = kvx::programFolder();
    kvx::setProgramFolder(dir_ + "/");
    Ide_Reset_Paths();
    Asm_Reset_Message_List();
    g_ChipTestText = "PAT.TST";
    g_OutputOk = 1;
    Gen_Output_Pass("");
    kvx::setProgramFolder(saved);
    Ide_Reset_Paths();
    g_ChipTestText.clear();
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_TRUE(hasMessage(Asm_Error_Message(kErrTestCodeOverWrite)));
    EXPECT_FALSE(hasMessage("EPROM Check Sum"));
}

// ---------------------------------------------------------------------------------------------
// Steps on a prepared image

class FinalPassSteps : public ::testing::Test {
protected:
    // The steps need only the arena, not the engines of a whole build. It must exist before SetUp,
    // which writes to the image.
    static void SetUpTestSuite() { Asm_Create_Arena(); }
    void SetUp() override
    {
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetChipParams();
        kvx::resetFinalPasses();
        for (std::uint32_t a = 0; a < 0x1000; ++a) {
            *Asm_Rom_Word_Ptr(a) = 0;
            Asm_Position_Clear(*Asm_Src_Pos_At(a));
        }
        g_OutputOk = 1;
    }
    void put(std::uint32_t address, std::uint16_t value, std::uint32_t line)
    {
        *Asm_Rom_Word_Ptr(address) = value;
        Asm_Addr_Record_Set(*Asm_Src_Pos_At(address), 0, line);
    }
};

// The result is 1 when an error was reported, the reverse of Gen_Check_Reserved_Areas and
// Gen_Check_Reset_Jump, where 1 means accepted. A written zero is still reported, at the line that
// wrote it.
TEST_F(FinalPassSteps, UnwrittenWordCheckReportsOnlyWrittenWords)
{
    EXPECT_EQ(Gen_Check_Unwritten_Word(5, 242), 0);
    EXPECT_EQ(g_OutputOk, 1);
    put(5, 0, 7);
    EXPECT_EQ(Gen_Check_Unwritten_Word(5, 242), 1);
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(g_ErrPos.line, 7u);
}

// Both words would be refused without the flag: address 0 holds no jump and address 5 is written.
TEST_F(FinalPassSteps, EnableOrg47SkipsTheReservedWordsAndTheResetJump)
{
    put(0, 0, 2);
    put(5, 0x1111, 3);
    g_ChipCaps.ENABLE_ORG4_7 = 1;
    EXPECT_EQ(Gen_Check_Reserved_Areas(), 1);
    EXPECT_EQ(Gen_Check_Reset_Jump(), 1);
    EXPECT_EQ(g_OutputOk, 1);
}

TEST_F(FinalPassSteps, MaskTestCodeGoesIntoTheWordsFourToSeven)
{
    g_BuildModeFlags |= kBuildMaskTestCode;
    const std::uint16_t values[4] = {0x11, 0x22, 0x33, 0x44};
    for (int i = 0; i < 4; ++i)
        g_MaskTestCode[i] = values[i];
    EXPECT_EQ(Gen_Check_Reserved_Areas(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Asm_Rom_Word(4 + i), values[i]);
    // The flag is global and changes other passes too, so it is cleared again.
    g_BuildModeFlags &= ~kBuildMaskTestCode;
}

struct LimitCase {
    const char* name;
    // A pointer to the capability member, so that one test body can set whichever flag the case
    // names.
    int kvx::ChipCapabilities::*flag;
    std::uint32_t address;
    std::uint16_t value;
    int error;  // 0: accepted
};

// A jump is accepted at 8 under its limit, but the same jump is refused at 0 under the other. The
// last two cases place the same word on both sides of the end of the range: refused at 0x3F0,
// accepted at 0x3FC.
const LimitCase kLimitCases[] = {
    {"Org8AcceptsAJump", &kvx::ChipCapabilities::ORG8_LIMIT, 8, 0x8010, 0},
    {"Org8AcceptsANop", &kvx::ChipCapabilities::ORG8_LIMIT, 8, 0, 0},
    {"Org8RefusesOtherCode", &kvx::ChipCapabilities::ORG8_LIMIT, 8, 0x4010, kErrChkCode8},
    {"Org0RefusesAnyWord", &kvx::ChipCapabilities::ORG0_LIMIT, 0, 0x8010, kErrChkCode0},
    {"Org3E4RefusesTheFirstWord",
     &kvx::ChipCapabilities::ORG3E4_3FB_LIMIT, 0x3F0, 1, kErrChkCode3E4},
    {"Org3E4EndsBefore3FC", &kvx::ChipCapabilities::ORG3E4_3FB_LIMIT, 0x3FC, 1, 0},
};

class ReservedAreaTest : public FinalPassSteps, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ReservedAreaTest, ChecksTheLimitedWord)
{
    const LimitCase& c = GetParam();
    g_ChipCaps.*c.flag = 1;
    put(c.address, c.value, 9);
    EXPECT_EQ(Gen_Check_Reserved_Areas(), c.error == 0 ? 1 : 0);
    EXPECT_EQ(g_OutputOk, c.error == 0 ? 1 : 0);
    if (c.error != 0) {
        EXPECT_EQ(g_ErrPos.line, 9u);
    }
    g_ChipCaps.*c.flag = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReservedAreaTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinalPassSteps, ResetJumpErrorStandsAtTheLastEarlyLine)
{
    put(0, 0x0000, 4);
    put(1, 0x8002, 5);
    put(2, 0x0000, 6);
    EXPECT_EQ(Gen_Check_Reset_Jump(), 0);
    EXPECT_EQ(g_ErrPos.line, 6u);
}

// Words 10 to 0x1F are filled: the used size is the first filled address and the user ROM size the
// first one left alone. The same call also places the option word at 0x3F, without a separate call
// of Gen_Place_Option_Words.
TEST_F(FinalPassSteps, FillWordCoversTheUnusedUserRomOnly)
{
    g_FillSpaceWord = 0x1234;
    g_UsedSize = 10;
    g_UserRomSize = 0x20;
    g_PromStart = 0x40;
    g_OptionWordMode = 1;
    g_PgmType = 3;
    g_CodeOptionWords = 0xBEEF;
    put(9, 0x8008, 3);
    Gen_Fill_Unused_Rom();
    EXPECT_EQ(Asm_Rom_Word(9), 0x8008);
    EXPECT_EQ(Asm_Rom_Word(10), 0x1234);
    EXPECT_EQ(Asm_Rom_Word(0x1F), 0x1234);
    EXPECT_EQ(Asm_Rom_Word(0x20), 0);
    EXPECT_EQ(Asm_Rom_Word(0x3F), 0xBEEF);
    g_FillSpaceWord = -1;
}

// The first character goes into the low byte. Index 4 takes the last character, 'A', with a blank
// (0x20) above it, and index 5 lies past the name and gives two blanks.
TEST_F(FinalPassSteps, ChipNameWordsPadWithBlanks)
{
    g_ChipName = "KVX8A";
    EXPECT_EQ(Gen_Chip_Name_Word(0), 'K' + 'V' * 256);
    EXPECT_EQ(Gen_Chip_Name_Word(4), 'A' + 0x2000);
    EXPECT_EQ(Gen_Chip_Name_Word(5), 0x2020);
}

struct PlaceCase {
    const char* name;
    int mode;
    int pgmType;
    std::uint16_t expected[4];  // words P-1, P-2, P-3, P-4
};

// The 64-bit option is cut into 16-bit pieces from its low end, the lowest at P-1. Types 3 and 6
// store a piece as it is (0x2211), types 2 and 1 with its bytes exchanged (0x1122). The zeros of
// mode 1 check that nothing is written below P-1.
const PlaceCase kPlaceCases[] = {
    {"Mode1StraightType", 1, 3, {0x2211, 0, 0, 0}},
    {"Mode1OtherTypeExchangesBytes", 1, 2, {0x1122, 0, 0, 0}},
    {"Mode2StraightType", 2, 6, {0x2211, 0x4433, 0x6655, 0x8877}},
    {"Mode2BytesDownwards", 2, 1, {0x1122, 0x3344, 0x5566, 0x7788}},
};

class PlaceOptionTest : public FinalPassSteps, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceOptionTest, OptionWordsLieBelowThePromStart)
{
    const PlaceCase& c = GetParam();
    g_PromStart = 0x400;
    g_OptionWordMode = c.mode;
    g_PgmType = c.pgmType;
    // All eight bytes differ, so a piece or byte in the wrong place changes the result.
    g_CodeOptionWords = 0x8877665544332211ull;
    Gen_Place_Option_Words();
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Asm_Rom_Word(0x3FF - i), c.expected[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceOptionTest, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
