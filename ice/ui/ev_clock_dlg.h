// The E.V. clock dialog: the clock range by radio buttons and a three-digit multiplier, with the
// resulting clock shown as the user types.
#pragma once

#include <QDialog>

#include <string>

class QButtonGroup;
class QLabel;
class QLineEdit;

namespace kvx {

// The text of the clock label for a range (0 stop, 1 x100 kHz, 2 x10 kHz, 3 x1 kHz, 4 x100 Hz,
// -1 none chosen) and the multiplier.
std::string evClockLabel(int range, int value);

// Dialog 259: range in radio group 1068 (-1 none), value in edit 1004 (100 to 999 on OK).
class CEvClockDlg : public QDialog {
public:
    explicit CEvClockDlg(QWidget* parent = nullptr);
    // Into the widgets: the value 0 (not chosen yet) shows 500.
    void load(int range, int value);
    // From the widgets; false after the range message when the value lies outside 100..999.
    bool save(int& range, int& value);

    QButtonGroup* rangeGroup() const { return m_range; }
    QLineEdit* valueEdit() const { return m_value; }
    QLabel* clockLabel() const { return m_label; }

private:
    void refreshLabel();
    void accept() override;

    QButtonGroup* m_range = nullptr;
    QLineEdit* m_value = nullptr;
    QLabel* m_label = nullptr;
    int m_savedRange = -1;
    int m_savedValue = 0;
};

// Runs the dialog on range and value; 1 on OK (both stored), 0 on Cancel.
int Ice_Ev_Clock_Dialog(int& range, int& value);

}  // namespace kvx
