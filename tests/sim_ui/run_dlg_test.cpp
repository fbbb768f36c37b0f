// The Run window on the offscreen platform: its Run mode texts, the simulated LCD drawn from a
// known LCD RAM as dots and as pictures (grabbed and compared pixel by pixel), the 512 x 512
// plot, the pattern file's load at connect, and the window's visibility after a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>

#include "services/paths.h"
#include "sim/chip_state.h"
#include "sim/lcd_commands.h"
#include "sim/lcd_display.h"
#include "sim/lcd_pattern.h"
#include "sim/pacing.h"
#include "sim/run_record.h"
#include "sim/run_window.h"
#include "sim/ui/run_dlg.h"
#include "support/qt_app.h"
#include "support/temp_folder.h"

namespace {

constexpr int kLcdOn = 0x08;

// Keeps a grab for a look under the build's screens/ folder.
void keep(const QImage& image, const char* name)
{
    const std::filesystem::path folder = std::filesystem::path(KVX_BIN_DIR) / ".." / "screens";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    image.save(QString::fromStdString((folder / name).string()));
}

// Runs the events the window was posted.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class RunDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetLcdDisplay();
        kvx::resetRunRecord();
        std::fill_n(g_SimRam + 0xF00, 0x80, 0);
        g_SimRam[0xCB] = kLcdOn;
        g_LowClockRunning = 1;
        Sim_Create_Run_Dialog(nullptr);
        dlg = kvx::runDialog();
        ASSERT_NE(dlg, nullptr);
    }
    void TearDown() override
    {
        Sim_Destroy_Run_Dialog();
        kvx::installRunWindowHost({});
        kvx::installLcdDisplayHost({});
        kvx::installRunStatusHook(nullptr);
        kvx::lcdHooks() = kvx::LcdHooks{};
        g_LcdInfo = LCD_INFO{};
        g_BmpInfo = BMP_INFO{};
        g_SimRam[0xCB] = 0;
        std::fill_n(g_SimRam + 0xF00, 0x80, 0);
        kvx::resetLcdDisplay();
        kvx::resetRunRecord();
    }

    // The LCD as the canvas shows it.
    QImage grabLcd() const
    {
        settle();
        return dlg->canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    kvx::CRunDlg* dlg = nullptr;
};

TEST_F(RunDlg, RunModeShowsTheStatusTexts)
{
    EXPECT_EQ(dlg->windowTitle().toStdString(), "运行");
    EXPECT_EQ(dlg->stopButton()->text().toStdString(), "停止运行");
    EXPECT_EQ(dlg->statusLabel()->text().toStdString(), "        Run ..       ");
    dlg->showWithoutActivating();
    settle();
    g_RunFigures.cycles = 0x1234;
    g_RunFigures.elapsedMs = 250;
    g_CyclesPerSecond = 895000;
    Sim_Set_Run_Status(5);
    settle();
    EXPECT_EQ(dlg->statusLabel()->text().toStdString(),
              "Cycles :         1234\nmS :              250\nCycs/Sec :     895000");
    Sim_Set_Run_Status(3);   // code 3 writes no text
    settle();
    EXPECT_EQ(dlg->statusLabel()->text().toStdString(),
              "Cycles :         1234\nmS :              250\nCycs/Sec :     895000");
    Sim_Set_Run_Status(2);
    settle();
    EXPECT_EQ(dlg->statusLabel()->text().toStdString(),
              "  The uC has sleep,\n User must wakeup it.");
    keep(dlg->grab().toImage(), "run_window_status.png");
}

// A dot pattern of simulation size 3 and 100 x 32 gives a 300 x 96 client area; writing 0xFF to
// LCD RAM 0xF05 blacks SEG 5, COM 0-7: each of those cells' dots becomes a black 3 x 3 square.
TEST_F(RunDlg, DotPatternDrawsLcdRam)
{
    g_LcdInfo.X = 100;
    g_LcdInfo.Y = 32;
    g_LcdInfo.SimulationSize = 3;
    g_LcdInfo.cells.assign(g_LcdInfo.cellCount(), {});
    for (int com = 0; com < 8; ++com)   // SEG 5: a column of dots at x = 10 + com
        g_LcdInfo.cells[g_LcdInfo.cellIndex(5, com)] = {Lcd_Dot(10 + com, 4), Lcd_Dot(10 + com, 5)};
    g_LcdInfo.cells[g_LcdInfo.cellIndex(6, 0)] = {Lcd_Dot(50, 20)};   // SEG 6 stays off
    dlg->layoutDisplay(kvx::lcdRenderPatternOfDots());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "LCD Display");
    EXPECT_EQ(dlg->size(), QSize(300, 96));
    EXPECT_FALSE(dlg->stopButton()->isVisibleTo(dlg));

    g_SimRam[0xF05] = 0xFF;
    g_SimRam[0xF06] = 0xFE;   // SEG 6, COM 0 off
    Lcd_Request_Refresh(0);   // no run: the frame is handed over at once
    dlg->showWithoutActivating();
    dlg->refreshDisplay();
    const QImage lcd = grabLcd();
    keep(lcd, "lcd_dots.png");
    ASSERT_EQ(lcd.size(), QSize(300, 96));
    int black = 0;
    for (int y = 0; y < lcd.height(); ++y) {
        for (int x = 0; x < lcd.width(); ++x) {
            const bool isBlack = lcd.pixel(x, y) == qRgb(0, 0, 0);
            const bool wantBlack = x >= 30 && x < 54 && y >= 12 && y < 18;
            ASSERT_EQ(isBlack, wantBlack) << "at " << x << "," << y;
            black += isBlack ? 1 : 0;
        }
    }
    EXPECT_EQ(black, 8 * 2 * 9);

    // With the low clock stopped the display is cleared.
    g_LowClockRunning = 0;
    Lcd_Request_Refresh(0);
    dlg->refreshDisplay();
    EXPECT_EQ(grabLcd().pixel(31, 13), qRgb(255, 255, 255));
}

// A picture pattern: the base picture in its tint, a cell that is on in black, one that is off
// in white over it.
TEST_F(RunDlg, PicturePatternOverlaysCellPictures)
{
    g_BmpInfo.X = 16;
    g_BmpInfo.Y = 8;
    g_BmpInfo.SimulationSize = 2;
    g_BmpInfo.byteCount = static_cast<std::uint32_t>(Lcd_Picture_Row_Bytes(16) * 8);
    g_BmpInfo.basePicture = g_BmpInfo.blankPicture();
    for (int x = 0; x < 16; ++x)
        Lcd_Picture_Set(g_BmpInfo.basePicture, 16, x, 0, true);   // the top row is the frame
    g_BmpInfo.cells.assign(g_BmpInfo.cellCount(), {});
    auto& on = g_BmpInfo.cells[g_BmpInfo.cellIndex(0, 0)];
    on = g_BmpInfo.blankPicture();
    Lcd_Picture_Set(on, 16, 2, 3, true);
    auto& off = g_BmpInfo.cells[g_BmpInfo.cellIndex(0, 1)];
    off = g_BmpInfo.blankPicture();
    Lcd_Picture_Set(off, 16, 5, 0, true);   // over the frame: white when off
    dlg->layoutDisplay(kvx::lcdRenderPatternOfPicture());
    EXPECT_EQ(dlg->size(), QSize(32, 16));

    g_SimRam[0xF00] = 0x01;   // SEG 0: COM 0 on, COM 1 off
    Lcd_Request_Refresh(0);
    dlg->showWithoutActivating();
    dlg->refreshDisplay();
    const QImage lcd = grabLcd();
    keep(lcd, "lcd_pictures.png");
    EXPECT_EQ(lcd.pixel(0, 0), qRgb(192, 192, 240)) << "the base picture's tint";
    EXPECT_EQ(lcd.pixel(4, 6), qRgb(0, 0, 0)) << "the cell that is on";
    EXPECT_EQ(lcd.pixel(5, 7), qRgb(0, 0, 0));
    EXPECT_EQ(lcd.pixel(10, 0), qRgb(255, 255, 255)) << "the cell that is off, over the frame";
    EXPECT_EQ(lcd.pixel(12, 0), qRgb(192, 192, 240));
    EXPECT_EQ(lcd.pixel(20, 10), qRgb(255, 255, 255));
}

TEST_F(RunDlg, PlotDrawsPointsAndARightClickErasesThem)
{
    dlg->showWithoutActivating();
    dlg->preparePlot();
    dlg->plotPoint(3, 4);
    dlg->plotPoint(0x10, 0x20);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Run (10, 20)");
    EXPECT_EQ(dlg->size(), QSize(512, 512));
    QImage plot = grabLcd();
    EXPECT_EQ(plot.pixel(6, 8), qRgb(255, 0, 255)) << "the previous point";
    EXPECT_EQ(plot.pixel(0x21, 0x41), qRgb(0, 255, 0)) << "the new point";
    QTest::mouseClick(dlg, Qt::RightButton);
    plot = grabLcd();
    EXPECT_EQ(plot.pixel(0x21, 0x41), qRgb(255, 255, 255));
}

// At connect: without a pattern file the window stays in Run mode, captioned "Run"; with a dot
// pattern it becomes the LCD, which the LCD command shows and hides.
TEST_F(RunDlg, PatternFileAtConnect)
{
    const kvxtest::TempFolder temp("rundlg");
    const std::string main = (temp.path() / "MAIN.ASM").string();
    Lcd_Load_Pattern_File(main);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Run");
    EXPECT_EQ(g_RunDlgZoom.load(), 0);

    LCD_INFO pattern;
    pattern.X = 40;
    pattern.Y = 16;
    pattern.SimulationSize = 2;
    pattern.cells.assign(pattern.cellCount(), {});
    pattern.cells[pattern.cellIndex(1, 2)] = {Lcd_Dot(3, 3)};
    ASSERT_EQ(kvx::saveLcdDots(Ide_Path_Change_Ext(main, ".LCD"), pattern), 1);
    Lcd_Load_Pattern_File(main);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "LCD Display");
    EXPECT_EQ(g_RunDlgZoom.load(), 2);
    EXPECT_EQ(dlg->size(), QSize(80, 32));
    Lcd_Toggle_Display();
    settle();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(Lcd_Is_Display_Active());
    Lcd_Toggle_Display();
    settle();
    EXPECT_FALSE(dlg->isVisible());
}

}  // namespace
