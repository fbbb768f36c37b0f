// The register bar's layout read from the text of [Register]: rows, headings, the cells of each
// item letter, the limits of a hand-edited section, and the binary texts of the cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "debugger/register_layout.h"
#include "platform/ini.h"
#include "support/temp_folder.h"

namespace {

using kvx::RegCellType;
using kvx::RegRow;

int headings(const std::vector<RegRow>& rows)
{
    int n = 0;
    for (const RegRow& row : rows)
        n += row.heading ? 1 : 0;
    return n;
}

TEST(RegisterLayout, DefaultSectionHasItsGroupsAndRows)
{
    const std::vector<RegRow> rows = kvx::parseRegisterLayout(kvx::kDefaultRegisterSection);
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(headings(rows), 3);
    EXPECT_TRUE(rows[0].heading);
    EXPECT_EQ(rows[0].label, "System Register");
    // ACC=S800: the accumulator in binary; PCHL=S401: the PC in four digits.
    EXPECT_EQ(rows[1].label, "ACC");
    ASSERT_EQ(rows[1].cells.size(), 1u);
    EXPECT_EQ(rows[1].cells[0].type, RegCellType::Selector);
    EXPECT_EQ(rows[1].cells[0].number, 0x800u);
    EXPECT_EQ(rows[2].cells[0].selector(), 1);
    EXPECT_EQ(rows[2].cells[0].characters(), 4);
    // C DC Z=I86.2I86.1I86.0: three bits of 0x86.
    ASSERT_EQ(rows[3].cells.size(), 3u);
    EXPECT_EQ(rows[3].cells[0].address(), 0x86);
    EXPECT_EQ(rows[3].cells[0].mask, 0x04);
    EXPECT_EQ(rows[3].cells[2].mask, 0x01);
    EXPECT_EQ(rows.back().label, "STK10");
    EXPECT_EQ(rows.back().cells[1].selector(), 0xFF);
}

struct RowCase {
    const char* line;
    std::vector<RegCellType> types;
    std::vector<std::uint32_t> numbers;
    int reserved;
};

class RegisterRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RegisterRowTest, ItemsBecomeCells)
{
    const RowCase& c = GetParam();
    const std::vector<RegRow> rows = kvx::parseRegisterLayout(c.line);
    ASSERT_EQ(rows.size(), c.types.empty() ? 0u : 1u) << c.line;
    if (rows.empty())
        return;
    ASSERT_EQ(rows[0].cells.size(), c.types.size()) << c.line;
    for (std::size_t i = 0; i < c.types.size(); ++i) {
        EXPECT_EQ(rows[0].cells[i].type, c.types[i]) << c.line << " cell " << i;
        EXPECT_EQ(rows[0].cells[i].number, c.numbers[i]) << c.line << " cell " << i;
    }
    EXPECT_EQ(rows[0].reservedCharacters, c.reserved) << c.line;
}

const RowCase kRowCases[] = {
    // A hex byte, a word, two characters kept free and bit 7 of 0x86.
    {"R=H10W20N0200I86.7",
     {RegCellType::Hex, RegCellType::Word, RegCellType::Bit},
     {0x10, 0x20, 0x86},
     2},
    // Letters in either case; a 24-bit cell, a hidden one taking three characters and a selector.
    // The hexadecimal letters of a number belong to it: "m0300b12" is one item.
    {"R=t30m0300s012",
     {RegCellType::Triple, RegCellType::Hidden, RegCellType::Selector},
     {0x30, 0x300, 0x12},
     0},
    {"R=m0300b12", {RegCellType::Hidden}, {0x300b12}, 0},
    // A blank, a digit or another letter where an item should begin ends the row.
    {"R=H10 H11", {RegCellType::Hex}, {0x10}, 0},
    {"R=H10X11H12", {RegCellType::Hex}, {0x10}, 0},
    {"R=H107", {RegCellType::Hex}, {0x107}, 0},
    // A letter without its number reads 0.
    {"R=H", {RegCellType::Hex}, {0}, 0},
    // A row of no cell takes no room; N items alone keep none either.
    {"EMPTY=", {}, {}, 0},
    {"EMPTY=N0400", {}, {}, 0},
    {"; a comment=H10", {}, {}, 0},
};
INSTANTIATE_TEST_SUITE_P(Rows, RegisterRowTest, ::testing::ValuesIn(kRowCases));

TEST(RegisterLayout, BitCellsOutsideTheByteHaveNoMask)
{
    const std::vector<RegRow> rows = kvx::parseRegisterLayout("F=I86.9I86.7I86");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].cells.size(), 3u);
    EXPECT_EQ(rows[0].cells[0].mask, 0);
    EXPECT_EQ(rows[0].cells[1].mask, 0x80);
    EXPECT_EQ(rows[0].cells[2].mask, 0x01);  // no bit number: bit 0
}

TEST(RegisterLayout, LineEndsOfAFileAndOfASectionRead)
{
    // Lines end in CRLF in a file and in NUL characters when the section is read whole.
    const std::string text("GROUP\r\nA=H10\r\n\0B=H11\0C=H12", 27);
    const std::vector<RegRow> rows = kvx::parseRegisterLayout(text);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "GROUP");
    EXPECT_EQ(rows[2].label, "B");
    EXPECT_EQ(rows[3].cells[0].number, 0x12u);
}

TEST(RegisterLayout, HeadingsAndCellsStopAtTheirLimits)
{
    std::string text;
    for (int g = 0; g < 17; ++g)
        text += "Group " + std::to_string(g) + "\nR" + std::to_string(g) + "=H10\n";
    std::vector<RegRow> rows = kvx::parseRegisterLayout(text);
    EXPECT_EQ(headings(rows), 16);
    // The seventeenth heading is skipped and its row follows the sixteenth group.
    EXPECT_EQ(rows.size(), 33u);
    EXPECT_EQ(rows.back().label, "R16");

    text.clear();
    for (int r = 0; r < 40; ++r)
        text += "R=H10H11H12H13H14H15H16\n";  // 280 cells asked for
    rows = kvx::parseRegisterLayout(text);
    std::size_t cells = 0;
    for (const RegRow& row : rows)
        cells += row.cells.size();
    EXPECT_EQ(cells, 256u);
    EXPECT_EQ(rows.back().cells.size(), 4u);  // 36 full rows, then 4 of the 37th
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RegisterLayout, SettingsFileWithoutTheSectionGetsTheDefault)
{
    kvxtest::TempFolder folder("reglayout");
    // No file, and a file whose section is empty, both get the default section written.
    for (const char* before : {"", "[Other]\r\nKey=1\r\n[Register]\r\n"}) {
        const std::string ini = folder.file("KVXASM.INI");
        std::filesystem::remove(ini);
        if (*before != '\0')
            std::ofstream(ini, std::ios::binary) << before;
        const std::vector<RegRow> rows = kvx::loadRegisterLayout(ini);
        EXPECT_EQ(rows.size(), 22u) << before;
        const std::vector<std::string> written = kvx::iniGetSection(ini, "Register");
        ASSERT_EQ(written.size(), 22u) << before;
        EXPECT_EQ(written[1], "ACC=S800");
        EXPECT_EQ(written.back(), "STK10=S4FES4FF");
        if (*before != '\0')
            EXPECT_EQ(kvx::iniGetString(ini, "Other", "Key", ""), "1");
    }
}

TEST(RegisterLayout, SettingsFileSectionIsReadAndLeftAsItIs)
{
    kvxtest::TempFolder folder("reglayout");
    const std::string ini = folder.file("KVXASM.INI");
    const std::string text = "[Register]\r\nMine\r\n; a note\r\nW=H10\r\n[Next]\r\nA=1\r\n";
    std::ofstream(ini, std::ios::binary) << text;
    const std::vector<RegRow> rows = kvx::loadRegisterLayout(ini);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "Mine");
    EXPECT_EQ(rows[1].cells[0].number, 0x10u);
    EXPECT_EQ(fileText(ini), text);
}

TEST(RegisterLayout, UnwritableSettingsFileStillGivesTheDefault)
{
    kvxtest::TempFolder folder("reglayout");
    // A folder where the file should be cannot be written or read as settings.
    const std::string ini = folder.file("KVXASM.INI");
    std::filesystem::create_directory(ini);
    EXPECT_EQ(kvx::loadRegisterLayout(ini).size(), 22u);
    EXPECT_TRUE(std::filesystem::is_directory(ini));
}

TEST(RegisterLayout, BinaryTexts)
{
    EXPECT_EQ(Dbg_Format_Binary(0x5A, 8), "01011010");
    EXPECT_EQ(Dbg_Format_Binary(0x1FF, 8), "11111111");
    EXPECT_EQ(Dbg_Format_Binary(5, 4), "0101");
    EXPECT_EQ(Dbg_Binary_Text_Value("01011010"), 0x5Au);
    EXPECT_EQ(Dbg_Binary_Text_Value("1x0"),
              6u);  // any character but '0' is a 1 bit
    EXPECT_EQ(Dbg_Binary_Text_Value(""), 0u);
}

}  // namespace
