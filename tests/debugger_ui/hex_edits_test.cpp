// The hexadecimal edit controls through real key events on the offscreen platform: the dialog
// field's character filter, and the memory bar's in-place editor typing in overwrite mode,
// pasting, moving the bar's cursor and refusing every change of a cell without a value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <string>
#include <vector>

#include "debugger/ui/hex_edits.h"
#include "support/qt_app.h"

namespace {

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    const char* text = nullptr;   // typed characters (keyClicks) instead of one key
};

void press(QWidget* w, const Key& k)
{
    // When text is set, key is ignored and only mods still applies, so the Qt::Key_5 beside "5" in
    // a table is never sent.
    if (k.text != nullptr)
        QTest::keyClicks(w, k.text, k.mods);
    else
        QTest::keyClick(w, k.key, k.mods);
}

TEST(HexDigitEdit, TakesOnlyHexDigitsAndBackspace)
{
    struct Case {
        const char* typed;
        const char* result;
    };
    // The filter works character by character and knows no prefix: "0x1F" loses only its x and
    // keeps the leading zero, giving "01F".
    const Case cases[] = {
        {"1aF9", "1aF9"},
        {"xg-1 ", "1"},
        {"0x1F", "01F"},
        {"G", ""},
    };
    for (const Case& c : cases) {
        kvx::CHexDigitEdit edit;
        edit.show();
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text().toStdString(), c.result) << c.typed;
    }
    kvx::CHexDigitEdit edit;
    edit.setText("12");
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text().toStdString(), "1");
    QApplication::clipboard()->setText("zz");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text().toStdString(), "1") << "Ctrl+V types a character it swallows";
}

class RecordingHost : public kvx::HexEditHost {
public:
    void MoveCursor(int direction) override { moves.push_back(direction); }
    void CommitEdit(const std::string& text) override { commits.push_back(text); }
    std::vector<int> moves;
    std::vector<std::string> commits;
};

// gtest builds a new fixture for each test, so recorded calls never carry over between tests, only
// between the cases of one loop.
class HexEditTest : public ::testing::Test {
protected:
    // A two-digit cell showing value, the caret at position caret, the whole value selected
    // when select is set.
    void show(const char* value, int caret, bool select = false, int status = 1)
    {
        edit.digits = 2;
        edit.status = status;
        edit.setText(value);
        edit.setCursorPosition(caret);
        // The selection has to come after setCursorPosition, which would drop it.
        if (select)
            edit.selectAll();
        edit.show();
        edit.setFocus();
    }
    std::string text() const { return edit.text().toStdString(); }

    // Declared before edit, so the host whose address the editor receives is destroyed after it.
    RecordingHost host;
    kvx::CHexEdit edit{&host};
};

TEST_F(HexEditTest, TypingOverwritesAndCommitsTheValue)
{
    struct Case {
        const char* value;
        int caret;
        bool select;
        Key key;
        const char* result;
        std::vector<std::string> commits;
    };
    // A selection does not get replaced as a whole: "1" over the selected "3A" changes the first
    // digit only, giving "1A". With the caret past the value, "7" changes nothing yet "3A" is
    // still committed, whereas refused keys commit nothing. Lower-case "c" is stored as "C", but
    // "B" sent with Shift is refused.
    const Case cases[] = {
        {"3A", 1, false, {Qt::Key_5, Qt::NoModifier, "5"}, "35", {"35"}},
        {"3A", 0, false, {Qt::Key_C, Qt::NoModifier, "c"}, "CA", {"CA"}},
        {"3A", 2, false, {Qt::Key_7, Qt::NoModifier, "7"}, "3A", {"3A"}},  // past the value
        {"3A", 0, true, {Qt::Key_1, Qt::NoModifier, "1"}, "1A", {"1A"}},
        {"3A", 1, false, {Qt::Key_G, Qt::NoModifier, "g"}, "3A", {}},
        {"3A", 1, false, {Qt::Key_B, Qt::ShiftModifier, "B"}, "3A", {}},
        {"3A", 1, false, {Qt::Key_Backspace}, "3A", {}},
        {"3A", 1, false, {Qt::Key_Delete}, "3A", {}},
        {"3A", 1, false, {Qt::Key_5, Qt::NoModifier, "5"}, "35", {"35"}},
    };
    for (const Case& c : cases) {
        // Without this, commits from the previous case would be counted in this one.
        host.commits.clear();
        show(c.value, c.caret, c.select);
        press(&edit, c.key);
        EXPECT_EQ(text(), c.result) << c.value << " at " << c.caret;
        EXPECT_EQ(host.commits, c.commits) << c.value << " at " << c.caret;
    }
}

TEST_F(HexEditTest, PasteKeepsTheDigitCount)
{
    struct Case {
        const char* clip;
        const char* result;
    };
    // Pasting overwrites from the first digit: "x1f" skips the x, "1" leaves the old A in place,
    // and "12345" stops after two digits.
    const Case cases[] = {{"x1f", "1F"}, {"1", "1A"}, {"12345", "12"}};
    for (const Case& c : cases) {
        host.commits.clear();
        QApplication::clipboard()->setText(c.clip);
        show("3A", 0, true);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(text(), c.result) << c.clip;
        // Exactly one commit is expected per paste, not one per digit.
        EXPECT_EQ(host.commits, std::vector<std::string>{c.result}) << c.clip;
    }
}

TEST_F(HexEditTest, ArrowsAndTabMoveTheBarsCursor)
{
    show("3A", 0);
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Down);
    QTest::keyClick(&edit, Qt::Key_Tab);
    QTest::keyClick(&edit, Qt::Key_Tab, Qt::ShiftModifier);
    // The direction codes in the order pressed: up 0, down 1, Tab 3, Shift+Tab 2.
    EXPECT_EQ(host.moves, (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(text(), "3A");
}

TEST_F(HexEditTest, ACellWithoutAValueTakesNothing)
{
    // Status 0 marks the cell as having no value; hex digits that would otherwise be accepted are
    // then refused, typed or pasted.
    show("", 0, false, 0);
    QTest::keyClicks(&edit, "12");
    QApplication::clipboard()->setText("AB");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(host.commits.empty());
}

}  // namespace
