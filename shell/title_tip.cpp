// The title tip window.
#include "shell/title_tip.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QMainWindow>
#include <QPointer>

#include "shell/main_frame.h"

namespace kvx {

namespace {
// Shows one borderless tip window and gets out of the way as soon as the user types or clicks on
// it. Show measures the text in character cells, places the window and puts an event filter on the
// whole application; Hide takes the filter off again. Input that reaches the tip itself is sent on
// as a new event after hiding, whereas keys meant for other windows are merely observed by the
// filter.
QPointer<KTitleTip> s_tip;
}

KTitleTip* titleTip()
{
    return s_tip.data();
}

// The widget has no Qt parent, so Ide_Close_Title_Tip must delete it. The window passed in serves
// only for centring and for forwarding input.
KTitleTip::KTitleTip(QWidget* parentWindow)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_parentWindow(parentWindow)
{
    setObjectName("KTitleTip");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The tool tip colours are copied into the roles that the automatic background fill and
    // paintEvent use.
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
}

void KTitleTip::Show(std::string_view text, const QPoint* topLeft)
{
    if (isVisible())
        Hide();
    // The split yields at least one line, even for empty text. "ab\rcdef" gives two lines with a
    // longest of 4, so the tip is 6 cells wide and 2 lines high.
    m_lines = QString::fromUtf8(text.data(), static_cast<int>(text.size())).split('\r');
    int longest = 0;
    for (const QString& line : m_lines)
        longest = std::max(longest, static_cast<int>(line.size()));
    // The fixed font has no overhang: the size is the lines' cells, one blank cell each side.
    const int height = static_cast<int>(m_lines.size()) * g_LineHeight;
    const int width = (longest + 2) * g_CharWidth;
    QPoint pos;
    if (topLeft)
        pos = *topLeft;
    else if (m_parentWindow) {
        const QWidget* client = m_parentWindow;
        // A main window's central widget is preferred, which keeps menus and tool bars out of the
        // centring.
        if (auto* frame = qobject_cast<QMainWindow*>(m_parentWindow); frame && frame->centralWidget())
            client = frame->centralWidget();
        const QRect area(client->mapToGlobal(QPoint(0, 0)), client->size());
        pos = QPoint((area.left() + area.right() - width) / 2,
                     (area.top() + area.bottom() - height) / 2);
    }
    setGeometry(pos.x(), pos.y(), width, height);
    show();
    raise();
    qApp->installEventFilter(this);
}

void KTitleTip::Hide()
{
    qApp->removeEventFilter(this);
    if (mouseGrabber() == this)
        releaseMouse();
    hide();
}

void KTitleTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // One pixel less each way, as the outline would otherwise fall outside the right and bottom
    // edges.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(font());
    for (int i = 0; i < m_lines.size(); ++i)
        painter.drawText(g_CharWidth, i * g_LineHeight + metrics.ascent(), m_lines[i]);
}

void KTitleTip::mousePressEvent(QMouseEvent* event)
{
    // The click goes on to the window under the tip (the parent when it is the tip itself).
    const QPoint global = event->globalPosition().toPoint();
    // Hidden before the lookup, so that widgetAt can find the window underneath.
    Hide();
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target == this)
        target = m_parentWindow;
    if (!target)
        return;
    QMouseEvent forwarded(event->type(), target->mapFromGlobal(global), global, event->button(),
                          event->buttons(), event->modifiers());
    QApplication::sendEvent(target, &forwarded);
}

void KTitleTip::keyPressEvent(QKeyEvent* event)
{
    Hide();
    if (m_parentWindow) {
        QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(m_parentWindow, &forwarded);
    }
}

// The event is only watched, not consumed. The tip's own keys are left to keyPressEvent, which
// hides and forwards them.
bool KTitleTip::eventFilter(QObject* watched, QEvent* event)
{
    // A key typed anywhere hides the tip; the key goes on to its window.
    if (event->type() == QEvent::KeyPress && isVisible() && watched != this)
        Hide();
    return QWidget::eventFilter(watched, event);
}

}  // namespace kvx

void Ide_Create_Title_Tip()
{
    if (!kvx::s_tip)
        kvx::s_tip = new kvx::KTitleTip(kvx::mainFrame());
}

void Ide_Close_Title_Tip()
{
    if (kvx::s_tip) {
        // Hide comes first to take the filter off the application and release a mouse grab; the
        // delete then clears s_tip, so the tip can be created again.
        kvx::s_tip->Hide();
        delete kvx::s_tip.data();
    }
}
