// The document/view framework on real widgets: command routing and enabling, documents and
// their frames, the save question on closing, the first source window maximised.
#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <fstream>

#include "platform/file_io.h"
#include "res/command_ids.h"
#include "shell/child_frame.h"
#include "shell/document.h"
#include "shell/plain_source_view.h"
#include "support/qt_shell.h"

namespace {

using namespace kvx;

// A view that records which commands reached it.
class RecordingView : public QWidget, public CView {
public:
    explicit RecordingView(CDocument*) {}
    // CView is not a widget itself, so the framework reaches the widget of a view through this
    // method.
    QWidget* GetWidget() override { return this; }
};

// Registers one source template, whose documents are plain CDocument objects shown in a
// RecordingView. The recorder answers message boxes from its list, so that the save question
// cannot block a test.
class FrameworkTest : public testing::Test, public kvxtest::ShellFixture {
protected:
    void SetUp() override
    {
        app->docManager().AddDocTemplate(std::make_unique<CDocTemplate>(
            162, kSourceDocString, [] { return std::make_unique<CDocument>(); },
            [](CDocument* d) { return new RecordingView(d); }, FrameKind::Source));
        recorder.install();
    }
    std::string writeFile(const std::string& name, const std::string& text = "x\r\n")
    {
        // Binary mode keeps the CRLF line ends as given on every platform. The stream is a
        // temporary, so the file is flushed and closed before the path is returned.
        std::ofstream(folder.file(name), std::ios::binary) << text;
        return folder.file(name);
    }
    // Qt carries out deleteLater only from an event loop, and the tests run none. Without this
    // call, closed frames and their documents would still be counted after a close.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    kvxtest::MessageBoxRecorder recorder;
};

// An id that has no handler in the shell, and neither has the next one, so a test fully controls
// who takes it.
constexpr int kProbe = 40001;

// The targets are listed in the reverse of the routing order, and handlers from earlier rounds
// stay in place. In the last round all five could take the command, and the view must win.
TEST_F(FrameworkTest, CommandGoesToTheFirstTargetInViewDocumentFrameMainFrameAppOrder)
{
    CDocument* document = app->docManager().OpenDocumentFile(writeFile("a.asm"));
    ASSERT_NE(document, nullptr);
    CView* view = document->GetFirstView();
    CMDIChildWnd* child = view->GetParentFrame();
    std::string taken;
    CCmdTarget* targets[] = {app.get(), frame.get(), child, document, view};
    const char* names[] = {"app", "main", "child", "document", "view"};
    // Each round adds a handler one step earlier in the route: that one takes the command.
    for (int i = 0; i < 5; ++i) {
        // The name is captured by value because the handler outlives the loop round that made it.
        targets[i]->onCommand(kProbe, [&taken, n = names[i]] { taken = n; });
        taken.clear();
        EXPECT_TRUE(frame->routeCommand(kProbe));
        EXPECT_EQ(taken, names[i]);
    }
    // The return value says whether some target handled the command, so an id without a handler
    // gives false.
    EXPECT_FALSE(frame->routeCommand(kProbe + 1));
}

// Three states are walked through: no handler means disabled, a command handler alone means
// enabled, and an update handler overrides that. The update rule sits on the frame while the
// command handler sits on the application, so the two need not share a target.
TEST_F(FrameworkTest, UpdateHandlersDecideEnablingAndCommandsWithoutAnyHandlerAreDisabled)
{
    EXPECT_FALSE(frame->updateCommand(kProbe).enabled);   // nobody knows it
    app->onCommand(kProbe, [] {});
    EXPECT_TRUE(frame->updateCommand(kProbe).enabled);    // a handler alone enables it
    bool allow = false;
    // The rule reads the flag by reference at each query, so flipping it changes the next result
    // without a new handler.
    frame->onUpdate(kProbe, [&allow](CCmdUI& ui) {
        ui.Enable(allow);
        ui.SetCheck(allow ? 1 : 0);
    });
    EXPECT_FALSE(frame->updateCommand(kProbe).enabled);   // the frame's rule comes first
    allow = true;
    const CCmdUI ui = frame->updateCommand(kProbe);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.checked, 1);
}

TEST_F(FrameworkTest, MenusAreUpdatedWhenTheyShowAndDisabledCommandsDoNotRun)
{
    int runs = 0;
    bool allow = false;
    app->onCommand(cmd::kAppAbout, [&runs] { ++runs; });
    app->onUpdate(cmd::kAppAbout, [&allow](CCmdUI& ui) { ui.Enable(allow); });
    QAction* about = frame->action(cmd::kAppAbout);
    ASSERT_NE(about, nullptr);
    QMenu* help = nullptr;
    // The menu is looked up by its caption, ampersand included, so renaming it makes the assertion
    // below stop the test.
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "&Help")
            help = a->menu();
    ASSERT_NE(help, nullptr);
    // Emitted by hand in place of a user opening the menu. This is the moment at which the update
    // rules are applied to the actions.
    emit help->aboutToShow();
    EXPECT_FALSE(about->isEnabled());
    // Qt ignores trigger() on a disabled action, so the handler must not run.
    about->trigger();
    EXPECT_EQ(runs, 0);
    allow = true;
    // Changing the flag alone does not touch the action; the menu has to show again before the
    // action becomes enabled.
    emit help->aboutToShow();
    EXPECT_TRUE(about->isEnabled());
    about->trigger();
    EXPECT_EQ(runs, 1);
}

// Paths are matched without regard to case. The second open must return the same document, add no
// second window and keep the title in the spelling used first.
TEST_F(FrameworkTest, OpeningAPathTwiceInAnotherCaseFindsTheOpenDocument)
{
    const std::string path = writeFile("Main.asm");
    CDocument* first = app->docManager().OpenDocumentFile(path);
    CDocument* again = app->docManager().OpenDocumentFile(folder.file("MAIN.ASM"));
    EXPECT_EQ(first, again);
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(first->GetTitle(), "Main.asm");
    // The recent-files list hears of the opened file.
    app->createRecentLists();
    app->docManager().OpenDocumentFile(writeFile("b.asm"));
    // Index 0 holds the most recently opened file.
    EXPECT_EQ((*app->recentFiles())[0], folder.file("b.asm"));
}

// Cancel refuses the close event, so close() returns false and the document stays in its template.
// No lets the window go without saving.
TEST_F(FrameworkTest, ClosingTheLastFrameOfAModifiedDocumentAsksAndCancelKeepsIt)
{
    CDocument* document = app->docManager().OpenDocumentFile(writeFile("a.asm"));
    document->SetModifiedFlag(true);
    QMdiSubWindow* child = frame->mdiArea()->subWindowList().front();
    recorder.answers = {IDCANCEL};
    EXPECT_FALSE(child->close());
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_NE(recorder.texts[0].find("a.asm"), std::string::npos);
    EXPECT_EQ(app->docManager().GetTemplates()[0]->GetDocuments().size(), 1u);
    recorder.answers = {IDNO};
    EXPECT_TRUE(child->close());
    // The window and document checks below hold only after the deferred deletes have run.
    flushDeletes();
    EXPECT_TRUE(app->docManager().GetTemplates()[0]->GetDocuments().empty());
    EXPECT_TRUE(frame->mdiArea()->subWindowList().empty());
}

// A document whose text is written whole through the one file replacement.
class TextDocument : public CDocument {
public:
    // The bytes are written before the base class is told of the new path. If the write fails, the
    // method returns false early and the base class never treats the document as saved.
    bool OnSaveDocument(const std::string& path) override
    {
        if (!kvx::replaceFileBytes(path, text))
            return false;
        return CDocument::OnSaveDocument(path);
    }
    std::string text = "saved\r\n";
};

// Follows a Save As from the command through the dialog to the file, and then checks every place
// that shows the name: the document path, the window title, the frame title and the recent files.
TEST_F(FrameworkTest, FileSaveAsWritesUnderTheNewNameAndTheDocumentTakesIt)
{
    // The fixture's template has to go first; otherwise it would still be there to claim .asm
    // files and create a plain CDocument, which writes no text.
    app->docManager().RemoveAll();
    app->docManager().AddDocTemplate(std::make_unique<CDocTemplate>(
        162, kSourceDocString, [] { return std::make_unique<TextDocument>(); },
        [](CDocument* d) { return new RecordingView(d); }, FrameKind::Source));
    app->createRecentLists();
    frame->show();
    CDocument* document = app->docManager().OpenDocumentFile(writeFile("a.asm", "old\r\n"));
    ASSERT_NE(document, nullptr);
    document->SetModifiedFlag(true);
    FileDialogRequest seen;
    const std::string target = folder.file("b.asm");
    // Stands in for the file dialog. The request is copied before the path is filled in, so the
    // checks see what the framework asked for.
    setFileDialogRunner([&](FileDialogRequest& r) {
        seen = r;
        r.path = target;
        return true;
    });
    EXPECT_TRUE(frame->routeCommand(cmd::kFileSaveAs));
    // The runner captures locals of this test by reference, so it must be removed before they go
    // out of scope.
    setFileDialogRunner(nullptr);
    EXPECT_EQ(seen.title, "Save As");
    EXPECT_FALSE(seen.open);
    EXPECT_EQ(seen.filter, "Assembly [*.asm] (*.asm *.ASM);;All Files (*.*) (*)");
    std::ifstream saved(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "saved\r\n");
    std::ifstream kept(folder.file("a.asm"), std::ios::binary);
    // The old file keeps its contents, because Save As writes only to the new path.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old\r\n");
    EXPECT_TRUE(samePath(document->GetPathName(), target));
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(frame->mdiArea()->activeSubWindow()->windowTitle(), "b.asm");
    EXPECT_TRUE(frame->windowTitle().endsWith(" - b.asm")) << frame->windowTitle().toStdString();
    ASSERT_GT(app->recentFiles()->GetSize(), 0);
    EXPECT_TRUE(samePath((*app->recentFiles())[0], target));
}

// The menu command takes the same question as closing the window. It counts as handled even when
// the user cancels, so routeCommand returns true both times, and only the document count tells the
// outcomes apart.
TEST_F(FrameworkTest, FileCloseAsksForAModifiedDocumentAndCancelKeepsItOpen)
{
    CDocument* document = app->docManager().OpenDocumentFile(writeFile("a.asm"));
    ASSERT_NE(document, nullptr);
    document->SetModifiedFlag(true);
    recorder.answers = {IDCANCEL};
    EXPECT_TRUE(frame->routeCommand(cmd::kFileClose));
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(app->docManager().GetTemplates()[0]->GetDocuments().size(), 1u);
    recorder.answers = {IDNO};
    EXPECT_TRUE(frame->routeCommand(cmd::kFileClose));
    flushDeletes();
    EXPECT_TRUE(app->docManager().GetTemplates()[0]->GetDocuments().empty());
    EXPECT_TRUE(frame->mdiArea()->subWindowList().empty());
}

// With no active frame to follow, the first window opens maximised. Once it is restored to normal
// size, the next window takes that state from it.
TEST_F(FrameworkTest, FirstSourceFrameOpensMaximisedAndLaterOnesFollowTheActiveOne)
{
    app->docManager().OpenDocumentFile(writeFile("a.asm"));
    QMdiSubWindow* first = frame->mdiArea()->activeSubWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isMaximized());
    first->showNormal();
    app->docManager().OpenDocumentFile(writeFile("b.asm"));
    QMdiSubWindow* second = frame->mdiArea()->activeSubWindow();
    ASSERT_NE(second, first);
    EXPECT_FALSE(second->isMaximized());
}

TEST_F(FrameworkTest, ASourceFrameShowsTheSourcePictureNotTheToolkitsDefault)
{
    app->docManager().OpenDocumentFile(writeFile("a.asm"));
    QMdiSubWindow* child = frame->mdiArea()->activeSubWindow();
    ASSERT_NE(child, nullptr);
    // Icons are compared as rendered 16 by 16 images, since QIcon has no comparison by content.
    const QImage shown = child->windowIcon().pixmap(16, 16).toImage();
    // Two null images compare equal, so a missing picture on both sides would pass without this
    // check.
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, QIcon(":/icons/doc_source.png").pixmap(16, 16).toImage());
}

// Qt adds the title of a maximised subwindow to the main window's title by itself, so the name
// could appear twice. The title must be the same maximised, restored and maximised again.
TEST_F(FrameworkTest, TheFrameTitleNamesTheActiveDocumentOnceMaximisedOrNot)
{
    frame->show();
    app->docManager().OpenDocumentFile(writeFile("a.asm"));
    QMdiSubWindow* first = frame->mdiArea()->activeSubWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isMaximized());
    // Lets pending events run, so that title changes which wait for the event loop are in place
    // before the check.
    QCoreApplication::processEvents();
    const QString expected = QString::fromStdString(g_FrameTitle + g_TitleSuffix) + " - a.asm";
    EXPECT_EQ(frame->windowTitle(), expected);
    first->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->windowTitle(), expected);
    first->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->windowTitle(), expected);
}

// Walks the windows in list order and requires each to start where the previous one ended, at full
// height. In a room 900 wide, three equal windows would start at 0, 300 and 600 and end at 900.
TEST_F(FrameworkTest, TileVerticallyPutsTheWindowsSideBySide)
{
    app->docManager().OpenDocumentFile(writeFile("a.asm"));
    app->docManager().OpenDocumentFile(writeFile("b.asm"));
    app->docManager().OpenDocumentFile(writeFile("c.asm"));
    ASSERT_TRUE(frame->routeCommand(cmd::kWindowTileVert));
    const QRect room = frame->mdiArea()->viewport()->rect();
    int left = 0;
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : frame->mdiArea()->subWindowList())
        windows.push_back(w);
    ASSERT_EQ(windows.size(), 3u);
    for (QMdiSubWindow* w : windows) {
        EXPECT_FALSE(w->isMaximized());
        EXPECT_EQ(w->geometry().top(), room.top());
        EXPECT_EQ(w->geometry().height(), room.height());
        EXPECT_EQ(w->geometry().left(), left);
        // QRect::right() is left + width - 1, so 1 is added to get the first free column.
        left = w->geometry().right() + 1;
    }
    // The windows must fill the whole width, so pixels left over from dividing it by three have to
    // go to some window.
    EXPECT_EQ(left, room.width());
}

TEST_F(FrameworkTest, ActivatingASourceViewEnablesTheBuildRuleAndClosingTheLastClearsIt)
{
    // The plain source view stands in for the assembler-source view.
    app->docManager().RemoveAll();
    app->docManager().AddDocTemplate(makePlainSourceTemplate());
    // Cleared first, so that the 1 below can only come from opening the file.
    g_AsmViewActive = 0;
    app->docManager().OpenDocumentFile(writeFile("a.asm", "NOP\r\nNOP\r\nJMP 0\r\n"));
    EXPECT_EQ(g_AsmViewActive, 1);
    auto* view = dynamic_cast<CPlainSourceView*>(
        app->docManager().GetTemplates()[0]->GetDocuments()[0]->GetFirstView());
    ASSERT_NE(view, nullptr);
    // The view holds plain line feeds, although the file has CRLF.
    EXPECT_EQ(view->toPlainText(), "NOP\nNOP\nJMP 0\n");
    view->GotoLine(3);
    EXPECT_EQ(view->caretLine(), 3);
    frame->mdiArea()->subWindowList().front()->close();
    // The flag is already clear when close() returns; no deferred delete has to run first.
    EXPECT_EQ(g_AsmViewActive, 0);
}

// One document string supplies the filter name, the extension and the registry type name. The
// extension is matched without regard to case, so y.Asm fits .ASM.
TEST_F(FrameworkTest, TheDocumentStringGivesFilterNameAndExtension)
{
    const CDocTemplate* source = app->docManager().GetTemplates()[0];
    EXPECT_EQ(source->GetDocString(CDocTemplate::filterName), "Assembly [*.asm]");
    EXPECT_EQ(source->GetDocString(CDocTemplate::filterExt), ".ASM");
    EXPECT_EQ(source->GetDocString(CDocTemplate::regFileTypeName), "Masm Document");
    EXPECT_TRUE(source->MatchesExtension("/x/y.Asm"));
    EXPECT_FALSE(source->MatchesExtension("/x/y.inc"));
    // The file prompt offers the template's filter, then every file.
    FileDialogRequest seen;
    // Returning false acts as a cancelled dialog, which DoPromptFileName passes on, while the
    // copied request still shows the filter.
    setFileDialogRunner([&seen](FileDialogRequest& r) {
        seen = r;
        return false;
    });
    std::string path;
    EXPECT_FALSE(app->docManager().DoPromptFileName(path, "Open", true, nullptr));
    EXPECT_EQ(seen.filter, "Assembly [*.asm] (*.asm *.ASM);;All Files (*.*) (*)");
    setFileDialogRunner(nullptr);
}

}  // namespace
