// Set-up for the tests of the settings, project and build code: a temporary program folder
// holding the two settings files, every shell-side global reset, message boxes recorded and
// answered from a script, and open documents played by small fakes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "driver/build_driver.h"
#include "codegen/build_state.h"
#include "driver/command_line.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "platform/paths.h"
#include "ide/build_commands.h"
#include "ide/frame_services.h"
#include "services/paths.h"
#include "ide/projects.h"
#include "services/shell_services.h"
#include "ide/settings.h"
#include "codegen/settings_load.h"
#include "services/sim_services.h"
#include "sim/chip_state.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvxtest {

// A document of the editor: its text on disk is written by save().
class FakeDocument : public kvx::OpenDocument {
public:
    FakeDocument(std::string path, std::string text, bool modified)
        : file(std::move(path)), contents(std::move(text)), dirty(modified)
    {
    }
    std::string path() const override { return file; }
    bool modified() const override { return dirty; }
    bool save() override
    {
        std::ofstream(file, std::ios::binary) << contents;
        dirty = false;
        ++saves;
        return true;
    }
    bool askToSave() override
    {
        ++questions;
        if (answer == 2)
            return false;
        if (answer == 1)
            save();
        return true;
    }
    void close() override { closed = true; }

    std::string file, contents;
    bool dirty;
    int answer = 0;   // to the save question: 0 no, 1 yes, 2 cancel
    int saves = 0, questions = 0;
    bool closed = false;
};

class IdeTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedFolder = kvx::programFolder();
        kvx::setProgramFolder(root);
        Ide_Reset_Paths();
        Ide_Reset_Shell_Globals();
        kvx::resetSettingsLoad();
        kvx::resetSettings();
        kvx::resetProjects();
        kvx::resetBuildCommands();
        kvx::resetSimServices();
        kvx::resetIceServices();
        kvx::resetDebuggerServices();
        kvx::resetBuildDriver();
        kvx::resetCommandLine();
        kvx::resetFrameServices();
        g_IniPath = root + "KVXASM.INI";
        g_In2Path = root + "KVXASM.IN2";
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            shown.emplace_back(text);
            if (answers.empty())
                return Ide_Default_Button(type);
            const int a = answers.front();
            answers.pop_front();
            return a;
        };
        services.promptFileName = [this](int, std::string& path, int) {
            if (prompts.empty())
                return 0;
            path = prompts.front();
            prompts.pop_front();
            return 1;
        };
        Ide_Install_Services(services);
        kvx::FrameServices frame;
        frame.documents = [this] {
            std::vector<kvx::OpenDocument*> out;
            for (FakeDocument& d : docs)
                if (!d.closed)
                    out.push_back(&d);
            return out;
        };
        frame.openDocument = [this](const std::string& path) { opened.push_back(path); };
        frame.showOutputWindow = [this](std::string_view) { ++outputShown; };
        frame.closeOutputWindow = [this] { ++outputClosed; };
        kvx::installFrameServices(frame);
    }

    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::resetFrameServices();
        kvx::setProgramFolder(savedFolder);
        Ide_Reset_Paths();
    }

    // Writes a file under the temporary folder (text with "\n" line ends, as given).
    std::string put(const std::string& name, const std::string& bytes)
    {
        const std::string path = root + name;
        const std::string folder = path.substr(0, path.find_last_of('/'));
        (void)std::system(("mkdir -p '" + folder + "'").c_str());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string read(const std::string& name) const { return slurp(root + name); }

    TempFolder temp_{"ide"};
    std::string root = temp_.path().string() + "/";
    std::string savedFolder;
    std::vector<std::string> shown;      // texts of the message boxes, in order
    std::deque<int> answers;             // answers given to them, else their default button
    std::deque<std::string> prompts;     // files chosen at the file prompts, else cancel
    std::deque<FakeDocument> docs;
    std::vector<std::string> opened;     // files opened as documents
    int outputShown = 0, outputClosed = 0;
};

// "\n" line ends as the settings writer stores them (CR LF).
inline std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace kvxtest
