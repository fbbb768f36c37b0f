// The Run window after a reset or a run: hidden in Run mode, kept (or shown, without being
// activated) while it is the simulated LCD; and a run that lasts shows it, a quick one never.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "debugger/run_dialog.h"
#include "sim/lcd_commands.h"
#include "sim/lcd_display.h"
#include "sim/lcd_pattern.h"
#include "sim/run_window.h"
#include "sim/ui/run_dlg.h"
#include "support/qt_app.h"

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class RunDialogUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetLcdDisplay();
        Sim_Create_Run_Dialog(nullptr);
        dlg = kvx::runDialog();
        ASSERT_NE(dlg, nullptr);
    }
    void TearDown() override
    {
        Sim_Destroy_Run_Dialog();
        kvx::installRunWindowHost({});
        kvx::installLcdDisplayHost({});
        kvx::lcdHooks() = kvx::LcdHooks{};
        g_LcdInfo = LCD_INFO{};
        kvx::resetLcdDisplay();
    }
    kvx::CRunDlg* dlg = nullptr;
};

TEST_F(RunDialogUpdate, HiddenAfterARunUnlessItIsTheLcd)
{
    dlg->showWithoutActivating();
    Dbg_Update_Run_Dialog();
    settle();
    EXPECT_FALSE(dlg->isVisible());

    g_LcdInfo.X = 20;
    g_LcdInfo.Y = 10;
    g_LcdInfo.cells.assign(g_LcdInfo.cellCount(), {});
    dlg->layoutDisplay(kvx::lcdRenderPatternOfDots());
    Dbg_Update_Run_Dialog();
    settle();
    EXPECT_TRUE(dlg->isVisible()) << "the simulated LCD is shown after the run";
    Dbg_Update_Run_Dialog();
    settle();
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(RunDialogUpdate, OnlyARunThatLastsShowsTheWindow)
{
    bool running = true;
    QElapsedTimer clock;
    clock.start();
    Sim_Show_Run_Dialog_After(50, [&running] { return running; });
    settle();
    // A loaded machine may take longer than the delay to get here; the window may show then.
    if (clock.elapsed() < 40)
        EXPECT_FALSE(dlg->isVisible()) << "not before 50 ms";
    QTest::qWait(120);
    EXPECT_TRUE(dlg->isVisible());
    dlg->hide();
    running = false;
    Sim_Show_Run_Dialog_After(50, [&running] { return running; });
    QTest::qWait(120);
    EXPECT_FALSE(dlg->isVisible()) << "a run that ended within 50 ms";
}

}  // namespace
