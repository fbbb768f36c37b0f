// The debug session's dock bars.
#include "shell/debug_bars.h"

#include <QListWidget>
#include <QTabWidget>
#include <sstream>

#include "debugger/watch_slots.h"
#include "shell/main_frame.h"

namespace kvx {

// Builds the two dock bars and fills the watch list from the debugger's watch slots. Adding a name
// and reselecting the tab both end in InvalidateDump, which throws the rows away and rebuilds them
// from watchSlotsText. The tab change refreshes the slots first, so the rebuilt rows show the new
// result.
CRegisterBar::CRegisterBar(QWidget* parent) : QDockWidget("Register", parent)
{
    setObjectName("CRegisterBar");
    setWidget(new QWidget(this));
}

CTabHBar::CTabHBar(QWidget* parent) : QDockWidget("Memory", parent)
{
    setObjectName("CTabHBar");
    auto* tabs = new QTabWidget(this);
    m_watchList = new QListWidget(tabs);
    m_watchList->setObjectName("WatchList");
    tabs->addTab(m_watchList, QStringLiteral("Watch"));
    setWidget(tabs);
}

void CTabHBar::InvalidateDump()
{
    m_watchList->clear();
    std::istringstream rows(watchSlotsText());
    for (std::string row; std::getline(rows, row);)
        m_watchList->addItem(QString::fromStdString(row));
    update();
}

void CTabHBar::OnSelChangeTab()
{
    Dbg_Refresh_Watch_Slots();
    InvalidateDump();
}

}  // namespace kvx

void Ide_Add_To_Watch(const std::string& name)
{
    // The name is stored before the frame is looked up, so it is kept even when there is no bar to
    // show it.
    kvx::addWatchName(name);
    kvx::CMainFrame* frame = kvx::mainFrame();
    if (frame == nullptr || frame->tabHBar() == nullptr)
        return;
    frame->tabHBar()->InvalidateDump();
    frame->tabHBar()->show();
}
