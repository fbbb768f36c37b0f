// Image check report: lengths, check sums, test code, the suspicious-code scan, the report text,
// and the chip settings that viewing a report leaves as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image_tools_fixture.h"
#include "link/image_check.h"
#include "link/image_readers.h"

namespace {

using kvx::test::ImageToolsTest;

// 0x1000 bytes are 0x800 words. The test area starts at byte 0xF80, which is word 0x7C0; word
// indexes and byte offsets are both used below.
constexpr std::size_t kSize = 0x1000;          // checked bytes of the test images
constexpr std::size_t kTestStart = kSize - 0x80;

// A ".BIN" production image: code words from 0, a test area in the last 0x80 bytes with its
// marker, chip name, version, stored byte sum and a word that makes the test sum 0.
struct BinImage {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSize, 0);
    // Must hold at least eight characters, padded with blanks, because finish() copies exactly
    // eight.
    std::string name8 = "X8A01   ";
    unsigned version = 3;
    unsigned optionWord = 0x0001;
    bool testCode = true;
    // Added to the stored sums to make one of them wrong on purpose; 0 keeps the image valid.
    int byteSumError = 0;
    int testSumError = 0;

    // Takes a word index, not a byte offset. Code has to be placed before finish(), or the sums no
    // longer match it.
    void code(std::size_t index, unsigned word) { ImageToolsTest::putWord(bytes, index, word); }

    unsigned word(std::size_t index) const
    {
        return bytes[2 * index] | (bytes[2 * index + 1] << 8);
    }

    // Works on a copy, so the same description can be finished again. The order matters: the fixed
    // fields come first, then the byte sum, which itself lies in the test area, and last the
    // balance word that depends on all of them.
    std::vector<std::uint8_t> finish() const
    {
        BinImage b = *this;
        // The option word is the last word, 0x7FF, and is written even for an image without test
        // code.
        b.code(kSize / 2 - 1, optionWord);
        if (!testCode)
            return b.bytes;
        // The marker goes into the second word of the test area, word 0x7C1.
        b.code((kTestStart + 2) / 2, 0x8000);
        b.bytes[kTestStart + 4] = static_cast<std::uint8_t>(version);
        for (std::size_t k = 0; k < 8; ++k)
            b.bytes[kSize - 16 + k] = static_cast<std::uint8_t>(name8[k]);
        // Covers the bytes before the test area only, and just its low eight bits are stored.
        unsigned byteSum = 0;
        for (std::size_t i = 0; i < kTestStart; ++i)
            byteSum += b.bytes[i];
        b.bytes[kSize - 4] = static_cast<std::uint8_t>(byteSum + byteSumError);
        unsigned testSum = 0;
        for (std::size_t i = kTestStart / 2; i < kSize / 2; ++i)
            testSum += b.word(i);
        // Words 4 to 7 lie at the start of the code but belong to the test sum as well, so code
        // placed there changes the balance.
        for (std::size_t i = 4; i <= 7; ++i)
            testSum += b.word(i);
        const std::size_t balance = (kTestStart + 8) / 2;
        // The balance word is still 0 while the sum is taken, so it can be set to the 16-bit
        // complement: a sum of 0x8123 gets 0x7EDD, and together they give 0x10000, which is 0 in
        // 16 bits.
        b.code(balance, (0x10000 - (testSum & 0xFFFF) + testSumError) & 0xFFFF);
        return b.bytes;
    }
};

// Adds single bytes, not words, and keeps the low 16 bits as the report does.
unsigned epromSum(const std::vector<std::uint8_t>& bytes, std::size_t from = 0)
{
    unsigned sum = 0;
    for (std::size_t i = from; i < bytes.size(); ++i)
        sum += bytes[i];
    return sum & 0xFFFF;
}

// Pads with zeros on the left to the given width: hex(0x101, 6) is "000101".
std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The value after a report line's label, up to the line end.
std::string field(const std::string& report, const std::string& label)
{
    const std::size_t at = report.find(label);
    // A missing label gives a text of its own, so it cannot be mistaken for a label with an empty
    // value.
    if (at == std::string::npos)
        return "<none>";
    const std::size_t start = at + label.size();
    // On the last line there is no line end and find() returns npos; the count is then far too
    // large, and substr() cuts it at the end of the text.
    return report.substr(start, report.find('\n', start) - start);
}

// Tells the two kinds of message box apart by their icon: the report carries the information icon,
// complaints carry the question icon.
class ImageCheck : public ImageToolsTest {
protected:
    // Runs the report over the file and returns the report text ("" when none was shown).
    std::string report(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        write(path(name), bytes);
        Gen_Image_Report(path(name));
        // Returns the first report recorded. The list is not emptied here, so a test that runs a
        // second report must clear shown_ before it, or it gets the old text again.
        for (const auto& m : shown_) {
            if ((m.type & MB_ICONMASK) == MB_ICONINFORMATION)
                return m.text;
        }
        return "";
    }
    std::vector<std::string> otherMessages() const
    {
        std::vector<std::string> texts;
        for (const auto& m : shown_) {
            if ((m.type & MB_ICONMASK) != MB_ICONINFORMATION) {
                // A message with a third kind of icon fails the test here instead of passing as an
                // ordinary complaint.
                EXPECT_EQ(m.type & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
                texts.push_back(m.text);
            }
        }
        return texts;
    }
};

// The only test that compares the complete text, so it also fixes the order of the lines and their
// spacing.
TEST_F(ImageCheck, CleanProductionImageGivesTheWholeReport)
{
    BinImage image;
    image.code(0, 0x8010);
    image.code(1, 0x2D55);
    image.code(0x100, 0x1234);
    // A word of 0xFFFF counts as unused. The last used word is therefore 0x100, and the ROM use is
    // that index plus one, 000101.
    image.code(0x101, 0xFFFF);
    const auto bytes = image.finish();
    const std::string text = report("CLEAN.BIN", bytes);
    EXPECT_TRUE(otherMessages().empty());
    EXPECT_EQ(text, "\nCPU is          : KVX8A01\n\n"
                    "\nB0BSET FWDRST   : No\nB0XCH/POP +RETI : No RETI\n\n"
                    "Code Option     : 0001\nEPROM Sum       : " +
                        hex(epromSum(bytes), 4) +
                        "\nROM Use         : 000101\nTest Ver.       : 0003 : Ok");
}

struct LengthCase {
    const char* label;
    const char* name;
    std::size_t length;
    bool reported;   // a report is shown, else "The file length unknown !!!"
};

// 1000 and 0x1040 bytes are no multiples of 0x200 and are refused in a .BIN, while the .MSK of
// 0x1030 bytes is rounded and passes. A .KVX needs data behind its 256 header bytes, so a bare
// header is refused too.
const LengthCase kLengthCases[] = {
    {"Bin1000Bytes", "L.BIN", 1000, false},
    {"EmptyBin", "L.BIN", 0, false},
    {"Bin512Bytes", "L.BIN", 512, true},
    {"MskRoundedToBlocks", "L.MSK", 0x1000 + 0x30, true},
    {"BinNotRounded", "L.BIN", 0x1000 + 0x40, false},
    {"ShortKvx", "L.KVX", 200, false},
    {"KvxHeaderOnly", "L.KVX", 256, false},
    {"KvxWithData", "L.KVX", 256 + 0x200, true},
};

class ReportLength : public ImageCheck, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ReportLength, OnlyWholeBlocksAreChecked)
{
    const LengthCase& c = GetParam();
    std::vector<std::uint8_t> bytes(c.length, 0);
    // The 200-byte file has no room for a header and stays all zeros.
    if (c.length >= 256 && std::string(c.name).ends_with("KVX")) {
        const auto h = header("KVXLEN", 6, 0x10, 0x100, 1, 1, 1);
        std::copy(h.begin(), h.end(), bytes.begin());
    }
    const std::string text = report(c.name, bytes);
    if (c.reported) {
        EXPECT_NE(text, "");
    } else {
        EXPECT_EQ(text, "");
        EXPECT_EQ(otherMessages(), std::vector<std::string>{"The file length unknown !!!"});
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReportLength, ::testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A file that cannot be found gives the same message as a wrong length, and no report.
TEST_F(ImageCheck, MissingFileIsALengthError)
{
    Gen_Image_Report(path("NONE.BIN"));
    EXPECT_EQ(otherMessages(), std::vector<std::string>{"The file length unknown !!!"});
}

TEST_F(ImageCheck, LargeImageIsCheckedOverItsFirst128KWhileTheSumCoversAll)
{
    BinImage image;
    auto bytes = image.finish();
    // Growing the file moves its end away from the test area built by finish(), which is why the
    // test code is no longer found.
    bytes.resize(0x20000 + 0x100, 0);
    // Byte 0x20010 is the low half of word 0x10008, behind the first 128K. It must enter the sum
    // over the whole file and raises the ROM use to 0x10009.
    bytes[0x20010] = 0x77;
    const std::string text = report("BIG.BIN", bytes);
    EXPECT_EQ(otherMessages(), std::vector<std::string>{"The code not has the TestCode !!!"});
    EXPECT_EQ(field(text, "EPROM Sum       : "), hex(epromSum(bytes), 4));
    // The non-zero word past the checked data counts for the ROM use.
    EXPECT_EQ(field(text, "ROM Use         : "), hex(0x10009, 6));
}

// Without test code there is no chip name to read from a .BIN, so the CPU is unknown and the
// version 0, but the report is still shown.
TEST_F(ImageCheck, ImageWithoutTestCode)
{
    BinImage image;
    image.testCode = false;
    image.code(3, 0x1111);
    const std::string text = report("NOTEST.BIN", image.finish());
    EXPECT_EQ(otherMessages(), std::vector<std::string>{"The code not has the TestCode !!!"});
    EXPECT_EQ(field(text, "CPU is          : "), "Unknown");
    EXPECT_EQ(field(text, "Test Ver.       : "), "0000 : No Test Code");
}

TEST_F(ImageCheck, TestAreaMarkerFurtherThan0x400FromTheEndIsNoTestCode)
{
    BinImage image;
    image.testCode = false;
    // Puts the marker where a test area starting 0x410 bytes before the end would have it, just
    // outside the range that is searched.
    image.code((kSize - 0x410 + 2) / 2, 0x8000);
    const std::string text = report("FAR.BIN", image.finish());
    EXPECT_EQ(field(text, "Test Ver.       : "), "0000 : No Test Code");
}

TEST_F(ImageCheck, TestSumErrorsAreShownAndTheReportGoesOn)
{
    BinImage image;
    image.testSumError = 1;
    EXPECT_NE(report("SUM.BIN", image.finish()), "");
    EXPECT_EQ(otherMessages(), std::vector<std::string>{"The TestCode Check-Sum error !!!"});

    shown_.clear();
    BinImage bytesWrong;
    // Only the byte sum is reported: the balance word is computed after the wrong byte is stored
    // and includes it, so the test sum is still 0.
    bytesWrong.byteSumError = 1;
    EXPECT_NE(report("BYTE.BIN", bytesWrong.finish()), "");
    EXPECT_EQ(otherMessages(), std::vector<std::string>{"The TestCode Byte Check-Sum error !!!"});
}

// The word 0x13CE at 0x2FD is followed by four table words at 0x2FE to 0x301, so the table runs
// over 0x300, the address named in the message. No report follows.
TEST_F(ImageCheck, JumpTableCrossingAPageEndsTheCheck)
{
    BinImage image;
    image.code(0x2FD, 0x13CE);
    for (std::size_t i = 0x2FE; i <= 0x301; ++i)
        image.code(i, 0x8000 + static_cast<unsigned>(i));
    EXPECT_EQ(report("JMP.BIN", image.finish()), "");
    EXPECT_EQ(otherMessages(), std::vector<std::string>{"Maybe <ADD PCL, A> error at 300 !!!"});
}

TEST_F(ImageCheck, JumpTableStartingOnAPageIsFine)
{
    BinImage image;
    // One word before the page, so all four table words lie at 0x300 to 0x303 and none is on the
    // other side.
    image.code(0x2FF, 0x03CE);
    for (std::size_t i = 0x300; i <= 0x303; ++i)
        image.code(i, 0xA000);
    EXPECT_NE(report("JMP0.BIN", image.finish()), "");
    EXPECT_TRUE(otherMessages().empty());
}

struct WarningCase {
    const char* label;
    const char* name8;
    unsigned word;
    bool refused;
};

// The accepted 0x38E6 differs from the refused 0x30E6 only in bit 11, so the low byte alone does
// not decide. The last row has the refused word under another chip name and must pass.
const WarningCase kWarningCases[] = {
    {"GroupChipRefusesE6", "X8E01   ", 0x30E6, true},
    {"GroupChipRefusesE7WithBits8To10", "X8E03   ", 0x37E7, true},
    {"GroupChipTakesOtherWords", "X8E01   ", 0x38E6, false},
    {"OtherChipTakesE6", "X8A01   ", 0x30E6, false},
};

class WarningGroup : public ImageCheck, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(WarningGroup, ByTheChipModel)
{
    const WarningCase& c = GetParam();
    BinImage image;
    image.name8 = c.name8;
    image.code(0x40, c.word);
    const std::string text = report("W.BIN", image.finish());
    // A refused word ends the check, so there is a message and no report; in the other rows the
    // report must appear.
    if (c.refused) {
        EXPECT_EQ(text, "");
        EXPECT_EQ(otherMessages(), std::vector<std::string>{"The Warning Code find !!!"});
    } else {
        EXPECT_NE(text, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, WarningGroup, ::testing::ValuesIn(kWarningCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImageCheck, ChipNameIsCutAtItsFirstBlank)
{
    BinImage image;
    // Blank and text after the first blank are dropped, and KV goes in front. The second name
    // fills all eight characters, so there is no blank to stop at.
    image.name8 = "XR8C04 A";
    EXPECT_EQ(field(report("N1.BIN", image.finish()), "CPU is          : "), "KVXR8C04");
    shown_.clear();
    image.name8 = "X82X1632";
    EXPECT_EQ(field(report("N2.BIN", image.finish()), "CPU is          : "), "KVX82X1632");
}

struct ScanCase {
    const char* label;
    std::vector<std::pair<std::size_t, unsigned>> words;
    const char* fwdrst;
    const char* reti;
};

// Rows build on each other. 0x6ECA gives Ok even with 0x4ECA beside it, which alone gives Maybe.
// Changing the word before the second 0x0F00 from 0xC000 to 0x1000 turns Ok into Ok*. With 0x7886
// elsewhere in the code, a bad return becomes Fail. In the two vector rows the 0x0F00 at 0x41 does
// not change the answer.
const ScanCase kScanCases[] = {
    {"NoMarks", {}, "No", "No RETI"},
    {"BsetFwdrst", {{0x30, 0x6ECA}, {0x31, 0x4ECA}}, "Ok", "No RETI"},
    {"BsetOtherForm", {{0x30, 0x4ECA}}, "Maybe", "No RETI"},
    {"RetiAtTheVector", {{7, 0x1234}, {8, 0x0F00}, {0x41, 0x0F00}}, "No", "No RETI"},
    {"RetiBehindTheVectorJump", {{8, 0x2BC8}, {9, 0x0F00}, {0x41, 0x0F00}}, "No", "No RETI"},
    {"GoodReturn", {{0x40, 0x0201}, {0x41, 0x0F00}, {0x50, 0xC000}, {0x51, 0x0F00}}, "No", "Ok"},
    {"BadReturn", {{0x40, 0x0201}, {0x41, 0x0F00}, {0x50, 0x1000}, {0x51, 0x0F00}}, "No", "Ok*"},
    {"BadReturnWithExchange", {{0x40, 0x1000}, {0x41, 0x0F00}, {0x60, 0x5086 | 0x2800}},
     "No", "Fail"},
    {"ReturnInTheTestAreaIgnored", {{0x7D0, 0x0F00}}, "No", "No RETI"},
};

class CodeScan : public ImageCheck, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(CodeScan, WatchdogAndReturnLines)
{
    const ScanCase& c = GetParam();
    BinImage image;
    // Placed before finish(), so the sums include these words. This also holds for word 0x7D0,
    // which lies in the test area and is not overwritten there.
    for (const auto& [index, word] : c.words)
        image.code(index, word);
    const std::string text = report("SCAN.BIN", image.finish());
    EXPECT_EQ(field(text, "B0BSET FWDRST   : "), c.fwdrst);
    EXPECT_EQ(field(text, "B0XCH/POP +RETI : "), c.reti);
}

INSTANTIATE_TEST_SUITE_P(Words, CodeScan, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A ".KVX" image of the described chip: 0x200 words, the last one the option word.
std::vector<std::uint8_t> kvxImage(const std::string& chip, unsigned pgmType, unsigned optionWord,
                                   std::vector<std::pair<std::size_t, unsigned>> words = {})
{
    // The chip name and the programming type come from the header here, not from a test area as in
    // a .BIN.
    auto bytes = ImageToolsTest::header(chip, 6, 0x10, 0x800, pgmType, 1, 1);
    bytes.resize(256 + 0x400, 0);
    std::vector<std::uint8_t> data(0x400, 0);
    for (const auto& [index, word] : words)
        ImageToolsTest::putWord(data, index, word);
    // Written after the given words, so an entry for index 0x1FF would be overwritten by the
    // option word.
    ImageToolsTest::putWord(data, 0x1FF, optionWord);
    std::copy(data.begin(), data.end(), bytes.begin() + 256);
    return bytes;
}

TEST_F(ImageCheck, KvxReportNamesTheHeaderChipWithItsOptions)
{
    // A bit of 0 selects the first text of an option and 1 the second. The option word 0x0002
    // therefore reads as Watch_Dog Enable and Clock Slow.
    describe("KVXWD", ".ASSEMBLY OPTION 0 Watch_Dog Enable Disable\n"
                      ".ASSEMBLY OPTION 1 Clock Fast Slow\n");
    const std::string text = report("WD.KVX", kvxImage("KVXWD", 3, 0x0002));
    EXPECT_TRUE(otherMessages().empty());
    EXPECT_EQ(text.substr(0, text.find("\nB0BSET")),
              "\nCPU is          : KVXWD\n\nWatch_Dog\t: Enable\nClock\t: Slow\n");
    // Here the watchdog option decides the line: enabled without a 0x6ECA word is Fail, enabled
    // with one is Ok, and disabled gives No, as the next two images show.
    EXPECT_EQ(field(text, "B0BSET FWDRST   : "), "Fail");
    EXPECT_EQ(field(text, "Code Option     : "), "0002");
    EXPECT_EQ(field(text, "Test Ver.       : "), "0000 : No Test Code");

    shown_.clear();
    EXPECT_EQ(field(report("WD1.KVX", kvxImage("KVXWD", 3, 0x0001)), "B0BSET FWDRST   : "), "No");
    shown_.clear();
    EXPECT_EQ(field(report("WD2.KVX", kvxImage("KVXWD", 3, 0x0000, {{5, 0x6ECA}})),
                    "B0BSET FWDRST   : "),
              "Ok");
}

TEST_F(ImageCheck, ViewingAReportLeavesTheChipSettingsAsTheyWere)
{
    // These values differ from those in the image's header, such as type 2 against 7, so a setting
    // that is not put back shows up below.
    g_ChipName = "KVXSEL";
    g_PgmType = 2;
    g_AsmFormat = 2;
    g_OptionWordMode = 0;
    g_CodeOptionWords = 0x77;
    const std::string text = report("OTHER.KVX", kvxImage("KVXHDR", 7, 0x1234));
    EXPECT_EQ(field(text, "CPU is          : "), "KVXHDR");
    EXPECT_EQ(g_ChipName, "KVXSEL");
    EXPECT_EQ(g_PgmType, 2);
    EXPECT_EQ(g_AsmFormat, 2);
    EXPECT_EQ(g_OptionWordMode, 0);
    EXPECT_EQ(g_CodeOptionWords, 0x77u);

    // Also when a message ends the check.
    Gen_Image_Report(path("NONE.KVX"));
    EXPECT_EQ(g_ChipName, "KVXSEL");
    EXPECT_EQ(g_OptionWordMode, 0);
}

struct SecurityCase {
    const char* label;
    unsigned pgmType;
    unsigned optionWord;
    bool enabled;
};

// For type 2 the value 0x0100 therefore disables and 0x0001 does not, while type 7 reads the word
// as it stands and gives the opposite results.
const SecurityCase kSecurityCases[] = {
    // Types below 6 other than 3 read the option word byte-swapped: bit 8 is bit 0.
    {"Type2Enabled", 2, 0x0000, true},
    {"Type2Disabled", 2, 0x0100, false},
    {"Type2LowByteIgnored", 2, 0x0001, true},
    {"Type7Enabled", 7, 0x0100, true},
    {"Type7Disabled", 7, 0x0001, false},
    {"Type1Enabled", 1, 0x0000, true},
    {"Type0SumsNothing", 0, 0x0000, true},
};

class SecuritySum : public ImageCheck, public ::testing::WithParamInterface<SecurityCase> {};

// The change applied to each byte for type 1. With bit 1 clear, bit 2 is flipped; then, if bit 6
// is set without bit 7, bit 7 is set too. So 0x21 becomes 0x25, 0x43 becomes 0xC3, and 0x00
// becomes 0x04.
unsigned securityByte(unsigned b)
{
    if ((b & 2) == 0)
        b ^= 4;
    if ((b & 0xC0) == 0x40)
        b |= 0x80;
    return b & 0xFF;
}

TEST_P(SecuritySum, ByPgmType)
{
    const SecurityCase& c = GetParam();
    describe("KVXSEC", ".ASSEMBLY OTP_BODY_SIZE 0x300\n.ASSEMBLY PGM_TYPE " +
                           std::to_string(c.pgmType) +
                           "\n.ASSEMBLY OPTION 0 Security Enable Disable\n");
    std::vector<std::pair<std::size_t, unsigned>> words;
    // The low bytes run from 0x21 to 0x40 and the high bytes from 0x43 to 0x62, so summing the
    // wrong half of the words gives another result.
    for (std::size_t i = 0; i < 0x20; ++i)
        words.emplace_back(i, static_cast<unsigned>(0x4321 + 0x0101 * i));
    const auto bytes = kvxImage("KVXSEC", c.pgmType, c.optionWord, words);
    const std::string text = report("SEC.KVX", bytes);
    if (!c.enabled) {
        // When the option is off the line is left out altogether, not shown as 0.
        EXPECT_EQ(text.find("Security Sum"), std::string::npos);
        return;
    }
    // Read back from the finished file, so the option word in the last place takes part in the
    // expected sum.
    std::vector<unsigned> w(0x200);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = bytes[256 + 2 * i] | (bytes[257 + 2 * i] << 8);
    unsigned sum = 0;
    if (c.pgmType == 1) {
        // The body size of 0x300 words is larger than the file's 0x200. The 0x100 missing words
        // count as zeros, and each still adds 8 because a zero byte becomes 4. The option word is
        // left out here and added last.
        for (std::size_t i = 0; i <= 0x300 - 2; ++i) {
            const unsigned x = i < w.size() - 1 ? w[i] : 0;
            sum += securityByte(x & 0xFF) + securityByte(x >> 8);
        }
        sum += securityByte(w.back() & 0xFF) + securityByte(w.back() >> 8);
    } else if (c.pgmType == 2) {
        // Type 2 adds only the high byte of each word, the option word included.
        for (unsigned x : w)
            sum += x >> 8;
    } else if (c.pgmType == 7) {
        // Type 7 adds both bytes, but only of the words with an odd index.
        for (std::size_t i = 1; i < w.size(); i += 2)
            sum += (w[i] & 0xFF) + (w[i] >> 8);
    }
    // The security line must be the last one and has no line end after it. For type 0 the sum
    // stays 0, yet the line is still shown.
    EXPECT_EQ(text.substr(text.rfind('\n')), "\nSecurity Sum       : " + hex(sum & 0xFFFF, 4));
}

INSTANTIATE_TEST_SUITE_P(Types, SecuritySum, ::testing::ValuesIn(kSecurityCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImageCheck, NoSecuritySumWithoutTheBodySize)
{
    // This description has neither a body size nor a Security option, and the report then carries
    // no such line.
    describe("KVXNOB", ".ASSEMBLY PGM_TYPE 2\n");
    EXPECT_EQ(report("NOB.KVX", kvxImage("KVXNOB", 2, 0)).find("Security Sum"), std::string::npos);
}

TEST_F(ImageCheck, TestCodeWithAByteAtNMinus6ReadsFourOptionWords)
{
    // The name matches the default name8 of the image, X8A01 with KV in front, so this description
    // supplies the option.
    describe("KVX8A01", ".ASSEMBLY OPTION 16 High Off On\n");
    BinImage image;
    image.optionWord = 0x0000;
    auto bytes = image.finish();
    // Byte N - 6 non-zero: the byte sum is then stored at N - 0x12, and bit 16 of the option
    // value comes from byte N - 3 (four words, reversed bytes).
    bytes[kSize - 6] = 0x01;
    // Changed after finish(), so the balance word no longer fits; the test looks at the option
    // line alone and leaves other messages unchecked.
    bytes[kSize - 3] = 0x01;
    const std::string text = report("FOUR.BIN", bytes);
    EXPECT_EQ(field(text, "High\t: "), "On");
}

TEST_F(ImageCheck, CommandAsksForTheImage)
{
    g_ImageFileName = path("LAST.KVX");
    Gen_Image_Report_Command();
    EXPECT_EQ(dialogTitle_, "Open .BIN / .MSK / .KVX file");
    EXPECT_EQ(dialogFilter_, "BIN File (*.bin;*.msk;*.kvx)|*.bin;*.msk;*.kvx||");
    EXPECT_EQ(dialogStart_, path("LAST.KVX"));
    // Even a missing file would leave a message, so an empty list means that no check was run
    // after the dialog.
    EXPECT_TRUE(shown_.empty());
}

}  // namespace
