// The Fill RAM dialog on the offscreen platform: its texts in and out, the four-character hex
// fields, and the ending buttons with the file prompt (a cancelled prompt keeps the dialog open).
// The grabbed dialog is saved for a look into the folder KVX_SCREENS names, when it is set.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "debugger/ui/fill_ram_dlg.h"
#include "debugger/ui/hex_edits.h"
#include "services/shell_services.h"
#include "support/qt_app.h"

namespace {

class FillRamDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IDE_SERVICES services;
        services.promptFileName = [this](int docString, std::string& path, int open) {
            prompts.push_back({docString, open});
            if (chosen.empty())
                return 0;
            path = chosen;
            return 1;
        };
        Ide_Install_Services(services);
    }
    void TearDown() override { Ide_Install_Services(IDE_SERVICES{}); }

    std::vector<std::pair<int, int>> prompts;
    std::string chosen;
};

TEST_F(FillRamDlgTest, TextsGoInAndOutAndTheFieldsTakeFourHexDigits)
{
    kvx::CFillRamDlg dlg;
    EXPECT_EQ(dlg.windowTitle().toStdString(), "填充 RAM");
    dlg.load({"30", "10", "FF", 0, ""});
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    if (const char* env = std::getenv("KVX_SCREENS")) {
        std::filesystem::create_directories(env);
        dlg.grab().save(
            QString::fromStdString((std::filesystem::path(env) / "fill-ram-dialog.png").string()));
    }
    EXPECT_EQ(dlg.startEdit()->text().toStdString(), "30");
    dlg.lengthEdit()->clear();
    QTest::keyClicks(dlg.lengthEdit(), "1x2g3456");
    EXPECT_EQ(dlg.lengthEdit()->text().toStdString(), "1234");
    EXPECT_TRUE(dlg.button(1)->isDefault());
    dlg.button(1)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    FILL_RAM_REQUEST r;
    dlg.save(r);
    EXPECT_EQ(r.start, "30");
    EXPECT_EQ(r.length, "1234");
    EXPECT_EQ(r.data, "FF");
    EXPECT_EQ(r.mode, 0);
}

TEST_F(FillRamDlgTest, FileButtonsAskForAFileAndACancelledPromptKeepsTheDialog)
{
    kvx::CFillRamDlg dlg;
    dlg.load({"0", "1", "0", 0, ""});
    dlg.show();
    dlg.button(1462)->click();
    EXPECT_TRUE(dlg.isVisible()) << "the prompt was cancelled";
    chosen = "/tmp/ram.bin";
    dlg.button(1463)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(prompts, (std::vector<std::pair<int, int>>{{356, 1}, {356, 0}}));
    FILL_RAM_REQUEST r;
    dlg.save(r);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.file, "/tmp/ram.bin");
}

}  // namespace
