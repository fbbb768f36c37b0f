// The main frame.
#include "shell/main_frame.h"

#include "ice/dispatcher.h"
#include "platform/instance_link.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFontDatabase>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "asm/input.h"
#include "codegen/settings_load.h"
#include "driver/command_line.h"
#include "editor/document.h"
#include "editor/edit_engine.h"
#include "editor/edit_view.h"
#include "editor/find.h"
#include "platform/ini.h"
#include "res/command_ids.h"
#include "res/commands.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "shell/child_frame.h"
#include "shell/debug_bar.h"
#include "shell/debug_commands.h"
#include "shell/document.h"
#include "shell/ide_app.h"
#include "shell/idle.h"
#include "shell/notify.h"
#include "shell/shell_hooks.h"
#include "shell/output_window.h"
#include "ide/settings.h"
#include "shell/shell_commands.h"
#include "shell/shutdown.h"
#include "shell/lcd_commands.h"
#include "shell/tool_commands.h"
#include "shell/title_tip.h"
#include "shell/version.h"
#include "shell/window_list_dlg.h"

// The icons are linked from the resource library: register them before the first use.
static void initResources()
{
    Q_INIT_RESOURCE(icons);
}

std::string g_FrameTitle;

int g_LineHeight = 16;
int g_CharWidth = 8;
int g_MarginWidth = 22;
TEXT_METRIC g_FrameTextMetric;

namespace kvx {

namespace {

CMainFrame* s_mainFrame = nullptr;

// The last position written to status pane 1.
int s_lastLine = -1;
int s_lastColumn = -1;

QString qs(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

}  // namespace

CMainFrame* mainFrame()
{
    return s_mainFrame;
}

CMainFrame::CMainFrame()
{
    s_mainFrame = this;
    // A new frame's pane 1 is empty: the next position is shown whatever it is.
    s_lastLine = s_lastColumn = -1;
    initResources();
    setObjectName("CMainFrame");
    setWindowIcon(QIcon(":/icons/app.png"));
}

CMainFrame::~CMainFrame()
{
    m_instances.reset();
    if (s_mainFrame == this)
        s_mainFrame = nullptr;
    setMdiArea(nullptr);
}

bool CMainFrame::OnCreate()
{
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("MDIClient");
    setCentralWidget(m_mdi);
    setMdiArea(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { onSubWindowActivated(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { OnActivateApp(state == Qt::ApplicationActive); });

    // Double-byte lead bytes of the code page count as the first half of one character.
    Asm_Init_Dbcs_Classes();

    Ide_Find_Program_Folder();
    findSettingsFiles();
    g_Version = versionFromProgramName(programFileName());
    Ide_Set_Msg_Box_Title();
    std::string titleName = iniGetString(g_IniPath, "INI", "TITLENAME", "");
    if (titleName.empty())
        titleName = "KVXASM";
    g_FrameTitle = titleName + " - " + g_Version;
    updateFrameTitle();
    // Other instances ask the windows whose title begins with "KVXASM" for their emulator's
    // port (IDE_NOTIFY 16); the answer needs only the session's flags and the port.
    if (g_FrameTitle.rfind("KVXASM", 0) == 0) {
        m_instances = std::make_unique<InstanceListener>();
        m_instances->start(instanceFolder(), "KVXASM", [](int code) {
            return code == 16 && g_DebugSession && g_IceActive ? int{g_IcePort.load()} : 0;
        });
    }

    createActions();
    createMenus();
    createStatusBar();
    m_registerBar = makeRegisterBar(this);
    addDockWidget(Qt::RightDockWidgetArea, m_registerBar);
    m_registerBar->hide();
    m_tabHBar = makeMemoryBar(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_tabHBar);
    m_tabHBar->hide();
    createToolbars();
    bindFrameCommands();
    Edit_Read_Search_Histories(g_In2Path);
    return true;
}

// ---- actions, menus, toolbars ---------------------------------------------------------------

void CMainFrame::createActions()
{
    for (const CommandRow& row : commandTable()) {
        auto* action = new QAction(this);
        action->setObjectName(QString("cmd%1").arg(row.id));
        action->setText(row.menuText ? qs(row.menuText) : QString::fromUtf8(tipText(row).data(),
                                                                            tipText(row).size()));
        if (row.accel) {
            action->setShortcuts(QKeySequence::listFromString(qs(row.accel)));
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        const std::string_view prompt = promptText(row);
        action->setStatusTip(QString::fromUtf8(prompt.data(), static_cast<int>(prompt.size())));
        const std::string_view tip = tipText(row);
        if (!tip.empty())
            action->setToolTip(QString::fromUtf8(tip.data(), static_cast<int>(tip.size())));
        if (row.icon)
            action->setIcon(QIcon(qs(row.icon)));
        const int id = row.id;
        connect(action, &QAction::triggered, this, [this, id] { onActionTriggered(id); });
        // Actions without a menu item still answer their keys.
        addAction(action);
        m_actions[id] = action;
    }
}

QAction* CMainFrame::action(int id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QToolBar* CMainFrame::toolbar(int index) const
{
    return index >= 0 && index < static_cast<int>(m_toolbars.size()) ? m_toolbars[index] : nullptr;
}

void CMainFrame::createMenus()
{
    createMenuSet(mainMenu(), m_mainMenus);
    createMenuSet(outputMenu(), m_outputMenus);
    showMenuSet(false);
}

void CMainFrame::showMenuSet(bool output)
{
    // Only one set stands in the bar: hidden menus would still take their letters' keys.
    if (m_menuSetShown == static_cast<int>(output))
        return;
    m_menuSetShown = static_cast<int>(output);
    menuBar()->clear();   // the menus stay: the bar gives up their actions, not the menus
    for (QMenu* menu : output ? m_outputMenus : m_mainMenus)
        menuBar()->addAction(menu->menuAction());
}

void CMainFrame::createMenuSet(std::span<const MenuRow> rows, std::vector<QMenu*>& topMenus)
{
    std::vector<QMenu*> stack;
    for (const MenuRow& row : rows) {
        stack.resize(static_cast<std::size_t>(row.depth));
        QMenu* parent = stack.empty() ? nullptr : stack.back();
        if (row.id == 0 && row.text) {
            QMenu* menu = parent ? parent->addMenu(qs(row.text)) : menuBar()->addMenu(qs(row.text));
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
            if (!parent)
                topMenus.push_back(menu);
            stack.push_back(menu);
            continue;
        }
        if (!parent)
            continue;
        if (row.id == 0) {
            parent->addSeparator();
            continue;
        }
        switch (row.slot) {
        case MenuSlot::RecentFiles:
        case MenuSlot::RecentProjects: {
            // The list fills this place whenever the menu shows.
            QAction* marker = parent->addAction(qs(row.text));
            marker->setEnabled(false);
            marker->setObjectName(row.slot == MenuSlot::RecentFiles ? "recentFiles"
                                                                    : "recentProjects");
            continue;
        }
        case MenuSlot::WindowList:
            m_windowMenu = parent;
            m_windowListStart = parent->addSeparator();
            break;
        case MenuSlot::Plain:
            break;
        }
        QAction* action = this->action(row.id);
        if (!action)
            continue;
        if (row.text && row.slot == MenuSlot::Plain)
            action->setText(qs(row.text));
        parent->addAction(action);
    }
}

void CMainFrame::createToolbars()
{
    QToolBar* previous = nullptr;
    for (const ToolbarRow& row : toolbars()) {
        auto* bar = new QToolBar(qs(row.title), this);
        bar->setObjectName(QString("toolbar%1").arg(row.controlId));
        bar->setIconSize(QSize(16, 16));
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        for (const int id : row.buttons) {
            if (id == 0)
                bar->addSeparator();
            else if (QAction* a = action(id))
                bar->addAction(a);
        }
        // The four bars share the top row, left to right.
        addToolBar(Qt::TopToolBarArea, bar);
        previous = bar;
        m_toolbars.push_back(bar);
    }
    (void)previous;
}

void CMainFrame::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    const QFontMetrics frameMetrics(font());
    g_FrameTextMetric = {frameMetrics.height(), frameMetrics.leading(),
                         frameMetrics.averageCharWidth()};
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics fixedMetrics(fixed);
    g_LineHeight = fixedMetrics.height() + std::max(0, fixedMetrics.leading());
    g_CharWidth = fixedMetrics.averageCharWidth();
    g_MarginWidth = g_CharWidth * 14 / 5;

    const int widths[] = {16 * g_CharWidth, 4 * frameMetrics.averageCharWidth(),
                          6 * frameMetrics.averageCharWidth(), 0, 0, 0, 0};
    const char* texts[] = {"", "", "", "OVR", "CAP", "NUM", "SCRL"};
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(qs(texts[i]), bar);
        label->setObjectName(QString("pane%1").arg(i + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        if (widths[i])
            label->setMinimumWidth(widths[i] + 8);
        if (i >= 3)
            label->setEnabled(false);   // lit while the mode is on
        bar->addPermanentWidget(label);
        m_panes.push_back(label);
    }
    bar->showMessage("Ready");
}

void CMainFrame::setPaneText(int pane, const QString& text)
{
    if (pane >= 1 && pane <= static_cast<int>(m_panes.size()) && m_panes[pane - 1]->text() != text)
        m_panes[pane - 1]->setText(text);
}

QString CMainFrame::paneText(int pane) const
{
    // An existing pane's text is never null, even when empty: null means no such pane yet.
    if (pane < 1 || pane > static_cast<int>(m_panes.size()))
        return QString();
    const QString text = m_panes[pane - 1]->text();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

void CMainFrame::SetMessageText(const QString& text)
{
    statusBar()->showMessage(text);
}

// ---- routing --------------------------------------------------------------------------------

namespace {

// The targets of a command in the framework's order.
std::vector<CCmdTarget*> routeTargets(CMainFrame* frame)
{
    std::vector<CCmdTarget*> targets;
    // A command target inside a dock bar that has the focus comes first.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QDockWidget*>(w))
            break;
        if (w == frame)
            break;
        if (auto* target = dynamic_cast<CCmdTarget*>(w);
            target && w->window() == frame && w->parentWidget() &&
            qobject_cast<QDockWidget*>(w->parentWidget()->parentWidget())) {
            targets.push_back(target);
            break;
        }
    }
    if (CMDIChildWnd* child = activeChildFrame()) {
        if (CView* view = child->GetActiveView()) {
            targets.push_back(view);
            if (CDocument* document = view->GetDocument())
                targets.push_back(document);
        }
        targets.push_back(child);
    }
    targets.push_back(frame);
    if (CIdeApp* app = ideApp())
        targets.push_back(app);
    return targets;
}

}  // namespace

bool CMainFrame::routeCommand(int id)
{
    for (CCmdTarget* target : routeTargets(this))
        if (target->OnCmdMsg(id))
            return true;
    return false;
}

std::vector<int> CMainFrame::unansweredCommands()
{
    std::vector<int> ids;
    const std::vector<CCmdTarget*> targets = routeTargets(this);
    for (const CommandRow& row : commandTable())
        if (std::none_of(targets.begin(), targets.end(),
                         [&row](const CCmdTarget* t) { return t->HasCommand(row.id); }))
            ids.push_back(row.id);
    return ids;
}

CCmdUI CMainFrame::updateCommand(int id)
{
    CCmdUI ui;
    ui.id = id;
    for (CCmdTarget* target : routeTargets(this))
        if (target->OnUpdateCmdUI(ui))
            return ui;
    ui.enabled = false;
    return ui;
}

void CMainFrame::onActionTriggered(int id)
{
    // A command's key never arrives as a key press (the shortcut takes it) and may leave the
    // focus where it was: the next idle pass must still see what the command changed.
    markIdleWork();
    // Keys reach disabled commands only between two idle passes; ask again.
    if (!updateCommand(id).enabled)
        return;
    routeCommand(id);
}

static void applyUpdate(QAction* action, const CCmdUI& ui)
{
    if (action->isEnabled() != ui.enabled)
        action->setEnabled(ui.enabled);
    if (ui.checked || action->isCheckable()) {
        action->setCheckable(true);
        action->setChecked(ui.checked != 0);
    }
    if (ui.textSet)
        action->setText(QString::fromStdString(ui.text));
}

void CMainFrame::updateMenu(QMenu* menu)
{
    if (QAction* marker = menu->findChild<QAction*>("recentFiles", Qt::FindDirectChildrenOnly))
        (void)marker;
    for (QAction* a : menu->actions()) {
        if (a->objectName() == "recentFiles")
            fillRecentMenu(menu, false);
        else if (a->objectName() == "recentProjects")
            fillRecentMenu(menu, true);
    }
    if (menu == m_windowMenu)
        fillWindowMenu();
    for (QAction* a : menu->actions()) {
        const QString name = a->objectName();
        if (!name.startsWith("cmd"))
            continue;
        applyUpdate(a, updateCommand(name.mid(3).toInt()));
    }
}

void CMainFrame::fillRecentMenu(QMenu* menu, bool projects)
{
    std::vector<QAction*>& actions = projects ? m_projectActions : m_recentActions;
    for (QAction* a : actions)
        delete a;
    actions.clear();
    QAction* marker = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == (projects ? "recentProjects" : "recentFiles"))
            marker = a;
    CIdeApp* app = ideApp();
    const CIdeRecentFileList* list = app ? (projects ? app->recentProjects() : app->recentFiles())
                                         : nullptr;
    int shown = 0;
    const int first = projects ? cmd::kProjectMruFirst : cmd::kFileMruFirst;
    for (int i = 0; list && i < list->GetSize(); ++i) {
        if ((*list)[i].empty())
            continue;
        auto* a = new QAction(QString::fromStdString(list->MenuText(shown)), menu);
        a->setObjectName(QString("cmd%1").arg(first + i));
        a->setStatusTip(QString::fromStdString((*list)[i]));
        const int id = first + i;
        connect(a, &QAction::triggered, this, [this, id] { onActionTriggered(id); });
        menu->insertAction(marker, a);
        actions.push_back(a);
        ++shown;
    }
    if (marker)
        marker->setVisible(shown == 0);
}

void CMainFrame::fillWindowMenu()
{
    for (QAction* a : m_windowActions)
        delete a;
    m_windowActions.clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    // At most nine windows are listed; "Windows .." follows them and reaches the others.
    QAction* listCommand = action(cmd::kWindowList);
    for (int i = 0; i < windows.size() && i < 9; ++i) {
        QMdiSubWindow* w = windows[i];
        auto* a = new QAction(QString("&%1 %2").arg(i + 1).arg(w->windowTitle()), m_windowMenu);
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w] {
            if (w->isMinimized())
                w->showNormal();
            m_mdi->setActiveSubWindow(w);
        });
        m_windowMenu->insertAction(listCommand, a);
        m_windowActions.push_back(a);
    }
    m_windowListStart->setVisible(!windows.isEmpty());
}

void CMainFrame::updateToolbarsAndPanes()
{
    for (QToolBar* bar : m_toolbars)
        for (QAction* a : bar->actions())
            if (a->objectName().startsWith("cmd"))
                applyUpdate(a, updateCommand(a->objectName().mid(3).toInt()));
    if (m_panes.size() >= 4)
        m_panes[3]->setEnabled(g_OverwriteMode != 0);
}

// ---- frame commands -------------------------------------------------------------------------

namespace {

// Tile Vertically: the visible child windows side by side, each the area's full height.
void tileSideBySide(QMdiArea* area)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : area->subWindowList())
        if (!w->isHidden() && !w->isMinimized())
            windows << w;
    const QRect room = area->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        if (windows[i]->isMaximized())
            windows[i]->showNormal();
        const int left = room.width() * i / n, right = room.width() * (i + 1) / n;
        windows[i]->setGeometry(room.x() + left, room.y(), right - left, room.height());
    }
}

}  // namespace

void CMainFrame::bindFrameCommands()
{
    onCommand(cmd::kWindowCascade, [this] { m_mdi->cascadeSubWindows(); });
    onCommand(cmd::kWindowTileHorz, [this] { m_mdi->tileSubWindows(); });
    onCommand(cmd::kWindowTileVert, [this] { tileSideBySide(m_mdi); });
    onCommand(cmd::kWindowArrange, [this] { m_mdi->tileSubWindows(); });
    onCommand(cmd::kWindowNext, [this] { m_mdi->activateNextSubWindow(); });
    onCommand(cmd::kAppExit, [this] { close(); });
    onCommand(cmd::kViewToolbar, [this] {
        const bool show = !m_toolbars.front()->isVisible();
        for (QToolBar* bar : m_toolbars)
            bar->setVisible(show);
    });
    onUpdate(cmd::kViewToolbar, [this](CCmdUI& ui) { ui.SetCheck(m_toolbars.front()->isVisible()); });
    onCommand(cmd::kViewStatusBar, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
    onUpdate(cmd::kViewStatusBar, [this](CCmdUI& ui) { ui.SetCheck(statusBar()->isVisible()); });
    onCommand(cmd::kViewRegister, [this] { m_registerBar->setVisible(!m_registerBar->isVisible()); });
    onUpdate(cmd::kViewRegister, [this](CCmdUI& ui) { ui.SetCheck(m_registerBar->isVisible()); });
    onCommand(cmd::kViewMemory, [this] { m_tabHBar->setVisible(!m_tabHBar->isVisible()); });
    onUpdate(cmd::kViewMemory, [this](CCmdUI& ui) { ui.SetCheck(m_tabHBar->isVisible()); });
    bindWindowListCommand(*this);
    bindOutputCommands(*this);
    bindShellCommands(*this);
    bindToolCommands(*this);
    bindLcdCommands(*this);
    bindDebugCommands(*this);
}

void CMainFrame::onSubWindowActivated()
{
    auto* child = dynamic_cast<CMDIChildWnd*>(m_mdi->activeSubWindow());
    if (child && dynamic_cast<CChd2Frame*>(child))
        Ide_Note_Active_View(child->GetActiveView());
    // The caret pane shows the caret of the source view that has become active, also before
    // the view has the keyboard focus (at start-up the window may not be active yet).
    if (CView* view = child ? child->GetActiveView() : nullptr)
        if (auto* edit = qobject_cast<CMEditView*>(view->GetWidget()))
            Ide_Show_Line_Col(edit->engine().caret.column, edit->engine().caret.line);
    const CErrorView* output = outputView();
    showMenuSet(child != nullptr && output != nullptr && child == output->GetParentFrame());
    updateFrameTitle();
    markIdleWork();
}

void CMainFrame::OnActivateApp(bool active)
{
    // Back in the program: files changed on disk meanwhile are offered for reload, unless a run
    // or a debug worker is busy with the sources.
    if (active && !m_destroyed && !g_RunBusy && !g_DebugThreadActive)
        Edit_Check_Disk_Changes();
}

void CMainFrame::updateFrameTitle()
{
    QString title = QString::fromStdString(g_FrameTitle + g_TitleSuffix);
    if (CMDIChildWnd* child = activeChildFrame())
        if (CView* view = child->GetActiveView())
            if (CDocument* document = view->GetDocument())
                title += " - " + QString::fromStdString(document->GetTitle());
    if (windowTitle() != title) {
        m_applyingTitle = true;
        setWindowTitle(title);
        m_applyingTitle = false;
    }
}

// ---- notifications and shut-down ------------------------------------------------------------

bool CMainFrame::event(QEvent* event)
{
    // A notification posted by a worker is taken over before any of it is read.
    announceTakeOver(event);
    if (event->type() == kIdeNotifyEvent) {
        auto* notify = static_cast<IdeNotifyEvent*>(event);
        notify->result = OnIdeNotify(notify->wParam, notify->lParam);
        // Workers notify when they have changed what the panes and the commands show.
        markIdleWork();
        return true;
    }
    // A maximised child frame makes the toolkit append its own " - [name]" to this title; the
    // title keeps the one form, the document's name once, in every state of the child.
    if (event->type() == QEvent::WindowTitleChange && !m_applyingTitle) {
        const bool handled = QMainWindow::event(event);
        updateFrameTitle();
        return handled;
    }
    return QMainWindow::event(event);
}

void CMainFrame::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // The start-up benchmark waits for this line: the first paint of the main window is done.
    if (!m_paintReported && std::getenv("KVX_REPORT_PAINT")) {
        m_paintReported = true;
        QTimer::singleShot(0, [] {
            std::printf("painted\n");
            std::fflush(stdout);
        });
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A build runs on this thread and lets windows repaint while it runs: a close that arrives
    // then waits until the build has returned.
    if (g_BuildRunning) {
        event->ignore();
        return;
    }
    CIdeApp* app = ideApp();
    if (app && !app->SaveAllModified()) {
        event->ignore();
        return;
    }
    DestroyWindow();
    event->accept();
}

void CMainFrame::DestroyWindow()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    waitForRunWorkerToEnd();
    if (shellHooks().stopEngineThreads)
        shellHooks().stopEngineThreads();
    // Notifications still queued from workers are dropped with the window.
    removePostedNotifies(this);
    Ide_Close_Title_Tip();
    writeShutDownSettings();
}

}  // namespace kvx

void Ide_Show_Line_Col(int column, int line)
{
    if (line == kvx::s_lastLine && column == kvx::s_lastColumn)
        return;
    // The position counts as shown only once a frame has shown it: a view that reports its
    // caret before the main frame exists must not keep the pane empty afterwards.
    kvx::CMainFrame* frame = kvx::mainFrame();
    if (frame == nullptr || frame->paneText(1).isNull())
        return;
    kvx::s_lastLine = line;
    kvx::s_lastColumn = column;
    frame->setPaneText(1, QString::asprintf(" Ln %7d, Col %d ", line + 1, column + 1));
}
