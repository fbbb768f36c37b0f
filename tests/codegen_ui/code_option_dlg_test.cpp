// The code-option dialog through real widgets: rows and templates, the value conversions, data
// exchange, the rules run at every change (hidden and fixed options), read-only and update,
// Cancel, and the help tips.
#include "codegen/ui/code_option_dlg.h"

#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/option_rules.h"
#include "services/shell_services.h"
#include "support/qt_app.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct ConversionCase {
    std::vector<std::string> list;   // entry 0 the label
    int item, value;                 // Chip_Value_From_Selection(item) = value
    int fromValue, selection;        // Chip_Selection_From_Value(fromValue) = selection
};

// "" stands for a value written "X": it cannot be chosen and has no item.
const ConversionCase kConversions[] = {
    {{"A", "a0", "a1"}, 1, 1, 1, 1},
    {{"A", "a0", "", "a2", "a3"}, 1, 2, 1, 0},      // the item before an empty name
    {{"A", "", "a1", "a2", "a3"}, 0, 1, 0, 0},      // no item before it: item 0
    {{"A", "a0", "", "a2", "a3"}, -1, 3, 3, 2},     // no selection: the last value
    {{"A", "a0", "a1"}, 0, 0, 5, 2},                // beyond the list: no item
};

TEST(CodeOptionConversions, ItemsAndValuesSkipEmptyNames)
{
    for (const ConversionCase& c : kConversions) {
        EXPECT_EQ(Chip_Value_From_Selection(c.list, c.item), c.value) << c.list[1];
        EXPECT_EQ(Chip_Selection_From_Value(c.list, c.fromValue), c.selection) << c.list[1];
    }
}

TEST(CodeOptionTemplates, RowCountChoosesTheGrid)
{
    const int cases[][2] = {{1, 1500}, {8, 1500}, {9, 1502}, {16, 1502}, {17, 1507}, {24, 1507}};
    for (const auto& c : cases)
        EXPECT_EQ(kvx::codeOptionTemplate(c[0]), c[1]) << c[0];
}

// A chip with a virtual option, three shown fields and one declared hidden, and rules: Clock
// Slow hides the watchdog field; LVR is fixed to its value 1.
class CodeOptionDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetChipParams();
        Chip_Reset_Code_Options();
        g_ChipName = "KVXDLG1";
        g_VirtualOptions[0] = {"Mode", "Run", "Test"};
        g_VirtualOptionCount = 1;
        g_CodeOptionFields[0] = {"Clock", "Fast", "Slow"};
        g_CodeOptionFields[2] = {"WDT", "On", "Off"};
        g_CodeOptionFields[4] = {"LVR", "L0", "", "L2", "L3"};
        g_CodeOptionFields[6] = {"Sec", "A", "B"};
        g_OptionHiddenFields = 1ull << 6;
        g_OptionTextLists[0] = {"Clock source", "Crystal, fast", "RC, slow"};
        g_OptionTextListCount = 1;
        g_OptionHelp[0] = 0;
        // IF Clock == Slow { Option_Hide WDT On }  LVR = L0... as words:
        program_ = {1, 0, 1, 7, 3, 2, 0, 2, 4, 1, 6};
        g_RuleCode = program_.data();
        g_CodeOptionWords = (1ull << 2) | (3ull << 4) | (1ull << 6);
        Chip_Run_Option_Rules();
        IDE_SERVICES services;
        services.showTitleTip = [this](std::string_view text, const IDE_RECT*) {
            tips_.emplace_back(text);
        };
        services.hideTitleTip = [this] { tips_.emplace_back("(hidden)"); };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::installCodeOptionWindow(nullptr);
        g_RuleCode = nullptr;
        Chip_Reset_Code_Options();
        kvx::resetChipParams();
    }
    static void whenModal(std::function<void(QWidget*)> fn)
    {
        QTimer::singleShot(0, [fn] {
            if (QWidget* modal = QApplication::activeModalWidget())
                fn(modal);
            else
                whenModal(fn);
        });
    }

    std::vector<std::uint16_t> program_;
    std::vector<std::string> tips_;
};

TEST_F(CodeOptionDlgTest, RowsShowTheOptionsAndTheirValues)
{
    CCodeOptionDlg dlg(kvx::codeOptionTemplate(kvx::codeOptionRowCount()), 1);
    ASSERT_EQ(dlg.gridRows(), 8);
    EXPECT_EQ(dlg.windowTitle(), "KVXDLG1");
    const char* labels[] = {"Mode", "Clock", "WDT", "LVR"};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(dlg.label(r)->text(), labels[r]);
    EXPECT_EQ(dlg.valueList(3)->count(), 3);   // L0, L2, L3: the empty name has no item
    EXPECT_EQ(dlg.valueList(3)->currentText(), "L0");   // fixed to 1, shown as the item before
    EXPECT_EQ(dlg.valueList(2)->currentText(), "Off");
    EXPECT_FALSE(dlg.valueList(3)->isEnabled());   // fixed by the rules, even when editable
    EXPECT_TRUE(dlg.valueList(1)->isEnabled());
    EXPECT_TRUE(dlg.valueList(4)->isHidden());     // rows past the options are empty
    EXPECT_FALSE(dlg.updateButton()->isEnabled());
}

TEST_F(CodeOptionDlgTest, ChangeRunsTheRulesAndHidesARowInPlace)
{
    CCodeOptionDlg dlg(1500, 1);
    dlg.show();
    QComboBox* clock = dlg.valueList(1);
    clock->setFocus();
    QTest::keyClick(clock, Qt::Key_Down);
    EXPECT_EQ(clock->currentText(), "Slow");
    EXPECT_TRUE(dlg.valueList(2)->isHidden());
    EXPECT_TRUE(dlg.label(2)->isHidden());
    EXPECT_FALSE(dlg.valueList(3)->isHidden());
    EXPECT_EQ(dlg.valueList(3)->geometry().topLeft().y() > dlg.valueList(1)->geometry().y(), true);
    // OK keeps the collected values: the field declared hidden reads 0 afterwards.
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(g_CodeOptionWords & 1, 1u);
    EXPECT_EQ((g_CodeOptionWords >> 6) & 1, 0u);
    EXPECT_EQ((g_CodeOptionWords >> 4) & 3, 1u);
}

TEST_F(CodeOptionDlgTest, ReadOnlyUntilUpdate)
{
    CCodeOptionDlg dlg(1500, 0);
    dlg.show();
    EXPECT_FALSE(dlg.valueList(1)->isEnabled());
    EXPECT_TRUE(dlg.updateButton()->isEnabled());
    QTest::mouseClick(dlg.updateButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.valueList(1)->isEnabled());
    EXPECT_FALSE(dlg.valueList(3)->isEnabled());
    EXPECT_FALSE(dlg.updateButton()->isEnabled());
}

TEST_F(CodeOptionDlgTest, CancelRestoresTheValueAndOkKeepsTheChange)
{
    kvx::installCodeOptionWindow(kvx::runCodeOptionWindow);
    const std::uint64_t before = g_CodeOptionWords;
    auto changeThen = [](bool ok) {
        whenModal([ok](QWidget* w) {
            auto* dlg = qobject_cast<CCodeOptionDlg*>(w);
            ASSERT_NE(dlg, nullptr);
            dlg->valueList(1)->setCurrentIndex(1);
            if (ok)
                QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
            else
                dlg->reject();
        });
    };
    changeThen(false);
    EXPECT_EQ(Chip_Run_Code_Option_Dialog(1), 2);
    EXPECT_EQ(g_CodeOptionWords, before);
    changeThen(true);
    EXPECT_EQ(Chip_Run_Code_Option_Dialog(1), 1);
    EXPECT_EQ(g_CodeOptionWords & 1, 1u);
}

// Without a window (batch mode, tests) the dialog answers OK and changes nothing.
TEST_F(CodeOptionDlgTest, WithoutAWindowNothingChanges)
{
    const std::uint64_t before = g_CodeOptionWords;
    EXPECT_EQ(Chip_Run_Code_Option_Dialog(1), 1);
    EXPECT_EQ(g_CodeOptionWords, before);
}

TEST_F(CodeOptionDlgTest, TipsShowTheHelpOfTheLabelAndOfTheSelectedValue)
{
    CCodeOptionDlg dlg(1500, 1);
    dlg.show();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(dlg.label(1), &enter);
    QApplication::sendEvent(dlg.valueList(1), &enter);
    QApplication::sendEvent(dlg.label(2), &enter);   // WDT has no help
    QApplication::sendEvent(&dlg, &enter);
    EXPECT_EQ(tips_, (std::vector<std::string>{"Clock source", "Crystal, fast", "(hidden)",
                                               "(hidden)"}));
}

}  // namespace
