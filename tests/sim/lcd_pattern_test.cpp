// LCD patterns: the .LCD stream of both kinds, the quiet first try, and what bad files do.
#include "sim/lcd_pattern.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

// Checks the saved pattern files byte by byte and by reading them back, then damages good files
// and checks that they are refused. The small readers and setDword take the little-endian stream
// apart and patch it at fixed offsets. The two sample builders supply patterns that reach the
// outer cells and dots. The LcdPatternFile fixture resets the global patterns around each test,
// since loadLcdPatternFile stores its result there, and collects message texts, so a test can tell
// a quiet load from a reported one.
std::uint32_t dwordAt(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    // Goes from the highest byte down so that each shift makes room for the next. The cast keeps a
    // byte above 0x7F from being sign-extended over the bytes already read.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

std::uint16_t wordAt(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A dot pattern of an LCD 100 x 32 with a few cells lit.
LCD_INFO samplePattern(int maxCom)
{
    LCD_INFO p;
    p.X = 100;
    p.Y = 32;
    p.SEG = 3;
    p.COM = 2;
    p.Zoom = 5;
    p.SimulationSize = 3;
    // Comes before the list is sized and before cellIndex is used, so that both work with the COM
    // limit of this sample.
    p.setMaxCom(maxCom);
    p.cells.assign(p.cellCount(), {});
    p.cells[p.cellIndex(0, 0)] = {Lcd_Dot(0, 0), Lcd_Dot(1, 0)};
    p.cells[p.cellIndex(3, 2)] = {Lcd_Dot(99, 31)};
    // The cell of the highest SEG and COM, with the last dot of the 640 x 128 work area. That dot
    // lies outside the 100 x 32 LCD, so the limit checked on loading is the work area and not X
    // and Y.
    p.cells[p.cellIndex(255, maxCom - 1)] = {Lcd_Dot(639, 127), Lcd_Dot(5, 6), Lcd_Dot(7, 8)};
    return p;
}

// A picture pattern of 20 x 3 with its base picture and two cells.
BMP_INFO samplePicture()
{
    BMP_INFO p;
    p.X = 20;
    p.Y = 3;
    p.Zoom = 2;
    p.SimulationSize = 2;
    // Twenty pixels fill 3 bytes, padded to 4 for each of the three rows.
    p.byteCount = 4 * 3;   // the bitmap file's stride of 4 bytes
    p.basePicture = p.blankPicture();
    for (int x = 0; x < 20; x += 2)
        Lcd_Picture_Set(p.basePicture, p.X, x, 1, true);
    p.cells.assign(kLcdMinPictureCells, {});
    p.cells[1] = p.blankPicture();
    Lcd_Picture_Set(p.cells[1], p.X, 4, 1, true);
    p.cells[40] = p.blankPicture();
    // The last pixel of the picture, which is white in the base picture: a cell's picture is
    // stored by itself and is not checked against the base.
    Lcd_Picture_Set(p.cells[40], p.X, 19, 2, true);
    return p;
}

class LcdPatternFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetLcdPatterns();
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            shown.emplace_back(text);
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::resetLcdPatterns();
    }

    kvxtest::TempFolder temp{"lcdpat"};
    std::vector<std::string> shown;
};

struct MaxComCase {
    int maxCom;
    int comBits;
    // The upper 16 bits hold the COM limit and the lower 16 the COM value. A limit of 32 is stored
    // as 0, so the word is then just 2, while 64 gives 0x400002.
    std::uint32_t comWord;   // COM 2 as the header stores it
};

class DotRoundTrip : public LcdPatternFile, public ::testing::WithParamInterface<MaxComCase> {};

TEST_P(DotRoundTrip, SavedPatternReadsBackEqualWithItsComWord)
{
    const MaxComCase& c = GetParam();
    LCD_INFO saved = samplePattern(c.maxCom);
    EXPECT_EQ(saved.comBits, c.comBits);
    const std::string path = temp.file("P.LCD");
    ASSERT_EQ(kvx::saveLcdDots(path, saved), 1);
    const std::string bytes = kvxtest::slurp(path);
    EXPECT_EQ(dwordAt(bytes, 0), 100u);
    EXPECT_EQ(dwordAt(bytes, 12), c.comWord);
    // The combined word must exist in the file alone. If it stayed in COM, the next save would
    // pack it a second time.
    EXPECT_EQ(saved.COM, 2);   // writing leaves the value in memory as it was

    LCD_INFO back;
    ASSERT_EQ(kvx::loadLcdDots(path, back, kvx::LcdLoadReport::Report), 1);
    EXPECT_TRUE(back == saved);
    EXPECT_EQ(back.maxCom, c.maxCom);
    EXPECT_EQ(back.comBits, c.comBits);
    EXPECT_TRUE(shown.empty());
}

INSTANTIATE_TEST_SUITE_P(MaxCom, DotRoundTrip,
                         ::testing::Values(MaxComCase{32, 5, 2}, MaxComCase{64, 7, (64u << 16) + 2},
                                           MaxComCase{16, 5, (16u << 16) + 2},
                                           MaxComCase{256, 9, (256u << 16) + 2}));

TEST_F(LcdPatternFile, CellListsNameTheirClassOnceThenReferToIt)
{
    LCD_INFO p;
    // Four cells instead of a full set: the writer takes the count from the list, and the file
    // stays short enough to check to its last byte.
    p.cells.assign(4, {});
    p.cells[1] = {Lcd_Dot(3, 4)};
    p.cells[3] = {Lcd_Dot(5, 6), Lcd_Dot(7, 8)};
    const std::string path = temp.file("TWO.LCD");
    ASSERT_EQ(kvx::saveLcdDots(path, p), 1);
    const std::string b = kvxtest::slurp(path);
    // The header takes 24 bytes, among them X at 0, COM at 12 and Zoom at 16. A dot pattern
    // continues with a zero dword, where a picture pattern has its byte count.
    std::size_t at = 24;
    EXPECT_EQ(dwordAt(b, at), 0u);
    EXPECT_EQ(wordAt(b, at + 4), 4u);        // cell count
    EXPECT_EQ(wordAt(b, at + 6), 0x0000u);   // cell 0 empty
    EXPECT_EQ(wordAt(b, at + 8), 0xFFFFu);   // cell 1: new class
    EXPECT_EQ(wordAt(b, at + 10), 0u);       // its schema
    EXPECT_EQ(wordAt(b, at + 12), 11u);
    EXPECT_EQ(b.substr(at + 14, 11), "CDWordArray");
    // Skips the 14 bytes up to the name and the 11 of the name itself, to the dot count of cell 1.
    at += 25;
    EXPECT_EQ(wordAt(b, at), 1u);
    EXPECT_EQ(dwordAt(b, at + 2), Lcd_Dot(3, 4));
    EXPECT_EQ(wordAt(b, at + 6), 0x0000u);   // cell 2 empty
    // The high bit marks a reference to a class named earlier, here the first one, so the name is
    // not written again.
    EXPECT_EQ(wordAt(b, at + 8), 0x8001u);   // cell 3: class number 1
    EXPECT_EQ(wordAt(b, at + 10), 2u);
    // The two-byte count ends at 12 and is followed by two dots of 4 bytes each, which makes 24 +
    // 25 + 20 = 69 bytes with nothing after them.
    EXPECT_EQ(b.size(), at + 12 + 8);
}

TEST_F(LcdPatternFile, PicturePatternReadsBackEqual)
{
    BMP_INFO saved = samplePicture();
    const std::string path = temp.file("PIC.LCD");
    ASSERT_EQ(kvx::saveLcdPicture(path, saved), 1);
    const std::string b = kvxtest::slurp(path);
    EXPECT_EQ(dwordAt(b, 24), 12u);   // byte count, planes, bits per pixel
    EXPECT_EQ(dwordAt(b, 28), 1u);
    EXPECT_EQ(dwordAt(b, 32), 1u);
    // The base picture's 12 bytes lie between offset 36 and here. The cell count is read as a
    // dword, while a dot pattern has a word.
    EXPECT_EQ(dwordAt(b, 36 + 12), kLcdMinPictureCells);
    BMP_INFO back;
    ASSERT_EQ(kvx::loadLcdPicture(path, back, kvx::LcdLoadReport::Report), 1);
    EXPECT_TRUE(back == saved);
    EXPECT_TRUE(Lcd_Picture_Black(back.cells[1], back.X, 4, 1));
    EXPECT_FALSE(Lcd_Picture_Black(back.cells[1], back.X, 5, 1));
}

// The simulated LCD's load: a file of either kind loads without a word, and a picture
// pattern's header becomes the dot pattern's too.
TEST_F(LcdPatternFile, FirstTryAsPictureIsQuiet)
{
    LCD_INFO dots = samplePattern(64);
    ASSERT_EQ(kvx::saveLcdDots(temp.file("D.LCD"), dots), 1);
    EXPECT_EQ(kvx::loadLcdPatternFile(temp.file("D.LCD")), kvx::LcdPatternKind::Dots);
    EXPECT_TRUE(g_LcdInfo == dots);
    // The globals for the COM limit follow the loaded pattern: 64 lines give 7 bits here, and the
    // picture loaded below sets the limit back to 32.
    EXPECT_EQ(g_LcdComBits, 7);

    BMP_INFO picture = samplePicture();
    ASSERT_EQ(kvx::saveLcdPicture(temp.file("P.LCD"), picture), 1);
    EXPECT_EQ(kvx::loadLcdPatternFile(temp.file("P.LCD")), kvx::LcdPatternKind::Picture);
    EXPECT_TRUE(g_BmpInfo == picture);
    EXPECT_EQ(g_LcdInfo.X, 20);
    EXPECT_EQ(g_LcdMaxCom, 32);
    // The dot cells of the pattern loaded before must not survive under the picture's header.
    EXPECT_TRUE(g_LcdInfo.cells.empty());
    EXPECT_TRUE(shown.empty());
}

// Bad files: each gives its message, and neither the pattern in memory nor the file changes.
struct BadFile {
    const char* name;
    // Takes the whole good file and returns the damaged bytes. It is a plain function pointer, so
    // the lambdas in the table cannot capture anything.
    std::string (*make)(const std::string& good);   // from a good dot pattern file
    const char* message;
};

constexpr const char* kVersion = "The version are not equal, please contact Tarvo for HELP !!!";
constexpr const char* kTooLarge =
    "The LCD pattern is larger than 640 x 128 dots, the editor can't take it !!!";

// Works on its own copy and returns it, so the good bytes stay as they are and calls can be nested
// to patch two fields.
std::string setDword(std::string b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
    return b;
}

// In the good file (samplePattern(32)) the first list's class header lies at offset 24 + 6.
const BadFile kBadFiles[] = {
    {"Empty", [](const std::string&) { return std::string(); }, kVersion},
    {"HeaderCut", [](const std::string& g) { return g.substr(0, 20); }, kVersion},
    {"ListCut", [](const std::string& g) { return g.substr(0, 24 + 6 + 17 + 4); }, kVersion},
    {"LastDotCut", [](const std::string& g) { return g.substr(0, g.size() - 1); }, kVersion},
    {"TrailingBytes", [](const std::string& g) { return g + "junk"; }, kVersion},
    {"OtherSchema",
     [](const std::string& g) {
         // The class header starts at 30 with its two-byte tag, so offset 32 is the schema number,
         // which is 0 in a good file.
         std::string b = g;
         b[24 + 8] = 1;
         return b;
     },
     kVersion},
    {"OtherClass",
     [](const std::string& g) {
         // Tag, schema and name length take 6 bytes from offset 30, so 36 is the first letter of
         // the class name.
         std::string b = g;
         b[24 + 12] = 'X';
         return b;
     },
     kVersion},
    {"NoLeadingZero", [](const std::string& g) { return setDword(g, 24, 7); }, kVersion},
    {"MaxComOver256", [](const std::string& g) { return setDword(g, 12, 300u << 16); }, kVersion},
    {"ZoomZero", [](const std::string& g) { return setDword(g, 16, 0); }, kVersion},
    {"WidthOver640", [](const std::string& g) { return setDword(g, 0, 700); }, kTooLarge},
    {"DotBeyondWorkArea",
     [](const std::string& g) { return setDword(g, 24 + 6 + 17 + 2, Lcd_Dot(640, 0)); },
     kTooLarge},
    {"TooWideAndCut",
     [](const std::string& g) { return setDword(g, 0, 700).substr(0, 60); }, kVersion},
    {"DotBelowWorkArea",
     [](const std::string& g) { return setDword(g, 24 + 6 + 17 + 2, Lcd_Dot(0, 128)); },
     kTooLarge},
};

class BadLcdFile : public LcdPatternFile, public ::testing::WithParamInterface<BadFile> {};

// A size message needs a stream that is otherwise whole: the case that is both 700 wide and cut at
// 60 bytes expects the version message.
TEST_P(BadLcdFile, IsRefusedWithItsMessageAndChangesNothing)
{
    const std::string good = temp.file("GOOD.LCD");
    LCD_INFO pattern = samplePattern(32);
    ASSERT_EQ(kvx::saveLcdDots(good, pattern), 1);
    const std::string bad = GetParam().make(kvxtest::slurp(good));
    const std::string path = temp.file("BAD.LCD");
    writeBytes(path, bad);

    // Differs from the damaged file in its COM limit, 64 against 32, so even a load that got as
    // far as the header would show in the comparison.
    LCD_INFO before = samplePattern(64);
    g_LcdInfo = before;
    EXPECT_EQ(kvx::loadLcdPatternFile(path), kvx::LcdPatternKind::None);
    EXPECT_TRUE(g_LcdInfo == before);
    // The file is tried as a picture first and then as dots, yet the user gets one message and not
    // one for each try.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], GetParam().message);

    LCD_INFO target = before;
    // The same refusal without a word: the result is 0 and the list of messages does not grow.
    EXPECT_EQ(kvx::loadLcdDots(path, target, kvx::LcdLoadReport::Quiet), 0);
    EXPECT_TRUE(target == before);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(kvxtest::slurp(path), bad);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadLcdFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture pattern too large to show is told at once, not taken for a broken dot pattern.
TEST_F(LcdPatternFile, PictureTooLargeIsToldAsSuch)
{
    BMP_INFO picture = samplePicture();
    const std::string path = temp.file("BIG.LCD");
    ASSERT_EQ(kvx::saveLcdPicture(path, picture), 1);
    // A width of 641 is just one over the limit, while the height stays 3, so the width alone is
    // the reason for the refusal.
    writeBytes(path, setDword(setDword(kvxtest::slurp(path), 0, 641), 4, 3));
    EXPECT_EQ(kvx::loadLcdPatternFile(path), kvx::LcdPatternKind::None);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The LCD picture is larger than 640 x 480 dots, the editor can't take it !!!");
    EXPECT_TRUE(g_BmpInfo == BMP_INFO{});
}

TEST_F(LcdPatternFile, FailedSaveKeepsTheOldFile)
{
    const std::string path = temp.file("KEEP.LCD");
    writeBytes(path, "old");
    LCD_INFO p = samplePattern(32);
    EXPECT_EQ(kvx::saveLcdDots(temp.file("NOFOLDER/X.LCD"), p), 0);
    EXPECT_EQ(kvxtest::slurp(path), "old");
}

}  // namespace
