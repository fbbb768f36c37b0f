// CFolderButton: the small picture buttons beside the Find in Files folder list (new, delete,
// move up, move down), drawn as their own bitmaps with pressed and focused faces; a button
// takes the focus when the mouse moves over it.
#pragma once

#include <QPushButton>

class CFolderButton : public QPushButton {
    Q_OBJECT
public:
    // The button's bitmap: 320 new, 324 delete, 328 move up, 332 move down.
    CFolderButton(int bitmap, const QString& tip, QWidget* parent);
    int bitmap() const { return m_bitmap; }
    // The face the button shows: 0 up, 1 pressed, 2 focused (what the bitmap and the two that
    // follow it hold).
    static QPixmap face(int bitmap, int state);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    int m_bitmap;
};
