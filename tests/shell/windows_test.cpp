// The shell's windows and dialogs on real widgets: output window, status and progress windows,
// welcome dialog, input box, message box, window list and title tip.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <thread>

#include "asm/message_list.h"
#include "res/command_ids.h"
#include "shell/child_frame.h"
#include "shell/input_dlg.h"
#include "shell/output_window.h"
#include "shell/plain_source_view.h"
#include "shell/qt_services.h"
#include "shell/status_dlgs.h"
#include "shell/title_tip.h"
#include "shell/window_list_dlg.h"
#include "support/qt_shell.h"

namespace {

using namespace kvx;

// Each test starts with three build messages: row 1 is a plain line, row 2 an error and row 3 a
// warning. Showing an entry is replaced by a recorder that writes the message number, file and
// line into shown, so the named source files need not exist.
class WindowsTest : public testing::Test, public kvxtest::ShellFixture {
protected:
    void SetUp() override
    {
        Asm_Reset_Message_List();
        g_MessageList.Add(nullptr, 0, "Compile ...", 0);
        g_MessageList.Add("/src/main.asm", 7, "Unknown Command !!!", 2);
        g_MessageList.Add("/src/lib.inc", 3, "Over_Range", 1);
        g_BuildMessages.Recount();
        g_BuildMessages.showEntry = [this](int n, const CMessageEntry& e) {
            shown.push_back(std::to_string(n) + " " + e.file + ":" + std::to_string(e.line));
        };
    }
    void TearDown() override
    {
        closeOutputWindow();
        // Deferred deletions are dispatched explicitly, since there is no outer event loop here to
        // carry them out between tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The callback holds this fixture's address, so it must be dropped before the fixture is
        // destroyed.
        g_BuildMessages.showEntry = nullptr;
        Asm_Reset_Message_List();
    }
    // Runs fn on the first modal box or dialog once it is shown.
    static void whenModal(std::function<void(QWidget*)> fn)
    {
        // The timer is queued before the caller opens its dialog and fires inside that dialog's
        // own event loop. If no modal widget is up yet, it queues itself again. Calls to whenModal
        // must therefore come before the blocking call they are meant to answer.
        QTimer::singleShot(0, [fn] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal)
                fn(modal);
            else
                whenModal(fn);
        });
    }
    std::vector<std::string> shown;
};

TEST_F(WindowsTest, OutputWindowListsMessagesAndDoubleClickShowsOnlyWarningsAndErrors)
{
    showOutputWindow("Output");
    CErrorView* view = outputView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetParentFrame()->windowTitle(), "Output");
    EXPECT_EQ(view->rowText(1), "Compile ...");
    EXPECT_EQ(view->rowText(2), "/src/main.asm Line 7, Unknown Command !!!");
    // Rows count from one; asking for a row past the last gives an empty text.
    EXPECT_EQ(view->rowText(4), "");
    const int row = view->rowHeight();
    // A double click at height y, with the message number expected to be current afterwards and
    // the entries expected to be shown by that click alone.
    struct Click {
        int y;
        int current;
        std::vector<std::string> shown;
    };
    // The clicks build on each other: the current message carries over, so the click below the
    // last row must leave it at 2. Row n covers heights from (n - 1) * row up to n * row - 1,
    // which puts 2 * row + 1 in row 3.
    const Click clicks[] = {
        {row / 2, 0, {}},                          // a plain message: nothing
        {row + row / 2, 2, {"2 /src/main.asm:7"}},  // the error
        {5 * row, 2, {}},                          // below the last row: nothing
        {2 * row + 1, 3, {"3 /src/lib.inc:3"}},     // the warning
    };
    for (const Click& c : clicks) {
        // The recorder keeps adding to one vector, so it is emptied to see what this click shows.
        shown.clear();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, c.y));
        EXPECT_EQ(g_BuildMessages.current, c.current) << c.y;
        EXPECT_EQ(shown, c.shown) << c.y;
    }
    // The current row is drawn on its highlight colour.
    const QImage image = view->viewport()->grab().toImage();
    // Counts the pixels of exactly the highlight colour along one line of the image. Text can
    // cover part of a row, so the check below asks for more than 50 of them and not for the full
    // width.
    auto highlighted = [&image](int y) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == QColor(0x80, 0x80, 0xFF);
        return n;
    };
    EXPECT_GT(highlighted(2 * row + 1), 50);
    EXPECT_EQ(highlighted(row / 2), 0);
    // Row 2 was current before the last click, so this also checks that the highlight left it.
    EXPECT_EQ(highlighted(row + row / 2), 0);
}

TEST_F(WindowsTest, TheOutputWindowHasItsOwnMenuBar)
{
    // Hidden actions are skipped, so a menu that stays in the bar but is not displayed does not
    // count.
    auto visibleMenus = [this] {
        QStringList titles;
        for (QAction* a : frame->menuBar()->actions())
            if (a->isVisible() && a->menu())
                titles << a->text();
        return titles;
    };
    // Looks among the visible menus only, because a hidden one may carry the same title.
    auto visibleMenu = [this](const QString& title) -> QMenu* {
        for (QAction* a : frame->menuBar()->actions())
            if (a->isVisible() && a->text() == title)
                return a->menu();
        return nullptr;
    };
    // Taken before the output window opens, to be compared with the bar after it has closed.
    const QStringList main = visibleMenus();
    EXPECT_EQ(main.size(), 8);
    showOutputWindow("Output");
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleMenus(), (QStringList{"&File", "&View", "&Window", "&Help"}));
    QMenu* file = visibleMenu("&File");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->actions().contains(frame->action(cmd::kFileSaveAs)));
    EXPECT_FALSE(file->actions().contains(frame->action(cmd::kFilePrint)));
    QMenu* view = visibleMenu("&View");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->actions(), (QList<QAction*>{frame->action(cmd::kPrevBuildMessage),
                                                frame->action(cmd::kNextBuildMessage)}));
    closeOutputWindow();
    // The closed window must really be deleted, and the events that follow handled, before the bar
    // is read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleMenus(), main);
}

TEST_F(WindowsTest, SaveAsOfTheOutputWindowWritesItsLines)
{
    showOutputWindow("Output");
    kvxtest::TempFolder out{"outsave"};
    const std::string target = out.file("build.log");
    // Stands in for the file dialog: returning true means accepted, with the chosen path left in
    // the request. It refers to a local variable, so it is removed again as soon as the command
    // has run.
    setFileDialogRunner([&target](FileDialogRequest& r) {
        r.path = target;
        return true;
    });
    EXPECT_TRUE(frame->routeCommand(cmd::kFileSaveAs));
    setFileDialogRunner(nullptr);
    // Binary mode keeps the carriage returns visible to the comparison; every row ends in CR LF,
    // the last one included.
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "Compile ...\r\n/src/main.asm Line 7, Unknown Command !!!\r\n"
              "/src/lib.inc Line 3, Over_Range\r\n");
}

TEST_F(WindowsTest, ClosingTheOutputWindowAndShowingItAgainMakesANewOne)
{
    showOutputWindow("Output");
    CErrorView* first = outputView();
    showOutputWindow("Output");   // already open: the same window
    EXPECT_EQ(outputView(), first);
    closeOutputWindow();
    // The view is forgotten at the close itself, before the deferred deletion has run, so a later
    // call cannot pick up the dying window.
    EXPECT_EQ(outputView(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    showOutputWindow("Output");
    // The new view is not compared with the first, because the allocator may hand out the same
    // address again.
    ASSERT_NE(outputView(), nullptr);
    EXPECT_EQ(outputView()->GetParentFrame()->windowTitle(), "Output");
    // A count of one shows that the closed window left the MDI area and did not stay beside the
    // new one.
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 1);
}

TEST_F(WindowsTest, AssemblyStatusWindowBeginsOnceAndKeepsItsCountsUntilHidden)
{
    Ide_Asm_Status_Create();
    CAsmStatusDlg* dlg = asmStatusDlg();
    ASSERT_NE(dlg, nullptr);
    // Creating the window does not show it; that is left to the begin call.
    EXPECT_FALSE(dlg->isVisible());
    installQtServices();
    Ide_Asm_Status_Begin();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Tarvo 汇编开发室"));
    Ide_Asm_Status_Set_File("main.asm");
    Ide_Asm_Status_Set_Line(500);
    Ide_Asm_Status_Begin();   // already shown: the fields stay
    EXPECT_EQ(dlg->field(1289)->text(), "main.asm");
    EXPECT_EQ(dlg->field(1290)->text(), "500");
    Ide_Asm_Status_Set_Counts(0, 1);
    EXPECT_EQ(dlg->field(1291)->text(), "0");
    EXPECT_EQ(dlg->field(1292)->text(), "1");
    // Escape must clear the shown flag as well as hide the window. Otherwise the next begin would
    // take the window as still open and keep the old file name.
    QTest::keyClick(dlg, Qt::Key_Escape);   // the close box hides it too
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->shown);
    Ide_Asm_Status_Begin();
    EXPECT_EQ(dlg->field(1289)->text(), "");
    Ide_Asm_Status_Hide();
    Ide_Status_Windows_Destroy();
}

TEST_F(WindowsTest, ProgressStepsInPercentOfTheTotalAndATextStepKeepsTheBar)
{
    Ide_Progress_Create();
    CProgressDlg* dlg = progressDlg();
    ASSERT_NE(dlg, nullptr);
    // The total is 200, so a step to 50 reads as 50 * 100 / 200 = 25 percent.
    Ide_Progress_Begin(200, nullptr, "Initial ICE");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), "Initial ICE");
    EXPECT_EQ(dlg->text()->text(), "0 %");
    Ide_Progress_Step(50, nullptr);
    EXPECT_EQ(dlg->bar()->value(), 25);
    EXPECT_EQ(dlg->text()->text(), "25 %");
    // A negative position leaves the bar where it is, and the given text takes the place of the
    // percentage.
    Ide_Progress_Step(-1, "Verify");
    EXPECT_EQ(dlg->bar()->value(), 25);
    EXPECT_EQ(dlg->text()->text(), "Verify");
    // From a worker thread the window is updated on its own thread.
    std::thread worker([] { Ide_Progress_Step(199, nullptr); });
    // The window belongs to this thread, so events must be handled here for the worker's step to
    // arrive; joining first could block both threads. The position 199 of 200 is 99.5 percent and
    // is cut to 99. If it were rounded up to 100, this loop would not end.
    while (dlg->bar()->value() != 99)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    Ide_Progress_End();
    EXPECT_FALSE(dlg->isVisible());
    Ide_Status_Windows_Destroy();
}

TEST_F(WindowsTest, WelcomeDialogShowsItsTextsAndReturnsTheBox)
{
    for (const bool tick : {false, true}) {
        // Queued before runWelcomeDialog, which does not return until the dialog is closed. The
        // checks run inside the dialog's event loop, and the Return key at their end closes it.
        whenModal([tick](QWidget* w) {
            auto* dlg = qobject_cast<CWelcomeDlg*>(w);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->text(1251)->text(), "8-Bit MCU Assembler and Debugger");
            EXPECT_EQ(dlg->text(1252)->text(), "Version 1.23");
            EXPECT_EQ(dlg->text(1253)->text(), "");
            if (tick)
                QTest::mouseClick(dlg->dontShow(), Qt::LeftButton);
            QTest::keyClick(dlg, Qt::Key_Return);
        });
        EXPECT_EQ(runWelcomeDialog("8-Bit MCU Assembler and Debugger", "Version 1.23", nullptr),
                  tick ? 1 : 0);
    }
}

TEST_F(WindowsTest, FilePromptIsTitledOpenToOpenAndSaveAsToSave)
{
    installQtServices();
    std::vector<std::pair<std::string, bool>> seen;
    // Returning false plays a cancelled dialog, so both prompts answer 0 and just the title and
    // the direction are recorded.
    setFileDialogRunner([&seen](FileDialogRequest& r) {
        seen.emplace_back(r.title, r.open);
        return false;
    });
    std::string path;
    // The last argument picks the direction: 1 asks for a file to open, 0 for a name to save
    // under.
    EXPECT_EQ(Ide_Prompt_File_Name(162, path, 1), 0);
    EXPECT_EQ(Ide_Prompt_File_Name(162, path, 0), 0);
    setFileDialogRunner(nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"Open", true}, {"Save As", false}}));
}

TEST_F(WindowsTest, InputBoxModesAndCancelLeavesTheTextAlone)
{
    CInputDlg masked("Password", 0);
    // The dialog has not been shown, so isVisible would be false for any of its fields;
    // isVisibleTo tells whether the field would appear along with it.
    EXPECT_FALSE(masked.plainEdit()->isVisibleTo(&masked));
    EXPECT_EQ(masked.secretEdit()->echoMode(), QLineEdit::Password);
    CInputDlg one("Add Print Port", 1);
    CInputDlg five("Register", 5);
    // The second argument sets the height of the text field: with 5 it must be more than twice as
    // high as with 1.
    EXPECT_GT(five.plainEdit()->height(), 4 * one.plainEdit()->height() / 2);
    installQtServices();
    std::string text = "0x378";
    whenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Add Print Port");
        auto* dlg = qobject_cast<CInputDlg*>(w);
        // The box opens with the text passed in, so it is selected first and the typing replaces
        // 0x378 instead of adding to it.
        dlg->plainEdit()->selectAll();
        QTest::keyClicks(dlg->plainEdit(), "0x278");
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    });
    EXPECT_EQ(Ide_Input_Box("Add Print Port", text, 0, 1), 1);
    EXPECT_EQ(text, "0x278");
    whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<CInputDlg*>(w);
        QTest::keyClicks(dlg->plainEdit(), "junk");
        dlg->reject();
    });
    // The typed text is discarded on cancel: the call answers 0 and the string keeps 0x278 from
    // the accepted box before.
    EXPECT_EQ(Ide_Input_Box("Add Print Port", text, 0, 1), 0);
    EXPECT_EQ(text, "0x278");
}

TEST_F(WindowsTest, MessageBoxHasTheProgramTitleTheButtonsAndTheDefaultButton)
{
    installQtServices();
    whenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), g_MsgBoxTitle);
        EXPECT_EQ(box->text(), "One or more files are out of date");
        EXPECT_EQ(box->buttons().size(), 3);
        // MB_DEFBUTTON2 means the second of Yes, No and Cancel, so Return answers IDNO.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        QTest::keyClick(box, Qt::Key_Return);   // the default button
    });
    EXPECT_EQ(Ide_Message_Box("One or more files are out of date",
                              MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDNO);
    // Escape has to count as the Cancel button, although this box offers Retry beside it.
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(Ide_Message_Box("Retry?", MB_RETRYCANCEL), IDCANCEL);
}

TEST_F(WindowsTest, WindowListEnablesByTheSelectionAndClosingStopsAtARefusal)
{
    app->docManager().AddDocTemplate(makePlainSourceTemplate());
    for (const char* name : {"a.asm", "b.asm", "c.asm"}) {
        std::ofstream(folder.file(name)) << "NOP\n";
        app->docManager().OpenDocumentFile(folder.file(name));
    }
    // The dialog opens with the active child selected. The buttons follow the number of selected
    // rows: 347 needs exactly one, 346 at least two, and with none selected all seven are
    // disabled.
    CWindowListDlg dlg(frame->mdiArea(), frame.get());
    ASSERT_EQ(dlg.list()->count(), 3);
    EXPECT_EQ(dlg.list()->selectedItems().size(), 1);   // the active child
    EXPECT_TRUE(dlg.button(347)->isEnabled());
    EXPECT_FALSE(dlg.button(346)->isEnabled());
    dlg.list()->item(0)->setSelected(true);
    dlg.list()->item(1)->setSelected(true);
    EXPECT_FALSE(dlg.button(347)->isEnabled());
    EXPECT_TRUE(dlg.button(342)->isEnabled());
    EXPECT_TRUE(dlg.button(346)->isEnabled());
    dlg.list()->clearSelection();
    for (int id : {347, 348, 349, 346, 342, 343, 344})
        EXPECT_FALSE(dlg.button(id)->isEnabled()) << id;
    // Tiling two of three minimises the third.
    dlg.list()->item(0)->setSelected(true);
    dlg.list()->item(1)->setSelected(true);
    // Windows outside the selection are minimised to leave the room to the tiled ones.
    dlg.onArrange(0);
    EXPECT_TRUE(dlg.windowOfRow(2)->isMinimized());
    EXPECT_FALSE(dlg.windowOfRow(0)->isMinimized());
    // Closing all three, the middle one refusing: only the last one goes.
    auto* middle = dynamic_cast<CMDIChildWnd*>(dlg.windowOfRow(1));
    // A modified document asks before it closes, and the recorder answers that question with
    // Cancel.
    middle->GetActiveView()->GetDocument()->SetModifiedFlag(true);
    kvxtest::MessageBoxRecorder recorder;
    recorder.answers = {IDCANCEL};
    recorder.install();
    for (int row = 0; row < 3; ++row)
        dlg.list()->item(row)->setSelected(true);
    dlg.onClose();
    // Closing runs from the last row upwards: row 2 goes, row 1 refuses and row 0 is not tried.
    // Two rows and a single question remain as the evidence.
    EXPECT_EQ(dlg.list()->count(), 2);
    EXPECT_EQ(recorder.texts.size(), 1u);
    // With the flag cleared, the document has no change left to ask about when it is closed later.
    middle->GetActiveView()->GetDocument()->SetModifiedFlag(false);
}

TEST_F(WindowsTest, TitleTipSizesToItsLinesCentresAndHidesOnAKey)
{
    Ide_Create_Title_Tip();
    KTitleTip* tip = titleTip();
    ASSERT_NE(tip, nullptr);
    installQtServices();
    Ide_Show_Title_Tip("0123456789", nullptr);
    EXPECT_TRUE(tip->isVisible());
    // Ten characters plus one character width of margin on each side make 12.
    EXPECT_EQ(tip->width(), 12 * g_CharWidth);
    EXPECT_EQ(tip->height(), g_LineHeight);
    const QRect client(frame->mdiArea()->mapToGlobal(QPoint(0, 0)), frame->mdiArea()->size());
    // Halving odd sizes in whole pixels can move a centre by one, hence the tolerance.
    EXPECT_LE(std::abs(tip->geometry().center().x() - client.center().x()), 1);
    IDE_RECT at{40, 50, 0, 0};
    // A trailing carriage return opens one more, empty line, giving "a", "bc" and "". With a
    // rectangle passed, the tip is placed at its left and top corner instead of being centred, and
    // its size still comes from the text.
    Ide_Show_Title_Tip("a\rbc\r", &at);   // two carriage returns: three lines
    EXPECT_EQ(tip->lines().size(), 3);
    EXPECT_EQ(tip->height(), 3 * g_LineHeight);
    EXPECT_EQ(tip->pos(), QPoint(40, 50));
    // The key is sent to the main frame and not to the tip, so the tip has to notice input meant
    // for other windows.
    QTest::keyClick(frame.get(), Qt::Key_A);
    EXPECT_FALSE(tip->isVisible());
    Ide_Close_Title_Tip();
    EXPECT_EQ(titleTip(), nullptr);
}

}  // namespace
