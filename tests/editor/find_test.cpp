// Find and replace: matching rules, Find Next through the dialog with its wrap, Replace All as
// one undo step (letter case of each occurrence kept), Mark All, the remembered histories.
#include "editor/find.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "editor/asm_view.h"
#include "editor/editor_messages.h"
#include "editor/find_dialogs.h"
#include "platform/ini.h"
#include "support/editor_fixture.h"
#include "support/editor_view_fixture.h"
#include "support/qt_app.h"

namespace {

// One row of the matching table: expected is the byte offset where the match starts, or npos when
// the line holds none.
struct MatchCase {
    const char* line;
    const char* text;
    std::uint32_t flags;
    std::size_t expected;
};

TEST(FindMatching, WholeWordCaseAndDoubleByteRules)
{
    // The code page is shared by the whole process and decides which bytes form double-byte
    // characters, so it is set before the table runs and put back to the environment's choice at
    // the end.
    kvx::setSystemCodePage(kvx::kCodePageGbk);
    const std::size_t none = std::string_view::npos;
    // Offsets count bytes from 0. In "cab abc ab" the text also occurs at 1 and 4, but each has a
    // letter beside it, so the whole-word result is 8. In the last row byte 1 is an "A" that
    // belongs to the character begun by 0xD6, so the match is at 2.
    const MatchCase cases[] = {
        {"cab abc ab", "ab", kFindWholeWord, 8},
        {"cab abc", "ab", kFindWholeWord, none},
        {"cab abc", "ab", 0, 1},
        {"x MOV mov", "Mov", 0, 2},
        {"x MOV mov", "Mov", kFindMatchCase, none},
        {"x MOV mov", "mov", kFindMatchCase, 6},
        {"\xc0\xe0", "\xe0", 0, none},             // letters outside ASCII compare exactly
        {"\xd6\x41" "A", "A", kFindMatchCase, 2},  // never inside a double-byte character
    };
    for (const MatchCase& c : cases) {
        const std::string_view line(c.line);
        EXPECT_EQ(kvx::findInLine(line, c.text, c.flags, 0, line.size(), true), c.expected)
            << c.line << " / " << c.text;
    }
    // A false last argument searches backwards from the end of the range. The "ab" at 6 runs on
    // into "abc" and is passed over, which gives 3, where a forward search would give 0.
    EXPECT_EQ(kvx::findInLine("ab ab abc", "ab", kFindWholeWord, 0, 9, false), 3u);
    kvx::setSystemCodePage(kvx::codePageFromEnvironment());
}

class FindViewTest : public kvxtest::EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        // The histories and search options are globals that outlive a test. Clearing them keeps
        // entries from an earlier test out of the checks on front() and size().
        g_FindHistory.entries.clear();
        g_ReplaceHistory.entries.clear();
        g_FindMatchCase = g_FindWholeWord = 0;
        g_FindDown = 1;
    }
    void open(const std::string& bytes) { openView(bytes, "f.asm", 600, 300); }
    // Runs a dialog command; drive gets the open dialog, then the dialog is closed.
    template <class Dialog>
    void withDialog(int key, const std::function<void(Dialog&)>& drive)
    {
        // The timer has to be queued before the key is sent: the key click returns only once the
        // dialog has closed, so the callback runs from the dialog's own event loop. Callers can
        // therefore capture locals by reference and check them afterwards.
        QTimer::singleShot(0, [this, drive] {
            auto* dialog = qobject_cast<Dialog*>(view->activeDialog());
            ASSERT_NE(dialog, nullptr);
            drive(*dialog);
            // drive may have closed the dialog itself, so it is rejected only while it is still
            // showing.
            if (dialog->isVisible())
                dialog->reject();
        });
        QTest::keyClick(view.get(), static_cast<Qt::Key>(key), Qt::ControlModifier);
    }
};

TEST_F(FindViewTest, FindNextWrapsOnceThenReportsTheEnd)
{
    open("one\r\nmark two\r\nthree\r\nfour mark\r\nfive");
    view->GotoLine(3);
    std::vector<int> lines;
    withDialog<CFindDialog>(Qt::Key_F, [&](CFindDialog& d) {
        d.textBox()->setEditText(QStringLiteral("mark"));
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(d.findNextButton(), Qt::LeftButton);
            lines.push_back(view->engine().caret.line);
        }
    });
    EXPECT_EQ(lines, (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(viewMessages, std::vector<std::string>{"Finished searching find 'mark'"});
    EXPECT_EQ(g_FindHistory.entries.front(), "mark");
}

TEST_F(FindViewTest, TheProposedWordIsSelectedSoTypingReplacesIt)
{
    open("loop: jmp toggle\r\nnop");
    view->GotoLine(0);
    // End and then Left put the caret inside "toggle", before its last letter, so that is the word
    // the dialog proposes.
    QTest::keyClick(view.get(), Qt::Key_End);
    QTest::keyClick(view.get(), Qt::Key_Left);
    for (const int key : {Qt::Key_F, Qt::Key_H}) {
        QString typed;
        QTimer::singleShot(0, [this, &typed] {
            auto* dialog = qobject_cast<QDialog*>(view->activeDialog());
            ASSERT_NE(dialog, nullptr);
            auto* box = dialog->findChild<QComboBox*>();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->currentText(), QStringLiteral("toggle"));
            EXPECT_EQ(box->lineEdit()->selectedText(), QStringLiteral("toggle"));
            // The keys go to the line edit as they would from a user. Without the selection "led"
            // would be added to "toggle" instead of replacing it.
            QTest::keyClicks(box->lineEdit(), QStringLiteral("led"));
            typed = box->currentText();
            dialog->reject();
        });
        QTest::keyClick(view.get(), static_cast<Qt::Key>(key), Qt::ControlModifier);
        EXPECT_EQ(typed, QStringLiteral("led")) << "Ctrl+" << char(key);
    }
}

TEST_F(FindViewTest, ReplaceAllIsOneUndoStepAndKeepsEachOccurrencesCase)
{
    open("MOV a\r\nx mov MOV\r\nMov");
    withDialog<CReplaceDialog>(Qt::Key_H, [](CReplaceDialog& d) {
        d.textBox()->setEditText(QStringLiteral("mov"));
        d.replaceBox()->setEditText(QStringLiteral("LD"));
        QTest::mouseClick(d.replaceAllButton(), Qt::LeftButton);
        EXPECT_EQ(d.cancelButton()->text(), QStringLiteral("Close"));
    });
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"LD a", "x LD LD", "LD"}));
    // A single Ctrl+Z must bring back all four occurrences, each in its own spelling (MOV, mov,
    // MOV, Mov), although the search text was "mov" in lower case.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"MOV a", "x mov MOV", "Mov"}));
    QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"LD a", "x LD LD", "LD"}));
    EXPECT_EQ(g_ReplaceHistory.entries.front(), "LD");
}

TEST_F(FindViewTest, ReplaceReplacesTheFoundSelectionThenFindsTheNext)
{
    open("ab ab ab");
    withDialog<CReplaceDialog>(Qt::Key_H, [](CReplaceDialog& d) {
        d.textBox()->setEditText(QStringLiteral("ab"));
        d.replaceBox()->setEditText(QStringLiteral("xyz"));
        // Find Next only selects the first "ab". Each Replace click then changes the selected one
        // and selects the next, so two clicks leave the third "ab" selected but unchanged.
        QTest::mouseClick(d.findNextButton(), Qt::LeftButton);
        QTest::mouseClick(d.replaceButton(), Qt::LeftButton);
        QTest::mouseClick(d.replaceButton(), Qt::LeftButton);
    });
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"xyz xyz ab"});
    std::string selected;
    view->engine().copyText(selected);
    EXPECT_EQ(selected, "ab");
}

TEST_F(FindViewTest, MarkAllBookmarksEveryLineAndKeepsEarlierBookmarks)
{
    open("a\r\nkey 1\r\nb\r\nkey 2\r\nc");
    doc->lines[0]->state |= kLineBookmark;
    withDialog<CFindDialog>(Qt::Key_F, [](CFindDialog& d) {
        d.textBox()->setEditText(QStringLiteral("key"));
        QTest::mouseClick(d.markAllButton(), Qt::LeftButton);
    });
    std::vector<bool> marked;
    for (const EDIT_LINE* l : doc->lines)
        marked.push_back((l->state & kLineBookmark) != 0);
    EXPECT_EQ(marked, (std::vector<bool>{true, true, false, true, false}));
    EXPECT_TRUE(viewMessages.empty());
}

TEST_F(FindViewTest, HistoriesKeepTwentyEntriesAndTheFileHoldsExactlyThem)
{
    // Adding text0 to text24 leaves the newest twenty, text5 to text24. Adding text10 again moves
    // it to the front without a second copy, and the empty text is ignored, so the size stays 20.
    for (int i = 0; i < 25; ++i)
        g_FindHistory.Add("text" + std::to_string(i));
    g_FindHistory.Add("text10");
    g_FindHistory.Add("");
    EXPECT_EQ(g_FindHistory.entries.size(), 20u);
    EXPECT_EQ(g_FindHistory.entries.front(), "text10");
    EXPECT_EQ(std::count(g_FindHistory.entries.begin(), g_FindHistory.entries.end(), "text10"), 1);
    // The file starts with a key beyond the twenty entries and with an unrelated section. Writing
    // must drop the stale STR_30, or old texts would come back on the next read, and must leave
    // [OTHER] alone.
    const std::string in2 = write("KVXASM.IN2", "[EDIT_FIND]\r\nSTR_1=old\r\nSTR_30=stale\r\n[OTHER]\r\nK=1\r\n");
    Edit_Write_Search_Histories(in2);
    EXPECT_EQ(kvx::iniGetKeys(in2, "EDIT_FIND").size(), 20u);
    EXPECT_EQ(kvx::iniGetString(in2, "EDIT_FIND", "STR_30", "none"), "none");
    EXPECT_EQ(kvx::iniGetString(in2, "OTHER", "K", ""), "1");
    // Emptied first, so that the entries checked below can only have come from the file, in their
    // saved order.
    g_FindHistory.entries.clear();
    Edit_Read_Search_Histories(in2);
    EXPECT_EQ(g_FindHistory.entries.size(), 20u);
    EXPECT_EQ(g_FindHistory.entries.front(), "text10");
}

}  // namespace
