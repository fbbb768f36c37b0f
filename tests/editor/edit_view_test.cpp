// The source view through real key and mouse events: typing and its undo steps, selection by
// keyboard and mouse, clipboard, undo and redo across the ring's wrap, bookmarks, overwrite
// mode, markers after edits, double-byte caret movement and typing, drag and drop.
#include "editor/asm_view.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "editor/editor_messages.h"
#include "editor/markers.h"
#include "support/editor_fixture.h"
#include "support/editor_view_fixture.h"
#include "support/qt_app.h"

namespace {

// Tests open bytes as a file, send key events to the view and mouse events to its viewport, and
// then compare the document's lines with the engine's caret and selection. The same document is
// often saved and read back to check the bytes. Overwrite mode and the code page are global, so a
// test that depends on one sets it before it types.
class EditViewTest : public kvxtest::EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        // The mode is a global that outlives a test. Without this, a test that stopped between its
        // two Insert presses would leave the next one overwriting.
        g_OverwriteMode = 0;
    }
    // Opens bytes as a file in a shown, focused view.
    void open(const std::string& bytes, const std::string& name = "v.asm")
    {
        openView(bytes, name, 640, 400);
    }
    QWidget* vp() const { return view->viewport(); }
    QPoint cell(int column, int line) const
    {
        // A quarter of the way into the cell and halfway down the row. The point is nearer to the
        // cell's left edge, so rounding to the closest column boundary also gives this column.
        return view->pointOf(column, line) + QPoint(view->charWidth() / 4, view->lineHeight() / 2);
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(view.get(), static_cast<Qt::Key>(k), m);
    }
    std::string selected()
    {
        // Lines in this text are joined with "\r\n", whereas the clipboard text read through Qt
        // has "\n".
        std::string text;
        view->engine().copyText(text);
        return text;
    }
    kvx::EditPos caret() const { return view->engine().caret; }
};

TEST_F(EditViewTest, TypingMergesIntoOneStepUntilTheCaretMoves)
{
    open("x");
    QTest::keyClicks(view.get(), "abc");
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"abcx"});
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(doc->title(), "v.asm *");
    // One undo takes back all three letters, and as that is the state the file was opened in, the
    // title loses its star as well.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"x"});
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(doc->title(), "v.asm");
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"abcx"});

    // Left ends the typing step, so "ab", "c" and the tab are three steps. "abcxab" becomes
    // "abcxacb" and then "abcxac\tb"; two undos remove the tab and the "c", and the third removes
    // "ab".
    key(Qt::Key_End);
    QTest::keyClicks(view.get(), "ab");
    key(Qt::Key_Left);
    QTest::keyClicks(view.get(), "c");
    key(Qt::Key_Tab);
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"abcxac\tb"});
    key(Qt::Key_Z, Qt::ControlModifier, 2);
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"abcxab"});
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"abcx"});
}

TEST_F(EditViewTest, EnterSplitsAndUndoJoinsAndTypingAfterASaveMarksTheDocumentModified)
{
    open("hello world");
    key(Qt::Key_Right, Qt::NoModifier, 5);
    key(Qt::Key_Return);
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"hello", " world"}));
    EXPECT_EQ(caret(), (kvx::EditPos{0, 1}));
    QTest::keyClicks(view.get(), "ab");
    ASSERT_TRUE(doc->OnSaveDocument(doc->path()));
    EXPECT_FALSE(doc->isModified());
    // The caret has not moved since "ab", yet the save must end that typing step. If "c" merged
    // into it, one undo would skip past the saved text "ab world".
    QTest::keyClicks(view.get(), "c");
    EXPECT_TRUE(doc->isModified());
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"hello", "ab world"}));
    EXPECT_FALSE(doc->isModified());
    // These undo "ab" and the line split. The document is now older than the saved file, which
    // counts as modified too.
    key(Qt::Key_Z, Qt::ControlModifier, 2);
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"hello world"});
    EXPECT_TRUE(doc->isModified());
}

TEST_F(EditViewTest, KeyboardSelectionCopyCutAndPaste)
{
    open("alpha beta\r\ngamma");
    // A word step runs to the start of the next word, so the space is selected too and the caret
    // stands at column 6.
    key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(selected(), "alpha ");
    // Column 6 lies past the end of "gamma", which has five characters, so the selection stops at
    // the line's end.
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), "alpha beta\r\ngamma");
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "alpha beta\ngamma");
    key(Qt::Key_X, Qt::ControlModifier);
    // A document emptied by a cut still has one line, which is empty.
    EXPECT_EQ(texts(*doc), std::vector<std::string>{""});
    QApplication::clipboard()->setText("one\ntwo");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"one", "two"}));
    // The paste over the empty line and the cut are one step each.
    key(Qt::Key_Z, Qt::ControlModifier, 2);
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"alpha beta", "gamma"}));
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_A, Qt::ControlModifier);
    // Select All takes in a line break after the last line, although the opened bytes had none
    // there.
    EXPECT_EQ(selected(), "alpha beta\r\ngamma\r\n");
}

TEST_F(EditViewTest, MouseSelectsByDraggingAndByTheMargin)
{
    open("first line\r\nsecond line\r\nthird");
    QTest::mousePress(vp(), Qt::LeftButton, Qt::NoModifier, cell(2, 0));
    QTest::mouseMove(vp(), cell(3, 1));
    QTest::mouseRelease(vp(), Qt::LeftButton, Qt::NoModifier, cell(3, 1));
    EXPECT_EQ(selected(), "rst line\r\nsec");
    // Shift+click moves only the caret end. The anchor stays at column 2 of the first line, where
    // the drag began.
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ShiftModifier, cell(5, 2));
    EXPECT_EQ(selected(), "rst line\r\nsecond line\r\nthird");
    // Two pixels from the left is in the margin, and one and a half line heights down is the
    // middle of the second row. The whole line is selected with its break.
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::NoModifier, QPoint(2, view->lineHeight() * 3 / 2));
    EXPECT_EQ(selected(), "second line\r\n");
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::NoModifier, cell(0, 2));
    // Column 8 is the "i" of "line", which spans columns 7 to 10.
    QTest::mouseDClick(vp(), Qt::LeftButton, Qt::NoModifier, cell(8, 1));
    EXPECT_EQ(selected(), "line");
}

TEST_F(EditViewTest, UndoAndRedoAcrossTheRingsWrap)
{
    open("");
    for (int i = 0; i < 1100; ++i)
        key(Qt::Key_Tab);   // each tab is a step of its own
    ASSERT_EQ(doc->lines[0]->text.size(), 1100u);
    int undone = 0;
    while (view->engine().canUndo()) {
        key(Qt::Key_Z, Qt::ControlModifier);
        ++undone;
    }
    // The ring keeps the latest 1023 steps. Of the 1100 tabs the oldest 77 can no longer be
    // undone, so 1100 - 1023 = 77 characters remain.
    EXPECT_EQ(undone, 1023);
    EXPECT_EQ(doc->lines[0]->text.size(), 77u);
    EXPECT_TRUE(doc->isModified());   // the saved point was lost
    // An undo with nothing left to undo must change nothing.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->lines[0]->text.size(), 77u);
    for (int i = 0; i < 1023; ++i)
        key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(doc->lines[0]->text.size(), 1100u);
    EXPECT_FALSE(view->engine().canRedo());
    // The saved state was the empty line, which no undo or redo can reach any more, so the
    // document stays modified even at the end of the ring.
    EXPECT_TRUE(doc->isModified());
}

TEST_F(EditViewTest, BookmarksToggleJumpAndClear)
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    open(text);
    key(Qt::Key_Down, Qt::NoModifier, 10);
    key(Qt::Key_F2, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::NoModifier, 40);
    key(Qt::Key_F2, Qt::ControlModifier);
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_F2);
    EXPECT_EQ(caret().line, 10);
    key(Qt::Key_F2);
    EXPECT_EQ(caret().line, 50);
    key(Qt::Key_F2);
    EXPECT_EQ(caret().line, 10);   // wrapped
    // Going backwards from the first bookmark wraps to the last one.
    key(Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(caret().line, 50);
    key(Qt::Key_F2, Qt::ShiftModifier | Qt::ControlModifier);
    for (const EDIT_LINE* l : doc->lines)
        EXPECT_EQ(l->state & kLineBookmark, 0u);
}

TEST_F(EditViewTest, OverwriteModeReplacesOneCharacterAndAppendsAtTheEnd)
{
    kvx::setSystemCodePage(kvx::kCodePageGbk);
    open("ab\xd6\xd0z");
    key(Qt::Key_Insert);
    EXPECT_EQ(g_OverwriteMode, 1);
    QTest::keyClicks(view.get(), "X");
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"Xb\xd6\xd0z"});
    // The caret moves from column 1 to column 2, just before the double-byte character.
    key(Qt::Key_Right);
    QTest::keyClicks(view.get(), "Y");   // over a double-byte character: both bytes go
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"XbYz"});
    key(Qt::Key_End);
    QTest::keyClicks(view.get(), "!");
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"XbYz!"});
    // One undo removes the "!" and the next takes back the "Y". That second one brings back both
    // replaced bytes, so an overwrite's removal and insertion form a single step.
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"Xb\xd6\xd0z"});
    key(Qt::Key_Insert);
    EXPECT_EQ(g_OverwriteMode, 0);
}

TEST_F(EditViewTest, MarkersFollowTheirLinesThroughEdits)
{
    const std::string path = write("m.asm", "l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\n");
    // Messages count lines from 1 and are recorded before the file is opened, so opening it under
    // the same path has to attach them to its lines.
    Edit_Add_Build_Message(path.c_str(), 3);
    Edit_Add_Build_Message(path.c_str(), 8);
    open(read(path), "m.asm");
    key(Qt::Key_Down, Qt::NoModifier, 2);
    key(Qt::Key_Return);   // at column 0: the new line goes above, the mark stays with "l3"
    EXPECT_NE(Edit_Line_Marker(doc->lines[3], 99), -1);
    EXPECT_NE(doc->lines[3]->state & kLineSlotMask, 0u);
    EXPECT_EQ(doc->lines[3]->text, "l3");
    // From the middle of line 5 to the middle of line 8: line 8's content keeps its mark.
    view->GotoLine(6);
    key(Qt::Key_Right);
    key(Qt::Key_Down, Qt::ShiftModifier, 3);
    key(Qt::Key_Delete);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_EQ(g_BuildMessageMarks.entry(0).line, 4);
    EXPECT_EQ(g_BuildMessageMarks.entry(1).line, 6);
    EXPECT_EQ(doc->lines[5]->text, "l8");
}

TEST_F(EditViewTest, DoubleByteCaretNeverLandsInsideACharacter)
{
    struct Sample {
        int codePage;
        std::string bytes;
        const char* typed;      // UTF-8 text typed
        std::string typedBytes;
    };
    const Sample samples[] = {
        {kvx::kCodePageGbk, "\xd6\xd0\xce\xc4;x\r\nab\r\n", "\xe4\xb8\xad", "\xd6\xd0"},
        {kvx::kCodePageBig5, "\xa4\xa4\xa4\xe5;x\r\nab\r\n", "\xe4\xb8\xad", "\xa4\xa4"},
    };
    for (const Sample& s : samples) {
        kvx::setSystemCodePage(s.codePage);
        open(s.bytes, "dbcs.asm");
        // Each of the first two characters takes two bytes and two columns, so one key press moves
        // the caret by 2.
        key(Qt::Key_Right);
        EXPECT_EQ(caret().column, 2);
        key(Qt::Key_Right);
        EXPECT_EQ(caret().column, 4);
        key(Qt::Key_Left);
        EXPECT_EQ(caret().column, 2);
        key(Qt::Key_Down);
        key(Qt::Key_Up);
        EXPECT_EQ(caret().column, 2);
        // Column 3 is the second half of the character that starts at column 2.
        QTest::mouseClick(vp(), Qt::LeftButton, Qt::NoModifier, cell(3, 0));
        EXPECT_EQ(caret().column, 2);   // start-aligned
        // Typed Unicode goes in as the code page's bytes; the untouched line saves as read.
        key(Qt::Key_Down);
        key(Qt::Key_End);
        // The event is built by hand because the character has no key code of its own. The view
        // must take it from the event's text and convert it to the current code page.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                        QString::fromUtf8(s.typed));
        QApplication::sendEvent(view.get(), &typed);
        EXPECT_EQ(doc->lines[1]->text, "ab" + s.typedBytes);
        ASSERT_TRUE(doc->OnSaveDocument(doc->path()));
        const std::string saved = read(doc->path());
        // The first line must come back byte for byte. The expected file has no break after its
        // last line, though the opened bytes ended in one.
        EXPECT_EQ(saved, s.bytes.substr(0, s.bytes.find("\r\n") + 2) + "ab" + s.typedBytes);
        // One Backspace removes both bytes of the character.
        key(Qt::Key_Backspace);
        EXPECT_EQ(doc->lines[1]->text, "ab");
        view.reset();
    }
}

TEST_F(EditViewTest, ShiftTabHomeAndCtrlPageDown)
{
    open("\t\t  word");
    key(Qt::Key_End);
    // The two tabs reach column 16, the spaces fill 16 and 17, and "word" ends at column 22. Three
    // steps left of that is 19.
    key(Qt::Key_Left, Qt::NoModifier, 3);   // column 19
    // Shift+Tab without a selection moves the caret back to the previous tab stop and leaves the
    // text alone.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(caret().column, 16);
    EXPECT_EQ(texts(*doc), std::vector<std::string>{"\t\t  word"});
    // Home goes first to the line's first non-blank character, and from there to column 0.
    key(Qt::Key_Home);
    EXPECT_EQ(caret().column, 18);
    key(Qt::Key_Home);
    EXPECT_EQ(caret().column, 0);
    key(Qt::Key_PageDown, Qt::ControlModifier);
    // With a single line there is no further page to go to, and the caret stays where it was.
    EXPECT_EQ(caret(), (kvx::EditPos{0, 0}));
}

TEST_F(EditViewTest, ResizingLaysTheViewOutAgainAndLongLinesPaintToTheEdge)
{
    open(std::string(300, 'w'));
    const int before = view->fullColumns();
    view->resize(1200, 400);
    QApplication::processEvents();
    EXPECT_GT(view->fullColumns(), before + 50);
    const QImage image = view->render();
    // The middle of the first row, where the strokes of the letters cross. The scan leaves out the
    // last five pixels at the right edge.
    const int y = view->lineHeight() / 2;
    bool inkNearRightEdge = false;
    for (int x = image.width() - 40; x < image.width() - 5; ++x)
        inkNearRightEdge = inkNearRightEdge || image.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(inkNearRightEdge);
}

TEST_F(EditViewTest, BadInputIsShownFaithfullyAndNeverChangesTheFile)
{
    std::string binary;
    // 37 is odd, so every run of 256 steps yields each byte value once. The data therefore has
    // NULs, lone CR and LF bytes, and bytes that form no valid character.
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>((i * 37) & 0xFF));
    const std::string cases[] = {
        std::string("nul\0in\0line\r\n", 14),
        binary,
        std::string(10 * 1024 * 1024, 'z'),
    };
    for (const std::string& bytes : cases) {
        open(bytes, "bad.bin");
        key(Qt::Key_End);                       // far right on the first line
        key(Qt::Key_End, Qt::ControlModifier);  // and the last line
        view->viewport()->repaint();
        EXPECT_FALSE(view->render().isNull());
        // Horizontal scrolling has an upper limit, even with the caret at the end of a line of ten
        // million characters.
        EXPECT_LE(view->leftColumn(), 1024);
        EXPECT_FALSE(doc->isModified());
        // The view works on the document and so goes first. With both gone, the comparison also
        // covers anything that closing them might have written.
        view.reset();
        doc.reset();
        EXPECT_EQ(read(file("bad.bin")), bytes);
    }
    // A NUL byte is drawn as a visible picture, not dropped.
    open(std::string("a\0b", 3), "nul.asm");
    // The explicit length keeps the NUL inside the string. It takes up one column like the letters
    // around it.
    EXPECT_EQ(doc->lines[0]->width, 3);
    key(Qt::Key_End);
    EXPECT_EQ(caret().column, 3);
}

TEST_F(EditViewTest, F9OnALineWithoutCodeSaysSo)
{
    open("nop");
    g_ProjectChangeCount = 0;   // the build is current, and it has no code on this file's line
    key(Qt::Key_F9);
    // Set before the checks, so that later tests do not find the global still at 0.
    g_ProjectChangeCount = 1;
    EXPECT_EQ(viewMessages, std::vector<std::string>{"Can't break here !!!"});
    EXPECT_EQ(Edit_Line_Marker(doc->lines[0], 3), 0);
}

// The offscreen platform runs no drag loop of its own, so the drag is carried by the events a
// drag sends to the view: enter, move, drop.
void dragTo(QWidget* target, QPoint to, const QString& text, Qt::KeyboardModifiers mods)
{
    // The events hold only a pointer to this data, so it has to live until the drop has been
    // handled. sendEvent returns after the handling, which makes a local enough.
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(to, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(to, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(to, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &drop);
}

TEST_F(EditViewTest, DroppedTextIsInsertedSelectedAndUndoneInOneStep)
{
    open("move THIS here\r\nnext");
    // Column 4 is the end of "next", so "A" joins that line and "B" starts a new one.
    dragTo(vp(), cell(4, 1), QStringLiteral("A\nB"), Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"move THIS here", "nextA", "B"}));
    EXPECT_EQ(selected(), "A\r\nB");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"move THIS here", "next"}));
    // A drop into the view's own selection while it drags it is refused (tested through the
    // press that starts the drag inside the selection: nothing changes).
    view->engine().anchor = {5, 0};
    view->engine().caret = {9, 0};
    view->engine().selectionOn = true;
    QTest::mousePress(vp(), Qt::LeftButton, Qt::NoModifier, cell(6, 0));
    QTest::mouseRelease(vp(), Qt::LeftButton, Qt::NoModifier, cell(6, 0));
    EXPECT_EQ(texts(*doc), (std::vector<std::string>{"move THIS here", "next"}));
}

// A drag the view starts from its own selection: the press inside the selection starts it,
// and the drag's events go where the user lets go (this view, or another one).
TEST_F(EditViewTest, DraggingTheSelectionMovesOrCopiesItInOneUndoStep)
{
    struct Case {
        const char* what;
        int column, line;              // where the text is let go
        Qt::KeyboardModifiers mods;    // Ctrl copies
        bool otherView;
        std::vector<std::string> after;
        std::vector<std::string> otherAfter;
    };
    const std::vector<std::string> before{"move THIS here", "next"};
    // Drop columns count with the dragged text still in place. Column 14 is the end of "move THIS
    // here"; once the five characters of "THIS " are gone, the insertion point must shift to 9,
    // which gives "move hereTHIS ".
    const Case cases[] = {
        {"down a line", 4, 1, Qt::NoModifier, false, {"move here", "nextTHIS "}, {}},
        {"right on its own line", 14, 0, Qt::NoModifier, false, {"move hereTHIS ", "next"}, {}},
        {"to the line start", 0, 0, Qt::NoModifier, false, {"THIS move here", "next"}, {}},
        {"copied with Ctrl", 4, 1, Qt::ControlModifier, false,
         {"move THIS here", "nextTHIS "}, {}},
        {"into another view", 0, 0, Qt::NoModifier, true, {"move here", "next"},
         {"THIS other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open("move THIS here\r\nnext");
        // Declared before its view, so that it is destroyed after it.
        CMEditDoc otherDoc;
        ASSERT_TRUE(otherDoc.OnOpenDocument(write("other.asm", "other")));
        CAsmView other(&otherDoc);
        other.resize(300, 200);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        QWidget* target = c.otherView ? other.viewport() : vp();
        const QPoint to = c.otherView ? other.pointOf(c.column, c.line) + QPoint(2, 4)
                                      : cell(c.column, c.line);
        // Takes the place of the platform's drag loop: it delivers enter, move and drop to the
        // target and returns the action the drop accepted. From that answer the source view learns
        // whether the text was moved, copied or refused.
        CMEditView::setDragRunner([&](QDrag& drag, Qt::DropActions actions) {
            QDragEnterEvent enter(to, actions, drag.mimeData(), Qt::LeftButton,
                                  c.mods);
            QApplication::sendEvent(target, &enter);
            QDragMoveEvent move(to, actions, drag.mimeData(), Qt::LeftButton,
                                c.mods);
            QApplication::sendEvent(target, &move);
            QDropEvent drop(to, actions, drag.mimeData(), Qt::LeftButton, c.mods);
            QApplication::sendEvent(target, &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        });
        QTest::mouseClick(vp(), Qt::LeftButton, Qt::NoModifier, cell(5, 0));
        // From column 5 to column 10, which takes in the space after the word.
        key(Qt::Key_Right, Qt::ShiftModifier, 5);
        ASSERT_EQ(selected(), "THIS ");
        // The drag ends with the button's release, which the drag itself takes.
        QTest::mousePress(vp(), Qt::LeftButton, Qt::NoModifier, cell(7, 0));
        // The runner refers to this pass's locals, so it must be removed before they go out of
        // scope.
        CMEditView::setDragRunner({});
        EXPECT_EQ(texts(*doc), c.after);
        if (c.otherView) {
            EXPECT_EQ(texts(otherDoc), c.otherAfter);
            // The undo checks below look at one document only, and this case changed two.
            continue;
        }
        EXPECT_EQ(selected(), "THIS ");
        // The other window was shown later and may have taken the focus.
        view->setFocus();
        // A move removes text in one place and inserts it in another, and a single undo must
        // reverse both.
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(texts(*doc), before);
        key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(texts(*doc), c.after);
    }
}

TEST_F(EditViewTest, ColouredSourceLooksRight)
{
    open("; sample\r\nCOUNT   EQU 0x1F     ; counter\r\n        INCLUDE \"lib.inc\"\r\n"
         "start:  MOV A,#0FFH\r\n        DW 123, 0FF /* open\r\n  still */ DW 5\r\n"
         "//{{TARVO_CODE_OPTION\r\n  EQU 7 ; grey\r\n//}}TARVO_CODE_OPTION\r\n");
    // Selects "MOV A," on the fourth line. The selection and the bookmark are written straight
    // into the state, which is why a repaint is requested below.
    view->engine().anchor = {8, 3};
    view->engine().caret = {14, 3};
    view->engine().selectionOn = true;
    doc->lines[1]->state |= kLineBookmark;
    view->viewport()->update();
    QApplication::processEvents();
    const QImage image = view->grab().toImage();
    const std::string screens = std::string(KVX_BIN_DIR) + "/../screens";
    std::filesystem::create_directories(screens);
    ASSERT_TRUE(image.save(QString::fromStdString(screens + "/editor_colours.png")));
    // Keywords are blue, comments green, strings red, numbers gold: look for each colour.
    auto has = [&image](QRgb c) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                    return true;
        return false;
    };
    EXPECT_TRUE(has(qRgb(0, 0, 255)));
    EXPECT_TRUE(has(qRgb(0, 128, 0)));
    EXPECT_TRUE(has(qRgb(255, 0, 0)));
    EXPECT_TRUE(has(qRgb(192, 128, 0)));
    EXPECT_TRUE(has(qRgb(128, 128, 128)));
    EXPECT_TRUE(has(qRgb(240, 240, 240)));
}

}  // namespace
