// CMEditView: keys, typing, mouse, wheel, clipboard, drag and drop, bookmarks, the breakpoint
// toggle and the text put at a line.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMessageBox>
#include <QScrollBar>

#include "debugger/editor_breakpoints.h"
#include "debugger/symbol_services.h"
#include "editor/edit_view.h"
#include "editor/editor_messages.h"
#include "editor/markers.h"
#include "platform/codepage.h"
#include "services/shell_services.h"

namespace {

// Clipboard and drag texts: the code page's bytes with CR LF breaks inside the editor, Unicode
// with LF breaks outside.
std::string fromOutside(const QString& text)
{
    std::string bytes = kvx::utf8ToCodePage(text.toStdString());
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // CR LF, a lone CR and a lone LF each become one CR LF: "a\r\n\rb\n" turns into
        // "a\r\n\r\nb\r\n". The LF of a pair is skipped, or it would count as a second break.
        if (bytes[i] == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            out += "\r\n";
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

QString toOutside(const std::string& bytes)
{
    std::string lf;
    lf.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The CR of a pair is dropped and its LF kept, while a lone CR becomes LF, so "a\r\nb\rc"
        // gives "a\nb\nc".
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        lf.push_back(bytes[i] == '\r' ? '\n' : bytes[i]);
    }
    return QString::fromStdString(kvx::codePageToUtf8(lf));
}

// Shared by event(), which claims these keys ahead of shortcuts, and editKey, which moves the
// caret with them; a key added here must also get a case in moveKey.
bool isMovementKey(int key)
{
    switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool CMEditView::event(QEvent* e)
{
    // Qt asks with this event before it fires a shortcut. Accepting it makes the key arrive as a
    // normal KeyPress, so a menu shortcut on the same key does not take it from the editor.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers m = k->modifiers();
        // Ctrl+Shift with a letter is not claimed, matching ctrlShortcut, which refuses Shift.
        const bool ctrlOnly = (m & Qt::ControlModifier) && !(m & Qt::ShiftModifier);
        static const int kCtrlKeys[] = {Qt::Key_A, Qt::Key_C, Qt::Key_F, Qt::Key_H, Qt::Key_V,
                                        Qt::Key_X, Qt::Key_Y, Qt::Key_Z};
        bool mine = isMovementKey(k->key()) || k->key() == Qt::Key_F2 ||
                    k->key() == Qt::Key_Insert || k->key() == Qt::Key_Delete ||
                    k->key() == Qt::Key_Backspace;
        for (int key : kCtrlKeys)
            mine = mine || (ctrlOnly && k->key() == key);
        if (mine) {
            e->accept();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // QWidget's own event handling uses Tab and Backtab to move the focus, so they are handed
        // to keyPressEvent before it sees them.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

bool CMEditView::handleViewKey(QKeyEvent*)
{
    // Nothing is taken here, so keyPressEvent goes on to ctrlShortcut and editKey.
    return false;
}

void CMEditView::keyPressEvent(QKeyEvent* e)
{
    Ide_Hide_Title_Tip();
    m_tipShown = false;
    // The order matters: the Ctrl commands are tried before the editing keys, and text is typed
    // when neither takes the key. editKey returns true for Backspace, Delete and Escape even where
    // they do nothing, which keeps their control characters out of typeText.
    if (handleViewKey(e) || ctrlShortcut(e) || editKey(e))
        return;
    const QString text = e->text();
    if (!text.isEmpty() && !(e->modifiers() & Qt::ControlModifier)) {
        typeText(text);
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void CMEditView::inputMethodEvent(QInputMethodEvent* e)
{
    // Text still being composed is not shown or stored; the document changes when the input method
    // commits.
    if (!e->commitString().isEmpty())
        typeText(e->commitString());
    e->accept();
}

void CMEditView::typeText(const QString& text)
{
    if (!m_engine->editable)
        return;
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, since neither half can be converted alone.
        // The loop then steps over the second half.
        QString one = text.mid(i, text.at(i).isHighSurrogate() ? 2 : 1);
        if (one.size() == 2)
            ++i;
        // The engine is given a line break as "\r", the same as the Return key passes in editKey.
        if (one == QLatin1String("\n"))
            one = QStringLiteral("\r");
        const std::string bytes = kvx::utf8ToCodePage(one.toStdString());
        // Both bytes of a double-byte character go in one call, so the engine is not handed half a
        // character. Other results are typed byte by byte.
        if (bytes.size() == 2 && kvx::isLeadByte(static_cast<unsigned char>(bytes[0]))) {
            m_engine->typeChar(bytes, shift);
        } else {
            for (char b : bytes)
                m_engine->typeChar(std::string_view(&b, 1), shift);
        }
    }
    scrollCaretIntoView();
}

bool CMEditView::ctrlShortcut(QKeyEvent* e)
{
    const Qt::KeyboardModifiers m = e->modifiers();
    // Keys with Ctrl and Shift fall through to editKey, which has its own meanings for them, such
    // as Ctrl+Shift+F2 to clear the bookmarks.
    if (!(m & Qt::ControlModifier) || (m & Qt::ShiftModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_A: selectAll(); return true;
    case Qt::Key_C: copy(); return true;
    case Qt::Key_X: cutSelection(); return true;
    case Qt::Key_V: pasteClipboard(); return true;
    case Qt::Key_Z: undo(); return true;
    case Qt::Key_Y: redo(); return true;
    case Qt::Key_F: runFind(); return true;
    case Qt::Key_H: runReplace(); return true;
    case Qt::Key_Tab: case Qt::Key_F6: emit nextWindowRequested(); return true;
    case Qt::Key_F4: emit closeRequested(); return true;
    default: return false;
    }
}

void CMEditView::moveKey(int key, Qt::KeyboardModifiers mods)
{
    kvx::EditEngine& en = *m_engine;
    const bool ctrl = mods & Qt::ControlModifier;
    // Horizontal moves store the new column in rememberedColumn; the vertical ones leave it alone,
    // so a run of Up or Down across short lines does not replace the column it began from.
    switch (key) {
    case Qt::Key_Left: en.moveLeft(ctrl); en.rememberedColumn = en.caret.column; break;
    case Qt::Key_Right: en.moveRight(ctrl); en.rememberedColumn = en.caret.column; break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int d = key == Qt::Key_Up ? -1 : 1;
        if (!ctrl) {
            en.moveVertical(d);
            break;
        }
        const bool canScroll = d < 0 ? m_topLine > 0 : m_topLine + m_fullRows < en.lineCount();
        if (!canScroll)
            break;
        setTopLine(m_topLine + d);
        if (en.caret.line < m_topLine || en.caret.line >= m_topLine + m_fullRows)
            en.moveVertical(d);
        break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        if (ctrl)
            return;
        // A page is one row less than the full rows, so one line stays in sight: 20 rows move by
        // 19. The floor of 1 keeps the key working in a very low window.
        const int d = (key == Qt::Key_PageUp ? -1 : 1) * std::max(1, m_fullRows - 1);
        setTopLine(m_topLine + d);
        en.moveVertical(d);
        break;
    }
    case Qt::Key_Home: en.home(ctrl); en.rememberedColumn = en.caret.column; break;
    case Qt::Key_End: en.end(ctrl); en.rememberedColumn = en.caret.column; break;
    default: break;
    }
}

bool CMEditView::editKey(QKeyEvent* e)
{
    kvx::EditEngine& en = *m_engine;
    const Qt::KeyboardModifiers m = e->modifiers();
    const bool shift = m & Qt::ShiftModifier;
    const bool ctrl = m & Qt::ControlModifier;
    const int key = e->key();
    if (isMovementKey(key)) {
        // This must come before moveKey: the anchor has to be the caret's place before the move. A
        // selection already on keeps its anchor and is extended.
        if (!shift) {
            en.clearSelection();
        } else if (!en.selectionOn) {
            en.anchor = en.caret;
            en.selectionOn = true;
        }
        moveKey(key, m);
        // A Shift move that selects nothing, as at the start of the text, must not leave
        // selectionOn set, or the next Shift move would skip setting a new anchor.
        if (!en.hasSelection())
            en.selectionOn = false;
        scrollCaretIntoView();
        return true;
    }
    switch (key) {
    case Qt::Key_Shift:
        // Shift alone marks the present caret as the anchor, unless a selection is on whose anchor
        // must be kept.
        if (!en.selectionOn)
            en.anchor = en.caret;
        return true;
    case Qt::Key_Backspace:
        // Shift+Backspace and Backspace in a read-only view do nothing but still count as handled.
        if (!shift && en.editable) {
            en.backspace(ctrl);
            scrollCaretIntoView();
        }
        return true;
    case Qt::Key_Delete:
        if (!en.editable)
            return true;
        if (shift)
            cutSelection();
        else
            en.deleteKey(ctrl);
        scrollCaretIntoView();
        return true;
    case Qt::Key_Insert:
        // Shift is tested first, so Ctrl+Shift+Insert pastes.
        if (shift)
            pasteClipboard();
        else if (ctrl)
            copy();
        else if (en.editable) {
            // The mode is a global rather than a member of the view, so it is not tied to the view
            // where the key was pressed.
            g_OverwriteMode = !g_OverwriteMode;
            viewport()->update();
        }
        return true;
    case Qt::Key_F2:
        // The combination of both modifiers has to be tested before either one alone.
        if (ctrl && shift)
            clearBookmarks();
        else if (ctrl)
            toggleBookmark();
        else if (shift)
            prevBookmark();
        else
            nextBookmark();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // ctrlShortcut has already taken Ctrl+Tab, so this lets Ctrl+Shift+Tab through to the base
        // class instead of typing a tab.
        if (ctrl)
            return false;
        if (en.editable) {
            // Qt reports Shift+Tab as Backtab, often with Shift still set; either form passes true
            // as the shift argument.
            en.typeChar("\t", key == Qt::Key_Backtab || shift);
            scrollCaretIntoView();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (en.editable) {
            en.typeChar("\r", shift);
            scrollCaretIntoView();
        }
        return true;
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

kvx::EditPos CMEditView::positionAt(QPoint pt, bool& inMargin) const
{
    inMargin = pt.x() < m_marginWidth;
    int line = m_topLine + std::max(0, pt.y()) / m_lineHeight;
    // Below the last line the result is that line's end, even for a point in the margin, where
    // inMargin is still true.
    if (line >= m_engine->lineCount()) {
        line = m_engine->lineCount() - 1;
        return {m_engine->line(line)->width, line};
    }
    if (inMargin)
        return {0, line};
    const int column = m_leftColumn + (pt.x() - m_marginWidth) / m_charWidth;
    const EDIT_LINE* l = m_engine->line(line);
    if (column >= l->width)
        return {l->width, line};
    // Going from column to byte and back puts a column that falls inside a tab or a double-byte
    // character on a character boundary, so the caret does not split one.
    const int b = kvx::byteAtColumn(l->text, column, m_engine->tabWidth(), false);
    return {kvx::columnAtByte(l->text, b, m_engine->tabWidth()), line};
}

void CMEditView::placeCaretAt(QPoint pt, bool starting)
{
    bool inMargin = false;
    kvx::EditEngine& en = *m_engine;
    en.caret = positionAt(pt, inMargin);
    en.rememberedColumn = en.caret.column;
    // A press in the margin starts a whole-line selection. Later calls with starting false keep it
    // while the pointer stays in the margin, and moving into the text turns it back to a selection
    // by characters.
    if (inMargin) {
        m_leftColumn = 0;
        if (starting) {
            en.wholeLine = true;
            en.selectionOn = true;
        }
    } else if (!starting) {
        en.wholeLine = false;
    }
    // While dragging, the selection follows the caret: it goes off again when the caret returns to
    // the anchor, except in whole-line mode.
    if (!starting)
        en.selectionOn = en.wholeLine || !(en.anchor == en.caret);
    // Clicking right of a short line can put the caret left of the scrolled view. With the line's
    // end at column 40, left column 60 and 80 visible columns, the left column becomes 40 - 20 =
    // 20.
    if (en.caret.column >= en.line(en.caret.line)->width && m_leftColumn >= en.caret.column)
        m_leftColumn = std::max(0, en.caret.column - m_visibleColumns / 4);
    // A press in the partly visible row below the full ones scrolls by one line to bring that row
    // in.
    if (starting && pt.y() >= m_fullRows * m_lineHeight)
        setTopLine(m_topLine + 1);
    viewport()->setCursor(en.wholeLine ? Qt::ArrowCursor : Qt::IBeamCursor);
    updateScrollBars();
    caretChanged();
}

void CMEditView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (!m_laidOut)
        layoutView();
    kvx::EditEngine& en = *m_engine;
    // Saved before the click moves the caret: a Shift click may use it as its anchor, and
    // startDrag restores it before cutting.
    m_pressCaret = en.caret;
    bool inMargin = false;
    const kvx::EditPos at = positionAt(e->position().toPoint(), inMargin);
    kvx::EditPos s, end;
    en.selectionRange(s, end);
    // The start of the selection counts as inside and its end does not, so a click just after the
    // selected text places the caret normally.
    const bool inside = en.hasSelection() && !inMargin && !(at < s) && at < end;
    if (inside) {
        // The selection is dragged as it stands (anchor to the press caret); a press that
        // drags nothing puts the caret where it was pressed.
        m_dragClick = at;
        // This returns before m_captured is set, so mouse moves after the drag do not extend a
        // selection.
        startDrag();
        return;
    }
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    if (!shift)
        en.clearSelection();
    m_clickStarting = true;
    placeCaretAt(e->position().toPoint(), true);
    m_clickStarting = false;
    if (shift) {
        // With no selection on, Shift+click selects from the caret's place before the click; with
        // one on, its anchor stays and the click moves the other end.
        if (!en.selectionOn && !en.wholeLine)
            en.anchor = m_pressCaret;
        en.selectionOn = !(en.anchor == en.caret) || en.wholeLine;
    } else if (!en.wholeLine) {
        en.anchor = en.caret;
    } else {
        en.anchor = en.caret;
    }
    // From here on mouseMoveEvent extends the selection instead of looking for symbol tips, until
    // the release or a double click.
    m_captured = true;
    viewport()->update();
}

void CMEditView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (!m_captured) {
        viewport()->setCursor(pt.x() < m_marginWidth ? Qt::ArrowCursor : Qt::IBeamCursor);
        if (m_ownLines || (e->modifiers() & Qt::ShiftModifier))
            return;
        bool inMargin = false;
        const kvx::EditPos at = positionAt(pt, inMargin);
        int s = 0, end = 0;
        std::string word;
        if (!inMargin && m_engine->wordAt(at.line, at.column, s, end, word)) {
            const std::string tip = Dbg_Symbol_Tip_Text(word, m_doc->path(), at.line);
            if (!tip.empty()) {
                // The tip is put one and a half line heights below the top of the word's line, at
                // the column where the word ends; with a line height of 16 that is 24 pixels down.
                const QPoint g = viewport()->mapToGlobal(
                    pointOf(end, at.line) + QPoint(0, m_lineHeight * 3 / 2));
                IDE_RECT r{g.x(), g.y(), g.x(), g.y()};
                Ide_Show_Title_Tip(tip, &r);
                m_tipShown = true;
                return;
            }
        }
        Ide_Hide_Title_Tip();
        m_tipShown = false;
        return;
    }
    const int h = viewport()->height();
    const int half = m_lineHeight / 2;
    // Kept for autoScrollTick, which has no mouse event to take the column from.
    m_autoScrollX = pt.x();
    // Scrolling begins within half a line of the top or bottom edge and speeds up more than half a
    // line outside. With line height 16, y = 5 ticks each 150 ms and y = -10 each 30 ms.
    if (pt.y() < half || pt.y() > h - half) {
        m_autoScrollDir = pt.y() < half ? -1 : 1;
        const bool far = pt.y() < -half || pt.y() > h + half;
        const int interval = far ? 30 : 150;
        // Restarting on each move would put off the next tick for as long as the mouse keeps
        // moving, so the timer is started again just for a new interval.
        if (!m_autoScroll.isActive() || m_autoScroll.interval() != interval)
            m_autoScroll.start(interval);
        return;
    }
    m_autoScroll.stop();
    placeCaretAt(pt, false);
}

void CMEditView::autoScrollTick()
{
    // The view scrolls first, then the caret is placed on the row at the edge being scrolled to,
    // so the selection grows with no mouse movement.
    setTopLine(m_topLine + m_autoScrollDir);
    const int row = m_autoScrollDir < 0 ? 0 : m_fullRows;
    placeCaretAt(QPoint(m_autoScrollX, row * m_lineHeight), false);
}

void CMEditView::mouseReleaseEvent(QMouseEvent* e)
{
    m_captured = false;
    // A timer left running would go on scrolling and extending the selection after the button is
    // up.
    m_autoScroll.stop();
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void CMEditView::mouseDoubleClickEvent(QMouseEvent* e)
{
    m_captured = false;
    m_autoScroll.stop();
    kvx::EditEngine& en = *m_engine;
    if (m_ownLines) {
        bool inMargin = false;
        const kvx::EditPos at = positionAt(e->position().toPoint(), inMargin);
        en.caret = at;
        const int number = en.line(at.line)->number;
        // In these views a line may carry a number to jump to; 0 means it has none, and then just
        // the caret moves.
        if (number != 0) {
            if (jumpHook)
                jumpHook(number);
            en.caret = {0, at.line};
            currentMessageLine = at.line;
        }
        viewport()->update();
        return;
    }
    // The first press of a double click in the margin has already begun a whole-line selection,
    // which is left as it is.
    if (en.wholeLine)
        return;
    placeCaretAt(e->position().toPoint(), false);
    int s = 0, end = 0;
    std::string word;
    if (en.wordAt(en.caret.line, en.caret.column, s, end, word)) {
        // The anchor goes to the word's start and the caret to its end, so a following Shift move
        // extends from the word's end.
        en.anchor = {s, en.caret.line};
        en.caret = {end, en.caret.line};
        en.selectionOn = true;
        scrollCaretIntoView();
    }
}

void CMEditView::wheelEvent(QWheelEvent* e)
{
    // Ignoring the event passes it on to the parent widget.
    if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        e->ignore();
        return;
    }
    // One wheel notch is 120 units. The division drops the rest, so 240 gives 2 steps and a delta
    // under 120 gives none.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0)
        return;
    setTopLine(m_topLine - steps * QApplication::wheelScrollLines());
    caretChanged();
}

void CMEditView::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    m_blink.start();
    // The caret is shown at once on gaining the focus instead of waiting for the next blink.
    m_caretBlink = true;
    caretChanged();
}

void CMEditView::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    m_blink.stop();
    viewport()->update();
}

// Drag and drop.

namespace {

CMEditView::DragRunner& dragRunner()
{
    // One runner is shared by all views. While it is empty, startDrag uses QDrag::exec.
    static CMEditView::DragRunner runner;
    return runner;
}

}  // namespace

void CMEditView::setDragRunner(DragRunner runner)
{
    dragRunner() = std::move(runner);
}

void CMEditView::startDrag()
{
    std::string text;
    if (!m_engine->copyText(text))
        return;
    auto* mime = new QMimeData;
    mime->setText(toOutside(text));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Set before the drag runs because the drag events of this same view arrive during it and use
    // the flag to tell their own text from another's.
    m_ownDrag = true;
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    Qt::DropAction result = Qt::IgnoreAction;
    if (dragRunner()) {
        result = dragRunner()(*drag, actions);
        // QDrag::exec disposes of the drag object itself; a runner in its place does not imply
        // that, so it is deleted here.
        drag->deleteLater();
    } else {
        result = drag->exec(actions, Qt::MoveAction);
    }
    // No drop took place, as after a plain click on the selection: the selection goes and the
    // caret moves to the clicked place.
    if (result == Qt::IgnoreAction) {
        m_engine->clearSelection();
        m_engine->caret = m_dragClick;
    } else if (result == Qt::MoveAction && m_ownDrag && m_engine->editable) {
        // dropEvent clears m_ownDrag when it moves text within this view, so this cut is reached
        // when another target took the text. The caret goes back to its place at the press, so
        // that anchor and caret span the dragged selection again.
        m_engine->caret = m_pressCaret;
        m_engine->cut();
    }
    m_ownDrag = false;
    scrollCaretIntoView();
}

void CMEditView::dragEnterEvent(QDragEnterEvent* e)
{
    if (!m_engine->editable || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    m_dragOver = true;
    // A drag from elsewhere may move the caret over this view; dragLeaveEvent puts it back from
    // here.
    if (!m_ownDrag)
        m_savedCaret = m_engine->caret;
    e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
}

void CMEditView::dragMoveEvent(QDragMoveEvent* e)
{
    bool inMargin = false;
    m_dropPos = positionAt(e->position().toPoint(), inMargin);
    kvx::EditPos s, end;
    m_engine->selectionRange(s, end);
    // Text may not be dropped inside itself. The end of the selection is outside it, so a drop
    // right behind the text is allowed.
    m_dropAllowed = !(m_ownDrag && m_engine->hasSelection() && !(m_dropPos < s) && m_dropPos < end);
    if (m_dropAllowed) {
        e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
    viewport()->update();
}

void CMEditView::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dragOver = false;
    if (!m_ownDrag)
        m_engine->caret = m_savedCaret;
    viewport()->update();
}

void CMEditView::dropEvent(QDropEvent* e)
{
    m_dragOver = false;
    kvx::EditEngine& en = *m_engine;
    bool inMargin = false;
    m_dropPos = positionAt(e->position().toPoint(), inMargin);
    const std::string text = fromOutside(e->mimeData()->text());
    kvx::EditPos s, end;
    en.selectionRange(s, end);
    // A drag within this view moves the text unless Ctrl is held or, with Ctrl, the drop action
    // still says move.
    const bool ownMove = m_ownDrag && en.hasSelection() &&
                         (e->dropAction() == Qt::MoveAction ||
                          !(e->modifiers() & Qt::ControlModifier));
    if ((m_ownDrag && en.hasSelection() && !(m_dropPos < s) && m_dropPos < end) || text.empty()) {
        e->ignore();
        return;
    }
    kvx::EditPos d = m_dropPos;
    if (ownMove) {
        // The dragged text is taken out before it is inserted again, so a drop position behind it
        // has to be corrected for the gap.
        en.caret = s;
        en.anchor = end;
        en.selectionText(true);
        if (!(d < end)) {
            if (d.line == end.line)
                d = {s.column + (d.column - end.column), s.line};
            else
                d.line -= end.line - s.line;
        }
        en.caret = d;
        en.anchor = d;
        // The place the text came from is written into the current undo record before record() is
        // called for the move; by now the caret already stands at the drop point.
        UNDO_RECORD& r = m_doc->undoRing[static_cast<std::size_t>(m_doc->undoCurrent)];
        r.positions = {static_cast<unsigned>(s.column), static_cast<unsigned>(s.line)};
        en.record(kUndoMove, text);
        // startDrag tests this flag when the drag returns; left set, it would cut again although
        // the text has already been moved.
        m_ownDrag = false;
    } else {
        // Reached for text from elsewhere and for a copy within this view; the old selection is
        // dropped, not replaced, and the text goes in at the drop point.
        en.clearSelection();
        en.caret = d;
        en.anchor = d;
        en.record(kUndoReplace, text);
    }
    en.insertBlock(text);
    en.selectionOn = true;
    // Copy with Ctrl held, else move: a move from another view lets that view cut its text.
    e->setDropAction(ownMove || !(e->modifiers() & Qt::ControlModifier) ? Qt::MoveAction
                                                                        : Qt::CopyAction);
    e->accept();
    setFocus();
    scrollCaretIntoView();
}

// Commands.

void CMEditView::copy()
{
    std::string text;
    // When copyText yields nothing the clipboard keeps its contents.
    if (m_engine->copyText(text))
        QApplication::clipboard()->setText(toOutside(text));
}

void CMEditView::cutSelection()
{
    if (!m_engine->editable || !m_engine->hasSelection())
        return;
    m_engine->cut();
    // The text for the clipboard is read from the engine's scratch after cut(), so no other engine
    // call should come between the two.
    QApplication::clipboard()->setText(toOutside(m_engine->scratch));
    scrollCaretIntoView();
}

void CMEditView::pasteClipboard()
{
    const QString text = QApplication::clipboard()->text();
    // A clipboard without text gives an empty string, and the paste then leaves the document and
    // the selection alone.
    if (!m_engine->editable || text.isEmpty())
        return;
    m_engine->paste(fromOutside(text));
    scrollCaretIntoView();
}

void CMEditView::selectAll()
{
    m_engine->selectAll();
    scrollCaretIntoView();
}

void CMEditView::undo()
{
    if (m_engine->undo())
        scrollCaretIntoView();
}

void CMEditView::redo()
{
    if (m_engine->redo())
        scrollCaretIntoView();
}

void CMEditView::toggleBookmark()
{
    // Flips the bookmark bit and leaves the line's other state bits as they are.
    m_engine->caretLine()->state ^= kLineBookmark;
    viewport()->update();
}

void CMEditView::clearBookmarks()
{
    for (EDIT_LINE* line : m_doc->lines)
        line->state &= ~kLineBookmark;
    viewport()->update();
}

void CMEditView::nextBookmark()
{
    const int n = m_engine->lineCount();
    const int from = m_engine->caret.line;
    for (int k = 1; k <= n; ++k) {
        const int i = (from + k) % n;
        if (m_engine->line(i)->state & kLineBookmark) {
            CentreOnLine(i);
            return;
        }
    }
}

void CMEditView::prevBookmark()
{
    const int n = m_engine->lineCount();
    // With the caret past column 0 its own line is tried first; at column 0 the search starts one
    // line up, so that repeated calls from a line's start do not stop on the same line.
    const int from = m_engine->caret.column > 0 ? m_engine->caret.line : m_engine->caret.line - 1;
    for (int k = 0; k < n; ++k) {
        // The remainder of a negative number is negative in C++, so n is added: from -1 with 5
        // lines gives (-1 + 5) % 5 = 4, the last line. With no lines the loop does not run and
        // nothing is divided by 0.
        const int i = ((from - k) % n + n) % n;
        if (m_engine->line(i)->state & kLineBookmark) {
            CentreOnLine(i);
            return;
        }
    }
}

void CMEditView::PutTextAtLine(int line, const std::string& text, int mode)
{
    m_engine->putTextAtLine(line, text, mode);
    scrollCaretIntoView();
}

void CMEditView::ToggleBreakpoint()
{
    EDIT_LINE* line = m_engine->caretLine();
    int number = Edit_Line_Marker(line, 3);
    // The debugger side counts lines from 1, hence the + 1. number goes in as the line's present
    // marker and, when the result is 0, is what gets written as the new mark; result 1 clears the
    // mark, and 2 and 3 leave it and show a message.
    const int result = Dbg_Toggle_Breakpoint(m_doc->path().c_str(), m_engine->caret.line + 1,
                                             &number, m_doc->isModified() ? 1 : 0);
    // The line's mark is the breakpoint's number, its table index + 1, as the re-marking from
    // the table writes it.
    if (result == 0)
        Edit_Set_Line_Marker(line, static_cast<std::uint32_t>(number), 0xFF00, 8);
    else if (result == 1)
        Edit_Set_Line_Marker(line, 0, 0xFF00, 8);
    else if (result == 2)
        kvx::editorMessage(this, "Too much breakpoints !!!", MB_ICONWARNING);
    else if (result == 3)
        kvx::editorMessage(this, "Can't break here !!!", MB_ICONWARNING);
    viewport()->update();
}
