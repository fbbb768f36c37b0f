// Set-up of the window tests: one QApplication on the offscreen platform, a temporary folder
// holding the settings files, and a main frame with an application object around it.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <cstdlib>
#include <unistd.h>

#include "codegen/settings_load.h"
#include "services/shell_services.h"
#include "shell/ide_app.h"
#include "shell/main_frame.h"
#include "support/temp_folder.h"

namespace kvxtest {

// The process's QApplication (created once, offscreen).
inline QApplication* qtApp()
{
    static int argc = 1;
    static char name[] = "kvx-window-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return app;
}

// Message boxes answered by a script: each box takes the next answer (else its default) and is
// recorded.
struct MessageBoxRecorder {
    std::vector<std::string> texts;
    std::vector<int> answers;

    void install()
    {
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            texts.emplace_back(text);
            if (answers.empty())
                return Ide_Default_Button(type);
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
        Ide_Install_Services(services);
    }
};

// An application object and a created main frame, with the settings files in a temporary
// folder.
class ShellFixture {
public:
    ShellFixture()
    {
        qtApp();
        g_IniPath = folder.file("KVXASM.INI");
        g_In2Path = folder.file("KVXASM.IN2");
        app = std::make_unique<kvx::CIdeApp>();
        frame = std::make_unique<kvx::CMainFrame>();
        frame->OnCreate();
        frame->resize(900, 700);
        frame->show();
    }
    ~ShellFixture()
    {
        app->docManager().RemoveAll();
        frame.reset();
        app.reset();
        Ide_Reset_Services();
        g_IniPath.clear();
        g_In2Path.clear();
    }

    TempFolder folder{"window"};
    std::unique_ptr<kvx::CIdeApp> app;
    std::unique_ptr<kvx::CMainFrame> frame;
};

}  // namespace kvxtest
