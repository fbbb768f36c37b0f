// The two dock bars of a debug session: the register bar and the hex-dump bar. Both are
// created hidden with the main frame; until the debugger's bars replace them they hold no
// cells.
#pragma once

#include <QDockWidget>

namespace kvx {

class CRegisterBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CRegisterBar(QWidget* parent);
    // Re-reads the register values (after a stop or an edit).
    virtual void UpdateValues() {}
};

class CTabHBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CTabHBar(QWidget* parent);
    // Repaints the dump area (after a stop).
    virtual void InvalidateDump() { update(); }
    // Selects the current tab's page again (at a session's start).
    virtual void OnSelChangeTab() {}
};

}  // namespace kvx
