// Segments and data directives through the assembler: the words of DB, DW, DC and DD, the RAM
// bytes of DR, the reservations of DS, segment switches with their counters and range records,
// binary and sound files as ROM data, .TEXT blocks, .FILL_SPACE and .ROLLING_CODE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_table.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "platform/ini.h"
#include "services/shell_services.h"
#include "sim/sim_chip.h"
#include "support/source_build.h"

namespace fs = std::filesystem;

namespace {

// Builds small sources through the whole assembler and then reads the globals it leaves behind.
// The hooks set in the constructor prepare the memory images after the chip is known and close the
// last segment after the source.
class Directives : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    // The chip as a CHIP statement leaves it, then the segment close of the end of the pass.
    Directives() : SourceBuild("directives")
    {
        chip = "KVXTD4K";
        // Runs the test's own hook first, then clears both images. From here on a ROM word of 0 or
        // a RAM cell of -1 means that the source put nothing there, which many expectations rely
        // on.
        afterChip = [this] {
            if (afterChip_)
                afterChip_();
            std::fill_n(g_RomImage, kvx::kRomWordCount, 0);
            std::fill_n(g_SimRam, 0x4000, -1);
        };
        afterSource = [] {
            // Closing the segment can report an error and unwind. No level catches that here, so
            // the unwind ends in this hook and the test can still look at the messages.
            try {
                Asm_Close_Segment();
            } catch (const kvx::AsmUnwind&) {
            }
        };
    }

    void SetUp() override
    {
        kvx::resetDiagnostics();
        kvx::resetBuildDriver();
        g_RollingCodePath.clear();
        // .FILL_SPACE is accepted only for a chip with an OTP body, so the default build starts
        // with a non-zero size.
        g_OtpBodySize = 0x1000;
    }

    void TearDown() override
    {
        // Some tests switch the optimisation on before they assemble; as a global it would
        // otherwise carry over into the next test.
        g_OptimizeModules = 0;
        g_OtpBodySize = 0;
        kvx::resetListingState();
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Looks for the message exactly as the table holds it, so it suits errors whose text has no
    // placeholders to be filled in.
    static bool reported(int n) { return hasText(g_ErrorTable[n].message); }

    // The end address is not included: words(5, 8) gives the words at 5, 6 and 7.
    static std::vector<std::uint16_t> words(std::uint32_t from, std::uint32_t to)
    {
        return std::vector<std::uint16_t>(g_RomImage + from, g_RomImage + to);
    }

    // Tries every kind from 0 to 255, so a test can look up a name first and check its kind
    // afterwards. If a name exists under several kinds the lowest one is returned; null means that
    // it was not found.
    static SYMBOL_ENTRY* symbol(const char* name)
    {
        for (int kind = 0; kind < 256; ++kind)
            if (SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind(name, kind))
                return s;
        return nullptr;
    }

    std::string dir_ = folder().path().string();
    void (*afterChip_)() = nullptr;  // chip parameters no CHIP statement gives
};

// ---------------------------------------------------------------------------------------------
// Words of the code segment

struct WordCase {
    const char* name;
    const char* source;
    // The words expected from address 0 onwards; the word after the last one must still be 0.
    std::vector<std::uint16_t> words;
};

// Bytes fill a word low half first, so "ABC" gives 0x4241 and 0x0043 with an empty high byte. DB
// keeps a backslash as a character, while DW turns \n into 0Dh. DD stores the low word first and
// pads a string to whole pairs of words. In the last two rows L is 1, the address after the first
// word, and is filled in after it has been used.
const WordCase kWordCases[] = {
    {"DbString", " DB \"ABC\"", {0x4241, 0x0043}},
    {"DbNumbers", " DB 1,2,3", {0x0201, 0x0003}},
    {"DbBlankSeparated", " DB 1 2", {0x0201}},
    {"DbStringKeepsBackslash", " DB \"a\\n\"", {0x5C61, 0x006E}},
    {"DwStringsWithComma", " DW \"AB\",\"C\"", {0x4241, 0x0043}},
    {"DwStringsContinue", " DW \"AB\" \"CD\"", {0x4241, 0x4443}},
    {"DwStringAcrossComment", " DW \"AB\" /* x */ \"C\", 5", {0x4241, 0x0043, 0x0005}},
    {"DwEscape", " DW \"A\\n\"", {0x0D41}},
    {"DwContinuationLine", " DW 1, 2 \\ more\r\n 3", {0x0001, 0x0002, 0x0003}},
    {"DwValues", " DW 1234h 0FFFFh", {0x1234, 0xFFFF}},
    {"DdValue", " DD 10002h", {0x0002, 0x0001}},
    {"DdString", " DD \"ABCDE\"", {0x4241, 0x4443, 0x0045, 0x0000}},
    {"DcWord", " DC 1234h", {0x1234}},
    {"DwForwardLabel", " DW L\r\nL: DW 7", {0x0001, 0x0007}},
    {"DbForwardHighByte", " DB 5, L\r\nL: DB 9", {0x0105, 0x0009}},
};

class WordTest : public Directives, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordTest, GivesTheWords)
{
    const WordCase& c = GetParam();
    assemble(c.source);
    EXPECT_EQ(errors(), 0) << messages();
    const auto n = static_cast<std::uint32_t>(c.words.size());
    EXPECT_EQ(words(0, n), c.words);
    // The image was cleared before assembling, so a non-zero word here would mean that the
    // directive produced too much.
    EXPECT_EQ(g_RomImage[n], 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordTest, ::testing::ValuesIn(kWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Directives, DcWordsAreCodeAndDwWordsData)
{
    assemble(" DC 1\r\n DW 2\r\n DB 3");
    EXPECT_EQ(errors(), 0) << messages();
    // The attribute is kept for each address: 3 for the DC word and 1 for the DW and DB words.
    EXPECT_EQ(g_AddrSrcPos[0].attr, 3);
    EXPECT_EQ(g_AddrSrcPos[1].attr, 1);
    EXPECT_EQ(g_AddrSrcPos[2].attr, 1);
}

TEST_F(Directives, LabelBeforeDataIsACodeLabel)
{
    // NOP takes address 0, the two DW words take 1 and 2, and the DB word takes 3, which leaves X
    // at 4. TAB and BYT have no colon and still become labels of the code kind.
    assemble(" NOP\r\nTAB DW 1,2\r\nBYT DB 1\r\nX: NOP");
    ASSERT_NE(symbol("TAB"), nullptr);
    EXPECT_EQ(symbol("TAB")->kind, kvx::kKindCode);
    EXPECT_EQ(symbol("TAB")->value, 1u);
    EXPECT_EQ(symbol("BYT")->value, 3u);
    EXPECT_EQ(g_LastLabelAddress, 4u);
}

TEST_F(Directives, ListingShowsDataAddressesAndWords)
{
    listing = true;
    // DS 10h moves the data counter to 10h, the two DR bytes take 10h and 11h, and W follows at
    // 12h. Switching to .CODE starts at 0 again, where DB packs its two bytes into 0201 and the DW
    // word comes next.
    assemble(".DATA\r\n DS 10h\r\nV DR 5, 6\r\nW DS 2\r\n.CODE\r\n DB 1,2\r\n BIN DW 3");
    EXPECT_EQ(errors(), 0) << messages();
    // Opened in binary mode so that the text is searched exactly as it was written.
    std::ifstream in(path("main.LST"), std::ios::binary);
    const std::string lst((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(lst.find("     2  000000              DS 10h"), std::string::npos) << lst;
    EXPECT_NE(lst.find("     3  0010 D             V DR 5, 6"), std::string::npos) << lst;
    EXPECT_NE(lst.find("     4  000012             W DS 2"), std::string::npos) << lst;
    EXPECT_NE(lst.find("     6  000000   0201("), std::string::npos) << lst;
    EXPECT_NE(lst.find("     7  000001   0003("), std::string::npos) << lst;
}

// ---------------------------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* name;
    const char* source;
    // Only part of the message has to match, so the rows can leave out a position or values around
    // it.
    const char* text;   // a text the report holds
};

// The limit cases work by position. DR 383 dup ? leaves one free byte in a RAM of 384, so the
// second letter of "ab" does not fit. DS 7Eh followed by DS 4 would cover 7Eh to 81h. Seven words
// put the rolling code at 7, where a length of 2 also covers 8. In TextNotClosed the one closing
// brace ends only the inner pair.
const ErrorCase kErrorCases[] = {
    {"ItemsWithoutSeparator", " DB 1\"A\"", "Need space to next symbol !!!"},
    {"DwStringNotClosed", " DW \"AB", "Expect \"string..\" here !!!"},
    {"DbStringNotClosed", " DB \"AB", "Expect \"string..\" here !!!"},
    {"SlashAfterString", " DW \"AB\" / 2", "Expect \"string..\" here !!!"},
    {"DbInData", ".DATA\r\n DB 1", "At .DATA area, only DS can be accessed !!!"},
    {"DwInConst", ".CONST\r\n DW 1", "At .CONST area, only DS can be accessed !!!"},
    {"DrInCode", " DR 1", "At .CODE area, only DW can be accessed !!!"},
    {"DsInCode", " DS 1", "At .CODE area, only DW can be accessed !!!"},
    {"DrValueOver0xFF", ".DATA\r\n DR 100h", "The value must limit 0 - 0xFF !!!"},
    {"DrPastTheRam", ".DATA\r\n DR 383 dup ?\r\n DR \"ab\"", "Over RAM Range !!!"},
    {"DsIntoTheSystemRegisters", ".DATA\r\n DS 7Eh\r\n DS 4", "Over RAM bank limit !!!"},
    {"DsZeroAtTheRamSize", ".DATA\r\n DR 384 dup ?\r\n DS 0", "Over RAM Range !!!"},
    {"CodeNameWithoutOptimisation", ".CODE SEGA", "Not need char here !!!"},
    {"FillSpaceOver0xFFFF", " .FILL_SPACE 10000h", "The value must limit 0 - 0xFFFF !!!"},
    {"RollingAtAddress7", " DW 0,0,0,0,0,0,0\r\n .ROLLING_CODE 2", "0x00 or 0x08"},
    {"RollingAtAddress6", " DW 0,0,0,0,0,0\r\n .ROLLING_CODE 2", "the odd address"},
    {"RollingAtAddress0", " .ROLLING_CODE 1", "0x00 or 0x08"},
    {"RollingTooLong", " DW 0,0,0,0,0,0,0,0,0\r\n .ROLLING_CODE 5", "maximum size"},
    {"RollingInData", ".DATA\r\n .ROLLING_CODE 1", "only be placed at .CODE"},
    {"TextNotClosed", " .TEXT { abc { }", "Must use the format .TEXT { .. } !!"},
    {"TextWithoutBrace", " .TEXT abc", "Must use the format .TEXT { .. } !!"},
};

class ErrorTest : public Directives, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTest, IsReported)
{
    const ErrorCase& c = GetParam();
    assemble(c.source);
    EXPECT_TRUE(hasText(c.text)) << messages();
    // The message alone is not enough: each of these errors must also mark the output as unusable.
    EXPECT_EQ(g_OutputOk, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// RAM bytes and reservations

TEST_F(Directives, DrStoresItsBytesWithRepeatCounts)
{
    // X starts at 10h and takes seven bytes: three sevens, two letters, one for ? and a 5. Y
    // therefore starts at 17h and its four bytes end at 1Bh.
    assemble(".DATA\r\n DS 10h\r\nX DR 3 dup 7, \"ab\", ? 5\r\nY DR 2 DUP \"xy\"");
    EXPECT_EQ(errors(), 0) << messages();
    const std::vector<int> ram(g_SimRam + 0x10, g_SimRam + 0x1B);
    // The ? takes up an address but stores nothing, so its cell still holds the -1 of the cleared
    // image.
    EXPECT_EQ(ram, (std::vector<int>{7, 7, 7, 'a', 'b', -1, 5, 'x', 'y', 'x', 'y'}));
    ASSERT_NE(symbol("X"), nullptr);
    EXPECT_EQ(symbol("X")->kind, kvx::kKindRomData);
    // A data label holds its address in the low 16 bits and a size above them, which is 1 for a DR
    // label: 0x10010 is address 10h.
    EXPECT_EQ(symbol("X")->value, 0x10010u);
    EXPECT_EQ(symbol("Y")->value, 0x10017u);
    EXPECT_EQ(g_LocationCounter, 0x1Bu);
}

TEST_F(Directives, DrStopsAtTheRamSize)
{
    // The first DR moves the counter to 383 without storing. The letter a takes the last cell, b
    // is refused, and the counter stays at the RAM size.
    assemble(".DATA\r\n DR 383 dup ?\r\n DR \"ab\"");
    ASSERT_EQ(g_RamSize, 384);
    EXPECT_EQ(g_SimRam[383], 'a');
    EXPECT_EQ(g_SimRam[384], -1);
    EXPECT_EQ(g_LocationCounter, 384u);
}

TEST_F(Directives, DsLabelsInDataAndConst)
{
    // BUF has size 4 at address 0, giving 0x40000. NXT has size 1 at address 4, and LAST has size
    // 0 at address 5, so its value is the bare address. Labels in .CONST are plain values with no
    // size: 0 and 3.
    assemble(".DATA\r\nBUF DS 4\r\nNXT DS 1\r\n.CONST\r\nC0 DS 3\r\nC1 DS 1\r\n.DATA\r\nLAST DS 0");
    EXPECT_EQ(errors(), 0) << messages();
    ASSERT_NE(symbol("BUF"), nullptr);
    EXPECT_EQ(symbol("BUF")->kind, kvx::kKindRomData);
    EXPECT_EQ(symbol("BUF")->value, 0x40000u);
    EXPECT_EQ(symbol("NXT")->value, 0x10004u);
    EXPECT_EQ(symbol("C0")->kind, kvx::kKindValue);
    EXPECT_EQ(symbol("C0")->value, 0u);
    EXPECT_EQ(symbol("C1")->value, 3u);
    // Each segment took up its own counter again.
    EXPECT_EQ(symbol("LAST")->value, 5u);
    // The data labels are listed newest first.
    EXPECT_EQ(Asm_Symbol_At(g_RomDataLabelList), symbol("LAST"));
    EXPECT_EQ(g_DataCounter, 5u);
    EXPECT_EQ(g_ConstCounter, 4u);
}

TEST_F(Directives, SegmentsKeepTheirCounters)
{
    // The code counter passes through 0, 1, 2 and 3 and the data counter through 0 and 5, although
    // the two segments alternate. Each switch has to save the counter it leaves and load the one
    // it enters.
    assemble(" NOP\r\n.DATA\r\n DS 5\r\n.CODE\r\n NOP\r\nL: NOP\r\n.DATA\r\nV DS 1\r\n.CODE\r\nM: NOP");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(symbol("L")->value, 2u);
    EXPECT_EQ(symbol("V")->value, 0x10005u);
    EXPECT_EQ(symbol("M")->value, 3u);
    EXPECT_EQ(g_CodeCounter, 4u);
    EXPECT_EQ(g_DataCounter, 6u);
    // Ranges are recorded only when the module optimisation is on, so a normal build leaves this
    // list empty.
    EXPECT_TRUE(g_CodeRangeList.empty());
}

TEST_F(Directives, OptimisedCodeClosesLeaveAGapAfterEachRange)
{
    g_OptimizeModules = 1;
    // Each range holds one NOP, yet its length is 2 because the free word after it is counted. The
    // ranges therefore start at 0, 2 and 4; the last one is closed by the afterSource hook.
    assemble(" NOP\r\n.CODE\r\n NOP\r\n.CODE\r\nL: NOP");
    EXPECT_EQ(errors(), 0) << messages();
    ASSERT_EQ(g_CodeRangeList.size(), 3u);
    EXPECT_EQ(g_CodeRangeList[0].start, 0u);
    EXPECT_EQ(g_CodeRangeList[0].length, 2u);
    EXPECT_EQ(g_CodeRangeList[1].start, 2u);
    EXPECT_EQ(g_CodeRangeList[1].length, 2u);
    // The word after each range is left free.
    EXPECT_EQ(g_CodeRangeList[2].start, 4u);
    EXPECT_EQ(g_CodeRangeList[2].length, 2u);
    // Nothing was generated at the free words 1 and 3, so they have no source position, while
    // address 4 holds the NOP at L.
    EXPECT_TRUE(g_AddrSrcPos[1].IsEmpty());
    EXPECT_TRUE(g_AddrSrcPos[3].IsEmpty());
    EXPECT_FALSE(g_AddrSrcPos[4].IsEmpty());
}

TEST_F(Directives, OptimisedCodeSegmentsByName)
{
    g_OptimizeModules = 1;
    // Names get numbers in the order of their first use, SEGA 1 and SEGB 2, and a later .CODE SEGA
    // takes up number 1 again. A .CODE without a name is segment 0.
    assemble(".CODE SEGA\r\n NOP\r\n.CODE SEGB\r\n NOP\r\n.CODE SEGA\r\n NOP\r\n.CODE\r\n NOP");
    EXPECT_EQ(errors(), 0) << messages();
    ASSERT_NE(symbol("SEGB"), nullptr);
    EXPECT_EQ(symbol("SEGA")->kind, kvx::kKindSegment);
    EXPECT_EQ(symbol("SEGA")->value, 1u);
    EXPECT_EQ(symbol("SEGB")->value, 2u);
    // The four .CODE lines each close a range and the end of the source closes the fifth. Index 0
    // is thus the range that was open before the first .CODE line.
    ASSERT_EQ(g_CodeRangeList.size(), 5u);
    EXPECT_EQ(g_CodeRangeList[1].segment, 1);
    EXPECT_EQ(g_CodeRangeList[2].segment, 2);
    EXPECT_EQ(g_CodeRangeList[3].segment, 1);
    EXPECT_EQ(g_CodeRangeList[4].segment, 0);
}

TEST_F(Directives, OptimisedCodeRefusesOtherText)
{
    g_OptimizeModules = 1;
    // With the optimisation on, .CODE may be followed by a segment name. A number there stops the
    // whole assembly instead of just failing the line.
    assemble(".CODE 5");
    EXPECT_TRUE(hasText("Need .CODE seg_name !!")) << messages();
    EXPECT_EQ(g_StopAssembly, 1);
}

// ---------------------------------------------------------------------------------------------
// Text blocks and the fill word

TEST_F(Directives, TextBlockIsSkippedWithNestedBracesAndComments)
{
    // The braces around two are counted as a pair and those inside the two comments are ignored,
    // so the block ends at the brace before the first NOP. That NOP, on the same line, is still
    // assembled, which gives two words.
    assemble(" .TEXT { one { two } // }\r\n /* } */ three\r\n } NOP\r\n NOP");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(g_LocationCounter, 2u);
}

TEST_F(Directives, FillSpaceSetsTheFillWord)
{
    assemble(" .FILL_SPACE 0FFFFh");
    EXPECT_EQ(errors(), 0) << messages();
    // Compared with 0xFFFF and not -1: the value -1 means that no fill word was set, as the next
    // test expects.
    EXPECT_EQ(g_FillSpaceWord, 0xFFFF);
}

TEST_F(Directives, FillSpaceNeedsAnOtpChip)
{
    // The CHIP statement for this chip has to replace the body size that SetUp put in place.
    chip = "KVXT4K";   // a chip of the database: no OTP body
    assemble(" .FILL_SPACE 1");
    EXPECT_TRUE(hasText("Only OTP can use .Fill_Space command !!!")) << messages();
    EXPECT_EQ(g_FillSpaceWord, -1);
}

// ---------------------------------------------------------------------------------------------
// Binary files

TEST_F(Directives, IncludeBinPlacesLittleEndianWords)
{
    // Five bytes make three words, the last one with a zero high byte. The explicit length keeps
    // the string independent of any terminating zero.
    write("data.bin", std::string("\x01\x02\x03\x04\x05", 5));
    // The second line spells the name in capitals and must find the same file. Its words start at
    // 4, not in the free half of the word at 3.
    assemble(" NOP\r\nBIN INCLUDEBIN data.bin\r\n INCLUDEBIN DATA.BIN");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(words(1, 7), (std::vector<std::uint16_t>{0x0201, 0x0403, 0x0005, 0x0201, 0x0403,
                                                        0x0005}));
    EXPECT_EQ(g_AddrSrcPos[1].attr, 1);
    EXPECT_EQ(symbol("BIN")->kind, kvx::kKindCode);
    EXPECT_EQ(symbol("BIN")->value, 1u);
    EXPECT_EQ(g_LocationCounter, 7u);
    // Found under either spelling, the file is listed once.
    EXPECT_EQ(g_BinaryFiles.size(), 1u);
}

TEST_F(Directives, IncludeBinPastTheRomCountsEveryWord)
{
    chip = "KVXT1K";
    // The file holds 0x404 words for a ROM of 0x400. The words that fit are stored up to 0x3FF,
    // and the rest are only counted, so g_HighestUsed shows the full size needed.
    write("big.bin", std::string(2 * 0x404, '\x11'));
    assemble(" INCLUDEBIN big.bin");
    EXPECT_TRUE(reported(kErrOverVoice)) << messages();
    EXPECT_EQ(g_HighestUsed, 0x404u);
    EXPECT_EQ(g_RomImage[0x3FF], 0x1111);
}

TEST_F(Directives, IncludeBinOfAMissingFile)
{
    assemble(" INCLUDEBIN none.bin\r\n NOP");
    EXPECT_TRUE(reported(kErrResourceNoFind)) << messages();
    // A file that could not be opened is not entered in the list of binary files.
    EXPECT_TRUE(g_BinaryFiles.empty());
}

TEST_F(Directives, IncludeBinNeedsTheCodeSegment)
{
    write("data.bin", "ab");
    assemble(".DATA\r\n INCLUDEBIN data.bin");
    EXPECT_TRUE(hasText("The command only be accessed At .CODE segment !!!")) << messages();
}

// Builds a 44-byte header followed by the samples. The rate goes to offset 24 and the data length
// to offset 40, both little-endian. The other numeric fields stay 0, so the tests also show that
// the assembler accepts a file without them.
std::string waveFile(std::uint32_t rate, std::uint32_t dataLength, const std::string& samples)
{
    std::string h = "RIFF";
    h += std::string(4, '\0');
    h += "WAVEfmt ";
    h += std::string(8, '\0');
    // Writes the lowest byte first, whatever the byte order of the machine that runs the test.
    for (int i = 0; i < 4; ++i)
        h += static_cast<char>((rate >> (8 * i)) & 0xFF);
    h += std::string(8, '\0');
    h += "data";
    for (int i = 0; i < 4; ++i)
        h += static_cast<char>((dataLength >> (8 * i)) & 0xFF);
    return h + samples;
}

// Each sample is halved and gets bit 7 set, and the earlier one goes into the low byte. For 0x10
// and 0x20 the bytes are 0x88 and 0x90, giving 0x9088.
std::uint16_t sampleWord(unsigned s0, unsigned s1)
{
    return static_cast<std::uint16_t>((0x80 | (s0 >> 1)) | ((0x80 | (s1 >> 1)) << 8));
}

struct WaveCase {
    const char* name;
    // The length written into the header, kept apart from the samples so that a row can claim more
    // data than the file holds.
    std::uint32_t dataLength;
    std::string samples;
    std::vector<std::uint16_t> words;
};

// An odd count ends in a word whose high byte is 0, such as 0x0098 for a last sample of 0x30. An
// even count has no such half word and gets the extra word 0x0001, and so does a file without
// samples.
const WaveCase kWaveCases[] = {
    {"ThreeSamples", 3, "\x10\x20\x30", {sampleWord(0x10, 0x20), 0x80 | (0x30 >> 1)}},
    {"TwoSamples", 2, "\x10\x20", {sampleWord(0x10, 0x20), 0x0001}},
    {"NoSample", 0, "", {0x0001}},
    // A header that claims more data than the file holds gives only the samples there are.
    {"LengthPastTheFile", 1000, "\xFE\x02\x04", {sampleWord(0xFE, 0x02), 0x80 | (0x04 >> 1)}},
};

class WaveTest : public Directives, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(WaveTest, GivesTheSampleWords)
{
    const WaveCase& c = GetParam();
    write("snd.wav", waveFile(8000, c.dataLength, c.samples));
    assemble(" .WAV2PCM snd.wav");
    EXPECT_EQ(errors(), 0) << messages();
    const auto n = static_cast<std::uint32_t>(c.words.size());
    EXPECT_EQ(words(0, n), c.words);
    // The counter shows that the closing word is counted as well.
    EXPECT_EQ(g_LocationCounter, n);
    EXPECT_EQ(g_AddrSrcPos[0].attr, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveTest, ::testing::ValuesIn(kWaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Directives, WaveReportsItsPlayingTime)
{
    // At 8000 samples a second one sample lasts 125 us, and 7999 of them last 999,875 us, shown as
    // 1000 ms. They fill 3999 pairs and one last half-filled word, 4000 words in all.
    write("snd.wav", waveFile(8000, 7999, std::string(7999, '\x40')));
    assemble(" .WAV2PCM snd.wav");
    EXPECT_TRUE(hasText("File : snd.wav, use 125 us to play, total 1000 ms")) << messages();
    EXPECT_EQ(g_LocationCounter, 4000u);
}

TEST_F(Directives, WaveWithABadHeaderIsRefused)
{
    std::string bad = waveFile(8000, 2, "ab");
    // Offset 8 is the first letter of WAVE.
    bad[8] = 'X';
    write("bad.wav", bad);
    write("short.wav", "RIFF");
    // A rate of 0 would leave no playing time to work out, so it is refused like a damaged header.
    write("norate.wav", waveFile(0, 2, "ab"));
    assemble(" .WAV2PCM bad.wav\r\n .WAV2PCM short.wav\r\n .WAV2PCM norate.wav");
    // Each line reports its own error and the next one is still read, while no word is stored for
    // any of them.
    EXPECT_EQ(errors(), 3) << messages();
    EXPECT_TRUE(reported(kErrResourceNoTran));
    EXPECT_EQ(g_LocationCounter, 0u);
}

TEST_F(Directives, WavePastTheRomStops)
{
    chip = "KVXT1K";
    // The samples need 0x440 words in a ROM of 0x400. INCLUDEBIN counts on to the end of its file,
    // but here the counter must stop at the edge of the ROM.
    write("snd.wav", waveFile(8000, 2 * 0x440, std::string(2 * 0x440, '\x40')));
    assemble(" .WAV2PCM snd.wav");
    EXPECT_TRUE(reported(kErrOverVoice)) << messages();
    EXPECT_LE(g_LocationCounter, 0x401u);
}

// ---------------------------------------------------------------------------------------------
// Rolling code

TEST_F(Directives, RollingCodeWritesItsSettings)
{
    // Five words put the rolling code at address 5. It reserves words 5 and 6 as zeros, so the 7
    // that follows lands at address 7.
    assemble(" DW 0,0,0,0,0\r\n .ROLLING_CODE 2\r\n DW 7");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(words(5, 8), (std::vector<std::uint16_t>{0, 0, 7}));
    EXPECT_EQ(g_KeepRollingIni, 1);
    // The settings go into an INI file named after the main source, in the same folder.
    const std::string ini = path("main.INI");
    EXPECT_EQ(kvx::iniGetString(ini, "Rolling Code", "Address", ""), "0x5");
    EXPECT_EQ(kvx::iniGetString(ini, "Rolling Code", "Word_Length", ""), "2");
    EXPECT_EQ(kvx::iniGetString(ini, "Rolling Code", "Order", ""), "L2H");
    // Count and Step have four hexadecimal digits for each word of the code, so a length of 2
    // gives eight digits.
    EXPECT_EQ(kvx::iniGetString(ini, "Rolling Code", "Count", ""), "00000000");
    EXPECT_EQ(kvx::iniGetString(ini, "Rolling Code", "Step", ""), "00000001");
}

struct RollingCase {
    const char* name;
    // The lines already in the settings section before the build, as an earlier build or the user
    // may have left them.
    const char* before;
    const char* count;
    const char* step;
};

// An existing Count and Step survive only if Word_Length matches the new length of 2; a length of
// 3, with its twelve-digit values, resets both. With an equal length a missing Count is written
// again, but a missing Step is filled in only when Count is missing too. The empty string in the
// last row is the default that iniGetString returns for the absent key.
const RollingCase kRollingCases[] = {
    {"SameLengthKeepsCountAndStep", "Word_Length=2\r\nCount=12345678\r\nStep=00000003\r\n",
     "12345678", "00000003"},
    {"OtherLengthResetsBoth", "Word_Length=3\r\nCount=123456789ABC\r\nStep=000000000003\r\n",
     "00000000", "00000001"},
    {"MissingCountResetsTheCountOnly", "Word_Length=2\r\nStep=00000003\r\n", "00000000",
     "00000003"},
    {"MissingBothAreWritten", "Word_Length=2\r\n", "00000000", "00000001"},
    {"MissingStepAloneIsKept", "Word_Length=2\r\nCount=12345678\r\n", "12345678", ""},
};

class RollingTest : public Directives, public ::testing::WithParamInterface<RollingCase> {};

TEST_P(RollingTest, CountAndStep)
{
    const RollingCase& c = GetParam();
    write("main.INI", std::string("[Rolling Code]\r\n") + c.before);
    // Nine words put the code at address 9, clear of the addresses 0 and 8 that the directive
    // refuses.
    assemble(" DW 0,0,0,0,0,0,0,0,0\r\n .ROLLING_CODE 2");
    EXPECT_EQ(errors(), 0) << messages();
    const std::string ini = path("main.INI");
    // The address is written in every case, whatever happens to Count and Step.
    EXPECT_EQ(kvx::iniGetString(ini, "Rolling Code", "Address", ""), "0x9");
    EXPECT_EQ(kvx::iniGetString(ini, "Rolling Code", "Count", ""), c.count);
    EXPECT_EQ(kvx::iniGetString(ini, "Rolling Code", "Step", ""), c.step);
}

INSTANTIATE_TEST_SUITE_P(Cases, RollingTest, ::testing::ValuesIn(kRollingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Directives, RollingCodeThatCannotBeWrittenIsAnError)
{
    // A directory under the name of the settings file makes the write fail without depending on
    // file permissions.
    fs::create_directory(path("main.INI"));
    assemble(" DW 0,0,0\r\n .ROLLING_CODE 1");
    EXPECT_TRUE(hasText("Cannot write the rolling-code settings file")) << messages();
    EXPECT_EQ(g_OutputOk, 0);
}

}  // namespace

namespace {

// A chip that declares more RAM than the simulated RAM image holds: DR never writes past the
// image's last cell.
TEST_F(Directives, DrStaysInsideTheSimulatedRam)
{
    // The CHIP statement refuses a chip whose RAM passes the image; DR guards itself all the
    // same, which a larger RAM set after the largest chip shows.
    chip = "KVXTBIGRAM";
    // The hook runs after the CHIP statement, so this size replaces the one the chip gave. It lies
    // above the 0x4000 cells of the simulated RAM.
    afterChip_ = [] { g_RamSize = 0x5080; };
    // The first DR moves the counter to 0x3FFF without storing. The letter a then fills the last
    // cell, and b is refused although the RAM size alone would allow it.
    assemble(".DATA\r\n DR 3FFFh dup ?\r\n DR \"ab\"");
    // Makes sure that the larger size was in force; without it the ordinary RAM limit could be
    // what refused the byte.
    ASSERT_GT(g_RamSize, 0x4000);
    EXPECT_TRUE(reported(kErrOverRam)) << messages();
    EXPECT_EQ(g_SimRam[0x3FFF], 'a');
    EXPECT_EQ(g_LocationCounter, 0x4000u);
}

}  // namespace
