// The settings, project and build commands of the main frame, and the frame services the
// settings, project and build code call, over the window framework.
#include "shell/shell_commands.h"

#include "codegen/build_state.h"
#include "link/image_readers.h"

#include <memory>
#include <vector>

#include "asm/message_list.h"
#include "debugger/breakpoint_services.h"
#include "editor/asm_view.h"
#include "editor/document.h"
#include "res/command_ids.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "ide/build_commands.h"
#include "shell/child_frame.h"
#include "shell/document.h"
#include "ide/frame_services.h"
#include "shell/ide_app.h"
#include "shell/main_frame.h"
#include "shell/output_window.h"
#include "ide/projects.h"
#include "ide/settings.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "editor/find.h"
#include "codegen/settings_load.h"
#include "shell/shell_hooks.h"
#include "shell/status_dlgs.h"
#include "shell/title_tip.h"

namespace kvx {

namespace {

// An open document as the build and project code see it.
class FrameworkDocument : public OpenDocument {
public:
    // Holds a plain pointer and does not own the document, so the adapter must not be used once
    // the document is gone.
    explicit FrameworkDocument(CDocument* document) : m_document(document) {}
    std::string path() const override { return m_document->GetPathName(); }
    bool modified() const override { return m_document->IsModified(); }
    bool save() override { return m_document->OnSaveDocument(m_document->GetPathName()); }
    bool askToSave() override { return m_document->SaveModified(); }
    void close() override { m_document->OnCloseDocument(); }

private:
    CDocument* m_document;
};

// Owns the adapters behind the raw pointers that frameworkDocuments returns; they live until its
// next call.
std::vector<std::unique_ptr<FrameworkDocument>> s_documents;

std::vector<OpenDocument*> frameworkDocuments()
{
    // Destroys the adapters of the previous call, so a caller must not keep an earlier list across
    // a new call. The CDocuments themselves are not touched.
    s_documents.clear();
    std::vector<OpenDocument*> documents;
    if (CIdeApp* app = ideApp())
        app->docManager().ForEachDocument([&documents](CDocument* document) {
            s_documents.push_back(std::make_unique<FrameworkDocument>(document));
            // The raw pointer stays good while s_documents grows, because growing moves the
            // unique_ptrs and not the adapters.
            documents.push_back(s_documents.back().get());
        });
    return documents;
}

void invalidateAllViews()
{
    if (CIdeApp* app = ideApp())
        app->docManager().ForEachDocument([](CDocument* document) {
            for (CView* view : document->GetViews())
                view->Invalidate();
        });
}

// The main file is the focused source view's document (the editor's rule); when the focus is
// elsewhere in the window, the active source frame's document.
void chooseMainFileFromActiveView()
{
    // The editor's call is judged by its effect: a changed, non-empty g_MainPath means that it
    // found a source. When the focused source already was the main file, nothing changes and the
    // active frame is asked as well.
    const std::string before = g_MainPath;
    Edit_Use_Active_Source_For_Build();
    if (g_MainPath != before && !g_MainPath.empty())
        return;
    CMDIChildWnd* child = activeChildFrame();
    CView* view = child ? child->GetActiveView() : nullptr;
    // The frame's document counts when its view is an assembler-source view and it has a path;
    // otherwise g_MainPath stays as the editor's call left it.
    if (view && view->IsAsmView() && view->GetDocument() &&
        !view->GetDocument()->GetPathName().empty())
        g_MainPath = view->GetDocument()->GetPathName();
}

// bindShellCommands gives the ids listed here a handler and an enabling rule, both of which take
// the id itself; a new build command also has to be known to runBuildCommand and
// buildCommandEnabled.
constexpr int kBuildCommands[] = {cmd::kAssembly,     cmd::kAssembleActive, cmd::kReassembleAll,
                                  cmd::kGenerateLst,  cmd::kBuild,          cmd::kProjectBuild,
                                  cmd::kProjectRebuildAll};
constexpr int kOptionCommands[] = {
    cmd::kIceTq4m1,     cmd::kIceTq4m2,       cmd::kSwBreakDisable,  cmd::kSwBreakDetect,
    cmd::kSwBreakBypass, cmd::kEvPowerNone,   cmd::kEvPower33,       cmd::kEvPower50,
    cmd::kOptimizationNo, cmd::kOptimizationYes, cmd::kEvClock,      cmd::kAddPrintPort};

}  // namespace

// Breakpoints (Alt+F9) and Remove All Breakpoints (Ctrl+Shift+F9) while no run is busy; Fill RAM
// in a debug session while no run is busy.
static void bindBreakpointCommands(CMainFrame& frame)
{
    frame.onCommand(cmd::kDbgBreakpoints, [] {
        // The hook may be unset, so it is tested at the moment of the command. The busy test
        // repeats the one in the update handler, because a run may have started since the item's
        // state was last set.
        if (shellHooks().breakpointsDialog && !g_RunBusy)
            shellHooks().breakpointsDialog();
    });
    frame.onUpdate(cmd::kDbgBreakpoints,
                   [](CCmdUI& ui) { ui.Enable(shellHooks().breakpointsDialog && !g_RunBusy); });
    frame.onCommand(cmd::kDbgRemoveAllBreakpoints, [] {
        if (g_RunBusy)
            return;
        Dbg_Remove_All_Breakpoints();
        // Comes after the removal, so that the repaint already sees the changed breakpoints.
        Ide_Invalidate_All_Views();
    });
    frame.onUpdate(cmd::kDbgRemoveAllBreakpoints, [](CCmdUI& ui) { ui.Enable(!g_RunBusy); });
    frame.onCommand(cmd::kFillRam, [] {
        if (shellHooks().fillRam && g_DebugSession && !g_RunBusy)
            shellHooks().fillRam();
    });
    frame.onUpdate(cmd::kFillRam, [](CCmdUI& ui) {
        ui.Enable(shellHooks().fillRam && g_DebugSession && !g_RunBusy);
    });
}

void bindShellCommands(CMainFrame& frame)
{
    for (const int id : kBuildCommands) {
        // id is captured by value because the handler runs long after the loop variable is gone.
        frame.onCommand(id, [id] { runBuildCommand(id); });
        frame.onUpdate(id, [id](CCmdUI& ui) { ui.Enable(buildCommandEnabled(id)); });
    }
    for (const int id : kOptionCommands) {
        frame.onCommand(id, [id] { runOptionCommand(id); });
        frame.onUpdate(id, [id](CCmdUI& ui) {
            const int checked = optionCommandChecked(id);
            // A result of -1 means the command has no mark, and the item's check state is then
            // left alone.
            if (checked >= 0)
                ui.SetCheck(checked);
        });
    }
    frame.onCommand(cmd::kNewProject, [] { newProjectCommand(); });
    frame.onCommand(cmd::kOpenProject, [] { openProjectCommand(); });
    frame.onCommand(cmd::kCloseProject, [] { closeProjectCommand(); });
    for (const int id : {cmd::kNewProject, cmd::kOpenProject, cmd::kCloseProject})
        frame.onUpdate(id, [id](CCmdUI& ui) { ui.Enable(projectCommandEnabled(id)); });
    // Utility, Output HEX: always enabled.
    frame.onCommand(cmd::kOutputHex, [] { Gen_Output_Hex_Command(); });
    frame.onUpdate(cmd::kOutputHex, [](CCmdUI& ui) { ui.Enable(true); });
    // Tools, Search Lable: the symbol search of the last good build, while no run is busy.
    frame.onCommand(cmd::kSearchLabel, [] {
        // Handler and update rule test the same three conditions; change them together, or the
        // item will be enabled and do nothing.
        if (shellHooks().symbolSearch && g_LastBuildResult && !g_RunBusy)
            shellHooks().symbolSearch(0);
    });
    frame.onUpdate(cmd::kSearchLabel, [](CCmdUI& ui) {
        ui.Enable(shellHooks().symbolSearch && g_LastBuildResult && !g_RunBusy);
    });
    bindBreakpointCommands(frame);
}

// Connects the project, settings and build code to the window framework. The table is filled in a
// local and handed over by installFrameServices near the end. The entries look up the application
// and the main frame when they are called, so the table can be installed before those exist, and a
// call made without them does nothing.
void installShellFrameServices()
{
    FrameServices services;
    services.documents = frameworkDocuments;
    services.openDocument = [](const std::string& path) {
        if (CIdeApp* app = ideApp())
            app->OpenDocumentFile(path);
    };
    services.closeOutputWindow = [] { closeOutputWindow(); };
    services.showOutputWindow = [](std::string_view title) { showOutputWindow(std::string(title)); };
    services.moveBuildMessage = [](int direction) {
        // Zero counts as backwards, like the negative values.
        if (direction > 0)
            g_BuildMessages.GoNext();
        else
            g_BuildMessages.GoPrevious();
    };
    services.updateFrameTitle = [] {
        if (CMainFrame* frame = mainFrame())
            frame->updateFrameTitle();
    };
    services.invalidateAllViews = invalidateAllViews;
    services.checkDiskChanges = Edit_Check_Disk_Changes;
    services.refreshProjectIndexes = Edit_Refresh_Project_Indexes;
    services.useActiveSourceForBuild = chooseMainFileFromActiveView;
    services.loadRecentLists = [] {
        if (CIdeApp* app = ideApp())
            app->createRecentLists();
    };
    services.addRecentProject = [](const std::string& path) {
        // The list is tested as well as the application; when there is none, the path is dropped.
        if (CIdeApp* app = ideApp(); app && app->recentProjects())
            app->recentProjects()->Add(path);
    };
    services.createTitleTip = [] { Ide_Create_Title_Tip(); };
    services.welcome = [](std::string_view a, std::string_view b, std::string_view c) {
        // The dialog takes C strings and a string_view need not end in a null character, hence the
        // copies, which live until the dialog returns. An empty third text is passed as a null
        // pointer.
        const std::string t1(a), t2(b), t3(c);
        return runWelcomeDialog(t1.c_str(), t2.c_str(), c.empty() ? nullptr : t3.c_str());
    };
    // g_In2Path is read when the histories are written, not when the service is installed, so a
    // path set later is used.
    services.writeSearchHistories = [] { Edit_Write_Search_Histories(g_In2Path); };
    installFrameServices(services);
    // The build's start and finish go through the shell hooks, a separate table from the frame
    // services above.
    shellHooks().startBuild = Ide_Start_Build;
    shellHooks().finishBuild = Ide_Finish_Build;
}

}  // namespace kvx
