// The main frame: version and titles, status panes, notifications from the user-interface
// thread and from workers, the shut-down wait on a busy worker, the four toolbars, the idle pass
// after commands reached by their keys and after notifications.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "asm/message_list.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "editor/document.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "codegen/settings_load.h"
#include "res/command_ids.h"
#include "services/shell_services.h"
#include "shell/child_frame.h"
#include "services/debugger_services.h"
#include "shell/debug_bar.h"
#include "ide/frame_services.h"
#include "shell/idle.h"
#include "shell/notify.h"
#include "shell/plain_source_view.h"
#include "shell/shell_commands.h"
#include "shell/shell_hooks.h"
#include "shell/shutdown.h"
#include "ide/settings.h"
#include "shell/tool_commands.h"
#include "shell/version.h"
#include "support/qt_shell.h"

namespace {

using namespace kvx;

struct VersionCase {
    const char* fileName;
    const char* version;
};
constexpr VersionCase kVersionCases[] = {
    {"K031126.EXE", "031126"},
    {"KVXASM.EXE", "KVXASM"},
    {"IDE1234567.EXE", "2.34567"},
    {"IDE1234.EXE", "1.234"},
    {"IDE123.EXE", "1.23"},
    {"IDE12.EXE", "IDE12"},       // digits at none of the places the rule looks at
    {"KVXAS_7301CAL.EXE", "CAL-KVXAS_7301CAL"},
    {"kvxasm", "kvxasm"},        // a Linux program: no extension
    {"K031126", "031126"},
    {"ide1234567", "2.34567"},
};

TEST(Version, FromTheExecutableName)
{
    for (const VersionCase& c : kVersionCases)
        EXPECT_EQ(versionFromProgramName(c.fileName), c.version) << c.fileName;
}

class MainFrameTest : public testing::Test, public kvxtest::ShellFixture {
protected:
    void TearDown() override
    {
        g_RunBusy = 0;
        g_StopRequest = 0;
        g_DebugState = 0;
        g_DebugSession = 0;
        g_IceActive = 0;
        shellHooks() = ShellHooks{};
        stopIdleProcessing();
        resetFrameServices();
        g_BuildMessages.showEntry = nullptr;
        g_HasBuildMessages = 0;
        Asm_Reset_Message_List();
    }
};

TEST_F(MainFrameTest, TitleIsTitleNameAndVersionAndMessageBoxesCarryTheVersion)
{
    EXPECT_EQ(g_FrameTitle, "KVXASM - " + g_Version);
    EXPECT_EQ(frame->windowTitle().toStdString(), g_FrameTitle);
    EXPECT_EQ(g_MsgBoxTitle, "Tarvo Developer Studio [" + g_Version + "]");
    // A title name in the settings replaces KVXASM.
    kvx::iniWriteString(g_IniPath, "INI", "TITLENAME", "Lab");
    frame = std::make_unique<CMainFrame>();
    frame->OnCreate();
    EXPECT_EQ(g_FrameTitle, "Lab - " + g_Version);
}

TEST_F(MainFrameTest, FourToolbarsInTheirOrderWithTheBuildButton)
{
    const char* titles[] = {"Standard", "Edit", "Debug", "Build"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(frame->toolbar(i), nullptr);
        EXPECT_EQ(frame->toolbar(i)->windowTitle().toStdString(), titles[i]);
    }
    EXPECT_TRUE(frame->toolbar(3)->actions().contains(frame->action(cmd::kAssembly)));
    EXPECT_EQ(frame->action(cmd::kAssembly)->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(frame->action(cmd::kAssembly)->statusTip(), "Assembly and generate .BIN");
    EXPECT_EQ(frame->action(cmd::kNextBuildMessage)->shortcut(), QKeySequence(Qt::Key_F4));
}

TEST_F(MainFrameTest, LineAndColumnPaneIsWrittenOnlyWhenThePositionMoves)
{
    Ide_Show_Line_Col(4, 9);
    EXPECT_EQ(frame->paneText(1), " Ln      10, Col 5 ");
    frame->setPaneText(1, "marker");
    Ide_Show_Line_Col(4, 9);   // the same position: the pane is left alone
    EXPECT_EQ(frame->paneText(1), "marker");
    Ide_Show_Line_Col(0, 0);
    EXPECT_EQ(frame->paneText(1), " Ln       1, Col 1 ");
}

TEST_F(MainFrameTest, APositionReportedBeforeTheFrameExistsIsShownByTheNextFrame)
{
    frame.reset();
    Ide_Show_Line_Col(0, 0);   // a view's first caret report, before the main frame exists
    frame = std::make_unique<CMainFrame>();
    Ide_Show_Line_Col(0, 0);   // ... and before its status bar exists
    frame->OnCreate();
    Ide_Show_Line_Col(0, 0);
    EXPECT_EQ(frame->paneText(1), " Ln       1, Col 1 ");
    frame = std::make_unique<CMainFrame>();
    frame->OnCreate();
    Ide_Show_Line_Col(0, 0);   // the same position again, in a new frame
    EXPECT_EQ(frame->paneText(1), " Ln       1, Col 1 ");
}

TEST_F(MainFrameTest, IdlePassShowsBackEndAndDebuggerStateAndKeepsThePaneForOtherStates)
{
    const char* expected[] = {"", "Run ..", "Stop", "Halt !", "H-Stop", "/Trace"};
    for (int state = 0; state <= 5; ++state) {
        g_DebugState = state;
        app->OnIdle(0);
        EXPECT_EQ(frame->paneText(3).toStdString(), expected[state]);
    }
    g_DebugState = 6;
    app->OnIdle(0);
    EXPECT_EQ(frame->paneText(3).toStdString(), "/Trace");
    g_DebugSession = 1;
    app->OnIdle(0);
    EXPECT_EQ(frame->paneText(2).toStdString(), "Simu");
    g_IceActive = 1;
    app->OnIdle(0);
    EXPECT_EQ(frame->paneText(2).toStdString(), "ICE");
}

// Keys of commands, pressed in a source view that keeps the focus: each command moves the caret
// and, as after any other input, the next idle pass runs (it refreshes the toolbars' enable
// state and the panes).
struct CommandKeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int caretLine;
};
constexpr CommandKeyCase kCommandKeyCases[] = {
    {Qt::Key_F4, Qt::NoModifier, 3},      // next error
    {Qt::Key_F4, Qt::NoModifier, 7},
    {Qt::Key_F4, Qt::NoModifier, 7},      // the last one stays current
    {Qt::Key_F4, Qt::ShiftModifier, 3},   // previous error
};

TEST_F(MainFrameTest, CommandKeysInASourceViewAreFollowedByAnIdlePass)
{
    const std::string path = folder.file("MAIN.ASM");
    std::ofstream(path, std::ios::binary) << "NOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\n";
    app->docManager().AddDocTemplate(makePlainSourceTemplate());
    CDocument* document = app->docManager().OpenDocumentFile(path);
    ASSERT_NE(document, nullptr);
    auto* view = dynamic_cast<CPlainSourceView*>(document->GetFirstView());
    ASSERT_NE(view, nullptr);
    Asm_Reset_Message_List();
    g_MessageList.Add(nullptr, 0, "Compile ...", 0);
    g_MessageList.Add(path.c_str(), 3, "Unknown Command !!!", 2);
    g_MessageList.Add(path.c_str(), 7, "Over_Range", 1);
    g_BuildMessages.Recount();
    g_HasBuildMessages = 1;
    installShellFrameServices();   // the walk through the messages
    g_BuildMessages.showEntry = [](int, const CMessageEntry& e) {
        Ide_Goto_File_Line(e.file, e.line);
    };
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view->setFocus();
    int passes = 0;
    startIdleProcessing([&passes](int) { ++passes; });
    runIdleNow();   // the pass after start-up
    passes = 0;
    runIdleNow();
    EXPECT_EQ(passes, 0);   // nothing happened since: no pass
    for (const CommandKeyCase& c : kCommandKeyCases) {
        const int before = passes;
        QTest::keyClick(view, c.key, c.modifiers);
        const std::string name = QKeySequence(c.key | c.modifiers).toString().toStdString();
        EXPECT_EQ(view->caretLine(), c.caretLine) << name;
        EXPECT_EQ(QApplication::focusWidget(), view) << name;
        runIdleNow();
        EXPECT_EQ(passes, before + 1) << name;
    }
}

struct NotifyCase {
    std::uint32_t wParam;
    std::intptr_t lParam;
    std::intptr_t result;
};
constexpr NotifyCase kNotifyCases[] = {
    {2, 0, 0}, {4, 0, 0}, {8, 0, 0}, {10, 0, 0}, {14, 0, 1}, {16, 0, 0},
    {0, 0, 1}, {12, 0, 1}, {13, 0, 1}, {15, 0, 1}, {17, 0, 1}, {0x10011, 0, 1},
};

TEST_F(MainFrameTest, NotificationCodesGiveTheirResults)
{
    for (const NotifyCase& c : kNotifyCases)
        EXPECT_EQ(Ide_Send_Notify(c.wParam, c.lParam), c.result) << "code " << c.wParam;
    // Code 6 hands the keep-main-file flag and the value to the build entry.
    int mode = -1, keep = -1, value = -1;
    shellHooks().startBuild = [&](int m, int k, int v) { mode = m, keep = k, value = v; };
    EXPECT_EQ(Ide_Send_Notify(0x10006, 1), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(keep, 1);
    EXPECT_EQ(value, 1);
    // The debug bars show with a session and hide at its end.
    Ide_Send_Notify(3, 0);
    EXPECT_TRUE(frame->registerBar()->isVisible());
    Ide_Send_Notify(4, 0);
    EXPECT_FALSE(frame->registerBar()->isVisible());
    // Code 16 answers 0 on the simulator, the emulator's port on the emulator.
    shellHooks().icePort = [] { return 0x378; };
    g_DebugSession = 1;
    EXPECT_EQ(Ide_Send_Notify(16, 0), 0);
    g_IceActive = 1;
    EXPECT_EQ(Ide_Send_Notify(16, 0), 0x378);
}

TEST_F(MainFrameTest, WorkerDeliversBlockingAndPostedNotifications)
{
    int finished = 0;
    shellHooks().finishBuild = [&finished] { ++finished; };
    std::intptr_t fromWorker = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fromWorker = Ide_Send_Notify(14, 0);   // waits until the frame has handled it
        Ide_Post_Notify(14, 0);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    QCoreApplication::sendPostedEvents(frame.get(), kIdeNotifyEvent);
    EXPECT_EQ(fromWorker, 1);
    EXPECT_EQ(finished, 2);
}

// A run worker writes the debugger state and then notifies the frame, sent or posted; the idle
// pass that follows the notification shows the new state, with no input from the user.
TEST_F(MainFrameTest, NotificationsFromAWorkerAreFollowedByAnIdlePass)
{
    startIdleProcessing([this](int count) { app->OnIdle(count); });
    for (const bool posted : {false, true}) {
        g_DebugState = 1;
        QCoreApplication::processEvents();
        runIdleNow();   // nothing left over for the next pass
        app->OnIdle(0);
        ASSERT_EQ(frame->paneText(3).toStdString(), "Run ..");
        std::atomic<bool> done{false};
        std::thread worker([&] {
            g_DebugState = 2;
            if (posted)
                Ide_Post_Notify(1, 0);
            else
                Ide_Send_Notify(1, 0);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
        QCoreApplication::sendPostedEvents(frame.get(), kIdeNotifyEvent);
        runIdleNow();
        EXPECT_EQ(frame->paneText(3).toStdString(), "Stop") << (posted ? "posted" : "sent");
    }
}

TEST_F(MainFrameTest, ShutDownWaitServesAWorkerThatNotifiesWhileStopping)
{
    // The worker, asked to stop, first sends a notification and waits for its answer: a wait
    // that blocked the user-interface thread would never end.
    g_RunBusy = 1;
    g_StopRequest = 0;
    int refreshed = 0;
    shellHooks().reportStop = [&refreshed] { ++refreshed; };
    std::thread worker([] {
        while (!g_StopRequest)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Ide_Send_Notify(1, 0);
        g_RunBusy = 0;
    });
    waitForRunWorkerToEnd();
    worker.join();
    EXPECT_EQ(g_RunBusy, 0);
    EXPECT_EQ(refreshed, 1);
}

}  // namespace

namespace {

TEST_F(MainFrameTest, BuildProjectAndOptionCommandsFollowTheirRules)
{
    g_AsmViewActive = 0;
    g_RunBusy = 0;
    g_ProjectOpen = 0;
    EXPECT_FALSE(frame->updateCommand(cmd::kAssembly).enabled);   // no source view
    g_AsmViewActive = 1;
    EXPECT_TRUE(frame->updateCommand(cmd::kAssembly).enabled);
    EXPECT_TRUE(frame->updateCommand(cmd::kOpenProject).enabled);
    EXPECT_FALSE(frame->updateCommand(cmd::kCloseProject).enabled);   // no project open
    g_RunBusy = 1;
    EXPECT_FALSE(frame->updateCommand(cmd::kAssembly).enabled);
    EXPECT_FALSE(frame->updateCommand(cmd::kOpenProject).enabled);
    g_RunBusy = 0;
    // The two emulator generations: the current one carries the check mark.
    g_IceVersion = 1;
    EXPECT_EQ(frame->updateCommand(cmd::kIceTq4m2).checked, 1);
    EXPECT_EQ(frame->updateCommand(cmd::kIceTq4m1).checked, 0);
    g_AsmViewActive = 0;
}

TEST_F(MainFrameTest, ToolCommandsWaitForTheRunAndSilForItsWidth)
{
    g_RunBusy = 0;
    g_SilWidth = 0;
    for (const int id : {cmd::kReport, cmd::kVeskWriter, cmd::kKolvaWriter})
        EXPECT_TRUE(frame->updateCommand(id).enabled) << id;
    EXPECT_FALSE(frame->updateCommand(cmd::kGenerateSil).enabled);   // [INI] SIL=0
    g_SilWidth = 12;
    EXPECT_TRUE(frame->updateCommand(cmd::kGenerateSil).enabled);
    g_RunBusy = 1;
    for (const int id : {cmd::kReport, cmd::kVeskWriter, cmd::kKolvaWriter, cmd::kGenerateSil})
        EXPECT_FALSE(frame->updateCommand(id).enabled) << id;
    g_RunBusy = 0;
    g_SilWidth = 0;
}

TEST_F(MainFrameTest, TheMassProductionWriterStartsFromTheProgramFolderEvenWithASpace)
{
    const std::string saved = kvx::programFolder();
    const std::string program = folder.file("prog with space");
    std::filesystem::create_directories(program);
    const std::string marker = folder.file("started");
    kvx::setProgramFolder(program);
    EXPECT_FALSE(kvx::startMassProductionWriter());   // none there: nothing starts
    const std::string writer = program + "/" + kvx::kMassProductionWriter;
    std::ofstream(writer) << "#!/bin/sh\necho \"$#\" > '" << marker << "'\n";
    std::filesystem::permissions(writer, std::filesystem::perms::owner_all);
    EXPECT_TRUE(kvx::startMassProductionWriter());
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kvx::setProgramFolder(saved);
    std::ifstream in(marker);
    std::string arguments;
    std::getline(in, arguments);
    EXPECT_EQ(arguments, "0");   // started alone, no argument
}

TEST_F(MainFrameTest, DownloadTakesOnlyAKvxImageAndSaysWhenNoEmulatorTakesIt)
{
    std::vector<std::string> messages;
    std::string chosen;
    std::vector<std::string> titles;
    IDE_SERVICES services;
    services.messageBox = [&messages](std::string_view, std::string_view text, unsigned) {
        messages.emplace_back(text);
        return IDOK;
    };
    services.fileDialog = [&](const char* title, const char*, const char*, std::string& path,
                              std::string_view) {
        titles.emplace_back(title);
        if (chosen.empty())
            return IDCANCEL;
        path = chosen;
        return IDOK;
    };
    Ide_Install_Services(services);
    g_EvChipClass = 3;
    kvx::downloadCommand();   // cancelled: nothing said
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(g_EvChipClass, 0);
    chosen = folder.file("prog.bin");
    std::ofstream(chosen, std::ios::binary) << std::string(300, '\0');
    kvx::downloadCommand();
    chosen = folder.file("prog.kvx");
    std::ofstream(chosen, std::ios::binary) << std::string(300, '\0');
    kvx::downloadCommand();
    Ide_Reset_Services();
    EXPECT_EQ(titles, (std::vector<std::string>(3, "Open .KVX file")));
    EXPECT_EQ(messages, (std::vector<std::string>{"Only .KVX file support download !!",
                                                  "Can't connect to ICE !!"}));
}

TEST_F(MainFrameTest, ActivatingTheProgramChecksOpenFilesUnlessARunIsBusy)
{
    kvxtest::MessageBoxRecorder recorder;
    recorder.install();
    const std::string path = folder.file("act.asm");
    std::ofstream(path, std::ios::binary) << "one\r\n";
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.setPath(path);
    std::ofstream(path, std::ios::binary) << "two\r\n";
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    g_RunBusy = 1;
    frame->OnActivateApp(true);
    EXPECT_TRUE(recorder.texts.empty());
    g_RunBusy = 0;
    g_DebugThreadActive = 1;
    frame->OnActivateApp(true);
    EXPECT_TRUE(recorder.texts.empty());
    g_DebugThreadActive = 0;
    frame->OnActivateApp(false);   // leaving the program checks nothing
    EXPECT_TRUE(recorder.texts.empty());
    frame->OnActivateApp(true);
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_NE(recorder.texts[0].find("Now will be reload."), std::string::npos);
    EXPECT_EQ(doc.lines[0]->text, "two");
}

}  // namespace
