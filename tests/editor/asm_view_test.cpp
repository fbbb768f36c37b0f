// The source view's symbol commands over a real build, through real mouse moves on the
// offscreen platform: the data tip shown on hover, the context menu's Go to Definition (titled
// for the symbol, enabled only for symbols with a definition), Add to Watch in a debug session,
// and Display by binary (disabled while the document is modified).
#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <string>
#include <vector>

#include "codegen/source_files.h"
#include "debugger/symbol_services.h"
#include "services/debugger_services.h"
#include "support/editor_view_fixture.h"
#include "support/qt_app.h"
#include "support/whole_build.h"

namespace {

constexpr const char* kSource =
    "CHIP KVX8A01\r\n"
    ".DATA\r\n"
    "buf DS 4\r\n"
    ".CODE\r\n"
    " JMP start\r\n"
    " ORG 8\r\n"
    "start:\r\n"
    " MOV A,buf\r\n"
    " JMP start\r\n";

class AsmViewSymbols : public kvxtest::EditorViewTest {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests()); }

    void SetUp() override
    {
        EditorViewTest::SetUp();
        kvxtest::resetForCommandLineBuild();
        kvx::resetDebuggerServices();
        kvx::resetSymbolServices();
        g_MainPath = write("MAIN.ASM", kSource);
        ASSERT_EQ(kvx::buildFromCommandLine(), 0);
        IDE_SERVICES s;
        s.showTitleTip = [this](std::string_view text, const IDE_RECT*) {
            tips.emplace_back(text);
        };
        s.hideTitleTip = [] {};
        Ide_Install_Services(s);
        ASSERT_NO_FATAL_FAILURE(openView(kSource, "MAIN.ASM", 500, 300));
    }
    void TearDown() override
    {
        g_DebugSession = 0;
        EditorViewTest::TearDown();
    }

    // Rests the mouse on a cell of the text.
    void hover(int column, int line)
    {
        const QPoint inCell(view->charWidth() / 2, view->lineHeight() / 2);
        QTest::mouseMove(view->viewport(), view->pointOf(column, line) + inCell);
    }

    struct Item {
        std::string text;
        bool enabled;
    };
    std::vector<Item> menuItems()
    {
        view->RefreshSymbolState();
        std::unique_ptr<QMenu> menu(view->buildContextMenu());
        std::vector<Item> items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items.push_back({a->text().toStdString(), a->isEnabled()});
        return items;
    }
    static const Item* find(const std::vector<Item>& items, const std::string& prefix)
    {
        for (const Item& i : items)
            if (i.text.rfind(prefix, 0) == 0)
                return &i;
        return nullptr;
    }

    std::vector<std::string> tips;
};

TEST_F(AsmViewSymbols, HoverShowsTheTipAndGoToDefinitionFollowsIt)
{
    hover(9, 7);   // "buf" in " MOV A,buf"
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), "RAM buf[4] (offset 0x0)");
    std::vector<Item> items = menuItems();
    const Item* go = find(items, "Go to &Definition");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->text, "Go to &Definition of buf");
    EXPECT_TRUE(go->enabled);
    EXPECT_EQ(find(items, "Add to &Watch"), nullptr) << "no debug session";
    const unsigned expected =
        (static_cast<unsigned>(Gen_Source_File_Index(g_MainPath)) << 20) | 3;
    EXPECT_EQ(view->definitionPosition, expected);
    QSignalSpy spy(view.get(), &CAsmView::definitionRequested);
    view->OnGotoDefinition();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), expected);
}

TEST_F(AsmViewSymbols, LabelsAndBlankTextOfferNoDefinition)
{
    hover(5, 8);   // "start" in " JMP start": a label gives a tip but no symbol
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), "LABEL : start => 000008");
    const std::vector<Item> items = menuItems();
    const Item* go = find(items, "Go to &Definition");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->text, "Go to &Definition");
    EXPECT_FALSE(go->enabled);
    QSignalSpy spy(view.get(), &CAsmView::definitionRequested);
    view->OnGotoDefinition();
    EXPECT_EQ(spy.count(), 0);
    // Moving onto blank text hides the tip: nothing is hovered any more.
    hover(0, 8);
    EXPECT_FALSE(find(menuItems(), "Go to &Definition")->enabled);
}

TEST_F(AsmViewSymbols, AddToWatchInADebugSession)
{
    g_DebugSession = 1;
    hover(9, 7);
    const std::vector<Item> items = menuItems();
    const Item* add = find(items, "Add to &Watch");
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->enabled);
    QSignalSpy spy(view.get(), &CAsmView::watchRequested);
    view->OnAddToWatch();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString().toStdString(), "buf");
    hover(5, 8);
    EXPECT_FALSE(find(menuItems(), "Add to &Watch")->enabled);
}

TEST_F(AsmViewSymbols, DisplayByBinaryWaitsForTheSave)
{
    EXPECT_TRUE(find(menuItems(), "Display by binary")->enabled);
    QTest::keyClicks(view.get(), "x");
    ASSERT_TRUE(doc->isModified());
    EXPECT_FALSE(find(menuItems(), "Display by binary")->enabled);
    QSignalSpy spy(view.get(), &CAsmView::binaryDisplayRequested);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    if (doc->isModified()) {
        ASSERT_TRUE(doc->DoFileSave());
    }
    EXPECT_TRUE(find(menuItems(), "Display by binary")->enabled);
    view->OnDisplayBinary();
    EXPECT_EQ(spy.count(), 1);
}

}  // namespace
