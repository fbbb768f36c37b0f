// IDE_NOTIFY delivery and the main frame's codes.
#include "shell/notify.h"

#include <QCoreApplication>
#include <QThread>

#include "asm/arena.h"
#include "codegen/source_files.h"
#include "debugger/session.h"
#include "res/thread_calls.h"
#include "services/debugger_services.h"
#include "shell/debug_bar.h"
#include "shell/ide_app.h"
#include "shell/main_frame.h"
#include "shell/shell_hooks.h"

namespace kvx {

std::intptr_t sendNotify(QObject* receiver, std::uint32_t wParam, std::intptr_t lParam)
{
    if (!receiver)
        return 0;
    IdeNotifyEvent event(wParam, lParam);
    if (QThread::currentThread() == receiver->thread()) {
        QCoreApplication::sendEvent(receiver, &event);
        return event.result;
    }
    // From a worker: the user-interface thread handles it while the worker waits.
    std::intptr_t result = 0;
    callOnUiThread(receiver, [receiver, &event, &result] {
        QCoreApplication::sendEvent(receiver, &event);
        result = event.result;
    });
    return result;
}

void postNotify(QObject* receiver, std::uint32_t wParam, std::intptr_t lParam)
{
    if (!receiver)
        return;
    auto* event = new IdeNotifyEvent(wParam, lParam);
    announceHandOver(event);
    QCoreApplication::postEvent(receiver, event);
}

void removePostedNotifies(QObject* receiver)
{
    QCoreApplication::removePostedEvents(receiver, kIdeNotifyEvent);
}

namespace {

// The source position of a program address (the per-address records cover 0 to 0xFFFF).
SRC_POS sourcePosOfAddress(std::uint32_t address)
{
    return *Asm_Src_Pos_At(address);
}

}  // namespace

std::intptr_t CMainFrame::OnIdeNotify(std::uint32_t wParam, std::intptr_t lParam)
{
    switch (wParam & 0xFFFF) {
    case 1:   // a run ended: the debugger reports the stop
        if (shellHooks().reportStop)
            shellHooks().reportStop();
        return 0;
    case 2:   // the target stopped: the scope follows the PC, the bars show the new values
        g_ScopePc = Dbg_Published_Snapshot().pc;
        m_tabHBar->UpdateValues();
        m_registerBar->UpdateValues();
        return 0;
    case 3:   // a session connected: the debug bars show
        m_tabHBar->SessionStarted();
        m_tabHBar->show();
        m_registerBar->show();
        return 0;
    case 4:   // the session ended
        m_tabHBar->hide();
        m_registerBar->hide();
        return 0;
    case 5:
        Ide_Show_Source_Pos(sourcePosOfAddress(Dbg_Published_Snapshot().pc));
        return 0;
    case 6:
        if (shellHooks().startBuild)
            shellHooks().startBuild(1, static_cast<int>(wParam >> 16),
                                          static_cast<int>(lParam));
        return 0;
    case 7:
        if (lParam)
            Ide_Activate_Document(reinterpret_cast<const char*>(lParam));
        return 0;
    case 8:
        if (lParam) {
            // File index in bits 20 to 31, line in bits 0 to 19.
            const auto packed = static_cast<std::uint32_t>(lParam);
            SRC_POS pos{};
            pos.line = packed & 0xFFFFF;
            pos.file = static_cast<std::int16_t>(packed >> 20);
            Ide_Show_Source_Pos(pos);
        }
        return 0;
    case 9:
        Ide_Show_Source_Pos(sourcePosOfAddress(static_cast<std::uint32_t>(lParam)));
        return 0;
    case 10:
        m_registerBar->UpdateValues();
        return 0;
    case 11:   // the hex-dump bar is redrawn from the values it reads again
        m_tabHBar->UpdateValues();
        return 0;
    case 14:
        if (shellHooks().finishBuild)
            shellHooks().finishBuild();
        return 1;
    case 16:   // another instance asks which printer port this one's emulator uses
        return g_DebugSession && g_IceActive && shellHooks().icePort
                   ? shellHooks().icePort()
                   : 0;
    default:
        return 1;
    }
}

}  // namespace kvx

std::intptr_t Ide_Send_Notify(std::uint32_t wParam, std::intptr_t lParam)
{
    return kvx::sendNotify(kvx::mainFrame(), wParam, lParam);
}

void Ide_Post_Notify(std::uint32_t wParam, std::intptr_t lParam)
{
    kvx::postNotify(kvx::mainFrame(), wParam, lParam);
}
