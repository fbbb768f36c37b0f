// The LCD pattern editor's dialog: the pattern's sizes, the current cell and the mode above,
// the zoomed grid of dots (dot patterns) or of the picture (picture patterns) below, drawn on
// with the mouse.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>

#include "sim/lcd_commands.h"
#include "sim/lcd_editor.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSpinBox;
class CLcdEditDlg;

// The zoomed grid under the controls.
class CLcdGridView : public QWidget {
public:
    explicit CLcdGridView(CLcdEditDlg& owner);

    // The dot (or pixel) under a point of the widget, -1 outside the pattern.
    QPoint dotAt(QPoint pos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CLcdEditDlg& m_owner;
};

class CLcdEditDlg : public QDialog {
public:
    // Control ids of the window's template.
    static constexpr int kTemplateId = 1506;

    explicit CLcdEditDlg(LcdEditSession& session, QWidget* parent = nullptr);
    ~CLcdEditDlg() override;

    // Data exchange: the session's header into the fields, and back on OK.
    void load();
    void save();

    // The widgets, for the window's tests.
    QSpinBox* xField() const { return m_x; }
    QSpinBox* yField() const { return m_y; }
    QSpinBox* zoomField() const { return m_zoom; }
    QSpinBox* simulationField() const { return m_simSize; }
    QSpinBox* segField() const { return m_seg; }
    QSpinBox* comField() const { return m_com; }
    QSpinBox* maxComField() const { return m_maxCom; }
    QLabel* statusText() const { return m_status; }
    QComboBox* modeList() const { return m_mode; }
    QScrollBar* scrollBar() const { return m_scroll; }
    CLcdGridView* grid() const { return m_grid; }
    QPushButton* okButton() const { return m_ok; }
    int mode() const { return m_currentMode; }
    int zoom() const { return m_gridZoom; }
    // The selection of Move Block, empty when none.
    LcdRect selection() const { return m_selection; }

private:
    friend class CLcdGridView;

    // Field checks and the re-layout they cause.
    void onChangeValue();
    void onKillfocusMaxCom();
    void onModeChange(int index);
    void layoutGrid();
    std::uint32_t currentCell() const;
    void stepCell();
    void showStatus(QPoint dot);

    // Mouse work on the grid, in dots.
    void press(Qt::MouseButton button, QPoint dot);
    void drag(Qt::MouseButtons buttons, QPoint dot);
    void release(Qt::MouseButton button, QPoint dot);
    void paintDots(QPainter& painter, const QRect& area) const;
    void paintPicture(QPainter& painter, const QRect& area) const;
    void dotPress(Qt::MouseButton button, QPoint dot);
    void dotDrag(Qt::MouseButtons buttons, QPoint dot);
    void dotRelease(Qt::MouseButton button, QPoint dot);
    void picturePress(Qt::MouseButton button, QPoint dot);
    bool pictureAssign(QPoint dot);

    LcdEditSession& m_session;
    LCD_HEADER& m_header;   // the dots' or the pictures' header
    std::unique_ptr<LcdPictureWork> m_pictureWork;
    bool m_picture;
    int m_currentMode = 0;
    int m_gridZoom = 4;
    int m_visibleHeight = 0;
    bool m_filling = false;
    // The drag of the block modes: its start, its current corner, and whether it runs.
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_dragEnd;
    LcdRect m_selection;
    bool m_moving = false;
    int m_dragCell = -1;   // picture mode: the cell the running drag gave an area to

    QSpinBox* m_x = nullptr;
    QSpinBox* m_y = nullptr;
    QSpinBox* m_zoom = nullptr;
    QSpinBox* m_simSize = nullptr;
    QSpinBox* m_seg = nullptr;
    QSpinBox* m_com = nullptr;
    QSpinBox* m_maxCom = nullptr;
    QLabel* m_status = nullptr;
    QComboBox* m_mode = nullptr;
    QScrollBar* m_scroll = nullptr;
    CLcdGridView* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
};

namespace kvx {

// Installs the dialog as the pattern editor's (kvx::lcdHooks().runEditor).
void installLcdEditor();

}  // namespace kvx
