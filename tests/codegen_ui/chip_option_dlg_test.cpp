// The option dialogs of the database chips through real widgets: the groups of each template,
// the buttons checked from the option bits, and what OK and Cancel leave behind.
#include "codegen/ui/chip_option_dlg.h"

#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "support/qt_app.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Clicks a radio button on its indicator (a click beside a short caption is not a hit).
void clickRadio(QRadioButton* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

class ChipOptionDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetChipOptionBits();
        kvx::installChipOptionWindow(kvx::runChipOptionWindow);
        g_CodeOptionWords = 0;
    }
    void TearDown() override
    {
        kvx::installChipOptionWindow(nullptr);
        kvx::resetChipOptionBits();
        g_CodeOptionWords = 0;
    }
    // Runs fn on the dialog once it is shown, then presses OK (or Cancel).
    static void onDialog(std::function<void(CChipOptionDlg&)> fn, bool ok)
    {
        QTimer::singleShot(0, [fn, ok] {
            auto* dlg = qobject_cast<CChipOptionDlg*>(QApplication::activeModalWidget());
            if (dlg == nullptr) {
                onDialog(fn, ok);
                return;
            }
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg));
            fn(*dlg);
            if (!ok) {
                dlg->reject();
                return;
            }
            for (QPushButton* b : dlg->findChildren<QPushButton*>())
                if (b->text() == "OK")
                    QTest::mouseClick(b, Qt::LeftButton);
        });
    }
};

// Before any OK the start value shows crystal clocks, watchdog stopped, OTP standard, > 400 K.
TEST_F(ChipOptionDlgTest, FirstDialogShowsTheStartValues)
{
    bool seen = false;
    onDialog([&](CChipOptionDlg& dlg) {
        seen = true;
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("代码选项"));
        EXPECT_TRUE(dlg.button("高时钟", 0)->isChecked());
        EXPECT_TRUE(dlg.button("看门狗", 1)->isChecked());
        EXPECT_TRUE(dlg.button("OTP", 1)->isChecked());
        EXPECT_TRUE(dlg.button("SWARM", 0)->isChecked());
        EXPECT_EQ(dlg.button("低时钟", 0), nullptr);
    }, false);
    EXPECT_EQ(Chip_Run_Chip_Option_Dialog(kChipOptionTemplate1491, 1), 2);
    EXPECT_TRUE(seen);
    EXPECT_EQ(g_EvOptionBits, 0x09u);
    EXPECT_EQ(g_CodeOptionWords, 0u);
}

// OK in the two-group dialog keeps only its groups' bits and makes them the code-option value.
TEST_F(ChipOptionDlgTest, OkClearsTheGroupsTheTemplateLacks)
{
    g_EvOptionBits = 0x99;   // bits 0, 3, 4 and 7
    onDialog([](CChipOptionDlg& dlg) {
        clickRadio(dlg.button("高时钟", 1));
    }, true);
    EXPECT_EQ(Chip_Run_Chip_Option_Dialog(kChipOptionTemplate1492, 1), 1);
    EXPECT_EQ(g_EvOptionBits, 0x21u);
    EXPECT_EQ(g_CodeOptionWords, 0x21u);
}

TEST_F(ChipOptionDlgTest, LowClockGroupOfTheThreeClockDialog)
{
    onDialog([](CChipOptionDlg& dlg) {
        clickRadio(dlg.button("低时钟", 1));
        clickRadio(dlg.button("看门狗", 0));
    }, true);
    EXPECT_EQ(Chip_Run_Chip_Option_Dialog(kChipOptionTemplate1490, 1), 1);
    EXPECT_EQ(g_EvOptionBits, 0x10u);
}

// The simulation options change the watchdog bit only, and not the build's code-option value;
// the per-family dialog shows the change next time.
TEST_F(ChipOptionDlgTest, SimulationOptionsChangeOnlyTheWatchdog)
{
    g_CodeOptionWords = 0x1234;
    onDialog([](CChipOptionDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("模拟选项"));
        EXPECT_EQ(dlg.button("高时钟", 0), nullptr);
        clickRadio(dlg.button("看门狗", 0));
    }, true);
    EXPECT_EQ(Chip_Run_Sim_Option_Dialog(), 1);
    EXPECT_EQ(g_EvOptionBits, 0x08u);
    EXPECT_EQ(g_CodeOptionWords, 0x1234u);
    onDialog([](CChipOptionDlg& dlg) { EXPECT_TRUE(dlg.button("看门狗", 0)->isChecked()); },
             false);
    Chip_Run_Chip_Option_Dialog(kChipOptionTemplate1493, 1);
}

TEST(ChipOptionDialogs, WithoutAWindowTheyAnswerCancel)
{
    kvx::resetChipOptionBits();
    EXPECT_EQ(Chip_Run_Chip_Option_Dialog(kChipOptionTemplate1490, 1), 2);
    EXPECT_EQ(Chip_Run_Sim_Option_Dialog(), 2);
    EXPECT_EQ(g_EvOptionBits, 0x09u);
}

}  // namespace
