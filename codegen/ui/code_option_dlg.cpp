// The code-option dialog.
#include "codegen/ui/code_option_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "codegen/chip_params.h"
#include "codegen/option_rules.h"
#include "services/shell_services.h"

namespace {

// Rows run down the columns first: 8 rows in 2 columns of 4, 16 in 4 of 4, 24 in 4 of 6.
int rowsPerColumn(int templateId)
{
    return templateId == kCodeOptionTemplate24 ? 6 : 4;
}

}  // namespace

// Creates a label and a list for each row of the template, then fills m_rows, selects the values
// and shows them, in that order. Position r means the same row in m_labels, m_lists and m_rows,
// which load, save and the event filter rely on.
CCodeOptionDlg::CCodeOptionDlg(int templateId, int editable, QWidget* parent)
    : QDialog(parent), m_template(templateId), m_editable(editable != 0)
{
    setWindowTitle(QString::fromStdString(g_ChipName));
    setModal(true);
    auto* grid = new QGridLayout;
    const int rows = kvx::codeOptionTemplateRows(templateId);
    const int perColumn = rowsPerColumn(templateId);
    for (int r = 0; r < rows; ++r) {
        auto* cell = new QVBoxLayout;
        auto* text = new QLabel(this);
        text->setAlignment(Qt::AlignCenter);
        text->setObjectName(QString::number(kFirstLabel + r));
        auto* list = new QComboBox(this);
        list->setObjectName(QString::number(kFirstValueList + r));
        list->setEditable(false);
        cell->addWidget(text);
        cell->addWidget(list);
        // With 6 rows to a column, row 13 lands in grid row 1, column 2; with 4 to a column it
        // lands in grid row 1, column 3.
        grid->addLayout(cell, r % perColumn, r / perColumn);
        text->installEventFilter(this);
        list->installEventFilter(this);
        // The row number is captured by value because the loop variable is gone when the signal
        // arrives.
        connect(list, &QComboBox::currentIndexChanged, this, [this, r](int) { onSelChange(r); });
        // The help of the highlighted item of an open list follows the highlight.
        connect(list, &QComboBox::highlighted, this, [this, r, list](int item) {
            // The highlighted item is tried on a copy, so moving through an open list shows its
            // help without changing the selection in m_rows.
            kvx::CodeOptionRows probe = m_rows;
            probe[static_cast<std::size_t>(r)].selection = item;
            showTip(probe, r, false, list);
        });
        m_labels.push_back(text);
        m_lists.push_back(list);
    }
    m_ok = new QPushButton("OK", this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    m_update = new QPushButton(QString::fromUtf8("更新代码选项"), this);
    connect(m_ok, &QPushButton::clicked, this, [this] { onOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_update, &QPushButton::clicked, this, [this] { onUpdate(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_update);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    installEventFilter(this);

    m_update->setEnabled(!m_editable);
    kvx::fillCodeOptionRows(m_rows, m_template);
    kvx::selectCodeOptionValues(m_rows, m_editable);
    load(m_rows);
}

// Covers a dialog that is destroyed without having gone through done().
CCodeOptionDlg::~CCodeOptionDlg()
{
    Ide_Hide_Title_Tip();
}

void CCodeOptionDlg::load(const kvx::CodeOptionRows& rows)
{
    // The callers in this class pass m_rows itself, so this is then a self-assignment, and the row
    // type must allow it.
    m_rows = rows;
    // Clearing and refilling a list emits currentIndexChanged. Without this flag onSelChange would
    // save half-filled lists into m_rows and call load again from inside the loop.
    m_filling = true;
    for (std::size_t r = 0; r < m_lists.size(); ++r) {
        const kvx::CodeOptionRow& row = rows[r];
        m_labels[r]->setText(QString::fromStdString(row.label));
        m_lists[r]->clear();
        for (const std::string& item : row.items)
            m_lists[r]->addItem(QString::fromStdString(item));
        // A selection of -1 leaves the list with no current item.
        m_lists[r]->setCurrentIndex(row.selection);
        m_lists[r]->setEnabled(row.enabled);
        // A row the rules hide keeps its place in the grid.
        const bool visible = row.used && row.shown;
        m_labels[r]->setVisible(visible);
        m_lists[r]->setVisible(visible);
        QSizePolicy keep = m_lists[r]->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_lists[r]->setSizePolicy(keep);
        m_labels[r]->setSizePolicy(keep);
    }
    m_filling = false;
}

void CCodeOptionDlg::save(kvx::CodeOptionRows& rows) const
{
    for (std::size_t r = 0; r < m_lists.size(); ++r)
        rows[r].selection = m_lists[r]->currentIndex();
}

void CCodeOptionDlg::onSelChange(int row)
{
    if (m_filling)
        return;
    // The lists must be saved first, or load would put the old selections back over the user's
    // choice. All rows are reloaded, not just the changed one, because their items, enabling and
    // visibility are taken from m_rows again.
    save(m_rows);
    kvx::codeOptionValueChanged(m_rows, m_template, m_editable);
    load(m_rows);
    showTip(m_rows, row, false, m_lists[static_cast<std::size_t>(row)]);
}

void CCodeOptionDlg::onOk()
{
    // collectCodeOptionValues takes the choices from m_rows, so the lists are saved before it, and
    // the option rules run after the values are collected. Cancel goes through none of these
    // steps.
    save(m_rows);
    kvx::collectCodeOptionValues(m_rows);
    Chip_Run_Option_Rules();
    accept();
}

// Unlocks a dialog that was opened with editable 0. This happens once: the button is disabled here
// and nothing in the class clears m_editable again. The values are then selected anew under the
// new state and shown.
void CCodeOptionDlg::onUpdate()
{
    if (m_editable)
        return;
    m_editable = true;
    m_update->setEnabled(false);
    m_ok->setFocus();
    kvx::selectCodeOptionValues(m_rows, m_editable);
    load(m_rows);
}

void CCodeOptionDlg::showTip(const kvx::CodeOptionRows& rows, int row, bool isLabel,
                             const QWidget* beside)
{
    bool noSelection = false;
    const std::string text = kvx::codeOptionTip(rows, row, isLabel, &noSelection);
    // No selection and no text are different cases: the first leaves a visible tip alone, the
    // second hides it.
    if (noSelection)
        return;
    if (text.empty()) {
        Ide_Hide_Title_Tip();
        return;
    }
    // The tip starts at the right side of the control, level with its top.
    const QPoint corner = beside->mapToGlobal(QPoint(beside->width(), 0));
    // The rectangle has the control's size but lies one width to the right: a 100 by 20 list at
    // (50, 10) gives left 150, top 10, right 250, bottom 30.
    IDE_RECT rect;
    rect.left = corner.x();
    rect.top = corner.y();
    rect.right = corner.x() + beside->width();
    rect.bottom = corner.y() + beside->height();
    Ide_Show_Title_Tip(text, &rect);
}

bool CCodeOptionDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the dialog itself hides the tip, and entering a label or list shows the one for its
    // row. The event is passed on to the base class, so the controls still react to the pointer.
    if (event->type() == QEvent::Enter) {
        if (watched == this) {
            Ide_Hide_Title_Tip();
        } else {
            for (std::size_t r = 0; r < m_lists.size(); ++r) {
                if (watched == m_labels[r])
                    showTip(m_rows, static_cast<int>(r), true, m_labels[r]);
                else if (watched == m_lists[r])
                    showTip(m_rows, static_cast<int>(r), false, m_lists[r]);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// accept and reject both end here, so the tip is hidden in one place for OK, Cancel and the Esc
// key.
void CCodeOptionDlg::done(int result)
{
    Ide_Hide_Title_Tip();
    QDialog::done(result);
}

namespace kvx {

int runCodeOptionWindow(int templateId, int editable)
{
    CCodeOptionDlg dialog(templateId, editable, QApplication::activeWindow());
    // Only the button is reported; on OK the choices were already collected by onOk before exec
    // returned.
    return dialog.exec() == QDialog::Accepted ? 1 : 2;
}

}  // namespace kvx
