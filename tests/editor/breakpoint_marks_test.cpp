// Breakpoints set with F9 in a source view: the table entry and the line's mark, the glyph the
// margin paints for it, and the line the breakpoint keeps when lines are inserted or deleted
// above it and the file is saved.
#include <QImage>
#include <QTest>

#include "debugger/breakpoint_services.h"
#include "debugger/breakpoints.h"
#include "debugger/editor_breakpoints.h"
#include "editor/markers.h"
#include "support/editor_view_fixture.h"
#include "support/qt_app.h"

namespace {

class BreakpointMarksTest : public kvxtest::EditorViewTest {
protected:
    void open(const std::string& bytes) { openView(bytes, "b.asm", 480, 300); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(view.get(), static_cast<Qt::Key>(k), m);
    }
    void toLine(int line)   // 1-based
    {
        key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < line; ++i)
            key(Qt::Key_Down);
    }
    // The lines (1-based) the table holds for the file, in table order.
    static std::vector<int> tableLines()
    {
        std::vector<int> lines;
        for (int i = 0; i < kBreakpointCount; ++i)
            if (Dbg_Break_Line(i) != 0)
                lines.push_back(Dbg_Break_Line(i));
        return lines;
    }
    // The lines (1-based) of the document that carry a breakpoint mark.
    std::vector<int> markedLines() const
    {
        std::vector<int> lines;
        for (int i = 0; i < doc->lines.size(); ++i)
            if (Edit_Line_Marker(doc->lines.at(i), 3) != 0)
                lines.push_back(i + 1);
        return lines;
    }
    // The colour in the middle of the margin glyph of a line (1-based) of the painted view.
    QColor glyphColour(int line)
    {
        const QImage image = view->render();
        const int g = std::min(16, std::min(view->marginWidth(), view->lineHeight())) - 2;
        return image.pixelColor(1 + g / 2, (line - 1) * view->lineHeight() + 1 + g / 2);
    }
};

TEST_F(BreakpointMarksTest, F9SetsAndRemovesAMarkedBreakpointWithItsGlyph)
{
    open("a\r\nb\r\nc\r\n");
    const QColor plain = glyphColour(2);
    toLine(2);
    key(Qt::Key_F9);
    EXPECT_TRUE(viewMessages.empty());
    EXPECT_EQ(tableLines(), std::vector<int>{2});
    EXPECT_EQ(markedLines(), std::vector<int>{2});
    ASSERT_EQ(g_BreakFiles.size(), 1u);
    EXPECT_EQ(g_BreakFiles[0], doc->path());
    // An enabled breakpoint on the simulator is a software one: the bright red disk.
    EXPECT_EQ(Dbg_Breakpoint_Icon(Edit_Line_Marker(doc->lines.at(1), 3)), 362);
    EXPECT_EQ(glyphColour(2), QColor(220, 0, 0));
    EXPECT_EQ(glyphColour(1), plain);

    key(Qt::Key_F9);
    EXPECT_TRUE(tableLines().empty());
    EXPECT_TRUE(markedLines().empty());
    EXPECT_EQ(glyphColour(2), plain);
}

TEST_F(BreakpointMarksTest, ADisabledBreakpointIsSetAgainInItsOwnEntry)
{
    open("a\r\nb\r\n");
    toLine(1);
    key(Qt::Key_F9);
    const int number = Edit_Line_Marker(doc->lines.at(0), 3);
    ASSERT_EQ(number, 1);
    g_Breakpoints[0].words[2] &= ~1u;   // disabled, as the dialog or a connect leaves it
    EXPECT_EQ(Dbg_Breakpoint_Icon(number), 364);
    view->viewport()->repaint();
    EXPECT_EQ(glyphColour(1), QColor(Qt::white));
    key(Qt::Key_F9);
    EXPECT_EQ(Edit_Line_Marker(doc->lines.at(0), 3), number);
    EXPECT_EQ(Dbg_Break_Enabled(0), 1);
    EXPECT_EQ(tableLines(), std::vector<int>{1});
}

TEST_F(BreakpointMarksTest, BreakpointsFollowTheirLinesThroughInsertsAndDeletesWhenSaved)
{
    open("l1\r\nl2\r\nl3\r\nl4\r\nl5\r\n");
    toLine(3);
    key(Qt::Key_F9);
    toLine(5);
    key(Qt::Key_F9);
    ASSERT_EQ(tableLines(), (std::vector<int>{3, 5}));

    // Two lines inserted above both.
    toLine(1);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_TRUE(doc->OnSaveDocument(doc->path()));
    EXPECT_EQ(tableLines(), (std::vector<int>{5, 7}));
    EXPECT_EQ(markedLines(), (std::vector<int>{5, 7}));

    // Three lines deleted between them and above: the new lines 1, 2 and old line 4 (now 6).
    toLine(6);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Delete);
    toLine(1);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Delete);
    ASSERT_TRUE(doc->OnSaveDocument(doc->path()));
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"l1", "l2", "l3", "l5"}));
    EXPECT_EQ(tableLines(), (std::vector<int>{3, 4}));
    EXPECT_EQ(markedLines(), (std::vector<int>{3, 4}));

    // Deleting a breakpoint's own line takes the breakpoint with it at the save.
    toLine(3);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Delete);
    ASSERT_TRUE(doc->OnSaveDocument(doc->path()));
    EXPECT_EQ(tableLines(), std::vector<int>{3});
}

TEST_F(BreakpointMarksTest, ClosingTheDocumentKeepsTheLinesOfTheLastSave)
{
    open("a\r\nb\r\nc\r\n");
    toLine(2);
    key(Qt::Key_F9);
    ASSERT_TRUE(doc->OnSaveDocument(doc->path()));
    toLine(1);
    key(Qt::Key_Return);   // unsaved: the breakpoint shows on line 3 now
    EXPECT_EQ(markedLines(), std::vector<int>{3});
    view.reset();
    doc.reset();           // closed without saving
    EXPECT_EQ(tableLines(), std::vector<int>{2});
    open("a\r\nb\r\nc\r\n");
    EXPECT_EQ(markedLines(), std::vector<int>{2}) << "reopened, the file marks its breakpoint";
}

}  // namespace
