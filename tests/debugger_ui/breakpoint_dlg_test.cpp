// The Breakpoints dialog on the offscreen platform over a table the test fills: the rows as the
// table gives them, the boxes and the count for the selected breakpoint, and what Remove,
// Remove All, the boxes, the type and the count edit change in the table. The grabbed dialog
// is saved for a look into the folder KVX_SCREENS names, when it is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "debugger/breakpoint_services.h"
#include "debugger/breakpoints.h"
#include "debugger/ui/breakpoint_dlg.h"
#include "services/shell_services.h"
#include "support/qt_app.h"

namespace {

void makeEntry(int i, int name, int line, bool enabled, bool hardware, int type, int count)
{
    g_Breakpoints[i].words[0] = static_cast<std::uint32_t>(name) |
                                static_cast<std::uint32_t>(line) << 12;
    g_Breakpoints[i].words[2] = (enabled ? 1u : 0u) | (hardware ? 2u : 0u) |
                                static_cast<std::uint32_t>(type) << 2 |
                                (static_cast<std::uint32_t>(count) & 0xFF) << 24;
}

std::vector<std::string> rows(const QComboBox* box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemText(i).toStdString());
    return out;
}

void saveShot(QWidget* w, const char* name)
{
    const char* env = std::getenv("KVX_SCREENS");
    if (env == nullptr)
        return;
    std::filesystem::create_directories(env);
    w->grab().save(QString::fromStdString((std::filesystem::path(env) / name).string()));
}

class BreakpointDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetBreakpoints();
        savedChangeCount_ = g_ProjectChangeCount;
        g_ProjectChangeCount = 1;   // the build is out of date: nothing is placed
        g_BreakFiles = {"/w/src/main.asm", "/w/src/lib.asm"};
        makeEntry(0, 0, 12, true, false, 0, 2);
        makeEntry(2, 1, 40, false, false, 1, 3);
        makeEntry(5, 0, 7, true, true, 1, 0);
    }
    void TearDown() override
    {
        kvx::resetBreakpoints();
        g_ProjectChangeCount = savedChangeCount_;
    }
    int savedChangeCount_ = 1;
};

TEST_F(BreakpointDlgTest, RowsAndControlsShowTheSelectedBreakpoint)
{
    kvx::CBreakpointDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(rows(dlg.list()), (std::vector<std::string>{"+S {main.asm} .12",
                                                          "-S {lib.asm} .40 count 3",
                                                          "+H {main.asm} .7 count 256"}));
    EXPECT_EQ(dlg.list()->currentIndex(), 0);
    EXPECT_EQ(dlg.typeBox()->currentText().toStdString(), "Single Break");
    EXPECT_TRUE(dlg.enableBox()->isChecked());
    EXPECT_TRUE(dlg.enableBox()->isEnabled());
    EXPECT_FALSE(dlg.hardwareBox()->isEnabled()) << "the simulator places software breaks";
    EXPECT_TRUE(dlg.countEdit()->isHidden());
    EXPECT_TRUE(dlg.button(295)->isEnabled());
    EXPECT_TRUE(dlg.button(296)->isEnabled());
    saveShot(&dlg, "breakpoints-dialog.png");

    dlg.list()->setCurrentIndex(1);
    EXPECT_EQ(dlg.typeBox()->currentText().toStdString(), "Count Trigger");
    EXPECT_FALSE(dlg.enableBox()->isChecked());
    EXPECT_FALSE(dlg.countEdit()->isHidden());
    EXPECT_FALSE(dlg.countLabel()->isHidden());
    EXPECT_EQ(dlg.countLabel()->text().toStdString(), "Count :");
    EXPECT_EQ(dlg.countEdit()->text().toStdString(), "3");
    saveShot(&dlg, "breakpoints-dialog-count.png");
}

TEST_F(BreakpointDlgTest, TheControlsChangeTheTable)
{
    kvx::CBreakpointDlg dlg;
    dlg.show();
    dlg.list()->setCurrentIndex(1);
    dlg.enableBox()->click();
    EXPECT_EQ(Dbg_Break_Enabled(2), 1);
    EXPECT_EQ(dlg.list()->itemText(1).toStdString(), "+S {lib.asm} .40 count 3");

    // Every change is checked: a good count is stored at once; one typed digit by digit
    // passes through "1", which stays in the box and stores nothing; what can never become a
    // count puts the stored count back.
    dlg.countEdit()->selectAll();
    QTest::keyClicks(dlg.countEdit(), "1");
    EXPECT_EQ(dlg.countEdit()->text().toStdString(), "1");
    EXPECT_EQ(Dbg_Breakpoint_Count(g_Breakpoints[2]), 3);
    QTest::keyClicks(dlg.countEdit(), "2");
    EXPECT_EQ(Dbg_Breakpoint_Count(g_Breakpoints[2]), 12);
    QTest::keyClicks(dlg.countEdit(), "9");
    EXPECT_EQ(Dbg_Breakpoint_Count(g_Breakpoints[2]), 129);
    dlg.countEdit()->selectAll();
    QTest::keyClicks(dlg.countEdit(), "0");
    EXPECT_EQ(dlg.countEdit()->text().toStdString(), "129");
    dlg.countEdit()->selectAll();
    QTest::keyClicks(dlg.countEdit(), "300");   // "30" is a count, "300" is not
    EXPECT_EQ(dlg.countEdit()->text().toStdString(), "30");
    EXPECT_EQ(Dbg_Breakpoint_Count(g_Breakpoints[2]), 30);
    QApplication::clipboard()->setText("17");
    dlg.countEdit()->selectAll();
    QTest::keyClick(dlg.countEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Dbg_Breakpoint_Count(g_Breakpoints[2]), 17);
    EXPECT_EQ(dlg.list()->itemText(1).toStdString(), "+S {lib.asm} .40 count 17");

    dlg.typeBox()->setCurrentIndex(0);
    EXPECT_EQ(Dbg_Break_Type(2), 0);
    EXPECT_TRUE(dlg.countEdit()->isHidden());
    EXPECT_EQ(dlg.list()->itemText(1).toStdString(), "+S {lib.asm} .40");

    // Removing the last row selects the one before it.
    dlg.list()->setCurrentIndex(2);
    dlg.button(295)->click();
    EXPECT_EQ(Dbg_Break_Line(5), 0);
    EXPECT_EQ(dlg.list()->count(), 2);
    EXPECT_EQ(dlg.list()->currentIndex(), 1);

    dlg.button(293)->click();
    EXPECT_EQ(dlg.list()->count(), 0);
    EXPECT_EQ(Dbg_Break_Line(0), 0);
    EXPECT_TRUE(g_BreakFiles.empty());
    EXPECT_TRUE(dlg.button(1)->isEnabled());
    EXPECT_FALSE(dlg.button(295)->isEnabled());
    EXPECT_FALSE(dlg.button(296)->isEnabled());
    EXPECT_FALSE(dlg.button(293)->isEnabled());
    EXPECT_FALSE(dlg.enableBox()->isEnabled());
    saveShot(&dlg, "breakpoints-dialog-empty.png");
}

TEST_F(BreakpointDlgTest, ShowCodeEndsWithTheBreakpointsFileAndLine)
{
    kvx::CBreakpointDlg dlg;
    dlg.show();
    dlg.list()->setCurrentIndex(2);
    dlg.button(296)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.showCodeChosen());
    EXPECT_EQ(dlg.model().codeFile(), "/w/src/main.asm");
    EXPECT_EQ(dlg.model().codeLine(), 7);
}

}  // namespace
