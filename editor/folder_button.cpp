// The folder list's picture buttons and their bitmaps.
#include "editor/folder_button.h"

#include <QPainter>
#include <QPainterPath>
#include <cstdlib>

namespace {

constexpr QRgb kFace = 0xFFC0C0C0;        // grey button face
constexpr QRgb kLight = 0xFFFFFFFF;
constexpr QRgb kShadow = 0xFF808080;
constexpr QRgb kDark = 0xFF000000;

int widthOf(int bitmap)
{
    return bitmap == 320 ? 23 : 22;
}

// The picture of a bitmap, drawn with its top-left corner at (x, y) in a 16 x 14 cell.
void drawPicture(QPainter& p, int bitmap, int x, int y)
{
    p.save();
    p.translate(x, y);
    switch (bitmap) {
    case 320: {   // a dotted folder outline with a yellow spark
        // Every other pixel of the outline: the tab, then the body.
        const QPolygon outline({{1, 4}, {2, 3}, {5, 3}, {6, 4}, {11, 4}, {11, 13}, {1, 13}});
        for (int i = 0; i < outline.size(); ++i) {
            const QPoint a = outline[i], b = outline[(i + 1) % outline.size()];
            const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
            for (int t = 0; t < steps; t += 2)
                p.fillRect(a.x() + (b.x() - a.x()) * t / steps, a.y() + (b.y() - a.y()) * t / steps,
                           1, 1, QColor(kDark));
        }
        p.setPen(QPen(QColor(255, 210, 0), 1));
        p.drawLine(13, 0, 13, 6);
        p.drawLine(10, 3, 16, 3);
        p.drawLine(11, 1, 15, 5);
        p.drawLine(11, 5, 15, 1);
        break;
    }
    case 324: {   // a dark red cross
        p.setPen(QPen(QColor(128, 0, 0), 2));
        p.drawLine(4, 3, 12, 11);
        p.drawLine(12, 3, 4, 11);
        break;
    }
    case 328:     // a black up arrow
    case 332: {   // a black down arrow
        const bool up = bitmap == 328;
        QPainterPath arrow;
        const int tip = up ? 2 : 12, base = up ? 7 : 7;
        arrow.moveTo(8, tip);
        arrow.lineTo(3, base);
        arrow.lineTo(13, base);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kDark));
        p.drawPath(arrow);
        p.fillRect(up ? QRect(6, 7, 4, 5) : QRect(6, 2, 4, 5), QColor(kDark));
        break;
    }
    default:
        break;
    }
    p.restore();
}

}  // namespace

QPixmap CFolderButton::face(int bitmap, int state)
{
    const int w = widthOf(bitmap), h = 20;
    QPixmap pm(w, h);
    pm.fill(QColor(kFace));
    QPainter p(&pm);
    const bool pressed = state == 1;
    // Raised or sunken edge.
    p.setPen(QColor(pressed ? kDark : kLight));
    p.drawLine(0, 0, w - 2, 0);
    p.drawLine(0, 0, 0, h - 2);
    p.setPen(QColor(pressed ? kLight : kDark));
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.setPen(QColor(kShadow));
    if (pressed) {
        p.drawLine(1, 1, w - 3, 1);
        p.drawLine(1, 1, 1, h - 3);
    } else {
        p.drawLine(1, h - 2, w - 2, h - 2);
        p.drawLine(w - 2, 1, w - 2, h - 2);
    }
    const int off = pressed ? 1 : 0;
    drawPicture(p, bitmap, (w - 16) / 2 + off, 3 + off);
    if (state == 2) {
        p.setPen(QPen(QColor(kDark), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(3, 3, w - 7, h - 7);
    }
    return pm;
}

CFolderButton::CFolderButton(int bitmap, const QString& tip, QWidget* parent)
    : QPushButton(parent), m_bitmap(bitmap)
{
    setToolTip(tip);
    // A picture button has no text: its tip is its name for a screen reader.
    setAccessibleName(tip);
    setFixedSize(widthOf(bitmap), 20);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoDefault(false);
}

QSize CFolderButton::sizeHint() const
{
    return QSize(widthOf(m_bitmap), 20);
}

void CFolderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int state = isDown() ? 1 : (hasFocus() ? 2 : 0);
    p.drawPixmap(0, 0, face(m_bitmap, state));
}

void CFolderButton::enterEvent(QEnterEvent* e)
{
    QPushButton::enterEvent(e);
    setFocus(Qt::MouseFocusReason);
}

void CFolderButton::mouseMoveEvent(QMouseEvent* e)
{
    QPushButton::mouseMoveEvent(e);
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
}
