// The window-list dialog.
#include "shell/window_list_dlg.h"

#include <QGridLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

#include "res/command_ids.h"
#include "shell/child_frame.h"
#include "shell/document.h"
#include "shell/main_frame.h"

namespace kvx {

namespace {

// Runs a modal dialog that lists the open MDI children and applies its buttons to the selected
// rows. fill() builds the rows, each carrying its window's pointer, and windowOfRow() turns a row
// back into a window only while the area still holds it. Saving, closing and minimising end with
// fill(), selectActive() and updateButtons() in that order, because the selection needs rows and
// the button states need the selection. Activating closes the dialog instead, and arranging leaves
// rows and selection as they are.
struct ButtonRow {
    int id;
    const char* caption;
};
// The order fixes grid row and handler alike: the constructor wires m_buttons by index, so index 3
// must stay the cascade button (346). The number of rows has to match m_buttons and the loops up
// to 7.
constexpr ButtonRow kButtons[] = {
    {347, "&A活动"}, {348, "&S保存"}, {349, "&C关闭窗口"}, {346, "层叠"},
    {342, "&H水平平铺"}, {343, "&V垂直平铺"}, {344, "最小化"},
};

// Places the windows side by side (vertical tiles) or one above the other (horizontal).
void tileInRows(QMdiArea* area, bool vertical)
{
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* w : area->subWindowList())
        if (!w->isMinimized() && !w->isHidden())
            shown.push_back(w);
    if (shown.isEmpty())
        return;
    const QSize size = area->viewport()->size();
    const int n = static_cast<int>(shown.size());
    for (int i = 0; i < n; ++i) {
        // Multiplying before dividing keeps rounding errors from adding up: three windows in a
        // viewport 1000 wide start at 0, 333 and 666, each 333 wide, which leaves one pixel free
        // at the right.
        QRect r = vertical ? QRect(i * size.width() / n, 0, size.width() / n, size.height())
                           : QRect(0, i * size.height() / n, size.width(), size.height() / n);
        // A maximised window must leave that state before it can take a tile's geometry.
        shown[i]->showNormal();
        shown[i]->setGeometry(r);
    }
}

}  // namespace

CWindowListDlg::CWindowListDlg(QMdiArea* area, QWidget* parent)
    : QDialog(parent), m_area(area), m_list(new QListWidget(this))
{
    setObjectName("CWindowListDlg");
    setWindowTitle(QString::fromUtf8("窗口"));
    m_list->setObjectName("list345");
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(16, 16));
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 9, 1);
    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName("button1");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(ok, 0, 1);
    for (int i = 0; i < 7; ++i) {
        m_buttons[i] = new QPushButton(QString::fromUtf8(kButtons[i].caption), this);
        m_buttons[i]->setObjectName(QString("button%1").arg(kButtons[i].id));
        grid->addWidget(m_buttons[i], i + 1, 1);
    }
    m_buttons[0]->setDefault(true);
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { onActivate(); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { onSave(); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { onClose(); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { onArrange(2); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { onArrange(0); });
    connect(m_buttons[5], &QPushButton::clicked, this, [this] { onArrange(1); });
    connect(m_buttons[6], &QPushButton::clicked, this, [this] { onMinimise(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { onActivate(); });
    resize(420, 300);
    // Runs once all buttons exist, since selecting a row emits itemSelectionChanged, which reaches
    // button() through updateButtons(). The explicit updateButtons() covers an empty list, where
    // no row gets selected.
    fill();
    selectActive();
    updateButtons();
}

QPushButton* CWindowListDlg::button(int id) const
{
    for (int i = 0; i < 7; ++i)
        if (kButtons[i].id == id)
            return m_buttons[i];
    // updateButtons() uses the result unchecked, so each id it names must have a row in kButtons.
    return nullptr;
}

QMdiSubWindow* CWindowListDlg::windowOfRow(int row) const
{
    QListWidgetItem* item = m_list->item(row);
    if (!item)
        return nullptr;
    // The window may have been destroyed since fill() stored its pointer, so the pointer is only
    // compared with the open windows here, not dereferenced.
    auto* w = static_cast<QMdiSubWindow*>(item->data(Qt::UserRole).value<void*>());
    // Only windows still open in the area count.
    return m_area->subWindowList().contains(w) ? w : nullptr;
}

void CWindowListDlg::fill()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    // Stacking order puts the topmost window last, so the handlers that walk from the last row
    // work from the top down.
    for (QMdiSubWindow* w : m_area->subWindowList(QMdiArea::StackingOrder)) {
        if (w->isHidden() && !w->isMinimized())
            continue;
        // Passing m_list appends the item and gives the list ownership; clear() deletes it on the
        // next fill.
        auto* item = new QListWidgetItem(w->windowIcon(), w->windowTitle().left(256), m_list);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(w)));
    }
    m_list->setUpdatesEnabled(true);
}

void CWindowListDlg::selectActive()
{
    if (m_list->count() == 0)
        return;
    // If no window is active, or the active one has no row, the selection stays empty and
    // updateButtons() then disables everything but Ok.
    m_list->clearSelection();
    QMdiSubWindow* active = m_area->activeSubWindow();
    for (int row = 0; row < m_list->count(); ++row)
        if (windowOfRow(row) == active) {
            m_list->item(row)->setSelected(true);
            break;
        }
}

void CWindowListDlg::updateButtons()
{
    // With one row selected, activate, save, close and minimise are enabled; with two, activate
    // goes off and the tile and cascade buttons come on.
    const int n = static_cast<int>(m_list->selectedItems().size());
    button(349)->setEnabled(n > 0);
    button(348)->setEnabled(n > 0);
    button(344)->setEnabled(n > 0);
    button(342)->setEnabled(n >= 2);
    button(343)->setEnabled(n >= 2);
    button(346)->setEnabled(n >= 2);
    button(347)->setEnabled(n == 1);
}

void CWindowListDlg::onActivate()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // A double click arrives here without passing the button's enabled state, so the count is
    // checked again.
    if (selected.size() != 1)
        return;
    QMdiSubWindow* w = windowOfRow(m_list->row(selected.front()));
    if (!w)
        return;
    // Activation alone would leave a minimised window as an icon.
    if (w->isMinimized())
        w->showNormal();
    m_area->setActiveSubWindow(w);
    accept();
}

void CWindowListDlg::onSave()
{
    for (int row = 0; row < m_list->count(); ++row) {
        if (!m_list->item(row)->isSelected())
            continue;
        // A row whose window is gone gives null, and so does a window of another class; both are
        // skipped.
        auto* frame = dynamic_cast<CMDIChildWnd*>(windowOfRow(row));
        CView* view = frame ? frame->GetActiveView() : nullptr;
        if (view && view->GetDocument())
            view->GetDocument()->SaveModified();
    }
    fill();
    selectActive();
    updateButtons();
}

void CWindowListDlg::onClose()
{
    m_list->setUpdatesEnabled(false);
    // Rows are not removed during the walk, so the indexes hold while windows disappear. Each row
    // is looked up afresh, which skips a window that went away along with an earlier one.
    for (int row = m_list->count() - 1; row >= 0; --row) {
        if (!m_list->item(row)->isSelected())
            continue;
        QPointer<QMdiSubWindow> w = windowOfRow(row);
        if (!w)
            continue;
        // A window that refuses (its save question cancelled) stops the walk.
        if (!w->close())
            break;
    }
    m_list->setUpdatesEnabled(true);
    // Also reached after a refusal, so the list then shows the windows that are left.
    fill();
    selectActive();
    updateButtons();
}

void CWindowListDlg::onMinimise()
{
    for (int row = m_list->count() - 1; row >= 0; --row)
        if (m_list->item(row)->isSelected())
            if (QMdiSubWindow* w = windowOfRow(row))
                w->showMinimized();
    fill();
    selectActive();
    updateButtons();
}

void CWindowListDlg::onArrange(int how)
{
    m_area->setUpdatesEnabled(false);
    // Minimising the unselected windows is what limits the tiling to the selection, because
    // tileInRows() passes over minimised ones: with three of five rows selected, three windows
    // share the viewport.
    for (int row = m_list->count() - 1; row >= 0; --row) {
        QMdiSubWindow* w = windowOfRow(row);
        if (!w)
            continue;
        if (m_list->item(row)->isSelected())
            w->showNormal();
        else
            w->showMinimized();
    }
    if (how == 2)
        m_area->cascadeSubWindows();
    else
        tileInRows(m_area, how == 1);
    m_area->setUpdatesEnabled(true);
}

void bindWindowListCommand(CMainFrame& frame)
{
    // The handler holds a reference, so the frame must outlive the binding. A new dialog is built
    // per command, which reads the window list afresh.
    frame.onCommand(cmd::kWindowList, [&frame] {
        CWindowListDlg dialog(frame.mdiArea(), &frame);
        dialog.exec();
    });
}

}  // namespace kvx
