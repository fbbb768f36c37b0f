// CMEditView: construction, layout, scrolling, painting of the margin and the lines, output
// page mode.
#include "editor/edit_view.h"

#include <QFontDatabase>
#include <cmath>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "debugger/editor_breakpoints.h"
#include "editor/edit_view_accessible.h"
#include "editor/markers.h"
#include "platform/codepage.h"

// The PC line and the line last shown for a program address of a source file (its project file
// index), -3 for none; defined with the assembler-source view.
void Edit_Debug_Marker_Lines(int projectFileIndex, int* pcLine, int* shownLine);

namespace kvx {

QFont editorFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The style hint and the fixed-pitch flag only steer Qt's font matching, so a substituted
    // family is still likely to be a monospaced one.
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

// Measures the effect of the spacing instead of assuming its unit. If an M is 7.2 wide and cell is
// 8, 0.8 is wanted; should a trial spacing of 0.8 widen the letter by 1.6, one unit counts double
// and 0.4 is returned. The font is taken by value, so the caller's spacing stays as it was.
qreal cellLetterSpacing(QFont font, QPaintDevice* device, int cell)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QString two = QStringLiteral("MM");
    const qreal natural = QFontMetricsF(font, device).horizontalAdvance(two) / 2;
    const qreal wanted = cell - natural;
    if (std::abs(wanted) < 1e-3)
        return 0;
    font.setLetterSpacing(QFont::AbsoluteSpacing, wanted);
    const qreal perUnit = (QFontMetricsF(font, device).horizontalAdvance(two) / 2 - natural) / wanted;
    // A trial that changes nothing measurable gives no usable ratio, so the wanted pixels are
    // returned unconverted, which also avoids a division by nearly zero.
    return perUnit > 1e-6 ? wanted / perUnit : wanted;
}

}  // namespace kvx

namespace {

// Colours are held with red in the high byte: 0xFF8000 becomes red 255, green 128, blue 0.
QColor rgb(std::uint32_t v)
{
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The text of bytes as painted: the code page's characters, control bytes as their pictures.
QString paintText(const std::string& bytes)
{
    QString s = QString::fromStdString(kvx::codePageToUtf8(bytes));
    // U+2400 starts the Unicode block of control pictures in the same order as the control codes,
    // so byte 0x1B is shown as U+241B. The replacement is one for one, which keeps the character
    // count unchanged.
    for (QChar& c : s)
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
    return s;
}

}  // namespace

// A null doc selects page mode: the view makes its own document, has no glyph margin, and turns
// editing and colouring off. The document must exist before the engine is built on it. m_ownDoc is
// declared ahead of m_engine, so on destruction the engine goes first and the document after it.
CMEditView::CMEditView(CMEditDoc* doc, QWidget* parent) : QAbstractScrollArea(parent), m_doc(doc)
{
    if (m_doc == nullptr) {
        m_ownDoc = std::make_unique<CMEditDoc>();
        m_ownDoc->OnNewDocument();
        m_doc = m_ownDoc.get();
        m_ownLines = true;
    }
    m_engine = std::make_unique<kvx::EditEngine>(m_doc);
    m_find = std::make_unique<kvx::FindState>();
    m_engine->editable = !m_ownLines;
    m_engine->colouring = !m_ownLines;
    // The engine is owned by the view and dies with it, so the captured this stays valid for as
    // long as the callback can be called.
    m_engine->onEdited = [this](int first, bool changed) { afterEdit(first, changed); };
    m_doc->addListener(this);
    kvx::installEditViewAccessibility();
    m_font = kvx::editorFont();
    // Columns are whole pixels: the letter spacing makes every character advance exactly one
    // column, so that a run drawn in one call stays on the grid.
    const qreal advance = QFontMetricsF(m_font, this).horizontalAdvance(QLatin1Char('M'));
    // Rounding up means the spacing adds room and does not squeeze letters together: an advance of
    // 7.2 gives cells of 8 pixels.
    m_charWidth = std::max(1, static_cast<int>(std::ceil(advance)));
    m_font.setLetterSpacing(QFont::AbsoluteSpacing,
                            kvx::cellLetterSpacing(m_font, this, m_charWidth));
    const QFontMetrics fm(m_font);
    m_lineHeight = std::max(1, fm.height() + fm.leading());
    // Multiplying before dividing keeps the fraction of 2.8 columns: 8 * 14 / 5 is 22 pixels,
    // where 14 / 5 taken first would give 16.
    m_marginWidth = m_ownLines ? 0 : m_charWidth * 14 / 5;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt emits actionTriggered after moving the slider position but before taking it over as the
    // value. The handler therefore works out the top line itself and then overwrites the position.
    // This allows a step of one line even when one bar unit stands for several lines.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        int top = m_topLine;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: ++top; break;
        case QAbstractSlider::SliderSingleStepSub: --top; break;
        // A page is one row less than fits, so one row of the old page stays in sight: with 20
        // full rows the view moves by 19.
        case QAbstractSlider::SliderPageStepAdd: top += m_fullRows - 1; break;
        case QAbstractSlider::SliderPageStepSub: top -= m_fullRows - 1; break;
        case QAbstractSlider::SliderToMinimum: top = 0; break;
        case QAbstractSlider::SliderToMaximum: top = m_engine->lineCount() - 1; break;
        default: top = verticalScrollBar()->sliderPosition() * m_vScale; break;
        }
        setTopLine(top);
        verticalScrollBar()->setSliderPosition(m_topLine / m_vScale);
    });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        int left = m_leftColumn;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: ++left; break;
        case QAbstractSlider::SliderSingleStepSub: --left; break;
        case QAbstractSlider::SliderPageStepAdd: left += m_fullColumns * 3 / 4; break;
        case QAbstractSlider::SliderPageStepSub: left -= m_fullColumns * 3 / 4; break;
        case QAbstractSlider::SliderToMinimum: left = 0; break;
        case QAbstractSlider::SliderToMaximum: left = 1024; break;
        default: left = horizontalScrollBar()->sliderPosition(); break;
        }
        // The first column shown is held within 0 to 1024, the same range updateScrollBars gives
        // the bar. Columns have no scale, so bar value and column are equal.
        m_leftColumn = std::clamp(left, 0, 1024);
        horizontalScrollBar()->setSliderPosition(m_leftColumn);
        viewport()->update();
    });
    // Only the caret's cell is repainted on a blink. The interval is set here, but the timer is
    // not started by the constructor.
    m_blink.setInterval(530);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretBlink = !m_caretBlink;
        viewport()->update(QRect(pointOf(m_engine->caret.column, m_engine->caret.line),
                                 QSize(m_charWidth, m_lineHeight)));
    });
    connect(&m_autoScroll, &QTimer::timeout, this, [this] { autoScrollTick(); });
}

CMEditView::~CMEditView()
{
    detachDocument();
}

// Clearing m_doc makes a second call harmless, which matters because the destructor calls this
// again after an early detach. For a page the own document is still alive at that point, since
// members are destroyed after the destructor's body.
void CMEditView::detachDocument()
{
    if (m_doc != nullptr)
        m_doc->removeListener(this);
    m_doc = nullptr;
}

// Changes nothing: it reports whether the document has a nonzero tab width, and layoutView does no
// measuring until it does.
bool CMEditView::AttachDocument()
{
    return m_doc->tabWidth != 0;
}

QPoint CMEditView::pointOf(int column, int line) const
{
    return QPoint(m_marginWidth + (column - m_leftColumn) * m_charWidth,
                  (line - m_topLine) * m_lineHeight);
}

// When the tab width is zero or the viewport empty, this returns with m_laidOut still as it was,
// so callers that test the flag try again later.
void CMEditView::layoutView()
{
    if (!AttachDocument())
        return;
    const QSize size = viewport()->size();
    if (size.isEmpty())
        return;
    const int textWidth = std::max(0, size.width() - m_marginWidth);
    // The visible counts round up and the full counts round down: 100 pixels of text at 8 per
    // column give 13 visible and 12 full columns. Painting uses the visible ones so that a cut-off
    // cell is drawn; scrolling uses the full ones so that the caret lands in a whole cell.
    m_visibleColumns = (textWidth + m_charWidth - 1) / m_charWidth;
    m_visibleRows = (size.height() + m_lineHeight - 1) / m_lineHeight;
    m_fullColumns = std::max(1, textWidth / m_charWidth);
    m_fullRows = std::max(1, size.height() / m_lineHeight);
    m_laidOut = true;
    updateScrollBars();
}

void CMEditView::updateScrollBars()
{
    const int last = std::max(0, m_engine->lineCount() - 1);
    // Lines may have been removed since the last call, so the top line is pulled back first; the
    // scale and the bar value below are derived from it.
    if (m_topLine > last)
        m_topLine = last;
    // Keeps the bar's range below 32768. With a last index of 100000 the scale is (100000 >> 15) +
    // 1 = 4, so the range ends near 25000.
    m_vScale = last < 32768 ? 1 : (last >> 15) + 1;
    QScrollBar* v = verticalScrollBar();
    const QSignalBlocker blockV(v);
    // The range ends where the last page fills the window, yet m_topLine may go further, up to the
    // last line. The bar then rests at its end while m_topLine keeps its value.
    v->setRange(0, std::max(0, (last - m_fullRows + 1) / m_vScale));
    v->setPageStep(m_fullRows);
    v->setValue(m_topLine / m_vScale);
    QScrollBar* h = horizontalScrollBar();
    const QSignalBlocker blockH(h);
    h->setRange(0, 1024);
    h->setPageStep(m_fullColumns);
    h->setValue(m_leftColumn);
}

// Moves only the vertical position. When the clamped line is already on top nothing is repainted,
// so a caller that has also changed the left column or the caret must ask for the repaint itself.
void CMEditView::setTopLine(int top)
{
    top = std::clamp(top, 0, std::max(0, m_engine->lineCount() - 1));
    if (top == m_topLine)
        return;
    m_topLine = top;
    const QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setValue(m_topLine / m_vScale);
    viewport()->update();
}

void CMEditView::scrollContentsBy(int, int)
{
    // Scrolling goes through the bars' actions, which keep the Parts' own line model.
}

void CMEditView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    layoutView();
}

bool CMEditView::viewportEvent(QEvent* e)
{
    const bool handled = QAbstractScrollArea::viewportEvent(e);
    // layoutView measures the viewport and not the outer widget, so it has to run when the
    // viewport itself has changed size, after the base class has handled the event.
    if (e->type() == QEvent::Resize)
        layoutView();
    return handled;
}

void CMEditView::scrollCaretIntoView()
{
    if (!m_laidOut)
        layoutView();
    const kvx::EditPos c = m_engine->caret;
    int top = m_topLine;
    if (c.line < top)
        top = c.line;
    else if (c.line >= top + m_fullRows)
        top = c.line - m_fullRows + 1;
    // Sideways the view jumps further, so that typing does not scroll at each character. With 80
    // full columns and left column 0, a caret at column 100 moves the left edge to 40 and appears
    // 60 columns in; going left, it appears 20 columns in.
    if (c.column < m_leftColumn)
        m_leftColumn = std::max(0, c.column - m_fullColumns / 4);
    else if (c.column >= m_leftColumn + m_fullColumns)
        m_leftColumn = c.column - m_fullColumns * 3 / 4;
    m_leftColumn = std::clamp(m_leftColumn, 0, 1024);
    {
        const QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setValue(m_leftColumn);
    }
    setTopLine(top);
    // Repaints even if setTopLine returned early, which is what brings a purely horizontal scroll
    // onto the screen.
    caretChanged();
}

// To be called after the engine's caret was set directly. It restarts the caret in its visible
// phase, so that it can be seen at once in its new place, and informs both the signal's receivers
// and accessibility.
void CMEditView::caretChanged()
{
    m_caretBlink = true;
    viewport()->update();
    emit caretMoved(m_engine->caret.line, m_engine->caret.column);
    kvx::notifyAccessibleCaret(this);
}

void CMEditView::GotoLine(int n)
{
    if (!m_laidOut)
        layoutView();
    if (n <= 0)
        return;
    // n counts from 1 and the engine from 0. A number past the end goes to the last line: 500 in a
    // document of 120 lines gives index 119.
    m_engine->caret = {0, std::min(n, m_engine->lineCount()) - 1};
    m_engine->clearSelection();
    m_engine->rememberedColumn = 0;
    scrollCaretIntoView();
}

// Looks for the number a line had at the last load or save, which may differ from its present
// position after lines were added or removed. The first match wins; the result is 1 when found and
// 0 when not, with the caret left alone.
int CMEditView::GotoNumberedLine(int k)
{
    if (!m_laidOut)
        layoutView();
    for (int i = 0; i < m_engine->lineCount(); ++i) {
        if (m_engine->line(i)->number == k) {
            CentreOnLine(i);
            return 1;
        }
    }
    return 0;
}

void CMEditView::CentreOnLine(int line)
{
    if (!m_laidOut)
        layoutView();
    m_engine->clearSelection();
    m_engine->caret = {0, std::clamp(line, 0, m_engine->lineCount() - 1)};
    m_engine->rememberedColumn = 0;
    if (line < m_topLine || line >= m_topLine + m_fullRows)
        setTopLine(std::max(0, line - m_fullRows / 2));
    m_leftColumn = 0;
    // setTopLine updates just the vertical bar, so this call is needed to carry the reset left
    // column to the horizontal one.
    updateScrollBars();
    caretChanged();
}

// The marker takes precedence, because it is attached to the line record and moves with it. The
// line number, counted from 1, serves only when no line answers for this kind of marker.
void CMEditView::GotoMarkedLine(int line, int kind)
{
    for (int i = 0; i < m_engine->lineCount(); ++i) {
        if (Edit_Line_Marker(m_engine->line(i), kind) == 1) {
            CentreOnLine(i);
            return;
        }
    }
    GotoLine(line);
}

// Runs after an edit made through this view's engine. The view skips itself when telling the other
// listeners, since it has already updated; their documentRepaint corrects carets and scroll
// positions that the edit left out of range.
void CMEditView::afterEdit(int, bool linesChanged)
{
    textChanged();
    if (linesChanged)
        updateScrollBars();
    viewport()->update();
    for (CEditDocListener* l : m_doc->listeners())
        if (l != this)
            l->documentRepaint();
}

// The old positions mean nothing in the new text, so caret, anchor and scrolling return to the
// start. documentRepaint, in contrast, keeps them wherever they still fit.
void CMEditView::documentReloaded()
{
    textChanged();
    m_engine->caret = {};
    m_engine->anchor = {};
    m_engine->clearSelection();
    m_topLine = 0;
    m_leftColumn = 0;
    updateScrollBars();
    viewport()->update();
}

void CMEditView::documentRepaint()
{
    textChanged();
    // Another view may have deleted the lines this caret stood on; it then moves to the start of
    // the last line.
    if (m_engine->caret.line >= m_engine->lineCount())
        m_engine->caret = {0, m_engine->lineCount() - 1};
    updateScrollBars();
    viewport()->update();
}

void CMEditView::documentNotify(int code)
{
    if (code == -11)
        m_doc->UpdateModified(7);
}

void CMEditView::documentTitle()
{
    emit titleChanged();
}

CMEditView::PaintGeometry CMEditView::windowGeometry() const
{
    PaintGeometry g;
    g.font = m_font;
    g.charWidth = m_charWidth;
    g.lineHeight = m_lineHeight;
    g.ascent = QFontMetrics(m_font).ascent();
    g.margin = m_marginWidth;
    g.leftColumn = m_leftColumn;
    g.columns = m_visibleColumns;
    g.width = viewport()->width();
    return g;
}

void CMEditView::paintMargin(QPainter& p, const PaintGeometry& geo, int firstRow, int rows,
                             int height)
{
    // The glyphs are drawn in the window's pixels, scaled to the rows of a printed page.
    const double unit = geo.lineHeight / static_cast<double>(std::max(1, m_lineHeight));
    // For a printed row of 48 pixels against 16 in the window, the scale is 3. The glyph code
    // below can keep its window coordinates, while the fill height is divided by the scale so that
    // it still covers the requested height.
    p.save();
    p.scale(unit, unit);
    p.fillRect(QRectF(0, 0, m_marginWidth, height / unit), QColor(240, 240, 240));
    int pcLine = -3, shownLine = -3;
    Edit_Debug_Marker_Lines(m_doc->projectFileIndex, &pcLine, &shownLine);
    // The glyph box is a square fitting both margin and row, with a pixel free around it: margin
    // 22 and row 18 give a box of 14.
    const int g = std::min(16, std::min(m_marginWidth, m_lineHeight)) - 2;
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int r = 0; r < rows; ++r) {
        const int i = firstRow + r;
        if (i >= m_engine->lineCount())
            break;
        const EDIT_LINE* line = m_engine->line(i);
        const QRect box(1, r * m_lineHeight + 1, g, g);
        // The glyphs share one box and are painted from back to front: bookmark, breakpoint, blue
        // arrow, green triangle, yellow arrow. Changing the order changes which of them stays
        // visible.
        if (line->state & kLineBookmark) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 200, 220));
            p.drawRoundedRect(box, 3, 3);
        }
        // The result packs two things: the low three bits call for the blue arrow and the bits
        // above them describe the breakpoint. A value of 26 gives 3 for the breakpoint and 2 for
        // the arrow, so both are drawn.
        const int marks = Edit_Line_Marker(line, 99);
        if ((marks >> 3) != 0) {
            const int icon = Dbg_Breakpoint_Icon(marks >> 3);
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.setBrush(icon == 364 ? QColor(Qt::white)
                                   : (icon == 365 ? QColor(128, 0, 0) : QColor(220, 0, 0)));
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
        auto arrow = [&p, &box](QColor fill) {
            QPainterPath path;
            const int cy = box.center().y();
            path.moveTo(box.left(), cy - 3);
            path.lineTo(box.center().x(), cy - 3);
            path.lineTo(box.center().x(), box.top());
            path.lineTo(box.right(), cy);
            path.lineTo(box.center().x(), box.bottom());
            path.lineTo(box.center().x(), cy + 3);
            path.lineTo(box.left(), cy + 3);
            path.closeSubpath();
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(fill);
            p.drawPath(path);
        };
        if ((marks & 7) != 0)
            arrow(QColor(0, 0, 255));
        // Lines made since the last load or save have number 0 and must not match a reported line,
        // hence the test for zero here and for the yellow arrow.
        if (line->number != 0 && line->number == shownLine) {
            QPainterPath tri;
            tri.moveTo(box.left(), box.top());
            tri.lineTo(box.right(), box.center().y());
            tri.lineTo(box.left(), box.bottom());
            tri.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 160, 0));
            p.drawPath(tri);
        }
        if (line->number != 0 && line->number == pcLine)
            arrow(QColor(255, 230, 0));
    }
    p.restore();
}

// Relies on one byte taking one column, double-byte characters included, so the byte count gives
// the width to fill. Tabs must have been expanded before, as paintRow does.
void CMEditView::drawRun(QPainter& p, const PaintGeometry& g, int x, int y,
                         const std::string& bytes, int cls)
{
    const EDIT_COLOUR& colour = g_EditColours[cls];
    const int columns = static_cast<int>(bytes.size());
    p.fillRect(QRect(x, y, columns * g.charWidth, g.lineHeight), rgb(colour.background));
    p.setPen(rgb(colour.text));
    const int baseline = y + g.ascent;
    std::size_t i = 0;
    // For "ab", one double-byte character and "c", the text "ab" is drawn at column 0, the pair
    // across columns 2 and 3, and "c" at column 4. Each round consumes at least one byte, so the
    // loop ends.
    while (i < bytes.size()) {
        // Single-byte text in one call; each double-byte character in its own two columns.
        std::size_t j = i;
        while (j < bytes.size() && !kvx::isLeadByte(static_cast<unsigned char>(bytes[j])))
            ++j;
        if (j > i)
            p.drawText(x + static_cast<int>(i) * g.charWidth, baseline,
                       paintText(bytes.substr(i, j - i)));
        if (j < bytes.size()) {
            // A lead byte at the very end of the run has no partner; the limit keeps the step from
            // going past the string.
            const std::size_t n = std::min<std::size_t>(2, bytes.size() - j);
            const QRect cell(x + static_cast<int>(j) * g.charWidth, y, 2 * g.charWidth,
                             g.lineHeight);
            p.drawText(cell, Qt::AlignCenter, paintText(bytes.substr(j, n)));
            j += n;
        }
        i = j;
    }
}

void CMEditView::paintRow(QPainter& p, const PaintGeometry& g, int y, int lineIndex,
                          bool selecting, const kvx::EditPos& s, const kvx::EditPos& e)
{
    const EDIT_LINE* line = m_engine->line(lineIndex);
    const int tab = m_engine->tabWidth();
    // Expansion stops just beyond the right edge, so a very long line costs no more than the part
    // up to there.
    const std::size_t limit = static_cast<std::size_t>(g.leftColumn + g.columns + 2);
    // Expand the line: tabs to spaces, a column per byte; one space stands for the break.
    std::string ex;
    ex.reserve(std::min<std::size_t>(line->text.size(), limit) + 2);
    for (std::size_t i = 0; i < line->text.size() && ex.size() < limit; ++i) {
        // A tab fills up to the next multiple of the tab width: at column 5 with width 8 it adds 3
        // spaces, at column 8 it adds 8.
        if (line->text[i] == '\t')
            ex.append(static_cast<std::size_t>(tab - static_cast<int>(ex.size()) % tab), ' ');
        else
            ex.push_back(line->text[i]);
    }
    // The extra cell lets a selection that runs on into the next line show at the line's end, even
    // on an empty line.
    ex.push_back(' ');
    int lineClass = kColourNormal;
    if (!m_engine->colouring) {
        if (lineIndex == currentMessageLine)
            lineClass = kColourCurrentMessage;
        else if (line->state & kLineBookmark)
            lineClass = kColourBookmarkedPage;
        m_runs.assign(1, {0, static_cast<int>(ex.size()), lineClass});
    } else {
        // The lexer bits stored with the line tell whether it starts inside a string, comment or
        // option block, so a row can be coloured without reading the lines above it.
        Edit_Colour_Line(ex, line->state & kLineLexerBits, m_runs);
    }
    // The selected columns of this line.
    int selFrom = 0, selTo = 0;
    if (selecting && lineIndex >= s.line && lineIndex <= e.line) {
        selFrom = lineIndex == s.line ? s.column : 0;
        selTo = lineIndex == e.line ? e.column : static_cast<int>(ex.size());
        if (m_engine->wholeLine) {
            selFrom = 0;
            selTo = lineIndex < e.line ? static_cast<int>(ex.size()) : 0;
        }
    }
    // Pixel position of column 0, which is negative once the view is scrolled: margin 22, left
    // column 10 and cells of 8 give -58.
    const int x0 = g.margin - g.leftColumn * g.charWidth;
    for (const EditColourRun& r : m_runs) {
        int a = r.start;
        const int b = r.start + r.length;
        // Cuts each run at the selection's borders. A run over columns 0 to 9 with columns 4 to 6
        // selected is drawn as 0-3, 4-6 and 7-9; without a selection it stays in one piece.
        while (a < b) {
            const bool inSel = a >= selFrom && a < selTo;
            int stop = b;
            if (inSel)
                stop = std::min(b, selTo);
            else if (a < selFrom)
                stop = std::min(b, selFrom);
            if (stop > g.leftColumn - 2 && a < g.leftColumn + g.columns + 1)
                drawRun(p, g, x0 + a * g.charWidth, y,
                        ex.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(stop - a)),
                        inSel ? kColourSelection : r.colourClass);
            a = stop;
        }
    }
    // The rest of the row takes the background of the line's class, so that a highlighted message
    // on a page reaches the right edge.
    const int xEnd = x0 + static_cast<int>(ex.size()) * g.charWidth;
    if (xEnd < g.width)
        p.fillRect(QRect(xEnd, y, g.width - xEnd, g.lineHeight),
                   rgb(g_EditColours[lineClass].background));
}

void CMEditView::paintEvent(QPaintEvent*)
{
    // The first paint may come before any successful layout. The signal then gives its receivers
    // the starting caret position, which no movement has announced yet.
    if (!m_laidOut) {
        layoutView();
        emit caretMoved(m_engine->caret.line, m_engine->caret.column);
    }
    QPainter p(viewport());
    p.setFont(m_font);
    const PaintGeometry geo = windowGeometry();
    if (m_marginWidth > 0)
        paintMargin(p, geo, m_topLine, m_visibleRows, viewport()->height());
    // Set after the margin is painted: it stops text that is scrolled to the left from being drawn
    // over the glyphs.
    p.setClipRect(QRect(m_marginWidth, 0, viewport()->width(), viewport()->height()));
    kvx::EditPos s, e;
    // During a drag the highlight runs from the anchor to the drop position, in whichever order
    // they stand. With no selection both ends are the drop position, so no columns are highlighted
    // and just the grey caret shows.
    if (m_dragOver) {
        s = std::min(m_engine->anchor, m_dropPos);
        e = std::max(m_engine->anchor, m_dropPos);
        if (!m_engine->hasSelection())
            s = e = m_dropPos;
    } else {
        m_engine->selectionRange(s, e);
    }
    const bool selecting = m_engine->hasSelection() || m_dragOver;
    for (int r = 0; r < m_visibleRows; ++r) {
        const int i = m_topLine + r;
        if (i < m_engine->lineCount())
            paintRow(p, geo, r * m_lineHeight, i, selecting, s, e);
        else
            p.fillRect(QRect(m_marginWidth, r * m_lineHeight, viewport()->width(), m_lineHeight),
                       Qt::white);
    }
    const bool showCaret = (hasFocus() && m_caretBlink) || m_dragOver;
    if (showCaret && m_engine->editable) {
        const kvx::EditPos c = m_dragOver ? m_dropPos : m_engine->caret;
        const QPoint at = pointOf(c.column, c.line);
        // In overwrite mode the caret covers the full cell; otherwise it is a quarter of it but at
        // least 2 pixels, so 8 gives 2 and 12 gives 3.
        const int w = (g_OverwriteMode && !m_dragOver) ? m_charWidth : std::max(2, m_charWidth / 4);
        if (at.x() >= m_marginWidth && c.line >= m_topLine)
            p.fillRect(QRect(at, QSize(w, m_lineHeight)),
                       m_dragOver ? QColor(128, 128, 128) : QColor(Qt::black));
    }
}

QImage CMEditView::render()
{
    return viewport()->grab().toImage();
}

// Output pages.

void CMEditView::ClearText()
{
    textChanged();
    m_doc->lines.clear();
    m_doc->lines.append();
    m_numberedCounter = 0;
    currentMessageLine = -1;
    m_engine->caret = {};
    m_engine->clearSelection();
    m_topLine = 0;
    layoutView();
    viewport()->update();
}

void CMEditView::pageAppend(const std::string& text, int number)
{
    textChanged();
    CEditLineList& lines = m_doc->lines;
    if (lines.size() == 1 && lines[0]->text.empty())
        lines.clear();
    EDIT_LINE* line = lines.append(text);
    // Measuring starts from a neutral lexer state for each page line, as pages are not coloured
    // and need only the width.
    std::uint32_t state = 0;
    line->width = Edit_Line_Width_And_State(text, state, m_engine->tabWidth());
    line->number = number;
}

void CMEditView::notifyPage(int code, const std::string& text)
{
    switch (code) {
    case 0:
        pageAppend(text, 0);
        return;
    case -5:
        ClearText();
        return;
    case -4: {
        // Starting behind the current message makes repeated requests walk through the numbered
        // lines one by one. At the end there is no wrap: the last message stays current and the
        // hook is not called.
        for (int i = std::max(0, currentMessageLine + 1); i < m_engine->lineCount(); ++i) {
            if (m_engine->line(i)->number != 0) {
                if (jumpHook)
                    jumpHook(m_engine->line(i)->number);
                currentMessageLine = i;
                m_engine->caret = {0, i};
                scrollCaretIntoView();
                return;
            }
        }
        return;
    }
    case -7: {
        std::vector<std::string> parts;
        Edit_Split_Memory(text.data(), text.size(),
                          [](const char* t, std::size_t n, void* c) {
                              static_cast<std::vector<std::string>*>(c)->emplace_back(t, n);
                          },
                          &parts);
        // The first piece continues the last line and the others begin new ones: "c\nd" after "ab"
        // gives "abc" and "d". A text that begins with a break has an empty first piece, which
        // leaves the last line as it is and starts a new one.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            CEditLineList& lines = m_doc->lines;
            if (i == 0 && !lines.empty()) {
                EDIT_LINE* last = lines[lines.size() - 1];
                last->text += parts[0];
                textChanged();
                std::uint32_t state = 0;
                last->width = Edit_Line_Width_And_State(last->text, state, m_engine->tabWidth());
            } else {
                pageAppend(parts[i], 0);
            }
        }
        // Drops the oldest lines until at most 999 remain, so 1005 lines lose six.
        while (m_doc->lines.size() >= 1000)
            m_doc->lines.remove(0);
        // Putting the caret on the last line makes the page follow its output. The layout comes
        // first because removed lines may have left the top line and the bar's range out of date.
        m_engine->caret = {0, m_engine->lineCount() - 1};
        layoutView();
        scrollCaretIntoView();
        return;
    }
    default:
        // Once the limit is reached, further numbered lines are dropped and the counter stands
        // still until ClearText resets it.
        if (m_numberedCounter < numberedLimit)
            pageAppend(text, ++m_numberedCounter);
        return;
    }
}
