// The symbol search dialog over a real build, on the offscreen platform: the label list without
// option boxes, the RAM-symbol list whose boxes add constants and bits, and what OK applies.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <fstream>

#include "asm/arena.h"
#include "debugger/symbol_services.h"
#include "debugger/ui/symbol_search_dlg.h"
#include "debugger/watch_slots.h"
#include "services/debugger_services.h"
#include "support/qt_app.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace {

constexpr const char* kSource =
    "CHIP KVX8A01\r\n"
    ".DATA\r\n"
    "buf DS 4\r\n"
    "one DS 1\r\n"
    ".CODE\r\n"
    "FLAG EQU 4.3\r\n"
    " JMP start\r\n"
    " ORG 8\r\n"
    "start:\r\n"
    " JMP start\r\n";

SRC_POS g_shown{};

class SymbolSearchDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests()); }
    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        kvx::resetDebuggerServices();
        kvx::resetSymbolServices();
        Dbg_Clear_Watch_Slots();
        const std::string path = folder_.file("MAIN.ASM");
        std::ofstream(path, std::ios::binary) << kSource;
        g_MainPath = path;
        ASSERT_EQ(kvx::buildFromCommandLine(), 0);
        g_shown = SRC_POS{};
        kvx::installSymbolSearchShow([](const SRC_POS& pos) { g_shown = pos; });
    }
    void TearDown() override
    {
        kvx::installSymbolSearchShow(nullptr);
        Dbg_Clear_Watch_Slots();
    }

    static QStringList names(const kvx::CSymbolSearchDlg& dialog)
    {
        QStringList all;
        for (int i = 0; i < dialog.list()->count(); ++i)
            all << dialog.list()->item(i)->text();
        return all;
    }

    kvxtest::TempFolder folder_{"symsearch"};
};

TEST_F(SymbolSearchDlgTest, LabelSearchShowsTheLabelsLine)
{
    kvx::CSymbolSearchDlg dialog(0);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "搜索符号");
    EXPECT_EQ(names(dialog), QStringList{"start"});
    EXPECT_TRUE(dialog.option(0)->isHidden());
    EXPECT_FALSE(dialog.option(1)->isEnabled());
    // Without their texts the boxes keep their names for a screen reader.
    EXPECT_EQ(dialog.option(0)->accessibleName().toStdString(), "EQU access");
    EXPECT_EQ(dialog.option(1)->accessibleName().toStdString(), "BIT access");
    EXPECT_EQ(dialog.chosenText(), "start");
    Dbg_Symbol_Search_Apply(dialog.chosenText());
    EXPECT_EQ(g_shown.line, 9u);   // the word of line 10 shows the line above: the label
}

TEST_F(SymbolSearchDlgTest, RamSearchBoxesAddBitsAndOkFillsTheSlot)
{
    kvx::CSymbolSearchDlg dialog(0x10003);
    dialog.show();
    EXPECT_EQ(names(dialog), (QStringList{"buf", "one"}));
    ASSERT_FALSE(dialog.option(1)->isHidden());
    EXPECT_EQ(dialog.option(1)->text().toStdString(), "BIT access");
    dialog.option(1)->click();
    EXPECT_EQ(g_SymbolSearchOptions, 2);
    EXPECT_EQ(names(dialog), (QStringList{"FLAG", "buf", "one"}));
    dialog.option(1)->click();
    EXPECT_EQ(g_SymbolSearchOptions, 0);
    EXPECT_EQ(names(dialog), (QStringList{"buf", "one"}));
    // The user may also type a name with an offset.
    dialog.field()->setText(QStringLiteral("buf+2"));
    Dbg_Symbol_Search_Apply(dialog.chosenText());
    EXPECT_EQ(g_WatchNames[3], "buf+2");
    EXPECT_EQ(g_WatchRefs[3], 2u);
}

}  // namespace
