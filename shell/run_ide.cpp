// The windowed program's start, message loop and end.
#include "shell/run_ide.h"

#include <QApplication>

#include "shell/ide_app.h"
#include "shell/main_frame.h"
#include "shell/status_dlgs.h"

namespace kvx {

// Starts Qt, runs the event loop if InitInstance succeeds, and either way calls ExitInstance and
// destroys the CIdeApp in the inner block, before the QApplication it depends on.
int runIde(int argc, char** argv, const std::vector<std::string>& args)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("kvxasm");
    int status = 0;
    {
        CIdeApp app;
        if (app.InitInstance(args))
            status = QApplication::exec();
        app.ExitInstance();
        Ide_Status_Windows_Destroy();
    }
    return status;
}

}  // namespace kvx
