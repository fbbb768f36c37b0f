// The accessible text interface of CMEditView. Offsets count the characters of the document's
// text as Unicode, its lines joined by "\n"; a double-byte character of the code page is one
// character, a tab one character (though it spans columns on the screen).
#include "editor/edit_view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "editor/edit_view.h"
#include "platform/codepage.h"

namespace {

// One line's characters: the text and the byte where each character begins (one entry past the
// last for the line's end).
struct LineChars {
    // Stored as UTF-16, so a character that converts to a surrogate pair takes two places here,
    // and offsets count both.
    QString text;
    // Runs parallel to text with one extra entry, so its size is text.size() + 1 and it is never
    // empty. For "a", one double-byte character and "b" the entries are 0, 1, 3, 4.
    std::vector<int> bytes;
};

LineChars lineChars(const std::string& b)
{
    LineChars out;
    // Bytes below 0x80 stand for the same character in Latin-1, so a plain line has equal byte and
    // character indexes and needs no conversion.
    const bool plain = std::all_of(b.begin(), b.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain) {
        out.text = QString::fromLatin1(b.data(), static_cast<qsizetype>(b.size()));
        out.bytes.resize(b.size() + 1);
        for (std::size_t i = 0; i <= b.size(); ++i)
            out.bytes[i] = static_cast<int>(i);
        return out;
    }
    std::size_t i = 0;
    while (i < b.size()) {
        // A lead byte that ends the line has no second byte to pair with and is taken alone, so
        // substr and the step of i stay inside the line.
        const std::size_t n =
            kvx::isLeadByte(static_cast<unsigned char>(b[i])) && i + 1 < b.size() ? 2 : 1;
        // Characters are converted one at a time because a conversion of the whole line would lose
        // the byte where each one began. If one character yields two UTF-16 units, both get the
        // same byte.
        const QString c = QString::fromStdString(kvx::codePageToUtf8(b.substr(i, n)));
        for (QChar q : c) {
            out.text.append(q);
            out.bytes.push_back(static_cast<int>(i));
        }
        i += n;
    }
    // The end entry lets callers look up index k + 1 for the last character, and gives an offset
    // at the line's end a byte to map to.
    out.bytes.push_back(static_cast<int>(b.size()));
    return out;
}

class EditViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit EditViewAccessible(CMEditView* v)
        : QAccessibleWidget(v, QAccessible::EditableText)
    {
    }

    // The cast to the second base matters: with two bases the text interface sits at another
    // address than the object, and a plain this returned as void* would be used through the wrong
    // vtable.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // A name set on the widget wins; after it a page gives its window title, and other
            // views the document's title converted from the code page.
            if (!view()->accessibleName().isEmpty())
                return view()->accessibleName();
            if (view()->isPage())
                return view()->windowTitle();
            return QString::fromStdString(kvx::codePageToUtf8(view()->document()->title()));
        case QAccessible::Value:
            return text(0, characterCount());
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.editable = view()->engine().editable;
        s.readOnly = !view()->engine().editable;
        s.selectableText = true;
        return s;
    }

    // Selection and caret.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // With an index other than 0 or nothing selected, both offsets stay at the 0 written
        // above.
        kvx::EditEngine& en = view()->engine();
        if (selectionIndex != 0 || !en.hasSelection())
            return;
        kvx::EditPos s, e;
        en.selectionRange(s, e);
        *startOffset = offsetOf(s);
        *endOffset = offsetOf(e);
    }
    int selectionCount() const override { return view()->engine().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        // The engine holds a single anchor and caret pair, so adding a selection replaces the
        // present one.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0) {
            view()->engine().clearSelection();
            view()->viewport()->update();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        kvx::EditEngine& en = view()->engine();
        en.clearSelection();
        // The start becomes the anchor and the end the caret, so a start greater than the end
        // gives a backward selection with the caret at its front. positionOf clamps both.
        en.anchor = positionOf(startOffset);
        en.caret = positionOf(endOffset);
        en.selectionOn = true;
        view()->scrollCaretIntoView();
    }
    int cursorPosition() const override { return offsetOf(view()->engine().caret); }
    void setCursorPosition(int position) override
    {
        kvx::EditEngine& en = view()->engine();
        en.clearSelection();
        en.caret = positionOf(position);
        // Kept in step with the caret as the horizontal keys do in moveKey, so that a following Up
        // or Down does not aim at an older column.
        en.rememberedColumn = en.caret.column;
        view()->scrollCaretIntoView();
    }

    // Text.
    QString text(int startOffset, int endOffset) const override
    {
        // Lines "ab" and "c" give starts 0, 3, 5, so total is 4, the length of "ab\nc".
        const std::vector<int>& starts = lineStarts();
        const int total = starts.back() - 1;
        startOffset = std::clamp(startOffset, 0, total);
        // The lower bound is the clamped start, so a reversed range yields an empty string rather
        // than a negative length.
        endOffset = std::clamp(endOffset, startOffset, total);
        const int first = lineAt(startOffset), last = lineAt(endOffset);
        QString out;
        for (int i = first; i <= last; ++i) {
            const QString line = chars(i).text + (i + 1 < lineCount() ? QStringLiteral("\n") : QString());
            const int from = i == first ? startOffset - starts[i] : 0;
            const int to = i == last ? endOffset - starts[i] : static_cast<int>(line.size());
            out += line.mid(from, to - from);
        }
        return out;
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        // Qt's default implementation finds characters, words and other boundaries from text() and
        // characterCount(); lines come from the table of starts.
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
        return lineText(lineAt(offset), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
        const int line = lineAt(offset);
        // The first line has none before it, which is told by offsets of -1 and an empty text.
        if (line == 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return lineText(line - 1, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
        const int line = lineAt(offset);
        if (line + 1 >= lineCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return lineText(line + 1, startOffset, endOffset);
    }
    // The table's last entry counts a break after the last line that the text does not have, hence
    // the - 1. This relies on the document having at least one line.
    int characterCount() const override { return lineStarts().back() - 1; }

    // Geometry, in screen coordinates.
    QRect characterRect(int offset) const override
    {
        const kvx::EditPos p = positionOf(offset);
        const QPoint at = view()->viewport()->mapToGlobal(view()->pointOf(p.column, p.line));
        int columns = 1;
        const LineChars c = chars(p.line);
        const int k = charIndex(c, p);
        // At a line's end there is no character to measure, and the rectangle stays one column
        // wide.
        if (k < static_cast<int>(c.text.size())) {
            const std::string& bytes = view()->engine().line(p.line)->text;
            const int tab = view()->engine().tabWidth();
            // The width is the distance to the next character's column, so a tab at column 1
            // followed by a character at column 4 is 3 columns wide.
            columns = std::max(1, kvx::columnAtByte(bytes, c.bytes[static_cast<std::size_t>(k) + 1], tab) -
                                      p.column);
        }
        return QRect(at, QSize(columns * view()->charWidth(), view()->lineHeight()));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local) || local.x() < view()->marginWidth())
            return -1;
        // A point below the last line counts as being on it.
        const int line = std::min(lineCount() - 1, view()->topLine() + local.y() / view()->lineHeight());
        // With left column 10, a margin of 20, character width 8 and x = 45, the column is 10 + 25
        // / 8 = 13.
        const int column = view()->leftColumn() + (local.x() - view()->marginWidth()) / view()->charWidth();
        return offsetOf({column, line});
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The caret is borrowed, since scrolling follows it. The end is shown first and the start
        // second, so the start wins when both do not fit; then the caret is put back.
        kvx::EditEngine& en = view()->engine();
        const kvx::EditPos keep = en.caret;
        en.caret = positionOf(endIndex);
        view()->scrollCaretIntoView();
        en.caret = positionOf(startIndex);
        view()->scrollCaretIntoView();
        en.caret = keep;
        view()->viewport()->update();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    CMEditView* view() const { return static_cast<CMEditView*>(widget()); }
    int lineCount() const { return view()->engine().lineCount(); }
    LineChars chars(int line) const { return lineChars(view()->engine().line(line)->text); }

    // The offset of each line's first character, and one past the text's end (+ 1).
    const std::vector<int>& lineStarts() const
    {
        // The table is rebuilt when it is still empty or the text revision has changed, so a
        // change of the text that left textRevision() as it was would leave stale offsets. Lines
        // "ab", "" and "c" give 0, 3, 4, 6. The returned reference shows new contents after a
        // rebuild.
        if (m_revision != view()->textRevision() || m_starts.empty()) {
            m_starts.assign(1, 0);
            const int n = lineCount();
            m_starts.reserve(static_cast<std::size_t>(n) + 1);
            for (int i = 0; i < n; ++i) {
                const std::string& b = view()->engine().line(i)->text;
                const bool plain = std::all_of(b.begin(), b.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x80;
                });
                const int length = plain ? static_cast<int>(b.size())
                                         : static_cast<int>(lineChars(b).text.size());
                m_starts.push_back(m_starts.back() + length + 1);
            }
            m_revision = view()->textRevision();
        }
        return m_starts;
    }
    int lineAt(int offset) const
    {
        const std::vector<int>& starts = lineStarts();
        const auto it = std::upper_bound(starts.begin(), starts.end() - 1, offset);
        return std::clamp(static_cast<int>(it - starts.begin()) - 1, 0, lineCount() - 1);
    }
    // A line's text and its offsets, the line break included as the framework's lines are.
    QString lineText(int line, int* startOffset, int* endOffset) const
    {
        // A line ends where the next begins, which takes in its break. The last line's next entry
        // lies one past the text, so it is cut to characterCount().
        const std::vector<int>& starts = lineStarts();
        *startOffset = starts[static_cast<std::size_t>(line)];
        *endOffset = std::min(starts[static_cast<std::size_t>(line) + 1], characterCount());
        return text(*startOffset, *endOffset);
    }
    int charIndex(const LineChars& c, kvx::EditPos p) const
    {
        const std::string& bytes = view()->engine().line(p.line)->text;
        const int byte = kvx::byteAtColumn(bytes, p.column, view()->engine().tabWidth(), false);
        // Finds the first character that begins at or after the byte. With bytes 0, 1, 3, 4, byte
        // 3 gives index 2, and the line's end byte 4 gives index 3.
        return static_cast<int>(std::lower_bound(c.bytes.begin(), c.bytes.end(), byte) -
                                c.bytes.begin());
    }
    int offsetOf(kvx::EditPos p) const
    {
        const std::vector<int>& starts = lineStarts();
        if (p.line >= lineCount())
            return characterCount();
        p.line = std::max(0, p.line);
        return starts[static_cast<std::size_t>(p.line)] + charIndex(chars(p.line), p);
    }
    kvx::EditPos positionOf(int offset) const
    {
        offset = std::clamp(offset, 0, characterCount());
        const int line = lineAt(offset);
        const LineChars c = chars(line);
        // An offset on the line's break gives the index of the end entry, so the position is the
        // column just after the last character.
        const int k = std::min(offset - lineStarts()[static_cast<std::size_t>(line)],
                               static_cast<int>(c.bytes.size()) - 1);
        const std::string& bytes = view()->engine().line(line)->text;
        return {kvx::columnAtByte(bytes, c.bytes[static_cast<std::size_t>(k)],
                                  view()->engine().tabWidth()),
                line};
    }

    // Mutable because the const queries fill this cache on demand.
    mutable std::vector<int> m_starts;
    mutable int m_revision = -1;
};

QAccessibleInterface* editViewFactory(const QString&, QObject* object)
{
    // Null for other objects lets Qt go on to its other factories. An interface made here passes
    // to Qt's accessibility cache, which owns it.
    if (auto* view = qobject_cast<CMEditView*>(object))
        return new EditViewAccessible(view);
    return nullptr;
}

}  // namespace

namespace kvx {

void installEditViewAccessibility()
{
    // The initializer of a local static runs a single time, so repeated calls do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(editViewFactory);
        return true;
    }();
    (void)installed;
}

void notifyAccessibleCaret(CMEditView* view)
{
    // Without an active client the work of building the interface and its line table is skipped.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    QAccessibleTextInterface* text = iface != nullptr ? iface->textInterface() : nullptr;
    if (text == nullptr)
        return;
    QAccessibleTextCursorEvent caret(view, text->cursorPosition());
    QAccessible::updateAccessibility(&caret);
    // A selection event is sent just while something is selected; a cleared selection is announced
    // by the caret event alone.
    if (text->selectionCount() > 0) {
        int start = 0, end = 0;
        text->selection(0, &start, &end);
        QAccessibleTextSelectionEvent selection(view, start, end);
        QAccessible::updateAccessibility(&selection);
    }
}

}  // namespace kvx
