// The one-field input box: a masked line, a plain line or plain text of several lines.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kvx {

class CInputDlg : public QDialog {
    Q_OBJECT
public:
    // Mode 0: one masked line (edit 1005); 1: one plain line; n >= 2: n plain lines (edit 1004,
    // the dialog grown by n - 1 line heights).
    CInputDlg(const QString& caption, int mode, QWidget* parent = nullptr);

    void load(const std::string& text);
    std::string save() const;

    QLineEdit* secretEdit() const { return m_secret; }
    QPlainTextEdit* plainEdit() const { return m_plain; }
    QPushButton* okButton() const { return m_ok; }

private:
    int m_mode;
    QLineEdit* m_secret;
    QPlainTextEdit* m_plain;
    QPushButton* m_ok;
};

}  // namespace kvx
