// The pattern editor's work without windows: the drawing tools on the work area, the cell
// stepping, the transfer of a block as assembler source (assembled by the real assembler), the
// picture areas, and the two commands from the file prompt to the saved file.
#include "sim/lcd_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "services/shell_services.h"
#include "sim/lcd_commands.h"
#include "support/files.h"
#include "support/source_build.h"
#include "support/temp_folder.h"

namespace {

// Tests the editor from single cell steps up to whole commands. The plain tests fill an LcdDotWork
// or LcdPictureWork by hand and look at single dots and cells. The Transfer fixture turns one work
// area into macro source and compares the assembled words with those of a macro-free program built
// from the same dots. The LcdCommands fixture replaces the message box, both file prompts and the
// editor with callbacks that record their arguments and return what the test has set, so a test
// sets its answers before it calls a command. These callbacks hold the fixture's address, so
// TearDown removes them before the fixture goes away.
struct StepCase {
    int mode;
    int seg, com, maxCom;
    int wantSeg, wantCom;
};

class CellStep : public ::testing::TestWithParam<StepCase> {};

// Lcd_Step_Cell changes seg and com in place, so the test hands it copies and compares both
// afterwards: the coordinate a mode does not step has to come back unchanged.
TEST_P(CellStep, WrapsAtTheEnds)
{
    const StepCase& c = GetParam();
    int seg = c.seg;
    int com = c.com;
    Lcd_Step_Cell(c.mode, seg, com, c.maxCom);
    EXPECT_EQ(seg, c.wantSeg);
    EXPECT_EQ(com, c.wantCom);
}

// SEG wraps within 0 to 255 although maxCom is 32 there, while COM wraps at maxCom: with 16, a
// step up from 15 gives 0 and a step down from 0 gives 15. The last two modes leave the cell where
// it is.
INSTANTIATE_TEST_SUITE_P(
    Modes, CellStep,
    ::testing::Values(StepCase{kLcdAutoIncSeg, 254, 3, 32, 255, 3},
                      StepCase{kLcdAutoIncSeg, 255, 3, 32, 0, 3},
                      StepCase{kLcdMoveDecSeg, 0, 3, 32, 255, 3},
                      StepCase{kLcdAutoIncCom, 5, 15, 16, 5, 0},
                      StepCase{kLcdMoveIncCom, 5, 14, 16, 5, 15},
                      StepCase{kLcdAutoDecCom, 5, 0, 16, 5, 15},
                      StepCase{kLcdAtSamePoint, 5, 0, 16, 5, 0},
                      StepCase{kLcdClearBlock, 5, 0, 16, 5, 0}));

TEST(LcdDotWorkTools, LoadAndStoreKeepEveryDotInItsCell)
{
    // The COM limit is set before the cell list is sized, because the list has to reach the cells
    // used below, up to SEG 255, COM 63.
    LCD_INFO p;
    p.setMaxCom(64);
    p.cells.assign(p.cellCount(), {});
    p.cells[p.cellIndex(2, 40)] = {Lcd_Dot(3, 4), Lcd_Dot(1, 9)};
    // The last dot of the 640 x 128 work area in the highest cell for 64 COM lines, so an
    // off-by-one in either range shows up here.
    p.cells[p.cellIndex(255, 63)] = {Lcd_Dot(639, 127)};
    LcdDotWork work;
    work.load(p);
    EXPECT_EQ(work.at(3, 4), Lcd_Cell_Word(2, 40));
    EXPECT_EQ(work.at(639, 127), Lcd_Cell_Word(255, 63));
    EXPECT_EQ(work.at(0, 0), kLcdFreeDot);
    // The target gets the same COM limit first but no cell list: store has to size the list
    // itself, which the size check below relies on before cells are indexed.
    LCD_INFO back;
    back.setMaxCom(64);
    work.store(back);
    ASSERT_EQ(back.cells.size(), p.cellCount());
    // Stored in the area's order: rows top-down.
    EXPECT_EQ(back.cells[p.cellIndex(2, 40)], (std::vector<std::uint32_t>{Lcd_Dot(3, 4), Lcd_Dot(1, 9)}));
    EXPECT_EQ(back.cells[p.cellIndex(255, 63)], std::vector<std::uint32_t>{Lcd_Dot(639, 127)});
}

TEST(LcdDotWorkTools, ClearAndMoveBlock)
{
    // Five dots in row 2, at x 0 to 4, each with its own SEG, so that a moved dot can be told from
    // its neighbours.
    LcdDotWork work;
    for (int x = 0; x < 5; ++x)
        work.set(x, 2, Lcd_Cell_Word(x, 1));
    // The left edge belongs to the rectangle: x 3 is freed and x 2 stays. The right edge may lie
    // beyond the last dot.
    work.clear(Lcd_Rect_Of(3, 0, 10, 5));
    EXPECT_EQ(work.at(2, 2), Lcd_Cell_Word(2, 1));
    EXPECT_EQ(work.at(3, 2), kLcdFreeDot);
    // Moving keeps each dot's cell, frees the old places and drops what leaves the area.
    work.move(Lcd_Rect_Of(0, 0, 2, 2), 1, 125);
    EXPECT_EQ(work.at(0, 2), kLcdFreeDot);
    // The offset is (1, 125), so the dot from (0, 2) arrives at (1, 127), the bottom row, still
    // with SEG 0. The dot at x 2 moved too, which shows that the right and bottom edges are
    // inclusive.
    EXPECT_EQ(work.at(1, 127), Lcd_Cell_Word(0, 1));
    EXPECT_EQ(work.at(3, 127), Lcd_Cell_Word(2, 1));
    // One row further down would be y 128, outside the area, so the dots are dropped and do not
    // wrap round or stop at the edge.
    work.move(Lcd_Rect_Of(0, 127, 5, 127), 0, 1);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(work.at(x, 127), kLcdFreeDot);
}

TEST(LcdDotWorkTools, FillCountsFromTheStartCornerAndStopsAtTheLastCell)
{
    // Counting starts at the corner where the drag began, not at the top left. From x 10 leftwards
    // the columns get SEG 253, 254 and 255, then the SEGs run out, so the returned rectangle has
    // left 8 although the drag went to x 2.
    LcdDotWork work;
    // X-SEG Y-COM dragged up and to the left, from SEG 253: three columns at most.
    LcdRect r = work.fill(10, 10, 2, 8, 253, 1, false, 32);
    EXPECT_EQ(r.left, 8);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(work.at(10, 10), Lcd_Cell_Word(253, 1));
    // Two columns left of the start gives SEG 253 + 2 = 255, and one row up gives COM 1 + 1 = 2.
    EXPECT_EQ(work.at(8, 9), Lcd_Cell_Word(255, 2));
    EXPECT_EQ(work.at(7, 9), kLcdFreeDot);
    // X-COM Y-SEG: COM along the row, cut at MAX COM - 1.
    r = work.fill(0, 50, 20, 51, 7, 14, true, 16);
    // From COM 14 with a limit of 16 just 14 and 15 are left, so the row ends at x 1 instead of x
    // 20. The second row, y 51, takes the next SEG, 8.
    EXPECT_EQ(r.right, 1);
    EXPECT_EQ(work.at(1, 51), Lcd_Cell_Word(8, 15));
    EXPECT_EQ(work.at(2, 51), kLcdFreeDot);
}

TEST(LcdDotWorkTools, SmallerMaxComFindsAndFreesTheDotsAboveIt)
{
    // One dot on each side of the new limit of 16: COM 20 is at or above it and is freed, COM 15
    // is the highest line that stays.
    LcdDotWork work;
    work.set(1, 1, Lcd_Cell_Word(0, 20));
    work.set(2, 1, Lcd_Cell_Word(0, 15));
    EXPECT_TRUE(work.hasComFrom(16));
    // COM 20 is the highest in use, so a limit of 21 finds nothing to free.
    EXPECT_FALSE(work.hasComFrom(21));
    work.freeComFrom(16);
    EXPECT_EQ(work.at(1, 1), kLcdFreeDot);
    EXPECT_EQ(work.at(2, 1), Lcd_Cell_Word(0, 15));
}

// ---- Transfer Code ----

class Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            shown.emplace_back(text);
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    // The message box callback writes into this fixture's list, so it must not outlive the test.
    void TearDown() override { Ide_Reset_Services(); }

    // A row of n dots from (x, y), cells SEG first + i, COM com.
    void row(int x, int y, int n, int firstSeg, int com)
    {
        // SEG grows by one for each dot to the right while COM stays the same, so a run of more
        // than 64 SEGs, or one across a multiple of 64, touches more than one bank.
        for (int i = 0; i < n; ++i)
            work.set(x + i, y, Lcd_Cell_Word(firstSeg + i, com));
    }

    LcdDotWork work;
    std::vector<std::string> shown;
    kvxtest::TempFolder temp{"lcdpat"};
};

TEST_F(Transfer, NeedsARunOfTenAndAFollowingRow)
{
    // Two rows of nine: the second row follows the first correctly, so the missing tenth dot alone
    // makes the search fail.
    row(5, 3, 9, 0, 0);
    row(5, 4, 9, 0, 1);
    LcdRect block;
    EXPECT_FALSE(Lcd_Find_Transfer_Block(work, block));
    // A failed transfer returns 0 and says why in one message. The search function called directly
    // above shows none, so the count is exactly 1.
    EXPECT_EQ(kvx::transferLcdCode(work, temp.file("A.LCD")), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Can't find a block to transfer ...");

    row(20, 6, 10, 0, 2);   // a run of ten with no row below it
    EXPECT_FALSE(Lcd_Find_Transfer_Block(work, block));
    // One dot below the left end of the run is enough. The block keeps the full width of the run,
    // x 20 to 29, and takes in row 7 as its bottom.
    row(20, 7, 1, 5, 3);    // the first column continues it
    ASSERT_TRUE(Lcd_Find_Transfer_Block(work, block));
    EXPECT_EQ(block.left, 20);
    EXPECT_EQ(block.right, 29);
    EXPECT_EQ(block.top, 6);
    EXPECT_EQ(block.bottom, 7);

    // A block exists by now, so these calls fail because of the name: neither an empty path nor a
    // wildcard can give the output file its name.
    EXPECT_EQ(kvx::transferLcdCode(work, ""), 0);
    EXPECT_EQ(kvx::transferLcdCode(work, "*.LCD"), 0);
    EXPECT_EQ(shown.back(), "Please save data before transfer ...");
}

TEST_F(Transfer, TextOfOneBankHasNoBankMacro)
{
    // Ten dots with SEG 0 to 9 on COM 9, then one dot below the first with SEG 3 on COM 17. These
    // SEGs are all below 64, so bank 0 is enough and no bank switch may appear.
    row(0, 0, 10, 0, 9);
    row(0, 1, 1, 3, 17);
    LcdRect block;
    ASSERT_TRUE(Lcd_Find_Transfer_Block(work, block));
    const std::string text = Lcd_Transfer_Text(work, block);
    EXPECT_EQ(text.find("@SET_RBANK"), std::string::npos);
    // Searching backwards from position 0 can match just at the start, so this checks that the
    // macro definition opens the text.
    EXPECT_EQ(text.rfind("@LP2DP\tmacro\tlp, dp\r\n\tb0bts0\tdp0x.lp\r\n\tbset\tdp\r\n\tendm\r\n\r\n", 0),
              0u);
    // Ten dots make the bytes 0 and 1 of the first row; the second row starts at byte 2.
    EXPECT_NE(text.find("\r\n\tb0mov\tl, #0x00\r\n\t@LP2DP\t0, 0x40.1\r\n\t@LP2DP\t1, 0x41.1\r\n"),
              std::string::npos);
    // The ninth dot, SEG 8, begins byte 1: L is loaded again and the bit number restarts at 0. Its
    // address is 0x48, from SEG 8 plus 0x40 for COM 8 to 15, and COM 9 is bit 1 there.
    EXPECT_NE(text.find("\r\n\tb0mov\tl, #0x01\r\n\t@LP2DP\t0, 0x48.1\r\n\t@LP2DP\t1, 0x49.1\r\n"),
              std::string::npos);
    // Ten columns take two bytes a row, so row 1 starts at byte 2. COM 17 lies in the group at
    // 0x80, bit 1, and SEG 3 makes the address 0x83.
    EXPECT_NE(text.find("\r\n\tb0mov\tl, #0x02\r\n\t@LP2DP\t0, 0x83.1\r\n"), std::string::npos);
}

// The written file assembles with the program's own assembler, and the bit set of every dot
// names its cell's LCD RAM address and bit.
TEST_F(Transfer, WrittenFileAssemblesToTheCellsOfTheBlock)
{
    // The first row crosses from SEG 63 to 64 in its middle, so the bank changes within byte 0.
    // The third row goes back to bank 0, which needs a bank load again.
    row(2, 0, 12, 60, 3);     // SEG 60 to 71: banks 0 and 1
    row(2, 1, 3, 130, 30);    // bank 2
    row(2, 2, 1, 1, 8);
    const std::string pattern = temp.file("SHOW.LCD");
    ASSERT_EQ(kvx::transferLcdCode(work, pattern), 1);
    const std::string pat = temp.file("SHOW.PAT");
    ASSERT_EQ(shown.back(), pat + " be generated ...");
    const std::string text = kvxtest::slurp(pat);
    EXPECT_NE(text.find("@SET_RBANK\tmacro\trb\r\n\tb0mov\trbank, #rb\r\n\tendm\r\n"),
              std::string::npos);

    // The transfer's registers (L, DP0X, RBANK) are those of the wide core.
    kvxtest::SourceBuild build;
    build.chip = "KVXTW16K";
    build.write("SHOW.PAT", text);
    build.assemble(" INCLUDE SHOW.PAT");
    // Lists up to five assembler messages with their lines before the error count is asserted,
    // since that assertion ends the test and would leave just a number.
    for (int i = 0; i < g_MessageList.GetCount() && i < 5; ++i)
        ADD_FAILURE() << g_MessageList.GetAt(i).text << " line " << g_MessageList.GetAt(i).line;
    ASSERT_EQ(build.errors(), 0);
    const std::vector<std::uint16_t> words = build.words();

    // The same program written out without the macros.
    std::string plain;
    LcdRect block;
    ASSERT_TRUE(Lcd_Find_Transfer_Block(work, block));
    struct Dot {
        unsigned address, bit;
    };
    std::vector<Dot> dots;
    // No byte or bank has the number -1, so the first dot loads both L and RBANK.
    int lastByte = -1;
    int lastBank = -1;
    // Rows are padded to whole bytes: the block is 12 columns wide, (12 + 7) / 8 = 2 bytes, so
    // each new row starts at a multiple of 2.
    const int rowBytes = (block.right - block.left + 1 + 7) / 8;
    for (int y = block.top; y <= block.bottom; ++y) {
        for (int x = block.left; x <= block.right; ++x) {
            const std::uint32_t w = work.at(x, y);
            if (w == kLcdFreeDot)
                continue;
            const int i = x - block.left;
            const int byte = (y - block.top) * rowBytes + i / 8;
            // L is loaded just when the byte changes, and before the bank. The order matters
            // because the words are compared one by one with those of the macro version.
            if (byte != lastByte)
                plain += " B0MOV L,#" + std::to_string(byte) + "\n";
            lastByte = byte;
            const int bank = Lcd_Cell_Seg(w) >> 6;
            if (bank != lastBank)
                plain += " B0MOV RBANK,#" + std::to_string(bank) + "\n";
            lastBank = bank;
            // The low six bits of SEG pick the column within the bank, the COM group of eight adds
            // 0x40 each, and the low three bits of COM are the bit. SEG 130, COM 30 gives 2 | 0xC0
            // = 0xC2, bit 6, in bank 2.
            const Dot d{static_cast<unsigned>((Lcd_Cell_Seg(w) & 0x3F) | ((Lcd_Cell_Com(w) & 0x18) << 3)),
                        static_cast<unsigned>(Lcd_Cell_Com(w) & 7)};
            dots.push_back(d);
            plain += " B0BTS0 DP0X." + std::to_string(i % 8) + "\n BSET " +
                     std::to_string(d.address) + "." + std::to_string(d.bit) + "\n";
        }
    }
    kvxtest::SourceBuild reference("plain");
    reference.chip = "KVXTW16K";
    reference.assemble(plain);
    ASSERT_EQ(reference.errors(), 0);
    EXPECT_EQ(words, reference.words());

    // Every dot's bit set: 0100 1bbb aaaa aaaa.
    std::vector<Dot> set;
    // The upper five bits mark a bit set, and the rest is taken apart again: SEG 130, COM 30 from
    // above reads 0x4EC2, which gives address 0xC2 and bit 6.
    for (const std::uint16_t w : words)
        if ((w & 0xF800) == 0x4800)
            set.push_back({w & 0xFFu, (w >> 8) & 7u});
    // Must hold before the loop, which indexes both lists by the position in dots.
    ASSERT_EQ(set.size(), dots.size());
    for (std::size_t k = 0; k < dots.size(); ++k) {
        EXPECT_EQ(set[k].address, dots[k].address) << k;
        EXPECT_EQ(set[k].bit, dots[k].bit) << k;
    }
}

// ---- Picture areas ----

// A picture 12 x 4: two black areas, one an L of five pixels at the left, one a diagonal pair
// (8-neighbours) at the right.
BMP_INFO areaPicture()
{
    BMP_INFO p;
    p.X = 12;
    p.Y = 4;
    // Twelve pixels at one bit each need two bytes a row, for four rows.
    p.byteCount = 2 * 4;
    p.basePicture = p.blankPicture();
    // The pixels (9, 0) and (10, 1) touch at a corner only, so a search through four neighbours
    // would split them into two areas.
    for (const auto& [x, y] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {9, 0}, {10, 1}})
        Lcd_Picture_Set(p.basePicture, p.X, x, y, true);
    // The cells start as empty vectors, which stands for no picture, unlike a blank picture that
    // has its bytes but no black pixel.
    p.cells.assign(kLcdMinPictureCells, {});
    return p;
}

TEST(LcdPictureAreas, AssignMovesAWholeAreaBetweenCells)
{
    BMP_INFO p = areaPicture();
    // The work changes p itself, so the checks can read p.cells directly after each call.
    LcdPictureWork work(p);
    EXPECT_EQ(work.areaAt(1, 2).size(), 5u);
    EXPECT_EQ(work.areaAt(10, 1).size(), 2u);
    EXPECT_TRUE(work.areaAt(5, 3).empty());
    // A white pixel belongs to no area: the call returns false and cell 7 does not even get a
    // blank picture.
    EXPECT_FALSE(work.assign(5, 3, 7));
    EXPECT_TRUE(p.cells[7].empty());

    ASSERT_TRUE(work.assign(0, 0, 7));
    EXPECT_EQ(work.cellAt(2, 2), 7);
    EXPECT_TRUE(Lcd_Picture_Black(p.cells[7], p.X, 2, 2));
    EXPECT_FALSE(Lcd_Picture_Black(p.cells[7], p.X, 9, 0));
    ASSERT_TRUE(work.assign(9, 0, 8));
    // Taken by another cell: it leaves the first, which then has no picture at all.
    ASSERT_TRUE(work.assign(1, 2, 8));
    EXPECT_TRUE(p.cells[7].empty());
    EXPECT_EQ(work.cellAt(0, 1), 8);
    EXPECT_TRUE(Lcd_Picture_Black(p.cells[8], p.X, 10, 1));
    // The work of a reopened pattern finds the owners from the cells' pictures.
    LcdPictureWork again(p);
    // The first work object's memory is not used here: ownership is rebuilt from p alone, where
    // cell 8 now holds both areas.
    EXPECT_EQ(again.cellAt(0, 0), 8);
    // Removing through one pixel takes its whole area, so (10, 1) has no owner either, while the
    // L-shaped area stays in the same cell.
    EXPECT_TRUE(again.remove(9, 0));
    EXPECT_EQ(again.cellAt(10, 1), -1);
    EXPECT_EQ(again.cellAt(0, 0), 8);
    EXPECT_FALSE(again.remove(5, 3));
}

// ---- The commands ----

class LcdCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetLcdPatterns();
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            shown.emplace_back(text);
            return static_cast<int>(IDOK);
        };
        // Joins the arguments with bars into one string, a null button label becoming empty. The
        // path is recorded before the answer replaces it, so it shows the name the command
        // proposed.
        services.fileDialog = [this](const char* title, const char* ok, const char* cancel,
                                     std::string& path, std::string_view filter) {
            dialogs.push_back(std::string(title) + "|" + (ok ? ok : "") + "|" +
                              (cancel ? cancel : "") + "|" + path + "|" + std::string(filter));
            if (dialogAnswer.empty())
                return static_cast<int>(IDCANCEL);
            path = dialogAnswer;
            return static_cast<int>(IDOK);
        };
        // Here cancel is 0 and accept is 1, not the IDCANCEL and IDOK of the dialog above.
        services.promptFileName = [this](int id, std::string& path, int open) {
            prompts.push_back(std::to_string(id) + "|" + path + "|" + std::to_string(open));
            if (saveAsAnswer.empty())
                return 0;
            path = saveAsAnswer;
            return 1;
        };
        Ide_Install_Services(services);
        // The hook looks up edit at the time of the call, so a test can give a new editor action
        // between two commands.
        kvx::lcdHooks().runEditor = [this](LcdEditSession& s) { return edit(s); };
    }
    void TearDown() override
    {
        kvx::lcdHooks() = {};
        Ide_Reset_Services();
        kvx::resetLcdPatterns();
        g_MainPath.clear();
    }

    std::function<int(LcdEditSession&)> edit = [](LcdEditSession&) { return int{IDOK}; };
    std::string dialogAnswer;
    std::string saveAsAnswer;
    std::vector<std::string> shown, dialogs, prompts;
    kvxtest::TempFolder temp{"lcdcmd"};
};

TEST_F(LcdCommands, NewDotPatternIsDrawnAndSavedUnderTheMainFilesName)
{
    g_MainPath = temp.file("PROG.ASM");
    edit = [](LcdEditSession& s) {
        EXPECT_FALSE(s.picture);
        s.dots.X = 30;
        s.dots.Y = 8;
        s.work.set(4, 5, Lcd_Cell_Word(1, 2));
        return int{IDOK};
    };
    // dialogAnswer is still empty, so the dialog returns IDCANCEL. With the buttons labelled Open
    // and New, that answer starts a new pattern and does not end the command.
    saveAsAnswer = temp.file("PROG.LCD");
    Lcd_Edit_Pane_File();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], "Open / New .LCD file|Open|New|" + temp.file("PROG.LCD") +
                              "|LCD File (*.lcd)|*.lcd||");
    ASSERT_EQ(prompts.size(), 1u);   // the file did not exist yet
    EXPECT_EQ(prompts[0], "354|" + temp.file("PROG.LCD") + "|0");
    EXPECT_EQ(g_LcdPatternReady.load(), 1);
    EXPECT_EQ(g_LcdPatternIsPicture.load(), 0);

    LCD_INFO back;
    ASSERT_EQ(kvx::loadLcdDots(temp.file("PROG.LCD"), back, kvx::LcdLoadReport::Report), 1);
    EXPECT_TRUE(back == g_LcdInfo);
    EXPECT_EQ(back.X, 30);
    EXPECT_EQ(back.cells[back.cellIndex(1, 2)], std::vector<std::uint32_t>{Lcd_Dot(4, 5)});

    // Opened again, the editor sees the dot; saved again without a prompt.
    dialogAnswer = temp.file("PROG.LCD");
    edit = [](LcdEditSession& s) {
        EXPECT_EQ(s.work.at(4, 5), Lcd_Cell_Word(1, 2));
        s.work.set(4, 5, kLcdFreeDot);
        return int{IDOK};
    };
    Lcd_Edit_Pane_File();
    // Still the one prompt from the first save: a pattern opened from an existing file is written
    // back to it directly.
    EXPECT_EQ(prompts.size(), 1u);
    ASSERT_EQ(kvx::loadLcdDots(temp.file("PROG.LCD"), back, kvx::LcdLoadReport::Report), 1);
    EXPECT_TRUE(back.cells[back.cellIndex(1, 2)].empty());
}

TEST_F(LcdCommands, CancelledEditOrSaveAsChangesNothing)
{
    // The dot is set before the cancel, so there is a change that must be lost.
    edit = [](LcdEditSession& s) {
        s.work.set(1, 1, Lcd_Cell_Word(0, 0));
        return int{IDCANCEL};
    };
    Lcd_Edit_Pane_File();
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(g_LcdPatternReady.load(), 0);
    edit = [](LcdEditSession&) { return int{IDOK}; };
    Lcd_Edit_Pane_File();   // "*.LCD": the Save As prompt, cancelled
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(g_LcdPatternReady.load(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(LcdCommands, PictureImportedFromABitmapIsSavedBesideItAsLcd)
{
    // A 16 x 2 bitmap: black pixels at (1, 0) and (2, 0).
    std::string b(62 + 8, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 62);
    put32(14, 40);
    put32(18, 16);
    put32(22, 2);
    b[26] = 1;
    b[28] = 1;
    // Makes colour 1 white. Colour 0 keeps its zero bytes and is black, so a cleared bit is a
    // black pixel.
    put32(58, 0xFFFFFF);
    for (std::size_t i = 62; i < b.size(); ++i)
        b[i] = static_cast<char>(0xFF);
    // 0x9F is 1001 1111: counted from the left, bits 1 and 2 are clear, which gives the black
    // pixels (1, 0) and (2, 0).
    b[62 + 4] = static_cast<char>(0x9F);   // the top row, stored last
    std::ofstream(temp.file("GLASS.BMP"), std::ios::binary) << b;

    g_MainPath = temp.file("GLASS.ASM");
    dialogAnswer = temp.file("GLASS.BMP");
    saveAsAnswer = temp.file("GLASS.LCD");
    edit = [](LcdEditSession& s) {
        EXPECT_TRUE(s.picture);
        LcdPictureWork work(s.pictures);
        // Assigning through pixel (1, 0) brings along its neighbour (2, 0), which is the pixel
        // looked up after the reload.
        EXPECT_TRUE(work.assign(1, 0, s.pictures.cellIndex(3, 4)));
        return int{IDOK};
    };
    Lcd_Edit_Bitmap_File();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], "Open .LCD / BMP|||" + temp.file("GLASS.BMP") +
                              "|Screen File (*.lcd)|*.lcd|Bitmap (*.bmp)|*.bmp||");
    EXPECT_EQ(g_LcdPatternIsPicture.load(), 1);
    EXPECT_EQ(g_LcdPatternReady.load(), 1);
    EXPECT_EQ(kvx::loadLcdPatternFile(temp.file("GLASS.LCD")), kvx::LcdPatternKind::Picture);
    const std::vector<std::uint8_t>& cell = g_BmpInfo.cells[g_BmpInfo.cellIndex(3, 4)];
    EXPECT_TRUE(Lcd_Picture_Black(cell, 16, 2, 0));
    EXPECT_FALSE(Lcd_Picture_Black(cell, 16, 3, 0));
    EXPECT_TRUE(shown.empty());
}

// A pattern file of another form opens no editor and is left as it was.
TEST_F(LcdCommands, BadPatternFileOpensNothingAndStaysAsItWas)
{
    const std::string path = temp.file("BAD.LCD");
    const std::string bytes(40, '\x07');
    std::ofstream(path, std::ios::binary) << bytes;
    dialogAnswer = path;
    bool edited = false;
    edit = [&edited](LcdEditSession&) {
        edited = true;
        return int{IDOK};
    };
    Lcd_Edit_Pane_File();
    Lcd_Edit_Bitmap_File();
    EXPECT_FALSE(edited);
    // One message from each of the two commands, and no second one from trying the file as the
    // other kind.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "The version are not equal, please contact Tarvo for HELP !!!",
                         "The version are not equal, please contact Tarvo for HELP !!!"}));
    EXPECT_EQ(kvxtest::slurp(path), bytes);
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(g_LcdPatternReady.load(), 0);
}

}  // namespace
