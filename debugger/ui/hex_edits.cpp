// The hexadecimal edit controls: character filters and the memory bar's overwrite typing.
#include "debugger/ui/hex_edits.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <algorithm>

namespace kvx {

namespace {

bool isHexDigit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The character a key event types, 0 for a key that types none. Ctrl with a letter types its
// control character, as the system's character messages give it (Ctrl+C 3, Ctrl+V 22).
int typedChar(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace)
        return 8;
    if ((event->modifiers() & Qt::ControlModifier) != 0 && event->key() >= Qt::Key_A &&
        event->key() <= Qt::Key_Z)
        return event->key() - Qt::Key_A + 1;
    const QString text = event->text();
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127)
        return 0;
    return text.at(0).unicode();
}

std::string hexOnly(const QString& text)
{
    std::string out;
    for (const QChar ch : text.toUpper())
        if (isHexDigit(ch.unicode()))
            out.push_back(static_cast<char>(ch.unicode()));
    return out;
}

}  // namespace

CHexDigitEdit::CHexDigitEdit(QWidget* parent) : QLineEdit(parent) {}

void CHexDigitEdit::keyPressEvent(QKeyEvent* event)
{
    const int c = typedChar(event);
    if (c == 0 || c == 8 || isHexDigit(c)) {
        QLineEdit::keyPressEvent(event);
        update();
        return;
    }
    event->accept();
}

CHexEdit::CHexEdit(HexEditHost* host, QWidget* parent) : QLineEdit(parent), m_host(host) {}

bool CHexEdit::event(QEvent* e)
{
    // Tab moves the bar's cursor, not the focus.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void CHexEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        onKeyDown(event);
        return;
    default:
        break;
    }
    const int c = typedChar(event);
    if (c != 0) {
        onChar(event, c);
        return;
    }
    // Keys that type nothing (Left, Right, Home, End) move the caret while the cell has a value.
    if (status != 0)
        QLineEdit::keyPressEvent(event);
    else
        event->accept();
}

void CHexEdit::onKeyDown(QKeyEvent* event)
{
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Up:
        m_host->MoveCursor(0);
        return;
    case Qt::Key_Down:
        m_host->MoveCursor(1);
        return;
    case Qt::Key_Tab:
        m_host->MoveCursor(shift ? 2 : 3);
        return;
    case Qt::Key_Backtab:
        m_host->MoveCursor(2);
        return;
    default:
        break;
    }
    // Delete: a full value cannot shrink; one digit over it (a digit typed into a full value)
    // loses the digit after the caret and the value is complete again.
    const int n = static_cast<int>(text().size());
    if (status == 0 || n == digits)
        return;
    QLineEdit::keyPressEvent(event);
    if (n == digits + 1)
        m_host->CommitEdit(text().toStdString());
}

void CHexEdit::paste()
{
    const QString old = text();
    QLineEdit::paste();
    const std::string pasted = hexOnly(text());
    const std::string before = old.toStdString();
    const int n = static_cast<int>(pasted.size());
    std::string result = pasted;
    if (n > digits) {
        result = pasted.substr(0, static_cast<std::size_t>(digits));
    } else if (n < digits) {
        const std::size_t keep = static_cast<std::size_t>(digits - n);
        result = pasted + (before.size() >= keep ? before.substr(before.size() - keep) : before);
    }
    if (QString::fromStdString(result) != text())
        setText(QString::fromStdString(result));
    m_host->CommitEdit(result);
}

void CHexEdit::onChar(QKeyEvent* event, int c)
{
    if (c == 3) {
        copy();
        return;
    }
    if (status == 0)
        return;
    if (c == 22) {
        paste();
        return;
    }
    if (c < '0')
        return;   // Backspace and the other control characters change nothing
    if (c > 0x60)
        c -= 0x20;
    if (!isHexDigit(c) || (event->modifiers() & Qt::ShiftModifier) != 0)
        return;
    const std::string old = text().toStdString();
    insert(QString(QChar(c)));
    const std::string now = text().toUpper().toStdString();
    const int n = static_cast<int>(now.size());
    if (n == digits) {
        setText(QString::fromStdString(now));
        m_host->CommitEdit(now);
    } else if (n < digits) {
        // The typed digit replaced a selection: the value keeps its last digits behind it.
        const std::size_t keep = static_cast<std::size_t>(digits - n);
        const int caret = cursorPosition();
        const std::string value =
            now + (old.size() >= keep ? old.substr(old.size() - keep) : old);
        setText(QString::fromStdString(value));
        setCursorPosition(caret + static_cast<int>(keep));
        m_host->CommitEdit(value);
    } else {
        // A digit typed into a full value: Right, Left and Delete take the character after the
        // caret (at the value's end the caret steps back, and the typed digit itself goes).
        QString t = text().toUpper();
        const int at = std::min(cursorPosition() + 1, static_cast<int>(t.size())) - 1;
        t.remove(at, 1);
        setText(t);
        setCursorPosition(at);
        m_host->CommitEdit(t.toStdString());
    }
}

}  // namespace kvx
