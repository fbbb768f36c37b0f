// The Breakpoints dialog: the list of breakpoints, their enabled and hardware boxes, the type
// with the count of a count trigger, and the buttons to remove one or all and to show the code.
// Its rules are kvx::BreakpointDialogModel's (debugger/breakpoint_dialog.h).
#pragma once

#include <QDialog>

#include "debugger/breakpoint_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvx {

class CBreakpointDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBreakpointDlg(QWidget* parent = nullptr);

    BreakpointDialogModel& model() { return m_model; }
    // Shows the model's view in the controls.
    void load();
    // True when the dialog ended through the show-code button.
    bool showCodeChosen() const { return m_showCode; }

    QComboBox* list() const { return m_list; }
    QComboBox* typeBox() const { return m_type; }
    QCheckBox* enableBox() const { return m_enable; }
    QCheckBox* hardwareBox() const { return m_hardware; }
    QLineEdit* countEdit() const { return m_count; }
    QLabel* countLabel() const { return m_countLabel; }
    QPushButton* button(int id) const;

private:
    BreakpointDialogModel m_model;
    QComboBox* m_list = nullptr;
    QCheckBox* m_enable = nullptr;
    QCheckBox* m_hardware = nullptr;
    QComboBox* m_type = nullptr;
    QLabel* m_countLabel = nullptr;
    QLineEdit* m_count = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_showCodeButton = nullptr;
    QPushButton* m_removeAll = nullptr;
    QPushButton* m_remove = nullptr;
    bool m_loading = false;
    bool m_showCode = false;
};

// The Breakpoints command (32788): every open document writes its marked lines into the table,
// the dialog runs, and its show-code button opens the breakpoint's file at its line.
void runBreakpointsCommand();

// Installs the Breakpoints and Fill RAM commands' windows behind the main frame's hooks.
void installBreakpointWindows();

}  // namespace kvx
