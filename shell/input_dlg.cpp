// The input box dialog.
#include "shell/input_dlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/main_frame.h"

namespace kvx {

// Creates both fields whatever the mode, as children that Qt deletes with the dialog. The stored
// mode later tells load and save which field is in use, so it must match the one shown here.
CInputDlg::CInputDlg(const QString& caption, int mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_mode(mode),
      m_secret(new QLineEdit(this)),
      m_plain(new QPlainTextEdit(this))
{
    setObjectName("CInputDlg");
    setWindowTitle(caption);
    m_secret->setObjectName("edit1005");
    m_secret->setEchoMode(QLineEdit::Password);
    m_plain->setObjectName("edit1004");
    m_plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the buttons instead of entering a tab character.
    m_plain->setTabChangesFocus(true);
    // The plain field is as high as its lines; one line for modes 0 and 1.
    const int lines = std::max(1, mode);
    const QFontMetrics metrics(m_plain->font());
    const int lineHeight = std::max(g_LineHeight, metrics.lineSpacing());
    // For mode 3 with a line height of 16, a frame of 1 and a document margin of 4, this gives 48
    // + 2 + 8 = 58 pixels.
    m_plain->setFixedHeight(lines * lineHeight + 2 * m_plain->frameWidth() +
                            static_cast<int>(m_plain->document()->documentMargin() * 2));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName("button1400");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_secret);
    layout->addWidget(m_plain);
    layout->addWidget(buttons);
    // Exactly one of the two fields is shown.
    m_secret->setVisible(mode == 0);
    m_secret->setEnabled(mode == 0);
    m_plain->setVisible(mode != 0);
    m_plain->setEnabled(mode != 0);
    setMinimumWidth(320);
}

// Reads the text in the local 8-bit encoding up to its first null character, then focuses the
// field in use.
void CInputDlg::load(const std::string& text)
{
    const QString value = QString::fromLocal8Bit(text.c_str());
    if (m_mode == 0)
        m_secret->setText(value);
    else
        m_plain->setPlainText(value);
    (m_mode == 0 ? static_cast<QWidget*>(m_secret) : m_plain)->setFocus();
}

std::string CInputDlg::save() const
{
    const QString value = m_mode == 0 ? m_secret->text() : m_plain->toPlainText();
    // Several lines are handed back with carriage return and line feed between them.
    QString text = value;
    // The editor separates lines with a bare line feed, so in mode 2 "a\nb" becomes "a\r\nb".
    // Loaded pairs are not doubled, since the editor turns each into one line break.
    if (m_mode >= 2)
        text.replace("\n", "\r\n");
    // Characters the local encoding cannot represent do not survive this conversion.
    return text.toLocal8Bit().toStdString();
}

}  // namespace kvx
