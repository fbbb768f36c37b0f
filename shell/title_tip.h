// The one title tip: a topmost, never-activated window showing a few lines in the fixed font,
// sized to its text; a key or click that reaches it hides it and goes on to the window that
// should have had it.
#pragma once

#include <QWidget>

#include <string_view>

#include "services/shell_services.h"

namespace kvx {

class KTitleTip : public QWidget {
    Q_OBJECT
public:
    explicit KTitleTip(QWidget* parentWindow);

    // Hides the tip when shown, then shows the text (lines split at carriage returns) with its
    // top-left corner at the point, or centred on the parent's client area without one.
    void Show(std::string_view text, const QPoint* topLeft);
    void Hide();
    const QStringList& lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_parentWindow;
    QStringList m_lines;
};

// The one tip; null before Ide_Create_Title_Tip and after Ide_Close_Title_Tip.
KTitleTip* titleTip();

}  // namespace kvx

// Creates the tip window over the main frame (once, at the settings load).
void Ide_Create_Title_Tip();
// Closes the tip window (when the main frame is destroyed).
void Ide_Close_Title_Tip();
