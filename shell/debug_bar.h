// The dock bars of a debug session as the main frame drives them: created hidden with the frame,
// shown when a session connects and hidden when it ends, refreshed after every stop. The debugger's
// windows make the register bar and the hex-dump bar and install their makers before the frame is
// created; without them the frame docks empty bars, so that the View menu's commands still have
// their bars.
#pragma once

#include <QDockWidget>
#include <functional>

namespace kvx {

class CDebugBar : public QDockWidget {
    Q_OBJECT
public:
    CDebugBar(const QString& title, QWidget* parent);

    // The bar reads its values again: after a stop (IDE_NOTIFY 2), after an edit elsewhere and on
    // request.
    virtual void UpdateValues() {}
    // A debug session connected (IDE_NOTIFY 3), before the bar shows.
    virtual void SessionStarted() {}
};

using DebugBarMaker = std::function<CDebugBar*(QWidget* parent)>;

// The makers of the register bar and the hex-dump bar; an empty maker leaves its bar empty.
void setDebugBarMakers(DebugBarMaker registerBar, DebugBarMaker memoryBar);
CDebugBar* makeRegisterBar(QWidget* parent);
CDebugBar* makeMemoryBar(QWidget* parent);

}  // namespace kvx
