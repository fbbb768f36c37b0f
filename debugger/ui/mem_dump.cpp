// The memory-dump window: loading, formats, layout, drawing, the cursor keys and the format menu.
#include "debugger/ui/mem_dump.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/shell_services.h"
#include "shell/ide_app.h"

namespace kvx {

namespace {

// Rows scrolled for each wheel step of 120 angle units.
constexpr int kWheelLines = 3;

QFont dumpFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

// Cells per row for the cells that fit: rounded to a figure that keeps the rows aligned.
int roundedCellsPerRow(int fit)
{
    // The result is never below fit, so a row can be wider than the window, and the horizontal
    // scroll bar then reaches the rest: fit 9 gives 12 cells, three of them out of view.
    if (fit < 3)
        return 2;
    if (fit <= 4)
        return 4;
    if (fit <= 8)
        return 8;
    if (fit <= 12)
        return 12;
    if (fit <= 16)
        return 16;
    if (fit <= 24)
        return 24;
    // Above 24 the count goes up to the next multiple of 16: 25 gives 32, 33 gives 48.
    return (fit + 15) / 16 * 16;
}

// Group bars at every fourth cell boundary: lighter every 4, darker every 8, darkest every 16.
QColor barColour(int boundary)
{
    // The largest multiple is tested first, because a boundary at 16 is also a multiple of 8.
    if (boundary % 16 == 0)
        return QColor(128, 64, 0);
    if (boundary % 8 == 0)
        return QColor(160, 160, 0);
    return QColor(224, 224, 128);
}

}  // namespace

// ---- document -------------------------------------------------------------------------------

bool MemDumpDoc::OnNewDocument()
{
    m_bytes.clear();
    return CDocument::OnNewDocument();
}

// Collects the file in a local vector and replaces m_bytes only after the whole read has
// succeeded, so a failed open leaves the earlier contents as they were.
bool MemDumpDoc::OnOpenDocument(const std::string& path)
{
    const std::string full = resolvePath(path);
    // Only a regular file opens: a folder or a FIFO gets the open message at once.
    std::FILE* file = kvx::openRegularFile(full);
    if (file == nullptr) {
        Ide_Message_Box("Can't open the file " + path, MB_ICONQUESTION);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    // fread returns 0 at the end of the file and on an error alike. Only ferror tells them apart,
    // and it has to be asked before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        Ide_Message_Box("Can't read the file " + path, MB_ICONQUESTION);
        return false;
    }
    // The move fills the same vector object, so a view's pointer to it stays good. The view's cell
    // count does not follow by itself; SetFormat takes it anew.
    m_bytes = std::move(bytes);
    return CDocument::OnOpenDocument(path);
}

bool MemDumpDoc::OnSaveDocument(const std::string&)
{
    return false;
}

// ---- view -----------------------------------------------------------------------------------

MemDump::MemDump(MemDumpDoc* doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_bytes(&doc->bytes())
{
    setObjectName(QStringLiteral("MemDump"));
    setFont(dumpFont());
    viewport()->setFont(font());
    const QFontMetrics fm(font());
    // Both metrics are divisors in the layout and in the mouse handling, hence the floor of 1.
    m_charWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, fm.height());
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the viewport before painting with this attribute, so paintEvent must fill
    // the whole background itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bars count rows and cells, not pixels, so a single step is one row or one cell.
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    m_caretBlink.setInterval(500);
    connect(&m_caretBlink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update();
    });
    SetFormat(0, 2);
}

void MemDump::OnInitialUpdate()
{
    // Counts the cells again from the document's current bytes, since the constructor's count is
    // only as good as the vector was at that time.
    SetFormat(0, 2);
    relayout();
}

void MemDump::Invalidate()
{
    viewport()->update();
}

// Sets the cell and address metrics but lays out no rows, so a relayout has to follow before the
// new format is drawn. cellDigits must be at least 2, or the division by the cell's bytes fails.
void MemDump::SetFormat(int addressDigits, int cellDigits)
{
    m_cellDigits = cellDigits;
    m_cellWidth = cellDigits + 1;
    const std::size_t cellBytes = static_cast<std::size_t>(cellDigits / 2);
    // Bytes at the end that do not fill a cell are not counted: 7 bytes as 16-bit words make 3
    // cells.
    m_cellCount = m_bytes->size() / cellBytes;
    if (addressDigits == 0) {
        addressDigits = 4;
        const std::size_t last = m_cellCount > 0 ? m_cellCount - 1 : 0;
        // Addresses number cells, not bytes. 70000 bytes have the last cell 0x1116F and need 5
        // digits; shown as 16-bit words they have 35000 cells, and 4 digits are enough.
        for (std::size_t limit = 0x10000; last >= limit && addressDigits < 8; limit <<= 4)
            ++addressDigits;
    }
    m_addressDigits = addressDigits;
    // The address is followed by one blank, and each cell begins with its own blank, so the first
    // digit of cell 0 stands at column m_fixedWidth + 1.
    m_fixedWidth = addressDigits + 1;
}

// Puts the bytes together from the highest offset down, which makes the first byte the lowest: 34
// 12 gives 0x1234. There is no range check, so cell must be below m_cellCount.
std::uint32_t MemDump::cellValue(std::size_t cell) const
{
    const std::size_t size = static_cast<std::size_t>(m_cellDigits / 2);
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | (*m_bytes)[cell * size + i];
    return value;
}

std::string MemDump::FormatCell(std::size_t cell) const
{
    char text[16];
    // The leading blank makes the text m_cellWidth characters long; paintEvent cuts the row text
    // into cells by that width.
    std::snprintf(text, sizeof text, " %0*X", m_cellDigits, cellValue(cell));
    return text;
}

std::string MemDump::rowText(int row) const
{
    const auto first = static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cellsPerRow);
    char address[16];
    // The address is the index of the row's first cell, even when the row is scrolled sideways.
    // With 16 words per row, row 2 reads 0020, which is byte 0x40.
    std::snprintf(address, sizeof address, "%0*zX ", m_addressDigits, first);
    std::string text = address;
    // One cell more than fits whole is included, so that the cell cut off by the window's edge is
    // drawn too.
    const int shown = std::min(m_cellsPerRow - m_leftColumn, m_visibleCells + 1);
    for (int k = 0; k < shown; ++k) {
        const std::size_t cell = first + static_cast<std::size_t>(m_leftColumn + k);
        // The last row may hold fewer cells than the others.
        if (cell >= m_cellCount)
            break;
        text += FormatCell(cell);
    }
    return text;
}

int MemDump::maxTopRow() const
{
    // With this top row the last row stands at the bottom of the window; it is 0 when all rows
    // fit.
    return std::max(0, m_rowCount - m_fullRows);
}

int MemDump::maxLeftColumn() const
{
    return std::max(0, m_cellsPerRow - m_visibleCells);
}

// Turns the character column back into a cell and digit. In byte format with a 4-digit address,
// column 10 is offset 4, thus cell 1, digit 1. Column 11 is the blank behind it and counts as
// digit 1 as well. A cursor in the address area gives the row's first cell.
std::size_t MemDump::cursorCell(int* digit) const
{
    const int offset = std::max(0, m_cursorColumn - m_fixedWidth - 1);
    const std::size_t cell =
        static_cast<std::size_t>(m_cursorRow) * static_cast<std::size_t>(m_cellsPerRow) +
        static_cast<std::size_t>(offset / m_cellWidth);
    *digit = std::min(offset % m_cellWidth, m_cellDigits - 1);
    // In a short last row the cursor can stand beyond the data, so the index is held to the last
    // cell.
    return m_cellCount == 0 ? 0 : std::min(cell, m_cellCount - 1);
}

void MemDump::relayout()
{
    int digit = 0;
    // The cell has to be found before relayoutAt changes m_cellsPerRow, on which the cursor's row
    // and column depend.
    const std::size_t cell = cursorCell(&digit);
    relayoutAt(cell, digit, m_cursorColumn > m_fixedWidth);
}

void MemDump::changeFormat(int cellDigits)
{
    int digit = 0;
    // The byte offset is worked out with the old cell size, so this must come before SetFormat.
    // Byte 9 becomes cell 2 of the 32-bit format; going back from there lands on byte 8, the first
    // byte of that cell.
    const std::size_t byte = cursorCell(&digit) * static_cast<std::size_t>(m_cellDigits / 2);
    const bool inCells = m_cursorColumn > m_fixedWidth;
    SetFormat(0, cellDigits);
    const std::size_t cell = byte / static_cast<std::size_t>(cellDigits / 2);
    // The cursor's byte may lie in the uncounted tail: of 10 bytes, byte 9 would be 32-bit cell 2,
    // but only cells 0 and 1 exist, so cell 1 is taken.
    relayoutAt(m_cellCount == 0 ? 0 : std::min(cell, m_cellCount - 1), 0, inCells);
}

void MemDump::relayoutAt(std::size_t index, int digit, bool inCells)
{
    const int width = viewport()->width();
    const int height = viewport()->height();
    if (m_cellCount == 0 || width <= 0 || height <= 0)
        return;
    // The cursor's distance from the top row is kept, so it stays at the same height in the
    // window. It must be read before m_cursorRow changes.
    const int distance = m_cursorRow - m_topRow;
    const int cellArea = width / m_charWidth;
    m_fullRows = std::max(1, height / m_lineHeight);
    // Whole cells to the right of the address. At 80 characters, a fixed width of 5 and a cell
    // width of 3 give 25, which roundedCellsPerRow turns into 32.
    m_visibleCells = std::max(1, (cellArea - m_fixedWidth) / m_cellWidth);
    m_cellsPerRow = roundedCellsPerRow(m_visibleCells);
    const auto perRow = static_cast<std::size_t>(m_cellsPerRow);
    m_rowCount = static_cast<int>((m_cellCount + perRow - 1) / perRow);

    m_cursorRow = static_cast<int>(index / perRow);
    // The inner clamp brings a cursor that was scrolled out of view back into the window; the
    // outer one keeps the top row in range. Cell 800 at row 50 with top row 45 moves to row 25,
    // top row 20, when the rows grow from 16 to 32 cells and at least six rows fit.
    m_topRow = std::clamp(m_cursorRow - std::clamp(distance, 0, m_fullRows - 1), 0, maxTopRow());
    m_leftColumn = std::min(m_leftColumn, maxLeftColumn());
    if (inCells) {
        const int cell = static_cast<int>(index % perRow);
        m_cursorColumn = m_fixedWidth + cell * m_cellWidth + 1 + digit;
        ensureColumnVisible();
    }
    updateScrollBars();
    viewport()->update();
}

void MemDump::updateScrollBars()
{
    // setRange and setValue call scrollContentsBy at once. Without the flag, the first change
    // would copy half-updated bar positions back into m_topRow and m_leftColumn.
    m_scrolling = true;
    verticalScrollBar()->setRange(0, maxTopRow());
    verticalScrollBar()->setPageStep(m_fullRows);
    verticalScrollBar()->setValue(m_topRow);
    horizontalScrollBar()->setRange(0, maxLeftColumn());
    horizontalScrollBar()->setPageStep(m_visibleCells);
    horizontalScrollBar()->setValue(m_leftColumn);
    m_scrolling = false;
}

void MemDump::scrollContentsBy(int, int)
{
    if (m_scrolling)
        return;
    // Both positions are read from the bars, so the deltas passed in are not needed.
    m_topRow = verticalScrollBar()->value();
    m_leftColumn = horizontalScrollBar()->value();
    viewport()->update();
}

void MemDump::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void MemDump::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().base());
    if (m_cellCount == 0)
        return;
    p.setPen(palette().text().color());
    const QFontMetrics fm(font());
    // The extra row fills the partly visible strip at the bottom.
    const int rows = std::min(m_rowCount - m_topRow, viewport()->height() / m_lineHeight + 1);
    // Each cell is drawn at its own character position, so that the text keeps to the same
    // character grid as the bars, the caret and the mouse.
    const auto fixed = static_cast<std::size_t>(m_fixedWidth);
    const auto cellWidth = static_cast<std::size_t>(m_cellWidth);
    for (int r = 0; r < rows; ++r) {
        const std::string text = rowText(m_topRow + r);
        const int y = r * m_lineHeight + fm.ascent();
        p.drawText(0, y, QString::fromStdString(text.substr(0, fixed)));
        int x = m_fixedWidth * m_charWidth;
        for (std::size_t at = fixed; at < text.size(); at += cellWidth) {
            p.drawText(x, y, QString::fromStdString(text.substr(at, cellWidth)));
            x += m_cellWidth * m_charWidth;
        }
    }
    const int drawnHeight = std::max(0, rows) * m_lineHeight;
    // The first multiple of 4 to the right of the left column: 8 for a left column of 4 or 5. A
    // boundary right at the left column gets no bar.
    const int firstBoundary = (m_leftColumn / 4 + 1) * 4;
    for (int k = firstBoundary; k < m_cellsPerRow; k += 4) {
        const int character = m_fixedWidth + (k - m_leftColumn) * m_cellWidth;
        // The bar lies in the blank before cell k: with 8-pixel characters it starts 3 pixels in
        // and is 2 wide.
        const int x = character * m_charWidth + 3 * m_charWidth / 8;
        p.fillRect(x, 0, std::max(1, m_charWidth / 4), drawnHeight, barColour(k));
    }
    // The caret: two pixels wide, on the cursor's character, while the cell is shown.
    const int visibleRow = m_cursorRow - m_topRow;
    // A visible row equal to m_fullRows is the partly shown bottom row, and the caret is still
    // drawn there.
    if (!m_focused || !m_caretOn || visibleRow < 0 || visibleRow > m_fullRows)
        return;
    int column = m_cursorColumn;
    if (column > m_fixedWidth) {
        // m_cursorColumn counts characters of the unscrolled row. After the shift, a cell scrolled
        // off to the left would fall into the address area, so no caret is drawn for it.
        column -= m_leftColumn * m_cellWidth;
        if (column <= m_fixedWidth || column > m_fixedWidth + m_visibleCells * m_cellWidth + 1)
            return;
    }
    p.fillRect(column * m_charWidth, visibleRow * m_lineHeight, 2, m_lineHeight,
               palette().text().color());
}

// Moves the top row by the least amount that shows the cursor. The scroll bars learn of it only
// through cursorMoved, which the callers run afterwards.
void MemDump::ensureRowVisible()
{
    if (m_cursorRow < m_topRow)
        m_topRow = m_cursorRow;
    else if (m_cursorRow >= m_topRow + m_fullRows)
        m_topRow = m_cursorRow - m_fullRows + 1;
    m_topRow = std::clamp(m_topRow, 0, maxTopRow());
}

void MemDump::ensureColumnVisible()
{
    if (m_cursorColumn <= m_fixedWidth)
        return;
    const int a = m_cursorColumn - m_fixedWidth;
    // Taking 1 off assigns the column just after a cell to that cell, so rowEndColumn still
    // belongs to the row's last cell.
    const int cell = (a - 1) / m_cellWidth;
    if (cell < m_leftColumn)
        m_leftColumn = cell;
    else if (cell >= m_leftColumn + m_visibleCells)
        m_leftColumn = cell - m_visibleCells + 1;
    m_leftColumn = std::clamp(m_leftColumn, 0, maxLeftColumn());
}

void MemDump::cursorMoved()
{
    // Turning the caret on shows it at its new place without waiting for the next blink.
    m_caretOn = true;
    updateScrollBars();
    viewport()->update();
}

// Handles the keys that change only the row. False sends the key on to the base class through
// keyPressEvent.
bool MemDump::rowKey(int key, bool)
{
    const int last = std::max(0, m_rowCount - 1);
    const int row = m_cursorRow;
    const int top = m_topRow;
    switch (key) {
    case Qt::Key_PageUp:
        if (m_cursorRow == 0)
            return false;
        // The top row and the cursor move by the same page, so the cursor keeps its height in the
        // window until either reaches row 0.
        m_topRow = std::max(0, m_topRow - m_fullRows);
        m_cursorRow = std::max(0, m_cursorRow - m_fullRows);
        break;
    case Qt::Key_PageDown:
        if (m_rowCount == 0)
            return false;
        m_cursorRow = std::min(last, m_cursorRow + m_fullRows);
        m_topRow = std::min(maxTopRow(), m_topRow + m_fullRows);
        if (m_cursorRow == row && m_topRow == top)
            return false;
        break;
    case Qt::Key_End:
        m_cursorRow = last;
        break;
    case Qt::Key_Home:
        m_cursorRow = 0;
        break;
    case Qt::Key_Up:
        m_cursorRow = std::max(0, m_cursorRow - 1);
        break;
    case Qt::Key_Down:
        m_cursorRow = std::min(last, m_cursorRow + 1);
        break;
    default:
        return false;
    }
    ensureRowVisible();
    cursorMoved();
    return true;
}

bool MemDump::columnKey(int key, bool ctrl)
{
    const int firstDigit = m_fixedWidth + 1;
    switch (key) {
    case Qt::Key_End:
        if (ctrl)
            m_cursorRow = std::max(0, m_rowCount - 1);
        m_cursorColumn = rowEndColumn();
        break;
    case Qt::Key_Home:
        if (ctrl)
            m_cursorRow = 0;
        // Home goes in two steps: from within the cells to the first digit, then to column 0 of
        // the address. With Ctrl at column 0 the code goes on, because the row may have changed.
        if (m_cursorColumn > firstDigit)
            m_cursorColumn = firstDigit;
        else if (m_cursorColumn > 0)
            m_cursorColumn = 0;
        else if (!ctrl)
            return true;
        break;
    case Qt::Key_Left:
        // At the first digit, Left wraps to the end of the row above; within the address it steps
        // on down to column 0.
        if (m_cursorColumn == firstDigit) {
            if (m_cursorRow == 0) {
                m_leftColumn = 0;   // only lets a scrolled row scroll back
                cursorMoved();
                return true;
            }
            --m_cursorRow;
            m_cursorColumn = rowEndColumn();
        } else if (m_cursorColumn > 0) {
            --m_cursorColumn;
        }
        break;
    case Qt::Key_Right:
        if (m_cursorColumn >= rowEndColumn()) {
            if (m_cursorRow >= m_rowCount - 1) {
                m_leftColumn = maxLeftColumn();   // shows the row's end
                cursorMoved();
                return true;
            }
            ++m_cursorRow;
            m_cursorColumn = firstDigit;
        } else {
            ++m_cursorColumn;
        }
        break;
    default:
        return rowKey(key, ctrl);
    }
    // Both positions are settled before cursorMoved hands them to the scroll bars.
    ensureRowVisible();
    ensureColumnVisible();
    cursorMoved();
    return true;
}

void MemDump::keyPressEvent(QKeyEvent* e)
{
    // The dump is read-only: only the cursor keys do anything.
    if (!columnKey(e->key(), (e->modifiers() & Qt::ControlModifier) != 0))
        QAbstractScrollArea::keyPressEvent(e);
}

void MemDump::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    if (m_cellCount == 0)
        return;
    const QPoint pt = e->position().toPoint();
    int column = pt.x() / m_charWidth;
    // Right of the address the screen shows a scrolled row, so the hidden cells are added back:
    // with a left column of 2 in byte format, a click on character 6 is column 12, the first digit
    // of cell 2.
    if (column > m_fixedWidth)
        column += m_cellWidth * m_leftColumn;
    m_cursorColumn = std::min(column, rowEndColumn());
    m_cursorRow = std::clamp(pt.y() / m_lineHeight + m_topRow, 0, std::max(0, m_rowCount - 1));
    cursorMoved();
}

void MemDump::wheelEvent(QWheelEvent* e)
{
    if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        e->ignore();
        return;
    }
    // A positive delta scrolls towards the start. Only the view moves; the cursor keeps its row
    // and may go out of sight.
    const int steps = e->angleDelta().y() / 120;
    m_topRow = std::clamp(m_topRow - steps * kWheelLines, 0, maxTopRow());
    cursorMoved();
}

void MemDump::focusInEvent(QFocusEvent* e)
{
    m_focused = true;
    m_caretBlink.start();
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void MemDump::focusOutEvent(QFocusEvent* e)
{
    m_focused = false;
    m_caretBlink.stop();
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

QMenu* MemDump::buildContextMenu()
{
    auto* menu = new QMenu(this);
    struct FormatItem {
        const char* text;
        int digits;
    };
    constexpr FormatItem kItems[] = {
        {"Byte Format", 2}, {"Short Hex Format", 4}, {"Long Hex Format", 8}};
    for (const FormatItem& item : kItems) {
        QAction* a = menu->addAction(QString::fromLatin1(item.text));
        a->setCheckable(true);
        a->setChecked(m_cellDigits == item.digits);
        // The handler runs after this function has returned, so it captures a copy of the number
        // and not the loop's item.
        const int digits = item.digits;
        connect(a, &QAction::triggered, this, [this, digits] { changeFormat(digits); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Display by text format"), this,
                    [this] { Edit_Reopen_As(this, ".ASM"); });
    return menu;
}

void MemDump::contextMenuEvent(QContextMenuEvent* e)
{
    if (m_cellCount == 0)
        return;
    // The menu is built anew each time, so that the check mark shows the current format. exec
    // returns once the menu has closed, and only then may it be deleted.
    QMenu* menu = buildContextMenu();
    menu->exec(e->globalPos());
    delete menu;
}

std::unique_ptr<CDocTemplate> makeMemDumpTemplate()
{
    return std::make_unique<CDocTemplate>(
        kBinaryTemplateId, kBinaryDocString, [] { return std::make_unique<MemDumpDoc>(); },
        [](CDocument* document) -> CView* {
            // The cast holds because the factory just above makes this template's documents as
            // MemDumpDoc.
            return new MemDump(static_cast<MemDumpDoc*>(document));
        },
        FrameKind::Plain);
}

}  // namespace kvx
