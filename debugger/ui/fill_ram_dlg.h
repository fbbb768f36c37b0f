// The Fill RAM dialog: start, length and data as hexadecimal texts, and the three ways to end it
// (fill with the data byte, fill from a file, save to a file). The command around it is
// Dbg_Fill_Ram (debugger/fill_ram.h).
#pragma once

#include <QDialog>

#include "debugger/fill_ram.h"

class QPushButton;

namespace kvx {

class CHexDigitEdit;

class CFillRamDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFillRamDlg(QWidget* parent = nullptr);

    void load(const FILL_RAM_REQUEST& request);
    void save(FILL_RAM_REQUEST& request) const;

    CHexDigitEdit* startEdit() const { return m_start; }
    CHexDigitEdit* lengthEdit() const { return m_length; }
    CHexDigitEdit* dataEdit() const { return m_data; }
    QPushButton* button(int id) const;

private:
    // The file buttons: a file name asked for (open 1 for reading, 0 for saving); chosen, the
    // dialog ends as with OK in that mode, cancelled it stays open.
    void chooseFile(int mode, int open);

    CHexDigitEdit* m_start = nullptr;
    CHexDigitEdit* m_length = nullptr;
    CHexDigitEdit* m_data = nullptr;
    QPushButton* m_fill = nullptr;
    QPushButton* m_fromFile = nullptr;
    QPushButton* m_toFile = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_mode = 0;
    std::string m_file;
};

// The Fill RAM command (32808): the dialog until its values are good, then the bars refreshed.
void runFillRamCommand();

}  // namespace kvx
