// The views' accessible text, as a screen reader reads it through the accessibility interface:
// the text, caret and selection offsets after real keys, characters and line boundaries, tabs
// and double-byte characters, edits, the output page, and character geometry.
#include "editor/asm_view.h"

#include <QAccessible>
#include <QTest>

#include "support/editor_view_fixture.h"
#include "support/qt_app.h"

namespace {

class EditViewAccessibleTest : public kvxtest::EditorViewTest {
protected:
    void open(const std::string& bytes) { openView(bytes, "a.asm", 640, 400); }
    QAccessibleInterface* iface(QWidget* w) const { return QAccessible::queryAccessibleInterface(w); }
    QAccessibleTextInterface* text() const
    {
        QAccessibleInterface* i = iface(view.get());
        return i == nullptr ? nullptr : i->textInterface();
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(view.get(), static_cast<Qt::Key>(k), m);
    }
    std::string at(int offset, QAccessible::TextBoundaryType type, int which, int* s, int* e)
    {
        QAccessibleTextInterface* t = text();
        const QString got = which < 0   ? t->textBeforeOffset(offset, type, s, e)
                            : which > 0 ? t->textAfterOffset(offset, type, s, e)
                                        : t->textAtOffset(offset, type, s, e);
        return got.toStdString();
    }
};

const std::string kSource = "start:\tMOV A,#1\r\nsecond line\r\n\r\nlast";
const std::string kText = "start:\tMOV A,#1\nsecond line\n\nlast";

TEST_F(EditViewAccessibleTest, TheSourceReadsAsTextWithCaretAndSelectionOffsets)
{
    open(kSource);
    QAccessibleInterface* i = iface(view.get());
    ASSERT_NE(i, nullptr);
    ASSERT_NE(text(), nullptr);
    EXPECT_EQ(i->role(), QAccessible::EditableText);
    EXPECT_TRUE(i->state().multiLine);
    EXPECT_FALSE(i->state().readOnly);
    EXPECT_EQ(i->text(QAccessible::Name).toStdString(), doc->title());
    EXPECT_EQ(i->text(QAccessible::Value).toStdString(), kText);
    EXPECT_EQ(text()->characterCount(), static_cast<int>(kText.size()));
    // The caret after keys: Down to line 2, End, then three characters left.
    key(Qt::Key_Down);
    key(Qt::Key_End);
    key(Qt::Key_Left, Qt::NoModifier, 3);
    const int line2 = static_cast<int>(kText.find("second"));
    EXPECT_EQ(text()->cursorPosition(), line2 + 8);
    EXPECT_EQ(text()->selectionCount(), 0);
    key(Qt::Key_Left, Qt::ShiftModifier, 4);
    ASSERT_EQ(text()->selectionCount(), 1);
    int s = -1, e = -1;
    text()->selection(0, &s, &e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(line2 + 4, line2 + 8));
    EXPECT_EQ(text()->text(s, e).toStdString(), "nd l");
    // A tab is one character though it spans columns: the caret after it stands at column 8.
    text()->setCursorPosition(7);
    EXPECT_EQ(view->engine().caret, (kvx::EditPos{8, 0}));
    EXPECT_EQ(text()->text(6, 7).toStdString(), "\t");
    text()->setSelection(0, 0, 5);
    std::string selected;
    view->engine().copyText(selected);
    EXPECT_EQ(selected, "start");
    // An edit is read at once.
    text()->setCursorPosition(0);
    QTest::keyClicks(view.get(), QStringLiteral("X"));
    EXPECT_EQ(i->text(QAccessible::Value).toStdString(), "X" + kText);
}

TEST_F(EditViewAccessibleTest, LineBoundariesBeforeAtAndAfterAnOffset)
{
    open(kSource);
    const int second = static_cast<int>(kText.find("second"));
    const int empty = static_cast<int>(kText.find("\n\n")) + 1;
    const int last = static_cast<int>(kText.find("last"));
    struct Case {
        int offset;
        int which;   // -1 before, 0 at, 1 after
        std::string text;
        int start, end;
    };
    const Case cases[] = {
        {0, 0, "start:\tMOV A,#1\n", 0, second},
        {second + 3, 0, "second line\n", second, empty},
        {second + 3, -1, "start:\tMOV A,#1\n", 0, second},
        {second + 3, 1, "\n", empty, last},
        {empty, 0, "\n", empty, last},
        {last + 2, 0, "last", last, last + 4},
        {static_cast<int>(kText.size()), 0, "last", last, last + 4},
        {1, -1, "", -1, -1},
        {last, 1, "", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset * 10 + c.which);
        int s = -2, e = -2;
        EXPECT_EQ(at(c.offset, QAccessible::LineBoundary, c.which, &s, &e), c.text);
        EXPECT_EQ(std::make_pair(s, e), std::make_pair(c.start, c.end));
    }
    // Words come from the framework's boundaries over the same text.
    int s = 0, e = 0;
    EXPECT_EQ(at(second + 2, QAccessible::WordBoundary, 0, &s, &e), "second");
    EXPECT_EQ(text()->text(second, second + 1).toStdString(), "s");   // character at offset
}

TEST_F(EditViewAccessibleTest, DoubleByteCharactersAreOneCharacterAndTwoColumns)
{
    kvx::setSystemCodePage(kvx::kCodePageGbk);
    // "AB", two GBK characters (U+4E2D U+6587), "C".
    open(std::string("AB\xD6\xD0\xCE\xC4" "C\r\nx"));
    EXPECT_EQ(iface(view.get())->text(QAccessible::Value), QString::fromUtf8("AB\u4E2D\u6587C\nx"));
    EXPECT_EQ(text()->characterCount(), 7);
    key(Qt::Key_Right, Qt::NoModifier, 3);   // past A, B and the first double-byte character
    EXPECT_EQ(view->engine().caret, (kvx::EditPos{4, 0}));
    EXPECT_EQ(text()->cursorPosition(), 3);
    text()->setCursorPosition(4);
    EXPECT_EQ(view->engine().caret, (kvx::EditPos{6, 0}));
    EXPECT_EQ(text()->text(2, 3), QString::fromUtf8("\u4E2D"));
    // Its rectangle is two cells wide, and the point inside it is that character.
    const QRect r = text()->characterRect(2);
    EXPECT_EQ(r.topLeft(), view->viewport()->mapToGlobal(view->pointOf(2, 0)));
    EXPECT_EQ(r.size(), QSize(2 * view->charWidth(), view->lineHeight()));
    EXPECT_EQ(text()->offsetAtPoint(r.center()), 2);
    EXPECT_EQ(text()->offsetAtPoint(text()->characterRect(6).center()), 6);
}

TEST_F(EditViewAccessibleTest, TheOutputPageReadsAsReadOnlyText)
{
    CMEditView page(nullptr);
    page.setWindowTitle(QStringLiteral("Find in Files 1"));
    page.notifyPage(0, "Searching for 'x' ...");
    page.notifyPage(12, "a.asm(12): x");
    QAccessibleInterface* i = iface(&page);
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->textInterface(), nullptr);
    EXPECT_TRUE(i->state().readOnly);
    EXPECT_EQ(i->text(QAccessible::Name).toStdString(), "Find in Files 1");
    EXPECT_EQ(i->text(QAccessible::Value).toStdString(), "Searching for 'x' ...\na.asm(12): x");
    page.ClearText();
    EXPECT_EQ(i->text(QAccessible::Value).toStdString(), "");
    EXPECT_EQ(i->textInterface()->characterCount(), 0);
}

}  // namespace
