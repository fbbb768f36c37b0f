// The window-list dialog: activate, save, close, minimise, tile or cascade any selection of the
// open MDI children.
#pragma once

#include <QDialog>

class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;

namespace kvx {

class CMainFrame;

class CWindowListDlg : public QDialog {
    Q_OBJECT
public:
    CWindowListDlg(QMdiArea* area, QWidget* parent);

    QListWidget* list() const { return m_list; }
    QPushButton* button(int id) const;   // 347 Activate, 348 Save, 349 Close, 346 Cascade,
                                         // 342 Tile horizontally, 343 vertically, 344 Minimise
    QMdiSubWindow* windowOfRow(int row) const;

    void fill();
    void selectActive();
    void updateButtons();

    void onActivate();
    void onSave();
    void onClose();
    void onMinimise();
    void onArrange(int how);   // 0 horizontally, 1 vertically, 2 cascade

private:
    QMdiArea* m_area;
    QListWidget* m_list;
    QPushButton* m_buttons[7];
};

// Binds the window-list command to the main frame.
void bindWindowListCommand(CMainFrame& frame);

}  // namespace kvx
