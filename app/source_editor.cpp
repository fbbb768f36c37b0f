// The source editor in the framework: document and view adapters, their commands, the editor's
// services, the jumps to build messages and marked lines, and the find pages' dock.
#include "app/source_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QTabWidget>

#include "asm/message_list.h"
#include "codegen/build_state.h"
#include "debugger/ui/debug_bars.h"
#include "editor/asm_view.h"
#include "editor/document.h"
#include "editor/find_in_files.h"
#include "editor/markers.h"
#include "res/command_ids.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "shell/document.h"
#include "shell/ide_app.h"
#include "shell/main_frame.h"
#include "shell/notify.h"
#include "shell/shell_hooks.h"

namespace kvx {

namespace {

// The framework's document over an editor document: the framework keeps path, title and the
// modified flag in step with it.
class SourceDocument : public CDocument, public CEditDocListener {
public:
    // The document listens to the editor document it owns, so title and modified changes arrive in
    // documentTitle(). File Save is bound here to SaveWithCheck(), which lets the editor document
    // do the saving.
    SourceDocument()
    {
        m_doc.addListener(this);
        onCommand(cmd::kFileSave, [this] { SaveWithCheck(); });
    }
    // Runs while m_doc still exists, since members are destroyed only after this body.
    ~SourceDocument() override { m_doc.removeListener(this); }

    CMEditDoc& doc() { return m_doc; }

    // The framework's part is reset first, and its result is ignored: the editor document alone
    // decides whether the new document succeeded.
    bool OnNewDocument() override
    {
        CDocument::OnNewDocument();
        return m_doc.OnNewDocument();
    }
    // Path and modified state change only after the load succeeded, so a failed open leaves both
    // as they were.
    bool OnOpenDocument(const std::string& path) override
    {
        if (!m_doc.OnOpenDocument(path))
            return false;
        m_doc.setPath(path);
        m_doc.UpdateModified(0);
        return true;
    }
    bool OnSaveDocument(const std::string& path) override
    {
        if (!m_doc.OnSaveDocument(path))
            return false;
        m_doc.setPath(path);
        m_doc.UpdateModified(0);
        return true;
    }
    // The editor document is the authority on changes, so its state is copied to the framework's
    // flag before the base class acts on it. An unmodified document returns true at once, without
    // reaching the base class.
    bool SaveModified() override
    {
        SetModifiedFlag(m_doc.isModified());
        if (!m_doc.isModified())
            return true;
        return CDocument::SaveModified();
    }
    // The editor document closes before the framework's close, and nothing touches m_doc after the
    // base call.
    void OnCloseDocument() override
    {
        m_doc.OnCloseDocument();
        CDocument::OnCloseDocument();
    }
    // Save with the read-only check of the editor document.
    void SaveWithCheck()
    {
        // The path is read back after the save, so the framework takes whatever path the editor
        // document then holds. A save that returns false leaves the framework's path alone.
        if (m_doc.DoFileSave())
            SetPathName(m_doc.path());
    }

    // Called through the listener link. An empty editor title is not passed on, so the framework
    // keeps the title it has.
    void documentTitle() override
    {
        SetModifiedFlag(m_doc.isModified());
        if (!m_doc.title().empty())
            SetTitle(m_doc.title());
    }

private:
    // Held by value, so it dies with this document; a view that points to it must let go before
    // then.
    CMEditDoc m_doc;
};

constexpr int kPrevBookmark = 310;
constexpr int kNextBookmark = 311;
constexpr int kClearBookmarks = 312;
constexpr int kToggleBookmark = 313;
constexpr int kGotoDefinition = 33009;
constexpr int kAddToWatch = 33010;
constexpr int kDisplayBinary = 32920;
constexpr int kProperties = 32981;
constexpr int kGenerateCode = 33014;

// Declared ahead because the SourceView constructor calls it.
void takeOverBuildMessageJump();

// The framework's view: the editor's source view with its commands routed by the framework.
class SourceView : public CAsmView, public CView, public CSourceLineView {
public:
    explicit SourceView(CMEditDoc* doc) : CAsmView(doc)
    {
        registerEditCommands();
        registerSourceCommands();
        // The hook is looked up when the signal comes, so one installed after this view was made
        // is still used; with none installed the request does nothing.
        QObject::connect(this, &CAsmView::buildRequested, [] {
            if (shellHooks().startBuild)
                shellHooks().startBuild(1, 1, 0);
        });
        QObject::connect(this, &CAsmView::definitionRequested, [](unsigned position) {
            Ide_Post_Notify(8, static_cast<std::intptr_t>(position));
        });
        QObject::connect(this, &CAsmView::watchRequested,
                         [](const QString& name) { Ide_Add_To_Watch(name.toStdString()); });
        QObject::connect(this, &CAsmView::binaryDisplayRequested,
                         [this] { Edit_Reopen_As(this, ".BIN"); });
        // The signal gives line then column, while the call takes column first.
        QObject::connect(this, &CMEditView::caretMoved,
                         [](int line, int column) { Ide_Show_Line_Col(column, line); });
        // Repeated for each new view, which merely assigns the same function again. Doing it at
        // registration would be too early, because the shell's start-up would then replace it.
        takeOverBuildMessageJump();
        // A search still running at exit is stopped (and waited for, the events running)
        // before the windows go.
        static const bool stopAtExit = [] {
            // The initializer of the static runs once however many views open, and the connection
            // belongs to no view, so it outlasts the first one.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { Edit_Cancel_Find_In_Files(); });
            return true;
        }();
        (void)stopAtExit;
    }
    // The framework's view base goes first and may delete the document with its last view;
    // the editor view lets go of the document before that.
    ~SourceView() override { detachDocument(); }
    QWidget* GetWidget() override { return this; }
    void OnInitialUpdate() override { layoutView(); }
    void Invalidate() override { viewport()->update(); }
    bool IsAsmView() const override { return true; }
    // The qualified name is needed: a plain GotoLine(line) would call this override again without
    // end.
    void GotoLine(int line) override { CMEditView::GotoLine(line); }
    void GotoNumberedLine(int line) override { CMEditView::GotoNumberedLine(line); }

private:
    void registerEditCommands()
    {
        // The lambdas below refer to the engine object itself, not to this local name, so they
        // stay valid after this function returns for as long as the view's engine lives.
        kvx::EditEngine& en = engine();
        onCommand(cmd::kEditCopy, [this] { copy(); });
        onUpdate(cmd::kEditCopy, [&en](CCmdUI& ui) { ui.Enable(en.hasSelection()); });
        onCommand(cmd::kEditCut, [this] { cutSelection(); });
        // Cut changes the text, so it needs an editable document as well as a selection; copy
        // needs the selection only.
        onUpdate(cmd::kEditCut, [&en](CCmdUI& ui) { ui.Enable(en.editable && en.hasSelection()); });
        onCommand(cmd::kEditPaste, [this] { pasteClipboard(); });
        onUpdate(cmd::kEditPaste, [&en](CCmdUI& ui) {
            // The clipboard is asked at each update, and only text counts: an image alone leaves
            // Paste disabled.
            ui.Enable(en.editable && !QApplication::clipboard()->text().isEmpty());
        });
        onCommand(cmd::kEditSelectAll, [this] { selectAll(); });
        onCommand(cmd::kEditUndo, [this] { undo(); });
        onUpdate(cmd::kEditUndo, [&en](CCmdUI& ui) { ui.Enable(en.editable && en.canUndo()); });
        onCommand(cmd::kEditRedo, [this] { redo(); });
        onUpdate(cmd::kEditRedo, [&en](CCmdUI& ui) { ui.Enable(en.editable && en.canRedo()); });
        onCommand(kPrevBookmark, [this] { prevBookmark(); });
        onCommand(kNextBookmark, [this] { nextBookmark(); });
        onCommand(kClearBookmarks, [this] { clearBookmarks(); });
        onCommand(kToggleBookmark, [this] { toggleBookmark(); });
        onCommand(cmd::kEditFind, [this] { runFind(); });
        onCommand(cmd::kEditReplace, [this] { runReplace(); });
        onUpdate(cmd::kEditReplace, [&en](CCmdUI& ui) { ui.Enable(en.editable); });
        onCommand(cmd::kFindInFiles, [this] { runFindInFiles(); });
        onCommand(cmd::kFilePrint, [this] { filePrint(); });
        onCommand(cmd::kFilePrintPreview, [this] { filePrintPreview(); });
    }
    void registerSourceCommands()
    {
        auto notBusy = [](CCmdUI& ui) { ui.Enable(!g_RunBusy); };
        // Commands that move or run the program need a build result other than 0 and no run in
        // progress: result 1 with busy 0 enables them, result 1 with busy 1 does not.
        auto runnable = [](CCmdUI& ui) { ui.Enable(g_LastBuildResult && !g_RunBusy); };
        onCommand(cmd::kAssembleActive, [this] { OnBuild(); });
        onUpdate(cmd::kAssembleActive, notBusy);
        onCommand(cmd::kDbgToggleBreakpoint, [this] { ToggleBreakpoint(); });
        onUpdate(cmd::kDbgToggleBreakpoint, notBusy);
        onCommand(cmd::kDbgRunToCursor, [this] { OnRunToCursor(); });
        onUpdate(cmd::kDbgRunToCursor, runnable);
        onCommand(cmd::kDbgSetPc, [this] { OnPcToCursor(); });
        onUpdate(cmd::kDbgSetPc, runnable);
        onCommand(kGotoDefinition, [this] { OnGotoDefinition(); });
        // A position of 0 means that no definition is known for the hovered symbol.
        onUpdate(kGotoDefinition,
                 [this](CCmdUI& ui) { ui.Enable(symbolHovered && definitionPosition != 0); });
        onCommand(kAddToWatch, [this] { OnAddToWatch(); });
        // A watch needs an open debug session, but not a known definition.
        onUpdate(kAddToWatch, [this](CCmdUI& ui) { ui.Enable(symbolHovered && g_DebugSession); });
        onCommand(kDisplayBinary, [this] { OnDisplayBinary(); });
        onUpdate(kDisplayBinary, [this](CCmdUI& ui) { ui.Enable(CanDisplayBinary()); });
        onCommand(kProperties, [this] { OnProperties(); });
        onCommand(kGenerateCode, [this] { OnGenerateCode(); });
        onUpdate(kGenerateCode, notBusy);
    }
};

// The build-message jump goes through the editor's marks, so that it lands on the line even
// after edits; the shell installs its own jump at start-up, after the templates.
void takeOverBuildMessageJump()
{
    // Tries the mark that belongs to message n first, and falls back to the file and line stored
    // in the message.
    g_BuildMessages.showEntry = [](int n, const CMessageEntry& entry) {
        const int mark = Edit_Build_Mark_Of_Message(n);
        // Marks count from 1 but entries from 0: with three marks, 1 to 3 are accepted and mark 3
        // reads entry 2. A mark outside that range, or one whose line is 0, is not used.
        const bool marked = mark >= 1 && mark <= g_BuildMessageMarks.count() &&
                            g_BuildMessageMarks.entry(mark - 1).line != 0;
        if (marked)
            g_BuildMessageMarks.Goto(mark);
        else
            Ide_Goto_File_Line(entry.file, static_cast<int>(entry.line));
        // The text is shown after either kind of jump, converted from the local 8-bit encoding.
        if (CMainFrame* frame = mainFrame())
            frame->SetMessageText(QString::fromLocal8Bit(entry.text.c_str()));
    };
}

}  // namespace

std::unique_ptr<CDocTemplate> makeSourceEditorTemplate()
{
    return std::make_unique<CDocTemplate>(
        162, kSourceDocString, [] { return std::make_unique<SourceDocument>(); },
        [](CDocument* document) -> CView* {
            // The unchecked cast holds because the factory just above creates nothing but
            // SourceDocument objects.
            CMEditDoc& doc = static_cast<SourceDocument*>(document)->doc();
            // A tab width of 0 is taken as the sign of an editor document not yet set up, so it is
            // initialized before a view is laid out over it.
            if (doc.tabWidth == 0)
                doc.OnNewDocument();
            // The view gets a plain pointer into the document, which keeps ownership; this is why
            // the view's destructor detaches.
            return new SourceView(&doc);
        },
        FrameKind::Source);
}

void registerSourceEditor()
{
    // Only hands over the function; no template is made here.
    setSourceTemplateFactory(makeSourceEditorTemplate);
    installEditorServices();
    IDE_SERVICES services;
    services.openAsmView = [](const std::string& path) -> CAsmView* {
        // Gives null when the activated view is not a source view, so the caller must check.
        return dynamic_cast<CAsmView*>(Ide_Activate_Document(path));
    };
    Ide_Install_Services(services);
    setMarkedLineJump([](const std::string& file, int line, int kind) {
        // Any view built on CMEditView will do here, not just a source view; otherwise the jump is
        // dropped.
        if (auto* view = dynamic_cast<CMEditView*>(Ide_Activate_Document(file)))
            view->GotoMarkedLine(line, kind);
    });
    // Without a main frame the pages are left where they are and no dock is made.
    EditOutputPages::instance().setHostPlacer([](QTabWidget* pages) {
        CMainFrame* frame = mainFrame();
        if (frame == nullptr)
            return;
        auto* dock = new QDockWidget(QStringLiteral("Find in Files"), frame);
        // Qt's saved window layouts identify a dock by its object name, so changing it would lose
        // the stored position.
        dock->setObjectName(QStringLiteral("FindInFilesDock"));
        // The dock becomes the parent of the pages, and the frame that of the dock, so both go
        // with the main window.
        dock->setWidget(pages);
        frame->addDockWidget(Qt::BottomDockWidgetArea, dock);
    });
}

}  // namespace kvx
