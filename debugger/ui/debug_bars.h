// The two dock bars of a debug session: the register bar (the register layout's rows over the
// published snapshot, with the stop reason and the cycle count below them) and the hex-dump bar
// (the Watch page of the 16 watch slots and the Mem Wnd page of the data memory). Both show table
// models that read the target through the target reader; the main frame creates them hidden and
// refreshes them after every stop.
#pragma once

#include <string>
#include <vector>

#include "debugger/register_layout.h"
#include "debugger/ui/target_reader.h"
#include "shell/debug_bar.h"

class QComboBox;
class QLabel;
class QTabWidget;
class QTableView;

namespace kvx {

class MemoryModel;
class PageModel;
class RegisterModel;
class WatchModel;

class CRegisterBar : public CDebugBar {
    Q_OBJECT
public:
    explicit CRegisterBar(
        QWidget* parent, const TargetReader& reader = targetReader(),
        std::vector<RegRow> layout = parseRegisterLayout(kDefaultRegisterSection));

    // Reads every cell and the snapshot again (after a stop or an edit).
    void UpdateValues() override;

    RegisterModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    QString statusText() const;

private:
    RegisterModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QLabel* m_status = nullptr;
};

class CTabHBar : public CDebugBar {
    Q_OBJECT
public:
    explicit CTabHBar(QWidget* parent, const TargetReader& reader = targetReader());

    // Reads the pages' values again (after a stop).
    virtual void InvalidateDump();
    void UpdateValues() override { InvalidateDump(); }
    // Selects the current tab's page again (at a session's start): the watch slots resolve their
    // names in the new build.
    virtual void OnSelChangeTab();
    void SessionStarted() override { OnSelChangeTab(); }

    QTabWidget* tabs() const { return m_tabs; }
    WatchModel* watchModel() const { return m_watchModel; }
    MemoryModel* memoryModel() const { return m_memoryModel; }
    QTableView* watchView() const { return m_watchView; }
    QTableView* memoryView() const { return m_memoryView; }
    QComboBox* segmentBox() const { return m_segments; }
    // The pages the memory access layer serves: Auto (kind 2), Mem Name (1) and ROM Code (10).
    PageModel* pageModel(int kind) const;
    QTableView* pageView(int kind) const;
    QComboBox* romSegmentBox() const { return m_romSegments; }
    // The text of the status column beside the Auto and Watch pages.
    QString statusColumnText() const;
    // A click on a watch slot's name opens the RAM-symbol search for the slot; before a successful
    // build it shows why it cannot.
    void OnWatchNameClicked(int slot);

private:
    QWidget* withStatusColumn(QWidget* view);
    QWidget* makeSegmentedPage(QTableView* view, QComboBox** box, int segments, int segmentSize,
                               int digits);

    QTabWidget* m_tabs = nullptr;
    std::vector<PageModel*> m_pageModels;
    std::vector<QTableView*> m_pageViews;
    std::vector<QLabel*> m_statusColumns;
    QLabel* m_ramStatus = nullptr;
    QComboBox* m_romSegments = nullptr;
    WatchModel* m_watchModel = nullptr;
    MemoryModel* m_memoryModel = nullptr;
    QTableView* m_watchView = nullptr;
    QTableView* m_memoryView = nullptr;
    QComboBox* m_segments = nullptr;
};

// Installs the makers of both bars, reading through the program's target reader, the register
// bar laid out from [Register] of KVXASM.INI; done before the main frame is created.
void installDebugBars();

}  // namespace kvx

// Add to Watch: the name goes into the watch slots (kept once, in the first free slot) and the
// hex-dump bar shows it.
void Ide_Add_To_Watch(const std::string& name);
