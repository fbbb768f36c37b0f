// The E.V. clock dialog on real widgets: the value shown for a clock not chosen yet, the label
// for each range as the value is typed, and OK refusing a value outside 100..999.
#include "ice/ui/ev_clock_dlg.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/shell_services.h"
#include "support/qt_app.h"

namespace {

class EvClockDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        IDE_SERVICES services;
        // Recording the text instead of showing a box keeps save from waiting for a user. The
        // lambda holds this, so TearDown takes the services away before the fixture is destroyed.
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            messages.emplace_back(text);
            return IDOK;
        };
        Ide_Install_Services(services);
    }
    void TearDown() override { Ide_Reset_Services(); }
    std::string label() const { return dialog.clockLabel()->text().toStdString(); }

    kvx::CEvClockDlg dialog;
    std::vector<std::string> messages;
};

TEST_F(EvClockDlg, ClockNotChosenShowsFiveHundred)
{
    // A value of 0 stands for no choice yet and becomes 500. Range 1 shows tenths of a MHz, so 500
    // reads 50.0.
    dialog.load(1, 0);
    EXPECT_EQ(dialog.valueEdit()->text().toStdString(), "500");
    EXPECT_EQ(label(), "Clock select : 50.0 MHz");
}

TEST_F(EvClockDlg, LabelFollowsRangeAndValue)
{
    struct Case {
        int range;
        const char* typed;
        const char* label;
    };
    // The range scales the same digits: 245 is divided by 10 for 24.5 MHz and by 100 for 2.45 MHz,
    // while range 0 ignores them. 105 checks that the inner zero stays: 1.05, not 1.5.
    const Case cases[] = {
        {0, "245", "Clock select : Stop"},
        {1, "245", "Clock select : 24.5 MHz"},
        {2, "245", "Clock select : 2.45 MHz"},
        {3, "245", "Clock select : 245 KHz"},
        {4, "245", "Clock select : 24.5 KHz"},
        {2, "105", "Clock select : 1.05 MHz"},
    };
    dialog.load(-1, 300);
    EXPECT_EQ(label(), "") << "no range chosen";
    for (const Case& c : cases) {
        dialog.rangeGroup()->button(c.range)->click();
        // Typed keys are added to the text already there, so the field is emptied first.
        dialog.valueEdit()->clear();
        QTest::keyClicks(dialog.valueEdit(), c.typed);
        EXPECT_EQ(label(), c.label) << c.range << " " << c.typed;
    }
    const std::string screens = std::string(KVX_BIN_DIR) + "/../screens";
    std::filesystem::create_directories(screens);
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(screens + "/ev_clock_dlg.png")));
}

TEST_F(EvClockDlg, OkRefusesAValueOutsideTheLimits)
{
    dialog.load(2, 245);
    int range = -1;
    int value = 0;
    // 99 lies just below the lower limit. setText passes by any input validator, so such texts
    // still reach save.
    for (const char* typed : {"99", "", "0"}) {
        dialog.valueEdit()->setText(typed);
        messages.clear();
        EXPECT_FALSE(dialog.save(range, value)) << typed;
        EXPECT_EQ(messages, (std::vector<std::string>{"Please enter an integer between 100 and 999."}));
    }
    // 999 is the upper limit itself and is accepted.
    dialog.valueEdit()->setText("999");
    EXPECT_TRUE(dialog.save(range, value));
    EXPECT_EQ(range, 2);
    EXPECT_EQ(value, 999);
}

}  // namespace
