// Waiting out a run worker at exit.
#include "shell/shutdown.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "debugger/session.h"
#include "services/debugger_services.h"

namespace kvx {

void waitForRunWorkerToEnd()
{
    while (g_RunBusy) {
        Dbg_Request_Stop();
        // Serve what the worker hands to this thread (blocking notifications), then look again.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(1);
    }
}

}  // namespace kvx
