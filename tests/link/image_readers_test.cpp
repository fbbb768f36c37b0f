// Image readers and the HEX conversion: header and option-word decoding, the option text of a
// description file, the Intel HEX writer and the conversion of ".KVX" and ".BIN" images.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/chip_description.h"
#include "codegen/final_passes.h"
#include "codegen/option_rules.h"
#include "image_tools_fixture.h"
#include "link/image_check.h"
#include "link/image_readers.h"
#include "support/not_a_file.h"

namespace {

using kvx::test::ImageToolsTest;

// A HEX file read back: the bytes by address (extended linear records applied), the lines,
// and whether every record's checksum holds.
struct HexImage {
    std::vector<std::string> lines;
    // Indexed by absolute address from 0. Addresses that no data record covers read as 0, because
    // growing the vector fills it with zeros.
    std::vector<std::uint8_t> bytes;
    // Starts true and is only ever cleared, so one bad record is enough. Text with no lines leaves
    // it true, which is why the tests check line or byte counts as well.
    bool checksumsOk = true;
    // Tells whether the text ended in a line feed; the writer is expected to leave the end record
    // unterminated.
    bool endsWithLineEnd = false;
};

// Reads two hex digits starting at a character index. A line too short for the index, or without
// digits there, makes substr or stoul throw, so a malformed record ends the test with an exception
// instead of a wrong value.
unsigned hexByte(const std::string& line, std::size_t at)
{
    return static_cast<unsigned>(std::stoul(line.substr(at, 2), nullptr, 16));
}

// Splits the text at CR LF first, then walks the records in file order, since an extended address
// record applies to the data records after it. Character 0 of a record is the colon; the count is
// at 1, the address at 3 and 5, the type at 7 and the data from 9.
HexImage parseHex(const std::string& text)
{
    HexImage hex;
    hex.endsWithLineEnd = !text.empty() && text.back() == '\n';
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        // The last line may lack its CR LF. It then runs to the end of the text, and start moves
        // past the size, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        hex.lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // Upper 16 address bits, zero until a type 4 record sets them.
    unsigned upper = 0;
    for (const std::string& line : hex.lines) {
        const unsigned n = hexByte(line, 1);
        unsigned sum = 0;
        // Adds up the record's bytes with the checksum included, which must give 0 in the low
        // eight bits: ":020000040000FA" sums to 02 + 04 + FA = 0x100.
        for (std::size_t k = 1; k + 1 < line.size(); k += 2)
            sum += hexByte(line, k);
        // The fixed part is 11 characters: the colon, two for the count, four for the address, two
        // for the type and two for the checksum. The end record ":00000001FF", with a count of 0,
        // is exactly that long.
        if ((sum & 0xFF) != 0 || line.size() != 11 + 2 * n)
            hex.checksumsOk = false;
        const unsigned offset = (hexByte(line, 3) << 8) | hexByte(line, 5);
        const unsigned type = hexByte(line, 7);
        // The two data bytes are the upper address half, high byte first: 0001 puts the following
        // data at 0x10000.
        if (type == 4)
            upper = (hexByte(line, 9) << 8) | hexByte(line, 11);
        if (type != 0)
            continue;
        const std::size_t base = (static_cast<std::size_t>(upper) << 16) + offset;
        // Only grows, so a record at a lower address than an earlier one cannot cut off bytes
        // already stored.
        if (hex.bytes.size() < base + n)
            hex.bytes.resize(base + n);
        for (unsigned k = 0; k < n; ++k)
            hex.bytes[base + k] = static_cast<std::uint8_t>(hexByte(line, 9 + 2 * k));
    }
    return hex;
}

// Binary mode keeps CR LF as two characters, which parseHex relies on for splitting. A file that
// cannot be opened gives an empty string.
std::string slurp(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------------------------
// Header decoding

struct HeaderCase {
    const char* label;
    unsigned version;
    // A 1 stands for the default that decoding sets; the header in the test holds 7, 2 and 2, so
    // those values show that a field was really read.
    int pgmType, asmFormat, mode;   // expected after decoding
};

// The same field values go in with each version and only the version changes: 3 takes none of the
// three fields, 4 takes the program type alone, 6 takes all three.
const HeaderCase kHeaderCases[] = {
    {"Version3KeepsDefaults", 3, 1, 1, 1},
    {"Version4ReadsPgmTypeOnly", 4, 7, 1, 1},
    {"Version6ReadsAll", 6, 7, 2, 2},
};

class HeaderDecode : public ImageToolsTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderDecode, FieldsByVersion)
{
    const HeaderCase& c = GetParam();
    // 9 is neither a default nor a value in the header, so a setting that decoding leaves
    // untouched fails the comparison.
    g_PgmType = 9;
    g_AsmFormat = 9;
    g_OptionWordMode = 9;
    const auto h = header("KVXDESC", c.version, 0x400, 0x1000, 7, 2, 2);
    Gen_Decode_Image_Header(h.data());
    EXPECT_EQ(g_ChipName, "KVXDESC");
    EXPECT_EQ(g_PgmType, c.pgmType);
    EXPECT_EQ(g_AsmFormat, c.asmFormat);
    EXPECT_EQ(g_OptionWordMode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Versions, HeaderDecode, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImageToolsTest, HeaderChipNameIsTheFirstWordOfAtMost16Characters)
{
    // The fixture right-aligns the name in 15 columns, so "KVXA" follows 11 spaces that the reader
    // has to skip.
    auto h = header("KVXA", 6, 0, 0, 1, 1, 1);
    EXPECT_EQ(kvx::imageHeaderChipName(h.data()), "KVXA");
    // Nineteen letters overflow the 15 columns, which are only a minimum width, and run on without
    // a space. The name is then cut after the 16th letter, P.
    h = header("ABCDEFGHIJKLMNOPQRS", 6, 0, 0, 1, 1, 1);
    EXPECT_EQ(kvx::imageHeaderChipName(h.data()), "ABCDEFGHIJKLMNOP");
}

// ---------------------------------------------------------------------------------------------
// Option words

struct OptionCase {
    const char* label;
    // Mode 1 expects a single 16-bit word, taken from the last two bytes; modes 0 and 2 expect
    // four words.
    int mode;
    // Selects the byte order within a word: the cases expect low byte first for types 3, 6 and 15,
    // and high byte first for 1, 5 and 16.
    int pgmType;
    std::uint64_t expected;
};

// The last 8 bytes of every case: b0 = 0x01 ... b7 = 0x08.
const OptionCase kOptionCases[] = {
    {"Mode1LittleEndian", 1, 3, 0x0807},
    {"Mode1LittleEndianType15", 1, 15, 0x0807},
    {"Mode1Swapped", 1, 1, 0x0708},
    {"Mode1SwappedType16", 1, 16, 0x0708},
    {"FourWordsLittleEndian", 2, 6, 0x0201'0403'0605'0807ull},
    {"FourWordsReversed", 2, 5, 0x0102'0304'0506'0708ull},
    {"Mode0ReadsFourWords", 0, 1, 0x0102'0304'0506'0708ull},
};

class OptionDecode : public ImageToolsTest, public ::testing::WithParamInterface<OptionCase> {};

// Bytes 7 and 8 form the last word, 0x0807 low byte first or 0x0708 high byte first. With four
// words the last one lands in the lowest 16 bits and the first in the highest, so 01 02 low byte
// first becomes the leading 0x0201.
TEST_P(OptionDecode, WordsByModeAndType)
{
    const OptionCase& c = GetParam();
    g_OptionWordMode = c.mode;
    g_PgmType = c.pgmType;
    // Starting with all bits set shows that mode 1 also clears the 48 bits above its single word.
    g_CodeOptionWords = ~0ull;
    const std::uint8_t last[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Gen_Decode_Option_Words(last);
    EXPECT_EQ(g_CodeOptionWords, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, OptionDecode, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Reading an image file

TEST_F(ImageToolsTest, MissingImageIsReportedAndChangesNothing)
{
    // Distinct values that must survive the failed read, proving that nothing is reset before the
    // file is opened.
    g_ChipName = "KVXKEEP";
    g_PgmType = 5;
    g_CodeOptionWords = 0x55;
    EXPECT_EQ(Gen_Read_Image_Header(path("NONE.KVX").c_str()), 0);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Can't open the .KVX file !!");
    // The mask keeps only the icon bits, so the box's buttons do not matter here.
    EXPECT_EQ(shown_[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
    EXPECT_EQ(g_ChipName, "KVXKEEP");
    EXPECT_EQ(g_PgmType, 5);
    EXPECT_EQ(g_CodeOptionWords, 0x55u);
}

// An image written by the image writer reads back with its chip settings and option word.
TEST_F(ImageToolsTest, ImageWrittenByTheWriterReadsBack)
{
    // What the writer takes of a described chip: its ROM size and its name.
    kvx::resetChipParams();
    g_ChipRecord.romSize = 0x400;
    g_ChipName = "KVXROUND";
    g_PgmType = 6;
    g_AsmFormat = 2;
    g_OptionWordMode = 1;
    // Each word holds its own index, apart from the last of the 0x400 words, which carries the
    // option word 0xBEEF.
    for (std::uint32_t i = 0; i < 0x400; ++i)
        *Asm_Rom_Word_Ptr(i) = static_cast<std::uint16_t>(i);
    *Asm_Rom_Word_Ptr(0x3FF) = 0xBEEF;
    Gen_Write_Image(path("ROUND.BIN"));
    // The writer is given a ".BIN" name and records the ".KVX" name, which is the file read back
    // below.
    ASSERT_EQ(g_ImageFileName, path("ROUND.KVX"));

    // Reset between writing and reading, so that the settings compared below come from the file
    // and not from the assignments above.
    kvx::resetChipParams();
    EXPECT_EQ(Gen_Read_Image_Header(g_ImageFileName.c_str()), 1);
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(g_ChipName, "KVXROUND");
    EXPECT_EQ(g_PgmType, 6);
    EXPECT_EQ(g_AsmFormat, 2);
    EXPECT_EQ(g_OptionWordMode, 1);
    // Mode 1 with program type 6 reads one word low byte first, so EF BE at the end of the image
    // gives 0xBEEF.
    EXPECT_EQ(g_CodeOptionWords, 0xBEEFu);
}

// ---------------------------------------------------------------------------------------------
// Option text

TEST_F(ImageToolsTest, OptionTextNamesEveryFieldWithItsValue)
{
    // A field is as wide as its list of names needs: Clock with three names takes bits 1 and 2,
    // Speed with five takes 7 to 9, Level with nine takes 10 to 13. OPTION_Hide fields are listed
    // like the others, while the Fix_Low range gives no line.
    describe("KVXOPT",
             ".ASSEMBLY OPTION 0 Watch_Dog Enable Disable\n"
             ".ASSEMBLY OPTION 1 Clock Fast Slow Low\n"
             ".ASSEMBLY OPTION_Hide 3 Noise Off On\n"
             ".ASSEMBLY OPTION 4 : 6 Fix_Low\n"
             ".ASSEMBLY OPTION 7 Speed s0 s1 s2 s3 s4\n"
             ".ASSEMBLY OPTION 10 Level l0 l1 l2 l3 l4 l5 l6 l7 l8\n");
    // Watch_Dog 1, Clock 3 (no name), Noise 1, Speed 4, Level 8.
    g_CodeOptionWords = 1u | (3u << 1) | (1u << 3) | (4u << 7) | (8u << 10);
    // Text already present must be kept, since the fields are appended to it.
    std::string text = "head";
    Gen_Option_Text("KVXOPT", text);
    // Each field brings its line feed in front, so the text ends without one. Clock holds 3 but
    // has names only for 0 to 2, and its value is left blank.
    EXPECT_EQ(text, "head\nWatch_Dog\t: Disable\nClock\t: \nNoise\t: On\nSpeed\t: s4\n"
                    "Level\t: l8");
}

TEST_F(ImageToolsTest, OptionTextPassesOverARangeThatEndsBeforeItStarts)
{
    // The range 5 : 2 is skipped without stopping the reader: the next line is still decoded, and
    // bit 6 being set selects its second name, Yes.
    describe("KVXBAD", ".ASSEMBLY OPTION 5 : 2 Fix_Low\n.ASSEMBLY OPTION 6 Last No Yes\n");
    g_CodeOptionWords = 1u << 6;
    std::string text;
    Gen_Option_Text("KVXBAD", text);
    EXPECT_EQ(text, "\nLast\t: Yes");
}

TEST_F(ImageToolsTest, OptionTextOfAChipWithoutDescriptionIsEmpty)
{
    std::string text;
    // With no description file for the chip, the text passed in stays as it was.
    Gen_Option_Text("KVXNONE", text);
    EXPECT_EQ(text, "");
}

// ---------------------------------------------------------------------------------------------
// HEX writer

TEST_F(ImageToolsTest, TwoKilobytesGive128DataLines)
{
    // 2048 bytes at 16 a line make 128 data records; the leading extended address record and the
    // end record bring the file to 130 lines.
    std::vector<std::uint8_t> bytes(2048, 0);
    bytes[0] = 0x12;
    ASSERT_EQ(Gen_Write_Hex(path("A.HEX"), bytes.data(), bytes.size()), 1);
    const HexImage hex = parseHex(slurp(path("A.HEX")));
    ASSERT_EQ(hex.lines.size(), 130u);
    EXPECT_EQ(hex.lines.front(), ":020000040000FA");
    EXPECT_EQ(hex.lines.back(), ":00000001FF");
    EXPECT_FALSE(hex.endsWithLineEnd);
    // The checksum is the two's complement of the byte sum: 0x10 + 0x12 = 0x22, and 0x100 - 0x22 =
    // 0xDE.
    EXPECT_EQ(hex.lines[1], ":1000000012000000000000000000000000000000DE");
    EXPECT_EQ(hex.lines[2], ":10001000" + std::string(32, '0') + "E0");
    EXPECT_TRUE(hex.checksumsOk);
    EXPECT_EQ(hex.bytes, bytes);
}

// From 64 KB on every 64 KB gets its extended address record, and the last short line is
// filled past the data instead of reading beyond it.
TEST_F(ImageToolsTest, LargeImagesGetExtendedAddressRecords)
{
    // Two full 64 KB blocks and 8 bytes more, which gives 0x1000 data lines for each block and one
    // half-filled line.
    std::vector<std::uint8_t> bytes(0x20008);
    // i * 7 alone repeats every 256 bytes, so the blocks would be alike. Adding the block number
    // makes them differ, and data placed in the wrong block is noticed.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 16));
    ASSERT_EQ(Gen_Write_Hex(path("B.HEX"), bytes.data(), bytes.size()), 1);
    const HexImage hex = parseHex(slurp(path("B.HEX")));
    EXPECT_TRUE(hex.checksumsOk);
    // The first address record, 0x2001 data lines, two more address records and the end record.
    ASSERT_EQ(hex.lines.size(), 1u + 0x2001u + 2u + 1u);
    EXPECT_EQ(hex.lines[1 + 0x1000], ":020000040001F9");
    EXPECT_EQ(hex.lines[2 + 0x2000], ":020000040002F8");
    // The last data line stands just before the end record.
    const std::string& last = hex.lines[hex.lines.size() - 2];
    EXPECT_EQ(last.substr(0, 9), ":10000000");
    // Data starts at character 9 and the 8 real bytes take 16 digits; the remaining 8 bytes are
    // filled with FF.
    EXPECT_EQ(last.substr(9 + 16, 16), "FFFFFFFFFFFFFFFF");
    // The filler counts as data when the file is read back, hence 8 bytes more than were written.
    ASSERT_EQ(hex.bytes.size(), bytes.size() + 8);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), hex.bytes.begin()));
}

TEST_F(ImageToolsTest, HexFileThatCannotBeCreatedFails)
{
    // The folders in the path do not exist, so the file cannot be created.
    const std::uint8_t bytes[16] = {};
    EXPECT_EQ(Gen_Write_Hex(path("NO/SUCH/FOLDER/A.HEX"), bytes, 16), 0);
}

// ---------------------------------------------------------------------------------------------
// Output HEX

std::vector<std::uint8_t> kvxImage(unsigned words, unsigned used, unsigned body)
{
    // words is the number of code words stored in the file, while used and body are only what the
    // header claims; the cases set them apart to provoke padding, cutting or refusal.
    auto bytes = ImageToolsTest::header("KVXHEX", 6, used, body, 1, 1, 1);
    bytes.resize(256 + 2 * words);
    for (unsigned i = 0; i < words; ++i) {
        // Setting bit 0 in the low byte and bit 6 in the high byte keeps code bytes from being 0,
        // so they cannot be mistaken for padding.
        bytes[256 + 2 * i] = static_cast<std::uint8_t>(i | 1);
        bytes[256 + 2 * i + 1] = static_cast<std::uint8_t>((i >> 8) | 0x40);
    }
    // The last word is 0xABCD, low byte first. It stands for the option word, which has to end up
    // in the last word of the converted body.
    bytes[256 + 2 * words - 2] = 0xCD;
    bytes[256 + 2 * words - 1] = 0xAB;
    return bytes;
}

TEST_F(ImageToolsTest, KvxImageIsPaddedToTheOtpBodySize)
{
    // 0x800 words of code go into a body of 0x1000 words, that is 0x2000 bytes.
    const auto image = kvxImage(0x800, 0x400, 0x1000);
    write(path("P.KVX"), image);
    ASSERT_EQ(Gen_Output_Hex(path("P.KVX")), 1);
    EXPECT_TRUE(shown_.empty());
    const HexImage hex = parseHex(slurp(path("P.HEX")));
    ASSERT_EQ(hex.bytes.size(), 0x2000u);
    // The code without its last word, 0xFFE bytes, stays at address 0. The gap up to 0x1FFE is
    // zero, and the last word moves from 0xFFE to 0x1FFE.
    EXPECT_TRUE(std::equal(image.begin() + 256, image.begin() + 256 + 0xFFE, hex.bytes.begin()));
    for (std::size_t i = 0xFFE; i < 0x1FFE; ++i)
        ASSERT_EQ(hex.bytes[i], 0) << i;
    EXPECT_EQ(hex.bytes[0x1FFE], 0xCD);
    EXPECT_EQ(hex.bytes[0x1FFF], 0xAB);
}

// A body of 0x200 words keeps 0x400 bytes, and the image's last word replaces the one at 0x3FE.
// The byte before it is the high byte of word 0x1FE: (0x1FE >> 8) | 0x40 = 0x41.
TEST_F(ImageToolsTest, KvxImageLongerThanTheBodyIsCut)
{
    write(path("C.KVX"), kvxImage(0x800, 0x100, 0x200));
    ASSERT_EQ(Gen_Output_Hex(path("C.KVX")), 1);
    const HexImage hex = parseHex(slurp(path("C.HEX")));
    ASSERT_EQ(hex.bytes.size(), 0x400u);
    EXPECT_EQ(hex.bytes[0x3FD], 0x41);
    EXPECT_EQ(hex.bytes[0x3FE], 0xCD);
    EXPECT_EQ(hex.bytes[0x3FF], 0xAB);
}

struct RefusedCase {
    const char* label;
    // Counted in words: the code stored in the file, then the used size and the body size written
    // into its header.
    unsigned words, used, body;
    const char* message;
};

// The used size has to be below both the stored code and the body, and each first two cases sits
// exactly on one of these limits. The third asks for a body of 0x7FFFFFFF words.
const RefusedCase kRefusedCases[] = {
    {"UsedNotBelowHalfTheCode", 0x400, 0x400, 0x1000, "The file format is unknown !!!"},
    {"UsedNotBelowTheBody", 0x800, 0x200, 0x200, "Code too large, can't fill to OTP !!!"},
    {"BodyBeyondProgramMemory", 0x800, 0x200, 0x7FFFFFFF, "The file format is unknown !!!"},
};

class HexRefused : public ImageToolsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HexRefused, NothingIsWritten)
{
    const RefusedCase& c = GetParam();
    write(path("R.KVX"), kvxImage(c.words, c.used, c.body));
    EXPECT_EQ(Gen_Output_Hex(path("R.KVX")), 0);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, c.message);
    EXPECT_EQ(shown_[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
    // A refusal must come before the output file is created, so not even an empty one remains.
    EXPECT_FALSE(std::filesystem::exists(path("R.HEX")));
}

INSTANTIATE_TEST_SUITE_P(Images, HexRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImageToolsTest, ConversionFailuresAreShown)
{
    // The message names ".KVX" even though the missing file is a ".BIN".
    EXPECT_EQ(Gen_Output_Hex(path("NONE.BIN")), 0);
    write(path("D.BIN"), std::vector<std::uint8_t>(16, 1));
    // A folder already holding the output's name makes creating the file fail, while the input
    // itself is readable.
    std::filesystem::create_directory(path("D.HEX"));
    EXPECT_EQ(Gen_Output_Hex(path("D.BIN")), 0);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[0].text, "Can't open the .KVX file !!");
    EXPECT_EQ(shown_[1].text, "Cannot open output file " + path("D.HEX") + " ...");
    EXPECT_EQ(shown_[1].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
}

// A ".BIN" has no header to skip and gets no body padding. Its 100 bytes fill seven lines of 16,
// and the last 12 bytes are FF, giving 112. The lower-case extension is accepted and the output is
// named "b.HEX".
TEST_F(ImageToolsTest, BinFileConvertsAsItIs)
{
    std::vector<std::uint8_t> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    write(path("b.bin"), bytes);
    ASSERT_EQ(Gen_Output_Hex(path("b.bin")), 1);
    const HexImage hex = parseHex(slurp(path("b.HEX")));
    EXPECT_EQ(hex.lines.size(), 1u + 7u + 1u);
    ASSERT_EQ(hex.bytes.size(), 112u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), hex.bytes.begin()));
    EXPECT_EQ(hex.bytes[100], 0xFF);
}

TEST_F(ImageToolsTest, CommandStartsFromTheLastImageAndStopsOnCancel)
{
    g_ImageFileName = path("LAST.BIN");
    write(path("LAST.BIN"), std::vector<std::uint8_t>(32, 0));
    // dialogAnswer_ is still empty, so the fixture's file dialog cancels; the start name it was
    // given is recorded all the same.
    Gen_Output_Hex_Command();
    EXPECT_EQ(dialogTitle_, "Open .BIN / .KVX file");
    EXPECT_EQ(dialogFilter_, "BIN File (*.bin;*.kvx)|*.bin;*.kvx||");
    EXPECT_EQ(dialogStart_, path("LAST.BIN"));
    EXPECT_FALSE(std::filesystem::exists(path("LAST.HEX")));

    // With an answer set, the same command goes on to convert the chosen file.
    dialogAnswer_ = path("LAST.BIN");
    Gen_Output_Hex_Command();
    EXPECT_TRUE(std::filesystem::exists(path("LAST.HEX")));
}

// Readers of images and description files given a folder or a FIFO where the file belongs:
// each answers at once with its own message, throws nothing and writes nothing.
struct NotAFileCase {
    const char* name;
    // Relative to the test's folder; the entries under USE_INC2 are where a chip's description
    // file is looked up.
    const char* file;         // beside the image tool tests' program folder
    const char* message;      // "" where the reader answers without a message
    int (*read)(const std::string& path);
};

int readHeader(const std::string& path)
{
    return Gen_Read_Image_Header(path.c_str());
}

int convertToHex(const std::string& path)
{
    return Gen_Output_Hex(path);
}

// The report's outcome is seen in its message box; the fixed 0 only lets it share the table's
// check for a result of 0.
int report(const std::string& path)
{
    Gen_Image_Report(path);
    return 0;
}

// Takes no path, because the rules are found through the chip name: "NOFILE" leads to
// USE_INC2/NOFILE.INC in the program folder that the fixture has set.
int loadRules(const std::string&)
{
    g_ChipName = "NOFILE";
    // Static storage keeps the two arrays off the stack.
    static std::uint16_t program[kRuleProgramWords];
    static SRC_POS positions[kRuleProgramWords];
    return Chip_Load_Option_Rules(program, positions);
}

int loadDescription(const std::string&)
{
    return Chip_Load_Inc("NOFILE");
}

const NotAFileCase kNotAFileCases[] = {
    {"ImageHeader", "P.KVX", "Can't open the .KVX file !!", readHeader},
    {"HexConversion", "P.KVX", "Can't open the .KVX file !!", convertToHex},
    {"ImageReport", "P.BIN", "The file length unknown !!!", report},
    {"OptionRules", "USE_INC2/NOFILE.INC", "Loss .INC file !!", loadRules},
    {"ChipDescription", "USE_INC2/NOFILE.INC", "", loadDescription},
};

// Combines each of the five readers with a folder and a FIFO, ten tests in total.
class NotAFileReaders
    : public ImageToolsTest,
      public ::testing::WithParamInterface<std::tuple<NotAFileCase, kvxtest::NotAFile>> {};

TEST_P(NotAFileReaders, AnswerAtOnceWithTheirMessage)
{
    const auto& [c, kind] = GetParam();
    const std::string target = path(c.file);
    // A fatal failure inside the helper returns only from the helper; this wrapper stops the test
    // too, before a reader is tried on a wrongly prepared path.
    ASSERT_NO_FATAL_FAILURE(kvxtest::makeNotAFile(target, kind));
    // Not a result the test accepts, so a reader that throws before answering also fails the check
    // for 0.
    int result = -1;
    EXPECT_NO_THROW(result = kvxtest::readWithoutWaiting(target, [&] { return c.read(target); }));
    EXPECT_EQ(result, 0);
    std::vector<std::string> texts;
    for (const auto& m : shown_)
        texts.push_back(m.text);
    // An empty message in the table means that no box may appear; otherwise exactly one box with
    // that text is expected.
    if (*c.message != '\0')
        EXPECT_EQ(texts, std::vector<std::string>{c.message});
    else
        EXPECT_TRUE(texts.empty());
    // P.HEX is the name the conversion would write to; for the other readers the check holds as
    // well.
    EXPECT_FALSE(std::filesystem::exists(path("P.HEX")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotAFileReaders,
    ::testing::Combine(::testing::ValuesIn(kNotAFileCases),
                       ::testing::Values(kvxtest::NotAFile::Folder, kvxtest::NotAFile::Fifo)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               kvxtest::notAFileName(std::get<1>(info.param));
    });

}  // namespace
