// The settings, project and build commands in the main window.
#include "shell/ide_commands.h"

#include <memory>
#include <vector>

#include "codegen/image_readers.h"
#include "res/command_ids.h"
#include "shell/build_commands.h"
#include "shell/document.h"
#include "shell/frame_services.h"
#include "shell/ide_app.h"
#include "shell/main_frame.h"
#include "shell/output_window.h"
#include "shell/projects.h"
#include "shell/settings.h"
#include "shell/shell_hooks.h"
#include "shell/status_dlgs.h"
#include "shell/title_tip.h"
#include "editor/asm_view.h"
#include "editor/document.h"

namespace kvx {

namespace {

// A document of the framework as the build and project code see it.
class FrameworkDocument : public OpenDocument {
public:
    // Wraps a document without owning it: every call goes straight to the framework object, so a
    // wrapper must not be used once its document has been destroyed.
    explicit FrameworkDocument(CDocument* doc) : m_doc(doc) {}
    std::string path() const override { return m_doc->GetPathName(); }
    bool modified() const override { return m_doc->IsModified(); }
    bool save() override { return m_doc->DoFileSave(); }
    bool askToSave() override { return m_doc->SaveModified(); }
    void close() override { m_doc->OnCloseDocument(); }

private:
    CDocument* m_doc;
};

// The wrappers handed out by the last documents() call.
std::vector<std::unique_ptr<FrameworkDocument>> g_Wrappers;

// Builds a fresh wrapper for each open document and returns plain pointers to them. The wrappers
// stay owned by g_Wrappers, so the next call destroys them: a caller must not keep the list, or an
// element of it, across another call. Without an application object the list is empty.
std::vector<OpenDocument*> frameworkDocuments()
{
    g_Wrappers.clear();
    std::vector<OpenDocument*> out;
    if (CIdeApp* app = ideApp()) {
        app->docManager().ForEachDocument([&](CDocument* doc) {
            // Growth of the vector moves the unique_ptrs but not the wrappers they point to, so
            // pointers already placed in the result stay valid.
            g_Wrappers.push_back(std::make_unique<FrameworkDocument>(doc));
            out.push_back(g_Wrappers.back().get());
        });
    }
    return out;
}

void invalidateAllViews()
{
    if (CIdeApp* app = ideApp()) {
        app->docManager().ForEachDocument([](CDocument* doc) {
            for (CView* view : doc->GetViews())
                view->Invalidate();
        });
    }
}

// Gives each command a handler and an update rule. The lambdas run long after the loops have
// ended, so they capture the id by value; a reference would dangle.
void bindCommands(CMainFrame& frame)
{
    for (int id : {cmd::kAssembly, cmd::kAssembleActive, cmd::kReassembleAll, cmd::kGenerateLst,
                   cmd::kBuild, cmd::kProjectBuild, cmd::kProjectRebuildAll}) {
        frame.onCommand(id, [id] { runBuildCommand(id); });
        frame.onUpdate(id, [id](CCmdUI& ui) { ui.Enable(buildCommandEnabled(id)); });
    }
    frame.onCommand(cmd::kNewProject, [] { newProjectCommand(); });
    frame.onCommand(cmd::kOpenProject, [] { openProjectCommand(); });
    frame.onCommand(cmd::kCloseProject, [] { closeProjectCommand(); });
    for (int id : {cmd::kNewProject, cmd::kOpenProject, cmd::kCloseProject})
        frame.onUpdate(id, [id](CCmdUI& ui) { ui.Enable(projectCommandEnabled(id)); });
    for (int id : {cmd::kIceTq4m1, cmd::kIceTq4m2, cmd::kSwBreakDisable, cmd::kSwBreakDetect,
                   cmd::kSwBreakBypass, cmd::kEvPowerNone, cmd::kEvPower33, cmd::kEvPower50,
                   cmd::kEvClock, cmd::kAddPrintPort, cmd::kOptimizationNo,
                   cmd::kOptimizationYes}) {
        frame.onCommand(id, [id] { runOptionCommand(id); });
        frame.onUpdate(id, [id](CCmdUI& ui) {
            // A negative answer leaves the item's check state untouched; zero and above goes to
            // SetCheck.
            const int checked = optionCommandChecked(id);
            if (checked >= 0)
                ui.SetCheck(checked);
        });
    }
    frame.onCommand(cmd::kOutputHex, [] { Gen_Output_Hex_Command(); });
    frame.onUpdate(cmd::kOutputHex, [](CCmdUI& ui) { ui.Enable(true); });
}

// Runs as the shell's loadSettings hook. The commands are bound before the settings are read;
// without a main frame the binding is skipped, but the settings still load and their result is
// returned.
int loadSettings()
{
    if (CMainFrame* frame = mainFrame())
        bindCommands(*frame);
    return Ide_Load_Settings();
}

}  // namespace

// Fills the shell's hook table in place and hands over a second table of frame services. The
// lambdas look up the application and main frame at each call instead of capturing them, so this
// can run before either exists, and those calls do nothing while the object is null.
void installIdeCommands()
{
    ShellHooks& hooks = shellHooks();
    hooks.startBuild = [](int mode, int keep, int value) { Ide_Start_Build(mode, keep, value); };
    hooks.finishBuild = [] { Ide_Finish_Build(); };
    hooks.openProjectCommand = [](const std::string& path) {
        return Ide_Open_Project_Command(path);
    };
    hooks.loadSettings = loadSettings;
    hooks.writeExitSettings = [] { Ide_Write_Exit_Settings(); };

    FrameServices frame;
    frame.documents = frameworkDocuments;
    frame.openDocument = [](const std::string& path) {
        if (CIdeApp* app = ideApp())
            app->OpenDocumentFile(path);
    };
    frame.closeOutputWindow = [] { closeOutputWindow(); };
    frame.showOutputWindow = [](std::string_view title) { showOutputWindow(std::string(title)); };
    // Only a positive direction moves forward; zero counts as backward, like a negative value.
    frame.moveBuildMessage = [](int direction) {
        if (direction > 0)
            nextBuildMessage();
        else
            prevBuildMessage();
    };
    frame.updateFrameTitle = [] {
        if (CMainFrame* main = mainFrame())
            main->updateFrameTitle();
    };
    frame.invalidateAllViews = invalidateAllViews;
    frame.checkDiskChanges = [] { Edit_Check_Disk_Changes(); };
    frame.refreshProjectIndexes = [] { Edit_Refresh_Project_Indexes(); };
    frame.useActiveSourceForBuild = [] { Edit_Use_Active_Source_For_Build(); };
    frame.loadRecentLists = [] {
        if (CIdeApp* app = ideApp())
            app->createRecentLists();
    };
    frame.addRecentProject = [](const std::string& path) {
        // The list pointer stays null until createRecentLists has run, so a project added before
        // that is dropped.
        if (CIdeApp* app = ideApp(); app != nullptr && app->recentProjects() != nullptr)
            app->recentProjects()->Add(path);
    };
    frame.createTitleTip = [] { Ide_Create_Title_Tip(); };
    frame.welcome = [](std::string_view a, std::string_view b, std::string_view c) {
        // A string_view need not end in a null character, so each text is copied into a string
        // first. These temporaries live until runWelcomeDialog returns.
        return runWelcomeDialog(std::string(a).c_str(), std::string(b).c_str(),
                                std::string(c).c_str());
    };
    // The table is a local, so it is handed over only after its last service is set.
    installFrameServices(frame);
}

}  // namespace kvx
