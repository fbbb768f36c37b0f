// The application object: start-up, the document templates, the recent lists, idle
// processing, shut-down, and the services that open a file and show a line of it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asm/arena.h"
#include "shell/cmd_target.h"
#include "shell/document.h"
#include "shell/recent_files.h"

namespace kvx {

class CMainFrame;

class CIdeApp : public CCmdTarget {
public:
    CIdeApp();
    ~CIdeApp() override;

    // The start-up sequence. False ends the process (nothing of the program runs then).
    bool InitInstance(const std::vector<std::string>& args);
    // Pass 0: the back-end and debugger-state panes and the pending tip; then the update of
    // toolbars and panes.
    void OnIdle(int count);
    // After the message loop: the recent lists written, the templates deleted.
    void ExitInstance();
    // Stops a running target (the user may cancel), then asks about modified documents.
    bool SaveAllModified();
    // Opens or finds the document of the path (made absolute first).
    CDocument* OpenDocumentFile(const std::string& path);
    void AddToRecentFileList(const std::string& path);

    CIdeDocManager& docManager() { return m_docManager; }
    CDocTemplate* outputTemplate() const { return m_outputTemplate.get(); }
    CMainFrame* mainWindow() const { return m_mainFrame.get(); }
    CIdeRecentFileList* recentFiles() const { return m_recentFiles.get(); }
    CIdeRecentFileList* recentProjects() const { return m_recentProjects.get(); }

    // Creates the two recent lists and reads them from KVXASM.IN2 (the settings load does).
    void createRecentLists();

private:
    void bindCommands();
    void openRecentFile(int index);
    void openRecentProject(int index);
    void updatePendingTip();
    void reportTestState(CMainFrame& frame);

    CIdeDocManager m_docManager;
    std::unique_ptr<CDocTemplate> m_outputTemplate;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<CIdeRecentFileList> m_recentFiles;
    std::unique_ptr<CIdeRecentFileList> m_recentProjects;
};

// The one application object (null outside its lifetime).
CIdeApp* ideApp();

// The source template (resource 162) the application registers first. The editor installs its
// factory before start-up; without one the plain read-only source view is registered.
using TemplateFactory = std::function<std::unique_ptr<CDocTemplate>()>;
void setSourceTemplateFactory(TemplateFactory factory);
// Further templates registered after the source template, in order (the memory dump, ...).
void addDocTemplateFactory(TemplateFactory factory);
void clearDocTemplateFactories();

// The document string of the source template.
inline constexpr const char* kSourceDocString =
    "\nTARVO\nTARVO-ASM\nAssembly [*.asm]\n.ASM\nMasm.Document\nMasm Document";

}  // namespace kvx

// The pending tip shown at the next idle pass and hidden 1,000 ms later.
extern std::string g_PendingTip;
void Ide_Set_Pending_Tip(std::string_view text);
void Ide_Show_Tip_At_Idle(std::string_view text);

// Opens the file (or finds it open), restores its frame, focuses its first view and returns it;
// null when the file cannot be opened or has no view.
kvx::CView* Ide_Activate_Document(const std::string& path);
// Reopens the view's file under the document type of the extension (".BIN" the binary dump,
// ".ASM" the source editor): the new window takes the old one's place, and the old window is
// closed once the file opened in its new form.
void Edit_Reopen_As(kvx::CView* view, const std::string& extension);
// Activates the file and moves the caret of its source view to the line; nothing for line -1.
void Ide_Goto_File_Line(const std::string& path, int line);
// For a position with a real line: activates its source file and shows that numbered line.
void Ide_Show_Source_Pos(const SRC_POS& pos);
// The debugger's state as the status bar shows it; returns it.
int Ide_Set_Debug_State(int state);
