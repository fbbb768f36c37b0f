// The LCD pattern editor's dialog: fields, mode list, the zoomed grid and its mouse tools.
#include "sim/ui/lcd_edit_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "services/shell_services.h"

namespace {

const QColor kLightGrey(192, 192, 192);
// The colour of dots held by a cell other than the one in the SEG and COM fields.
const QColor kOtherCell(128, 128, 128);
const QColor kCurrentPicture(255, 0, 0);

QSpinBox* makeField(QWidget* parent, const char* name)
{
    auto* field = new QSpinBox(parent);
    field->setAccessibleName(name);
    field->setKeyboardTracking(false);   // a typed value counts when it is complete
    return field;
}

// A free dot leaves blanks where the numbers would be. SEG 3, COM 1 at dot (5, 12) gives "SEG : 03
// COM : 01" over "X : 005    Y : 012".
std::string statusTextFor(std::uint32_t word, QPoint dot)
{
    char text[96];
    if (word == kLcdFreeDot)
        std::snprintf(text, sizeof text, "SEG :      COM :     \nX : %03d    Y : %03d", dot.x(),
                      dot.y());
    else
        std::snprintf(text, sizeof text, "SEG : %02d COM : %02d\nX : %03d    Y : %03d",
                      Lcd_Cell_Seg(word), Lcd_Cell_Com(word), dot.x(), dot.y());
    return text;
}

}  // namespace

// ---- The grid ----

CLcdGridView::CLcdGridView(CLcdEditDlg& owner) : QWidget(&owner), m_owner(owner)
{
    // Without tracking Qt sends move events just while a button is held, and the status text would
    // not follow a bare pointer.
    setMouseTracking(true);
    setAccessibleName("LCD grid");
    // Qt does not clear the background for such a widget, so paintEvent has to cover the whole of
    // it, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Turns a widget position into a dot by way of the zoom and the scroll offset, or gives {-1, -1}
// off the grid, which the callers recognise by x < 0. With zoom 4 and scroll 40, position (10, 7)
// is dot (2, 11).
QPoint CLcdGridView::dotAt(QPoint pos) const
{
    const int zoom = m_owner.m_gridZoom;
    // Negative positions arrive when a drag leaves the widget. They are refused before the
    // division, which rounds towards zero and would turn -1 into dot 0.
    if (pos.x() < 0 || pos.y() < 0 || zoom <= 0)
        return {-1, -1};
    const int x = pos.x() / zoom;
    const int y = (pos.y() + m_owner.m_scroll->value()) / zoom;
    if (x >= m_owner.m_header.X || y >= m_owner.m_header.Y)
        return {-1, -1};
    return {x, y};
}

void CLcdGridView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The grey stays visible between the dots, which paintDots draws one pixel smaller than the
    // zoom, and so forms the grid lines.
    painter.fillRect(rect(), kLightGrey);
    if (m_owner.m_picture)
        m_owner.paintPicture(painter, rect());
    else
        m_owner.paintDots(painter, rect());
}

void CLcdGridView::mousePressEvent(QMouseEvent* event)
{
    m_owner.press(event->button(), dotAt(event->position().toPoint()));
}

void CLcdGridView::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no single button, so the set of held buttons is passed on here, unlike at
    // press and release.
    m_owner.drag(event->buttons(), dotAt(event->position().toPoint()));
}

void CLcdGridView::mouseReleaseEvent(QMouseEvent* event)
{
    m_owner.release(event->button(), dotAt(event->position().toPoint()));
}

void CLcdGridView::leaveEvent(QEvent*)
{
    Ide_Hide_Title_Tip();
}

// ---- The dialog ----

CLcdEditDlg::CLcdEditDlg(LcdEditSession& session, QWidget* parent)
    : QDialog(parent),
      m_session(session),
      m_header(session.picture ? static_cast<LCD_HEADER&>(session.pictures)
                               : static_cast<LCD_HEADER&>(session.dots)),
      m_picture(session.picture)
{
    setWindowTitle("LCD Edit");
    // Exists for a picture session alone, so m_pictureWork may be used just where m_picture is
    // set; the dot tools work on m_session.work instead.
    if (m_picture)
        m_pictureWork = std::make_unique<LcdPictureWork>(session.pictures);

    m_x = makeField(this, "X :");
    m_y = makeField(this, "Y :");
    m_zoom = makeField(this, "Zoom :");
    m_simSize = makeField(this, "Simulation Size :");
    m_seg = makeField(this, "SEG :");
    m_com = makeField(this, "COM :");
    m_maxCom = makeField(this, "MAX COM:");
    m_maxCom->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(QFont("DejaVu Sans Mono"));
    // The dialog's size follows its contents, so room for the longest usual text is reserved here
    // to keep the window from changing with the status.
    m_status->setMinimumWidth(m_status->fontMetrics().horizontalAdvance("SEG : 000 COM : 000 "));
    m_status->setMinimumHeight(m_status->fontMetrics().height() * 2 + 4);
    m_status->setAccessibleName("Status");
    m_mode = new QComboBox(this);
    m_mode->setAccessibleName("Mode");
    m_ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_grid = new CLcdGridView(*this);
    m_grid->setCursor(Qt::PointingHandCursor);

    auto* fields = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(text, this); };
    fields->addWidget(label("X :"), 0, 0);
    fields->addWidget(m_x, 0, 1);
    fields->addWidget(label("Y :"), 0, 2);
    fields->addWidget(m_y, 0, 3);
    fields->addWidget(label("Zoom :"), 0, 4);
    fields->addWidget(m_zoom, 0, 5);
    fields->addWidget(label("Simulation Size :"), 0, 6);
    fields->addWidget(m_simSize, 0, 7);
    fields->addWidget(m_ok, 0, 8);
    fields->addWidget(cancel, 0, 9);
    fields->addWidget(label("SEG :"), 1, 0);
    fields->addWidget(m_seg, 1, 1);
    fields->addWidget(label("COM :"), 1, 2);
    fields->addWidget(m_com, 1, 3);
    fields->addWidget(label("MAX\nCOM:"), 1, 4);
    fields->addWidget(m_maxCom, 1, 5);
    fields->addWidget(m_status, 1, 6, 1, 2);
    fields->addWidget(m_mode, 1, 8, 1, 2);
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(m_grid);
    gridRow->addWidget(m_scroll);
    gridRow->addStretch(1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(fields);
    top->addLayout(gridRow);
    top->addStretch(1);
    // Ties the window to the layout's size hint, so that it grows and shrinks when layoutGrid
    // gives the grid a new fixed size.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Runs before the signals are connected and before layoutGrid, which needs the zoom that load
    // puts into m_gridZoom.
    load();
    for (QSpinBox* field : {m_x, m_y, m_zoom, m_simSize, m_seg, m_com})
        connect(field, &QSpinBox::valueChanged, this, [this] { onChangeValue(); });
    // Waits for Enter or the loss of focus instead of following valueChanged, because lowering the
    // value can ask a question and free dots.
    connect(m_maxCom, &QSpinBox::editingFinished, this, [this] { onKillfocusMaxCom(); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // onModeChange can set the list back without calling itself.
    connect(m_mode, &QComboBox::activated, this, [this](int index) { onModeChange(index); });
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        // Whole rows only.
        const int rowValue = value / m_gridZoom * m_gridZoom;
        // Setting the value calls this handler again, this time with a multiple of the zoom, so it
        // goes no deeper. At zoom 4 the value 10 becomes 8.
        if (rowValue != value)
            m_scroll->setValue(rowValue);
        m_grid->update();
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        save();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_ok->setDefault(true);
    layoutGrid();
}

CLcdEditDlg::~CLcdEditDlg()
{
    Ide_Hide_Title_Tip();
}

// Fills the fields from the header. Ranges are set before values because a spin box clamps what it
// is given to its current range, and m_filling keeps onChangeValue from writing half-filled fields
// back.
void CLcdEditDlg::load()
{
    m_filling = true;
    const int zoomLow = m_picture ? 1 : 2;
    const int zoomHigh = m_picture ? 6 : 10;
    m_seg->setRange(0, kLcdSegCount - 1);
    m_com->setRange(0, m_header.maxCom - 1);
    m_maxCom->setRange(kLcdMinMaxCom, kLcdMaxMaxCom);
    if (m_picture) {
        // A range of one value fixes the size, since the grid of a picture session has the
        // dimensions of its picture.
        m_x->setRange(m_header.X, m_header.X);
        m_y->setRange(m_header.Y, m_header.Y);
        m_x->setReadOnly(true);
        m_y->setReadOnly(true);
        m_maxCom->setEnabled(false);
    } else {
        m_x->setRange(0, kLcdMaxX - 1);
        m_y->setRange(0, kLcdMaxY - 1);
    }
    m_zoom->setRange(zoomLow, zoomHigh);
    m_simSize->setRange(zoomLow, zoomHigh);
    m_x->setValue(m_header.X);
    m_y->setValue(m_header.Y);
    m_zoom->setValue(m_header.Zoom);
    m_simSize->setValue(m_header.SimulationSize);
    m_seg->setValue(m_header.SEG);
    m_com->setValue(m_header.COM);
    m_maxCom->setValue(m_header.maxCom);
    m_mode->clear();
    // The mode number travels as the item's data, so the position in the list need not equal it;
    // onModeChange reads it back from there.
    for (const LcdModeEntry& e : m_picture ? kLcdPictureModes : kLcdDotModes)
        m_mode->addItem(e.text, e.mode);
    m_mode->setCurrentIndex(0);
    m_currentMode = 0;
    // Taken from the field and not from the header, so that it is within the range set above. The
    // scroll handler divides by it, and a stored zoom of 0 would arrive here as 2 for dots or 1
    // for a picture.
    m_gridZoom = m_zoom->value();
    m_filling = false;
}

void CLcdEditDlg::save()
{
    // Settles a MAX COM value not yet applied, with its question if dots would be lost. It has to
    // come before COM is read below, because a smaller maximum can clamp that field.
    if (!m_picture && m_maxCom->value() != m_header.maxCom)
        onKillfocusMaxCom();
    m_header.X = m_x->value();
    m_header.Y = m_y->value();
    m_header.Zoom = m_zoom->value();
    m_header.SimulationSize = m_simSize->value();
    m_header.SEG = m_seg->value();
    m_header.COM = m_com->value();
}

// Shared by the six fields connected to it. The values go straight into the session's header, not
// just at OK. SEG and COM need a repaint alone, as the highlighted cell changes; a new size or
// zoom also needs a new layout.
void CLcdEditDlg::onChangeValue()
{
    if (m_filling)
        return;
    m_header.SEG = m_seg->value();
    m_header.COM = m_com->value();
    m_header.SimulationSize = m_simSize->value();
    if (m_header.X != m_x->value() || m_header.Y != m_y->value() ||
        m_gridZoom != m_zoom->value()) {
        m_header.X = m_x->value();
        m_header.Y = m_y->value();
        m_header.Zoom = m_zoom->value();
        m_gridZoom = m_zoom->value();
        layoutGrid();
    }
    m_grid->update();
}

void CLcdEditDlg::onKillfocusMaxCom()
{
    const int value = m_maxCom->value();
    if (m_picture || value == m_header.maxCom)
        return;
    // COM numbers run from 0 to the maximum less one, so going from 8 to 4 drops COM 4 to 7. The
    // question is asked when dots use one of them, and a refusal puts the old value back.
    if (value < m_header.maxCom && m_session.work.hasComFrom(value)) {
        if (Ide_Message_Box("Remove some LCD dot because COM smaller",
                            MB_ICONQUESTION | MB_YESNO) != IDYES) {
            m_filling = true;
            m_maxCom->setValue(m_header.maxCom);
            m_filling = false;
            return;
        }
        m_session.work.freeComFrom(value);
    }
    m_header.setMaxCom(value);
    // Comes after the header has its new maximum, because a COM beyond the range is clamped at
    // once and reaches onChangeValue. With a new maximum of 4, a COM of 6 becomes 3 and is stored
    // as such.
    m_com->setRange(0, value - 1);
    m_grid->update();
}

void CLcdEditDlg::onModeChange(int index)
{
    const int mode = m_mode->itemData(index).toInt();
    // This entry is a command and not a tool: it runs once, the list returns to the mode in use,
    // and a selection survives.
    if (mode == kLcdTransferCode) {
        kvx::transferLcdCode(m_session.work, m_session.patternPath);
        m_mode->setCurrentIndex(m_mode->findData(m_currentMode));
        return;
    }
    // A drag or a Move Block selection must not outlive its tool, since the next tool would give
    // the same state another meaning.
    m_currentMode = mode;
    m_dragging = false;
    m_moving = false;
    m_selection = {};
    m_grid->setCursor(mode >= kLcdClearBlock ? Qt::CrossCursor : Qt::PointingHandCursor);
    m_grid->update();
}

void CLcdEditDlg::layoutGrid()
{
    const int zoom = std::max(m_gridZoom, 1);
    const int gridWidth = m_header.X * zoom;
    const int gridHeight = m_header.Y * zoom;
    int screenHeight = 768;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        screenHeight = screen->geometry().height();
    // Three quarters of the screen height, rounded down to whole rows: 768 gives 576, and at zoom
    // 10 that leaves 570.
    const int limit = screenHeight * 3 / 4 / zoom * zoom;
    m_visibleHeight = std::min(gridHeight, limit);
    // X and Y may be 0, so the sizes are kept at one pixel or more.
    m_grid->setFixedSize(std::max(gridWidth, 1), std::max(m_visibleHeight, 1));
    m_scroll->setFixedHeight(std::max(m_visibleHeight, 1));
    // Both heights are multiples of the zoom, so the end of the range is too, and the whole-row
    // rule of the scroll handler can still reach the last row. With 64 rows at zoom 10 and 570
    // visible, the range is 0 to 70.
    m_scroll->setRange(0, std::max(0, gridHeight - m_visibleHeight));
    m_scroll->setPageStep(std::max(m_visibleHeight, 1));
    m_scroll->setSingleStep(zoom);
    m_scroll->setVisible(gridHeight > m_visibleHeight);
    m_grid->update();
}

std::uint32_t CLcdEditDlg::currentCell() const
{
    return Lcd_Cell_Word(m_seg->value(), m_com->value());
}

// Both numbers are worked out before either field is set, because setValue runs onChangeValue at
// once, which stores the new cell in the header and repaints.
void CLcdEditDlg::stepCell()
{
    int seg = m_seg->value();
    int com = m_com->value();
    Lcd_Step_Cell(m_currentMode, seg, com, m_header.maxCom);
    m_seg->setValue(seg);
    m_com->setValue(com);
}

void CLcdEditDlg::showStatus(QPoint dot)
{
    if (dot.x() < 0) {
        Ide_Hide_Title_Tip();
        return;
    }
    std::uint32_t word = kLcdFreeDot;
    if (m_picture) {
        // A cell index holds the COM in its low comBits bits and the SEG above them. With comBits
        // 3, cell 21 is SEG 2, COM 5. A negative index means that no cell holds the dot, and the
        // word stays free.
        const int cell = m_pictureWork->cellAt(dot.x(), dot.y());
        if (cell >= 0)
            word = Lcd_Cell_Word(cell >> m_header.comBits, cell & ((1 << m_header.comBits) - 1));
        if (word != kLcdFreeDot) {
            char tip[48];
            std::snprintf(tip, sizeof tip, "Seg : %d   Com : %d", Lcd_Cell_Seg(word),
                          Lcd_Cell_Com(word));
            const QPoint corner = QCursor::pos() + QPoint(16, 16);
            const IDE_RECT rect{corner.x(), corner.y(), corner.x() + 1, corner.y() + 1};
            Ide_Show_Title_Tip(tip, &rect);
        } else {
            Ide_Hide_Title_Tip();
        }
    } else {
        word = m_session.work.at(dot.x(), dot.y());
    }
    m_status->setText(QString::fromStdString(statusTextFor(word, dot)));
}

// ---- Mouse tools ----

void CLcdEditDlg::press(Qt::MouseButton button, QPoint dot)
{
    if (dot.x() < 0)
        return;
    if (m_picture)
        picturePress(button, dot);
    else
        dotPress(button, dot);
    m_grid->update();
}

// Also runs for a pointer moved with no button held, which just updates the status. Off the grid
// nothing happens, so a rectangle keeps the last dot reached inside it.
void CLcdEditDlg::drag(Qt::MouseButtons buttons, QPoint dot)
{
    if (dot.x() < 0)
        return;
    showStatus(dot);
    if (buttons == Qt::NoButton)
        return;
    if (m_picture) {
        if (buttons & Qt::LeftButton)
            pictureAssign(dot);
    } else {
        dotDrag(buttons, dot);
    }
    m_grid->update();
}

// Unlike press and drag, this does not turn away a dot off the grid, because a drag has to end
// wherever the button is let go.
void CLcdEditDlg::release(Qt::MouseButton button, QPoint dot)
{
    if (m_picture) {
        // The Auto modes step when the button is released, so one stroke gives its areas to a
        // single cell; the Move modes step in pictureAssign instead.
        if (button == Qt::LeftButton && m_currentMode >= kLcdAutoIncSeg &&
            m_currentMode <= kLcdAutoDecCom)
            stepCell();
        m_dragging = false;
    } else {
        dotRelease(button, dot);
    }
    m_grid->update();
}

void CLcdEditDlg::dotPress(Qt::MouseButton button, QPoint dot)
{
    LcdDotWork& work = m_session.work;
    switch (m_currentMode) {
    case kLcdClearBlock:
    case kLcdXSegYCom:
    case kLcdXComYSeg:
        if (button == Qt::LeftButton) {
            m_dragging = true;
            m_dragStart = m_dragEnd = dot;
        }
        break;
    // Move Block takes two drags: the first marks the selection, the second moves it. A right
    // click drops the selection and any drag under way.
    case kLcdMoveBlock:
        if (button == Qt::RightButton) {
            m_selection = {};
            m_dragging = m_moving = false;
        } else if (button == Qt::LeftButton) {
            m_dragging = true;
            m_moving = !m_selection.empty();
            m_dragStart = m_dragEnd = dot;
        }
        break;
    default:
        if (button == Qt::LeftButton)
            work.set(dot.x(), dot.y(), currentCell());
        else if (button == Qt::RightButton)
            work.set(dot.x(), dot.y(), kLcdFreeDot);
        break;
    }
}

void CLcdEditDlg::dotDrag(Qt::MouseButtons buttons, QPoint dot)
{
    // The rectangle tools just follow the pointer here, for the frame that paintDots draws, and
    // change the dots in dotRelease. The test relies on their mode numbers starting at
    // kLcdClearBlock.
    if (m_currentMode >= kLcdClearBlock) {
        if (m_dragging)
            m_dragEnd = dot;
        return;
    }
    if (buttons & Qt::LeftButton)
        m_session.work.set(dot.x(), dot.y(), currentCell());
    else if (buttons & Qt::RightButton)
        m_session.work.set(dot.x(), dot.y(), kLcdFreeDot);
}

void CLcdEditDlg::dotRelease(Qt::MouseButton button, QPoint dot)
{
    if (button != Qt::LeftButton)
        return;
    // The freehand modes come first in the numbering. Their dots were set during press and drag
    // with one cell, and the step for the next stroke follows here.
    if (m_currentMode <= kLcdAutoDecCom) {
        stepCell();
        return;
    }
    // A right click in Move Block or a change of mode may have ended the drag before the button
    // came up.
    if (!m_dragging)
        return;
    m_dragging = false;
    if (dot.x() >= 0)
        m_dragEnd = dot;
    LcdDotWork& work = m_session.work;
    const LcdRect dragged = Lcd_Rect_Of(m_dragStart.x(), m_dragStart.y(), m_dragEnd.x(),
                                        m_dragEnd.y());
    switch (m_currentMode) {
    case kLcdClearBlock:
        work.clear(dragged);
        break;
    case kLcdMoveBlock:
        if (m_moving) {
            // The distance dragged counts, not where the drag began: from (3, 4) to (8, 2) moves
            // the selection by 5 and -2.
            work.move(m_selection, m_dragEnd.x() - m_dragStart.x(),
                      m_dragEnd.y() - m_dragStart.y());
            m_selection = {};
            m_moving = false;
        } else {
            m_selection = dragged;
        }
        break;
    case kLcdXSegYCom:
    case kLcdXComYSeg:
        // The corners are passed as dragged, start first, and not as the rectangle made above, so
        // the direction of the drag is still known to the call.
        work.fill(m_dragStart.x(), m_dragStart.y(), m_dragEnd.x(), m_dragEnd.y(),
                  m_seg->value(), m_com->value(), m_currentMode == kLcdXComYSeg,
                  m_header.maxCom);
        break;
    default:
        break;
    }
}

void CLcdEditDlg::picturePress(Qt::MouseButton button, QPoint dot)
{
    if (button == Qt::RightButton) {
        m_pictureWork->remove(dot.x(), dot.y());
        return;
    }
    if (button == Qt::LeftButton) {
        m_dragging = true;
        // No area has been given yet in this drag, so the repeat test in pictureAssign has nothing
        // to match.
        m_dragCell = -1;
        pictureAssign(dot);
    }
}

bool CLcdEditDlg::pictureAssign(QPoint dot)
{
    const std::size_t cell = m_header.cellIndex(m_seg->value(), m_com->value());
    // A drag over the area it has just given (to this cell or, after a step, to the one
    // before) gives nothing again and steps no further.
    const int holder = m_pictureWork->cellAt(dot.x(), dot.y());
    // Say cell 5 has just been given and the step made 6 current: the next move over the same area
    // finds holder 5, equal to m_dragCell, and stops. The test for holder >= 0 matters at the
    // start of a drag, where a free area's -1 would otherwise match the initial m_dragCell.
    if (holder == static_cast<int>(cell) || (m_dragging && holder == m_dragCell && holder >= 0))
        return false;
    if (!m_pictureWork->assign(dot.x(), dot.y(), cell))
        return false;
    // Keeps the cell that was given, not the one the step below makes current.
    m_dragCell = static_cast<int>(cell);
    if (m_currentMode >= kLcdMoveIncSeg && m_currentMode <= kLcdMoveDecCom)
        stepCell();
    return true;
}

// ---- Drawing ----

void CLcdEditDlg::paintDots(QPainter& painter, const QRect& area) const
{
    const int zoom = m_gridZoom;
    const int scroll = m_scroll->value();
    const int firstRow = scroll / zoom;
    // The row at the lower edge is included even if it lies just outside, where it is clipped.
    // With zoom 10, scroll 70 and height 570 the rows are 7 to 64, cut to 63 when Y is 64.
    const int lastRow = std::min(m_header.Y - 1, (scroll + area.height()) / zoom);
    const std::uint32_t current = currentCell();
    const int size = std::max(zoom - 1, 1);
    for (int y = firstRow; y <= lastRow; ++y) {
        for (int x = 0; x < m_header.X; ++x) {
            const std::uint32_t word = m_session.work.at(x, y);
            const QColor colour = word == kLcdFreeDot ? Qt::white
                                  : word == current   ? Qt::black
                                                      : kOtherCell;
            painter.fillRect(x * zoom, y * zoom - scroll, size, size, colour);
        }
    }
    // The rectangle of a drag, and the selection of Move Block.
    auto frame = [&](const LcdRect& r, const QColor& colour) {
        if (r.empty())
            return;
        painter.setPen(QPen(colour, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Right and bottom belong to the rectangle, hence the + 1. The outline of a one-pixel pen
        // reaches one pixel beyond the given size, hence the - 1.
        painter.drawRect(r.left * zoom, r.top * zoom - scroll,
                         (r.right - r.left + 1) * zoom - 1, (r.bottom - r.top + 1) * zoom - 1);
    };
    if (m_dragging && m_currentMode >= kLcdClearBlock)
        frame(Lcd_Rect_Of(m_dragStart.x(), m_dragStart.y(), m_dragEnd.x(), m_dragEnd.y()),
              Qt::blue);
    // During a move this frame stays at the old place, while the blue one spans the drag from its
    // start to the pointer.
    frame(m_selection, Qt::red);
}

// Builds the picture at one pixel per dot and lets drawImage enlarge it. The current cell's colour
// goes before that of other cells, and the picture's own black shows just where no cell holds the
// dot.
void CLcdEditDlg::paintPicture(QPainter& painter, const QRect&) const
{
    const int width = m_header.X;
    const int height = m_header.Y;
    const int current = static_cast<int>(m_header.cellIndex(m_seg->value(), m_com->value()));
    QImage composed(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores each pixel as one 32-bit word, which is what allows the row to be
        // written as QRgb.
        auto* line = reinterpret_cast<QRgb*>(composed.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int owner = m_pictureWork->cellAt(x, y);
            QColor colour = Qt::white;
            if (owner == current)
                colour = kCurrentPicture;
            else if (owner >= 0)
                colour = kLightGrey;
            else if (m_pictureWork->black(x, y))
                colour = Qt::black;
            line[x] = colour.rgb();
        }
    }
    // The scroll offset moves the whole image up, and the part outside the widget is clipped.
    painter.drawImage(QRect(0, -m_scroll->value(), width * m_gridZoom, height * m_gridZoom),
                      composed);
}

namespace kvx {

void installLcdEditor()
{
    // The hook runs the dialog modally and returns when it closes. Closing it in any way other
    // than OK counts as IDCANCEL.
    lcdHooks().runEditor = [](LcdEditSession& session) {
        CLcdEditDlg dialog(session, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted ? int{IDOK} : int{IDCANCEL};
    };
}

}  // namespace kvx
