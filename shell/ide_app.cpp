// The application object.
#include "shell/ide_app.h"

#include <QApplication>
#include <QMdiArea>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "asm/input.h"
#include "codegen/build_state.h"
#include "codegen/settings_load.h"
#include "codegen/source_files.h"
#include "debugger/session.h"
#include "editor/edit_view.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "platform/paths.h"
#include "res/command_ids.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "shell/about_dlg.h"
#include "shell/child_frame.h"
#include "shell/debug_bar.h"
#include "shell/idle.h"
#include "shell/main_frame.h"
#include "shell/output_window.h"
#include "shell/plain_source_view.h"
#include "ide/projects.h"
#include "shell/qt_services.h"
#include "ide/settings.h"
#include "shell/shell_commands.h"
#include "shell/shell_hooks.h"
#include "shell/status_dlgs.h"
#include "shell/title_tip.h"

// Runs the program from start to exit: it registers the templates, creates the main frame, reads
// the command line, loads the settings and starts idle processing, which then keeps the panes, the
// tip and the test report current. Template factories must be set before InitInstance, which reads
// them once. The application object is reached through s_app, and the free functions at the end
// use it to open files and jump to lines. Tips wait in g_PendingTip until an idle pass shows them.
std::string g_PendingTip;

namespace kvx {

namespace {

CIdeApp* s_app = nullptr;
TemplateFactory s_sourceFactory;
std::vector<TemplateFactory> s_extraFactories;

// The pending tip's flag and the time it was shown.
bool s_tipRaised = false;
std::chrono::steady_clock::time_point s_tipShownAt;

void recentSink(const std::string& path)
{
    if (s_app)
        s_app->AddToRecentFileList(path);
}

// Applies resolvePath first, then makes the result absolute and folds its dots. On failure the
// path comes back as it was passed in, not as resolved.
std::string fullPath(const std::string& path)
{
    std::error_code ec;
    const auto full = std::filesystem::absolute(resolvePath(path), ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

ShellHooks& shellHooks()
{
    // Being local, the object is made on first use, so hooks can be installed even while other
    // files' globals are still being initialised.
    static ShellHooks hooks;
    return hooks;
}

CIdeApp* ideApp()
{
    return s_app;
}

void setSourceTemplateFactory(TemplateFactory factory)
{
    s_sourceFactory = std::move(factory);
}

void addDocTemplateFactory(TemplateFactory factory)
{
    s_extraFactories.push_back(std::move(factory));
}

void clearDocTemplateFactories()
{
    s_sourceFactory = nullptr;
    s_extraFactories.clear();
}

CIdeApp::CIdeApp()
{
    // Set first, because ideApp and the recent-file sink reach the object through it.
    s_app = this;
    // The output window's template, kept apart from the document manager.
    m_outputTemplate = makeOutputTemplate();
    setRecentFileSink(&recentSink);
    bindCommands();
}

CIdeApp::~CIdeApp()
{
    // The order matters: the idle callback uses this object, so it stops first. The documents
    // close next, while the main frame that holds their windows still exists, and the sink is cut
    // only after that.
    stopIdleProcessing();
    m_docManager.RemoveAll();
    m_outputTemplate.reset();
    m_mainFrame.reset();
    setRecentFileSink(nullptr);
    // Another application object may have replaced this one in s_app; then the pointer is left
    // alone.
    if (s_app == this)
        s_app = nullptr;
}

bool CIdeApp::InitInstance(const std::vector<std::string>& args)
{
    // The source template first, so that File Open offers it first and unknown files open in it.
    m_docManager.AddDocTemplate(s_sourceFactory ? s_sourceFactory() : makePlainSourceTemplate());
    for (const TemplateFactory& factory : s_extraFactories)
        m_docManager.AddDocTemplate(factory());

    installShellFrameServices();
    m_mainFrame = std::make_unique<CMainFrame>();
    if (!m_mainFrame->OnCreate())
        return false;
    installQtServices();

    // The command line: the first argument that is no option names the file; "-a" is handled
    // before any window exists, so only "-r" and a plain file reach this point.
    const int fileIndex = commandLineFileIndex(args);
    const char option = commandLineOption(args);
    g_BatchMode = 0;
    g_CommandLineBuild = option == 'r' ? 1 : 0;
    // A run from the command line builds as the code-option pass does for it: without windows.
    g_InteractiveChipSelect = option == 'r' ? 0 : 1;
    if (fileIndex >= 0)
        OpenDocumentFile(args[static_cast<std::size_t>(fileIndex)]);

    // Maximised; without a window manager the frame takes the screen's free area itself.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_mainFrame->setGeometry(screen->availableGeometry());
    m_mainFrame->showMaximized();
    Ide_Asm_Status_Create();
    Ide_Progress_Create();
    if (shellHooks().createRunWindow)
        shellHooks().createRunWindow();

    // A failure here ends the start before the engine threads and idle processing begin.
    if (!Ide_Load_Settings())
        return false;
    if (shellHooks().startEngineThreads)
        shellHooks().startEngineThreads();
    // The callback holds this object, so idle processing must stop before the object dies;
    // ExitInstance and the destructor both see to it.
    startIdleProcessing([this](int count) { OnIdle(count); });

    // Only "-r" together with a file goes on to build; any other start is complete here.
    if (option != 'r' || fileIndex < 0)
        return true;
    const std::string& file = args[static_cast<std::size_t>(fileIndex)];
    // The file already stands open as a document at this point; a wrong extension refuses the
    // build and ends the start with false.
    if (!Ide_Path_Ext_In_List(file, {".ASM"})) {
        Ide_Message_Box("The filename can't be accessed !!!", MB_ICONQUESTION);
        return false;
    }
    // Made absolute, so that the build does not depend on a later change of the current directory.
    g_MainPath = fullPath(file);
    if (shellHooks().startBuild)
        shellHooks().startBuild(1, 1, 0);
    // The auto run follows only a good build. After a failed one the start still counts as
    // successful, so the window stays with the messages.
    if (g_LastBuildResult)
        Dbg_Start_Auto_Run(6);
    return true;
}

void CIdeApp::createRecentLists()
{
    // Both lists use the same name and the same settings path; only the patterns File%d and Proj%d
    // keep their entries apart.
    m_recentFiles = std::make_unique<CIdeRecentFileList>("RECENT_FILE", "File%d", 12);
    m_recentProjects = std::make_unique<CIdeRecentFileList>("RECENT_FILE", "Proj%d", 4);
    m_recentFiles->ReadList(g_In2Path);
    m_recentProjects->ReadList(g_In2Path);
}

void CIdeApp::OnIdle(int count)
{
    CMainFrame* frame = mainFrame();
    // The work is done at count 0 only; passes with a higher count return at once.
    if (count != 0 || !frame)
        return;
    // The ICE comes first: with both flags set the pane shows "ICE", and with neither it is
    // emptied.
    const char* backEnd = g_IceActive ? "ICE" : g_DebugSession ? "Simu" : "";
    frame->setPaneText(2, backEnd);
    static const char* const kStateTexts[] = {"", "Run ..", "Stop", "Halt !", "H-Stop", "/Trace"};
    // Read once into a local, because the state may change between the range check and the array
    // access. State 1 shows "Run .."; a value outside 0 to 5 leaves the pane as it was.
    const int state = g_DebugState;
    if (state >= 0 && state <= 5)
        frame->setPaneText(3, kStateTexts[state]);
    updatePendingTip();
    frame->updateToolbarsAndPanes();
    reportTestState(*frame);
}

void CIdeApp::reportTestState(CMainFrame& frame)
{
    // With KVX_TEST_MODE set the program reports what its windows show, one line per change,
    // on standard output: the end-to-end test reads it.
    static const bool testMode = std::getenv("KVX_TEST_MODE") != nullptr;
    if (!testMode)
        return;
    static std::string last;
    std::string state = "state title=" + frame.windowTitle().toStdString();
    if (CMDIChildWnd* child = activeChildFrame()) {
        state += " | active=" + child->windowTitle().toStdString();
        if (CView* view = child->GetActiveView()) {
            QWidget* widget = view->GetWidget();
            state += " | view=" + std::string(widget->metaObject()->className());
            // Where the text of a source view starts on the screen, for the mouse.
            if (auto* edit = qobject_cast<CMEditView*>(widget)) {
                const QPoint origin = edit->viewport()->mapToGlobal(edit->pointOf(0, 0));
                state += " | text-at=" + std::to_string(origin.x()) + "," +
                         std::to_string(origin.y()) + "," + std::to_string(edit->charWidth()) +
                         "," + std::to_string(edit->lineHeight());
            }
        }
    }
    state += " | caret=" + frame.paneText(1).simplified().toStdString();
    if (CErrorView* view = outputView()) {
        // Where the output window's rows are on the screen, for clicks on them.
        const QPoint origin = view->viewport()->mapToGlobal(QPoint(0, 0));
        state += " | rows-at=" + std::to_string(origin.x()) + "," + std::to_string(origin.y()) +
                 "," + std::to_string(view->rowHeight());
    }
    // The build field stays "none" until g_BuildFinished is set; only then does g_LastBuildResult
    // decide between "ok" and "failed".
    state += " | output=" + std::string(outputView() ? "open" : "closed") +
             " rows=" + std::to_string(g_BuildMessages.entryCount) +
             " errors=" + std::to_string(g_BuildMessages.errorCount) +
             " current=" + std::to_string(g_BuildMessages.current) +
             " build=" + (g_BuildFinished == 0 ? "none" : g_LastBuildResult ? "ok" : "failed");
    // The debugger: its state, the PC of the last stop and the PC's line, whether a session
    // thread is busy, the debug bars.
    char pc[16];
    // Pads to at least four hex digits, so a pc of 0x1A prints as "001A". The buffer also holds
    // the eight digits of a full 32-bit value.
    std::snprintf(pc, sizeof pc, "%04X", static_cast<unsigned>(Dbg_Published_Snapshot().pc));
    state += " | dbg=" + std::to_string(g_DebugState.load()) + " pc=" + pc +
             " pcline=" + std::to_string(Asm_Cur_Pos_Load().line) +
             " busy=" + (g_RunBusy != 0 || g_DebugThreadActive != 0 ? "1" : "0") + " bars=" +
             (frame.registerBar() && frame.registerBar()->isVisible() ? "shown" : "hidden");
    if (KTitleTip* tip = titleTip(); tip != nullptr && tip->isVisible())
        state += " | tip=" + tip->lines().join(QStringLiteral(" / ")).toStdString();
    // An unchanged state line ends the report here, so a change in the unanswered commands alone
    // is printed only with the next change of state.
    if (state == last)
        return;
    last = state;
    std::printf("%s\n", state.c_str());
    // The commands of the menus, keys and buttons that nothing would answer now.
    static std::string lastUnanswered;
    std::string unanswered = "unanswered";
    for (const int id : frame.unansweredCommands())
        unanswered += " " + std::to_string(id);
    if (unanswered != lastUnanswered) {
        lastUnanswered = unanswered;
        std::printf("%s\n", unanswered.c_str());
    }
    // Standard output is normally buffered in blocks when it goes to a pipe; without the flush the
    // reader would wait for lines already written.
    std::fflush(stdout);
}

// Works in two steps across idle passes. While text is pending it is shown and the time noted;
// later passes hide the tip once more than 1000 ms have gone by. New text in the meantime replaces
// the tip and starts the time again. The first timer waits 1050 ms, a little past the limit, so
// that its pass normally finds the time over.
void CIdeApp::updatePendingTip()
{
    if (!s_tipRaised)
        return;
    if (!g_PendingTip.empty()) {
        Ide_Show_Title_Tip(g_PendingTip, nullptr);
        g_PendingTip.clear();
        s_tipShownAt = std::chrono::steady_clock::now();
        // Look again once the tip has stood long enough.
        QTimer::singleShot(1050, [] { markIdleWork(); });
        return;
    }
    if (std::chrono::steady_clock::now() - s_tipShownAt > std::chrono::milliseconds(1000)) {
        Ide_Hide_Title_Tip();
        s_tipRaised = false;
    } else {
        // Other work can cause a pass too early, say at 400 ms; the tip then stays and is looked
        // at again about 100 ms later.
        QTimer::singleShot(100, [] { markIdleWork(); });
    }
}

void CIdeApp::ExitInstance()
{
    stopIdleProcessing();
    m_outputTemplate.reset();
    // The lists exist only once createRecentLists has run. After a start that ended before that,
    // nothing is written, so the stored entries are not replaced by empty ones.
    if (m_recentProjects)
        m_recentProjects->WriteToSettings(g_In2Path, true);
    if (m_recentFiles)
        m_recentFiles->WriteToSettings(g_In2Path, false);
    m_recentProjects.reset();
    m_recentFiles.reset();
}

// Stops a running debug command before any document is asked about. Each round asks, requests the
// stop and waits up to 1000 ms; from the second round on the question offers Retry instead of OK.
// Cancel in any round returns false with the documents untouched, though a stop requested earlier
// still stands.
bool CIdeApp::SaveAllModified()
{
    if (g_RunBusy) {
        const char* question = "The Command will exit IDE.";
        unsigned buttons = MB_OKCANCEL;
        while (g_RunBusy) {
            if (Ide_Message_Box(question, buttons) == IDCANCEL)
                return false;
            Dbg_Request_Stop();
            // The worker may hand work to this thread while it stops: keep serving it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
            while (g_RunBusy && std::chrono::steady_clock::now() < until) {
                // User input is held back so that no new command starts during the wait, while
                // other events are still served.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
                QThread::msleep(1);
            }
            question = "Simulate not stop, do you want to retry.";
            buttons = MB_RETRYCANCEL;
        }
    }
    return m_docManager.SaveAllModified();
}

CDocument* CIdeApp::OpenDocumentFile(const std::string& path)
{
    // The path is completed before the current directory may change below, since a relative name
    // depends on it.
    const std::string full = fullPath(path);
    // Only a file picked from the recent list moves the current directory to its folder. The flag
    // is cleared at once, so it counts for a single opening.
    if (m_recentFiles && m_recentFiles->openingFromMenu) {
        Ide_Set_Current_Dir_To_File(full);
        m_recentFiles->openingFromMenu = false;
    }
    return m_docManager.OpenDocumentFile(full);
}

void CIdeApp::AddToRecentFileList(const std::string& path)
{
    if (m_recentFiles)
        m_recentFiles->Add(path);
}

void CIdeApp::openRecentFile(int index)
{
    if (!m_recentFiles || index >= m_recentFiles->GetSize())
        return;
    // A copy is taken because opening the file enters it in this same list.
    const std::string path = (*m_recentFiles)[index];
    m_recentFiles->openingFromMenu = true;
    // An entry that cannot be opened is dropped. CDocTemplate adds a path to the recent files only
    // after a successful load, so the index still names the same entry here.
    if (!OpenDocumentFile(path))
        m_recentFiles->Remove(index);
    m_recentFiles->openingFromMenu = false;
}

void CIdeApp::openRecentProject(int index)
{
    if (!m_recentProjects || index >= m_recentProjects->GetSize())
        return;
    const std::string path = (*m_recentProjects)[index];
    if (!Ide_Open_Project_Command(path))
        m_recentProjects->Remove(index);
}

void CIdeApp::bindCommands()
{
    onCommand(cmd::kFileNew, [this] { m_docManager.OnFileNew(); });
    onCommand(cmd::kFileOpen, [this] { m_docManager.OnFileOpen(); });
    // The distance from the first id is the index in the list: the first id opens entry 0, the
    // next one entry 1.
    onCommandRange(cmd::kFileMruFirst, cmd::kFileMruLast,
                   [this](int id) { openRecentFile(id - cmd::kFileMruFirst); });
    onCommandRange(cmd::kProjectMruFirst, cmd::kProjectMruLast,
                   [this](int id) { openRecentProject(id - cmd::kProjectMruFirst); });
    onUpdateRange(cmd::kProjectMruFirst, cmd::kProjectMruLast, [this](CCmdUI& ui) {
        ui.Enable(m_recentProjects != nullptr);
    });
    onCommand(cmd::kOpenOldProject, [this] {
        std::string path;
        if (Ide_Prompt_File_Name(202, path, 1))
            OpenDocumentFile(path);
    });
    onCommand(cmd::kAppAbout, [this] { runAboutBox(m_mainFrame.get()); });
}

}  // namespace kvx

// ---- services -------------------------------------------------------------------------------

void Ide_Set_Pending_Tip(std::string_view text)
{
    // Leaves s_tipRaised alone, so the idle pass takes this text only while a tip is already
    // raised.
    g_PendingTip = text;
}

void Ide_Show_Tip_At_Idle(std::string_view text)
{
    g_PendingTip = text;
    kvx::s_tipRaised = true;
    // Comes last, so that the idle pass it asks for finds both the text and the flag.
    kvx::markIdleWork();
}

// A missing application object, a failed opening and a document without views all end as null, so
// callers must test the result.
kvx::CView* Ide_Activate_Document(const std::string& path)
{
    kvx::CIdeApp* app = kvx::ideApp();
    kvx::CDocument* document = app ? app->OpenDocumentFile(path) : nullptr;
    kvx::CView* view = document ? document->GetFirstView() : nullptr;
    if (!view)
        return nullptr;
    if (kvx::CMDIChildWnd* frame = view->GetParentFrame()) {
        if (frame->isMinimized())
            frame->showNormal();
        frame->ActivateFrame();
    }
    view->GetWidget()->setFocus();
    return view;
}

void Edit_Reopen_As(kvx::CView* view, const std::string& extension)
{
    kvx::CIdeApp* app = kvx::ideApp();
    kvx::CDocument* old = view != nullptr ? view->GetDocument() : nullptr;
    if (app == nullptr || old == nullptr || old->GetPathName().empty())
        return;
    kvx::CMDIChildWnd* oldFrame = view->GetParentFrame();
    kvx::CDocument* opened =
        app->docManager().OpenWithMatchingTemplate(old->GetPathName(), extension);
    // The old window goes only when the file opened in the other form: a file that cannot be
    // read again leaves the user the window they had.
    if (opened == nullptr || opened == old)
        return;
    kvx::CView* shown = opened->GetFirstView();
    kvx::CMDIChildWnd* frame = shown != nullptr ? shown->GetParentFrame() : nullptr;
    // The position is carried over only between two windows in their normal state; a maximised or
    // minimised window has no normal geometry to pass on.
    if (frame != nullptr && oldFrame != nullptr && !frame->isMinimized() &&
        !frame->isMaximized() && !oldFrame->isMaximized() && !oldFrame->isMinimized())
        frame->setGeometry(oldFrame->geometry());
    // The close is queued because the caller may still be running inside the old view; closing at
    // once could destroy that view in the middle of its own method.
    if (oldFrame != nullptr)
        QMetaObject::invokeMethod(oldFrame, &QWidget::close, Qt::QueuedConnection);
}

void Ide_Goto_File_Line(const std::string& path, int line)
{
    // A line of -1 means there is no place to go, so the file is not even opened.
    if (line == -1)
        return;
    // The cast gives null both when the file did not open and when its view cannot show source
    // lines, so one test covers both.
    if (auto* view = dynamic_cast<kvx::CSourceLineView*>(Ide_Activate_Document(path)))
        view->GotoLine(line);
}

// pos.file is an index into g_SourceFiles, so it is checked against both ends first. The line goes
// to GotoNumberedLine rather than GotoLine, because it refers to the text as last loaded or saved
// and must still be found after edits have moved it.
void Ide_Show_Source_Pos(const SRC_POS& pos)
{
    if (!pos.HasLine() || pos.file < 0 || pos.file >= static_cast<int>(g_SourceFiles.size()))
        return;
    if (auto* view = dynamic_cast<kvx::CSourceLineView*>(
            Ide_Activate_Document(g_SourceFiles[static_cast<std::size_t>(pos.file)])))
        view->GotoNumberedLine(static_cast<int>(pos.line));
}

int Ide_Set_Debug_State(int state)
{
    g_DebugState = state;
    return state;
}
