// The two dock bars of a debug session: the register bar and the hex-dump bar. Both are
// created hidden with the main frame. The register bar holds no cells yet; of the hex-dump bar's
// pages only the watch list is built: one row per used watch slot with its current value.
#pragma once

#include <QDockWidget>
#include <string>

class QListWidget;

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
    // Repaints the dump area (after a stop): the watch rows read their values again.
    virtual void InvalidateDump();
    // Selects the current tab's page again (at a session's start): the watch slots resolve
    // their names in the new build.
    virtual void OnSelChangeTab();
    // The watch rows as shown.
    QListWidget* watchList() const { return m_watchList; }

private:
    QListWidget* m_watchList = nullptr;
};

}  // namespace kvx

// Add to Watch: the name goes into the watch slots (kept once, in the first free slot) and the
// watch list shows it.
void Ide_Add_To_Watch(const std::string& name);
