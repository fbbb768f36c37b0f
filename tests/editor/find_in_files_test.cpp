// Find in Files: the worker over a folder tree, the pages it fills (every hit, no 255 limit,
// blank runs as single spaces), the marks it leaves in open documents, the jump from a result,
// and cancelling a running search without a deadlock.
#include "editor/find_in_files.h"

#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "editor/edit_view.h"
#include "editor/find.h"
#include "editor/markers.h"
#include "sim/editor_keys.h"
#include "support/editor_fixture.h"
#include "support/qt_app.h"

namespace {

class FindInFilesTest : public kvxtest::EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        g_FolderHistory.entries = {folder};
        g_AddFolderHistory.entries.clear();
        g_TypeHistory.entries = {"*.asm;*.inc"};
        kvx::EditOutputPages::instance().reset();
    }
    void TearDown() override
    {
        Edit_Cancel_Find_In_Files();
        delete kvx::EditOutputPages::instance().host();
        kvx::setMarkedLineJump({});
        EditorTest::TearDown();
    }
    void make(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        write(name, bytes);
    }
    // Runs a search to its end, the events running meanwhile.
    void search(std::uint32_t flags, const std::string& text)
    {
        Edit_Start_Find_In_Files(flags, text);
        for (int i = 0; i < 2000 && !g_FindInFilesDone.isSet(); ++i)
            QTest::qWait(5);
        ASSERT_TRUE(g_FindInFilesDone.isSet());
        Edit_Cancel_Find_In_Files();
        QApplication::processEvents();
    }
    std::vector<std::string> page(int n)
    {
        std::vector<std::string> out;
        for (const EDIT_LINE* l : kvx::EditOutputPages::instance().page(n)->document()->lines)
            out.push_back(l->text);
        return out;
    }
};

TEST_F(FindInFilesTest, ListsHitsOfEveryTypeAndSubfolderWithBlanksCollapsed)
{
    make("b.asm", "  MOV\tA,#1 ; key\r\nnothing\r\n");
    make("a.inc", "key\r\n");
    make("sub/c.asm", "x key\r\n");
    make("skip.txt", "key\r\n");
    search(kFindSubfolders, "key");
    EXPECT_EQ(page(1), (std::vector<std::string>{
                           "Searching for 'key' ...",
                           file("b.asm") + "(1):  MOV A,#1 ; key",
                           file("a.inc") + "(1): key",
                           file("sub/c.asm") + "(1): x key",
                           "3 occurrence(s) have been found.",
                       }));
    // Without subfolders, and on page 2.
    search(kFindPage2 | kFindWholeWord, "KEY");
    EXPECT_EQ(page(2).back(), "2 occurrence(s) have been found.");
    EXPECT_EQ(g_FindPane2Marks.count(), 2);
    search(kFindMatchCase, "KEY");
    EXPECT_EQ(page(1).back(), "Cannot find the string 'KEY'.");
}

TEST_F(FindInFilesTest, EveryHitIsListedAndMarkedAndAResultJumpsToItsLine)
{
    std::string many;
    for (int i = 0; i < 400; ++i)
        many += (i % 2 ? "hit " : "miss ") + std::to_string(i) + "\r\n";
    make("big.asm", many);
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(file("big.asm")));
    doc.setPath(file("big.asm"));
    std::vector<std::pair<std::string, int>> jumps;
    kvx::setMarkedLineJump([&jumps](const std::string& f, int line, int kind) {
        jumps.emplace_back(f, line * 10 + kind);
    });
    search(0, "hit");
    EXPECT_EQ(page(1).size(), 202u);
    EXPECT_EQ(page(1).back(), "200 occurrence(s) have been found.");
    EXPECT_EQ(g_FindPane1Marks.count(), 200);
    EXPECT_NE(doc.lines[1]->state & kLineSlotMask, 0u);   // line 2 is hit 1
    EXPECT_EQ(doc.lines[0]->state & kLineSlotMask, 0u);
    // The page jumped to the first result at the end of the search.
    ASSERT_FALSE(jumps.empty());
    EXPECT_EQ(jumps.back(), std::make_pair(file("big.asm"), 2 * 10 + 1));
    // Double-clicking result 3 jumps to its file and line.
    CMEditView* p = kvx::EditOutputPages::instance().page(1);
    p->resize(700, 300);
    p->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
    const QPoint at = p->pointOf(2, 3) + QPoint(2, p->lineHeight() / 2);
    QTest::mouseDClick(p->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(jumps.back(), std::make_pair(file("big.asm"), 6 * 10 + 1));
    EXPECT_EQ(p->currentMessageLine, 3);
}

TEST_F(FindInFilesTest, ASecondSearchCancelsTheFirstWhichEndsWithCanceled)
{
    for (int f = 0; f < 40; ++f) {
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "needle line " + std::to_string(i) + "\r\n";
        make("tree/f" + std::to_string(f) + ".asm", text);
    }
    g_FolderHistory.entries = {file("tree")};
    // The first worker waits for this thread to take its first page line; the second search
    // clears its running flag before that, so it stops before its first folder.
    Edit_Start_Find_In_Files(0, "needle");
    search(kFindPage2, "line 199");
    const std::vector<std::string> first = page(1);
    EXPECT_EQ(first.back(), "Canceled");
    EXPECT_EQ(page(2).back(), "40 occurrence(s) have been found.");
}

}  // namespace
