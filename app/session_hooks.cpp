// The simulator session's hooks into the main window.
#include "app/session_hooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "driver/command_line.h"
#include "debugger/memory_access.h"
#include "debugger/session.h"
#include "debugger/symbol_services.h"
#include "debugger/ui/target_reader.h"
#include "editor/asm_view.h"
#include "editor/document.h"
#include "ide/build_commands.h"
#include "ide/frame_services.h"
#include "res/thread_calls.h"
#include "sim/lcd_commands.h"
#include "services/debugger_services.h"
#include "shell/ide_app.h"
#include "shell/idle.h"
#include "shell/main_frame.h"
#include "shell/notify.h"
#include "shell/shell_hooks.h"

namespace kvx {

namespace {

// IDE_NOTIFY's word for a code: a build request carries 1 in its high word and lParam 1.
std::uint32_t notifyWord(int code)
{
    return code == kNotifyBuild ? (1u << 16) | kNotifyBuild : static_cast<std::uint32_t>(code);
}

std::intptr_t notifyParam(int code)
{
    return code == kNotifyBuild ? 1 : 0;
}

// Runs fn on the user-interface thread, the calling worker waiting for it; nothing once the
// main window is gone.
void onUi(const std::function<void()>& fn)
{
    if (CMainFrame* frame = mainFrame())
        callOnUiThread(frame, fn);
}

// The user-interface thread's wait for the end of a busy run: the workers' calls and
// notifications to this thread are served meanwhile, user input is not.
void waitForRunEnd(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (g_RunBusy != 0 && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(1);
    }
}

// The status panes and the commands show a run that a command started once its worker has begun
// it (50 ms later, when a run that lasts also shows its Run window).
void runStarted()
{
    CMainFrame* frame = mainFrame();
    if (frame == nullptr)
        return;
    QMetaObject::invokeMethod(frame, [frame] {
        QTimer::singleShot(50, frame, [] { markIdleWork(); });
    }, Qt::QueuedConnection);
}

}  // namespace

void installSessionHooks()
{
    // The debug bars read what the session published at the last stop and the target's bytes
    // through the session, which refuses both while a worker runs the target; in trace review
    // the bars show the recorded past, so nothing is written then.
    targetReader().snapshot = [] { return Dbg_Published_Snapshot(); };
    targetReader().readDataByte = [](int address) { return Dbg_Read_Data_Byte(address); };
    targetReader().writeDataByte = [](int address, std::uint8_t value) {
        return g_DebugState != 5 && Dbg_Write_Data_Byte(address, value);
    };
    targetReader().readRomWord = [](std::uint32_t address) {
        int status = 0;
        return static_cast<std::uint16_t>(Dbg_Read_Ref(0x20000000u | address, &status));
    };
    targetReader().readRegCell = [](int selector) {
        std::uint32_t changed = 0;
        return Dbg_Read_Reg_Cell(selector, &changed);
    };
    targetReader().writeRegCell = [](int selector, std::uint32_t value) {
        if (g_DebugState != 5)
            Dbg_Write_Reg_Cell(selector, value);
    };
    targetReader().focusRegCell = [](int selector) {
        if (g_RunBusy == 0)
            Dbg_Reg_Cell_Focus(selector);
    };
    targetReader().accessPage = [](MEM_ACCESS_FN serve, int index, std::int32_t* value,
                                   int* operation, std::string* name) {
        if (*operation == kMemOpWrite && g_DebugState == 5)
            return;
        serve(index, value, operation, name);
    };
    shellHooks().reportStop = [] { Dbg_Report_Stop(); };
    DBG_SESSION_HOST host;
    host.sendNotify = [](int code) { Ide_Send_Notify(notifyWord(code), notifyParam(code)); };
    host.postNotify = [](int code) { Ide_Post_Notify(notifyWord(code), notifyParam(code)); };
    host.closeMainWindow = [] {
        if (CMainFrame* frame = mainFrame())
            QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
    };
    host.showSourcePos = [](const SRC_POS& pos) { Ide_Show_Source_Pos(pos); };
    host.invalidateViews = [] { Ide_Invalidate_All_Views(); };
    host.ensureBuilt = [] { return Ide_Ensure_Built(); };
    host.waitForRunEnd = waitForRunEnd;
    host.runStarted = runStarted;
    host.resetLcd = [] { onUi([] { Lcd_Reset_Display(); }); };
    host.checkDiskChanges = [] { onUi([] { Edit_Check_Disk_Changes(); }); };
    host.startTypingGuard = [] { onUi([] { Edit_Start_Typing_Guard(); }); };
    host.threadEnded = [] {
        if (CMainFrame* frame = mainFrame())
            QMetaObject::invokeMethod(frame, [] { markIdleWork(); }, Qt::QueuedConnection);
    };
    Dbg_Install_Session_Host(host);
    installSymbolSearchShow([](const SRC_POS& pos) { Ide_Show_Source_Pos(pos); });
}

}  // namespace kvx
