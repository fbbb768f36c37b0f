// The main frame: the MDI area, the menus and toolbars built from the command table, the
// eight-pane status bar, the title, command routing and the application notifications.
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/cmd_target.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace kvx {

class InstanceListener;

class CView;
class CDocument;
class CMDIChildWnd;
class CDebugBar;
struct MenuRow;

class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // The frame's creation: settings paths, version, titles, status bar, font metrics, the two
    // debug bars and the toolbars. False when a part could not be made.
    bool OnCreate();

    QMdiArea* mdiArea() const { return m_mdi; }
    QAction* action(int id) const;
    QToolBar* toolbar(int index) const;
    QMenu* windowMenu() const { return m_windowMenu; }
    // The debug session's register bar and hex-dump bar (shell/debug_bar.h).
    CDebugBar* registerBar() const { return m_registerBar; }
    CDebugBar* tabHBar() const { return m_tabHBar; }

    // Routes a command through the active view, its document, its frame, this frame and the
    // application; false when no target took it.
    bool routeCommand(int id);
    // The ids of the command table that no target on the route answers now.
    std::vector<int> unansweredCommands();
    // Asks the same targets for the command's state; a command nobody knows is disabled.
    CCmdUI updateCommand(int id);
    // Updates the toolbar buttons and the status-bar panes (the idle step).
    void updateToolbarsAndPanes();

    // Status pane texts (1 line/column, 2 back end, 3 debugger state).
    void setPaneText(int pane, const QString& text);
    QString paneText(int pane) const;
    // The message pane (0).
    void SetMessageText(const QString& text);

    // IDE_NOTIFY handled by the frame; returns the code's result.
    std::intptr_t OnIdeNotify(std::uint32_t wParam, std::intptr_t lParam);

    // The title from g_FrameTitle and g_TitleSuffix, with the active document's name.
    void updateFrameTitle();
    // The application was activated (true) or deactivated: on activation the open files are
    // checked for changes on disk while no run is busy.
    void OnActivateApp(bool active);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createMenuSet(std::span<const MenuRow> rows, std::vector<QMenu*>& topMenus);
    // Shows the output window's menu bar (true) or the main one.
    void showMenuSet(bool output);
    void createToolbars();
    void createStatusBar();
    void bindFrameCommands();
    void updateMenu(QMenu* menu);
    void fillRecentMenu(QMenu* menu, bool projects);
    void fillWindowMenu();
    void onSubWindowActivated();
    void onActionTriggered(int id);
    void DestroyWindow();

    QMdiArea* m_mdi = nullptr;
    // Answers other running instances which printer port this one's emulator uses.
    std::unique_ptr<InstanceListener> m_instances;
    std::map<int, QAction*> m_actions;
    std::vector<QToolBar*> m_toolbars;
    std::vector<QLabel*> m_panes;   // panes 1 to 7
    QMenu* m_windowMenu = nullptr;
    std::vector<QMenu*> m_mainMenus;     // the top-level menus of the two menu bars
    std::vector<QMenu*> m_outputMenus;
    int m_menuSetShown = -1;             // 1 the output window's set, 0 the main set
    QAction* m_windowListStart = nullptr;
    std::vector<QAction*> m_windowActions;
    std::vector<QAction*> m_recentActions;
    std::vector<QAction*> m_projectActions;
    CDebugBar* m_registerBar = nullptr;
    CDebugBar* m_tabHBar = nullptr;
    bool m_destroyed = false;
    bool m_applyingTitle = false;   // the title change under way is updateFrameTitle's own
    bool m_paintReported = false;
};

// The one main frame (null before it is created and after it is destroyed).
CMainFrame* mainFrame();

}  // namespace kvx

// " Ln %7d, Col %d " of the 1-based position into status pane 1; nothing when the position
// equals the last one shown. Column and line are 0-based.
void Ide_Show_Line_Col(int column, int line);

// The window title: g_FrameTitle ("%s - %s" of the title name and the version) followed by
// g_TitleSuffix (the project or main file, set by the project code in ide/projects.h); the
// main frame's updateFrameTitle applies it.
extern std::string g_FrameTitle;
extern std::string g_TitleSuffix;

// Metrics of the fixed font for the editor and the text views, and of the frame's default
// font for the status panes and the output window's rows.
extern int g_LineHeight;
extern int g_CharWidth;
extern int g_MarginWidth;
struct TEXT_METRIC {
    int tmHeight = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
};
extern TEXT_METRIC g_FrameTextMetric;
