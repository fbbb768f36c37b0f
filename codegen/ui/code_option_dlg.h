// The code-option dialog of a described chip: one row per option (a label above a drop-down list
// of its value names), the rules run again at every change, the help texts as tips.
#pragma once

#include <QDialog>

#include <array>

#include "codegen/code_option_dialog.h"

class QComboBox;
class QLabel;
class QPushButton;

class CCodeOptionDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the window's template: labels 1251 + row, value lists 1134 + row.
    static constexpr int kOkId = 1400;
    static constexpr int kUpdateId = 1462;
    static constexpr int kFirstValueList = 1134;
    static constexpr int kFirstLabel = 1251;

    CCodeOptionDlg(int templateId, int editable, QWidget* parent = nullptr);
    ~CCodeOptionDlg() override;

    // Data exchange: the rows into the widgets, the widgets' selections into the rows.
    void load(const kvx::CodeOptionRows& rows);
    void save(kvx::CodeOptionRows& rows) const;

    int templateId() const { return m_template; }
    int gridRows() const { return static_cast<int>(m_lists.size()); }
    QComboBox* valueList(int row) const { return m_lists.at(static_cast<std::size_t>(row)); }
    QLabel* label(int row) const { return m_labels.at(static_cast<std::size_t>(row)); }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* updateButton() const { return m_update; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSelChange(int row);
    void onOk();
    void onUpdate();
    void showTip(const kvx::CodeOptionRows& rows, int row, bool isLabel, const QWidget* beside);

    int m_template;
    bool m_editable;
    kvx::CodeOptionRows m_rows;
    std::vector<QLabel*> m_labels;
    std::vector<QComboBox*> m_lists;
    QPushButton* m_ok = nullptr;
    QPushButton* m_update = nullptr;
    bool m_filling = false;
};

namespace kvx {

// Runs the dialog modally: 1 on OK, 2 on Cancel (the window of Chip_Run_Code_Option_Dialog).
int runCodeOptionWindow(int templateId, int editable);

}  // namespace kvx
