// Shared set-up of the editor tests: a temporary folder, recorded message boxes answered from a
// queue, input boxes answered from a queue, and the editor's globals reset.
#pragma once

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/breakpoints.h"
#include "editor/document.h"
#include "editor/markers.h"
#include "platform/codepage.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"
#include "support/temp_folder.h"

namespace kvxtest {

struct EditorServices {
    std::vector<std::string> messages;   // every message box text, in order
    std::deque<int> answers;             // the buttons pressed; default button when empty
    std::deque<std::string> inputs;      // input box answers; Cancel when empty
    std::vector<std::string> prompts;    // every input box prompt

    void install()
    {
        IDE_SERVICES s;
        s.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            messages.emplace_back(text);
            if (answers.empty())
                return Ide_Default_Button(type);
            const int a = answers.front();
            answers.pop_front();
            return a;
        };
        s.inputBox = [this](std::string_view prompt, std::string& text, int) {
            prompts.emplace_back(prompt);
            if (inputs.empty())
                return 0;
            text = inputs.front();
            inputs.pop_front();
            return 1;
        };
        Ide_Install_Services(s);
    }
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services.install();
        kvx::resetEditorDocuments();
        kvx::resetLineMarkers();
        kvx::resetBreakpoints();
        kvx::setSystemCodePage(kvx::kCodePageNone);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::setSystemCodePage(kvx::codePageFromEnvironment());
    }

    std::string file(const std::string& name) const { return folder + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::vector<std::string> texts(const CMEditDoc& doc)
    {
        std::vector<std::string> out;
        for (const EDIT_LINE* line : doc.lines)
            out.push_back(line->text);
        return out;
    }

    TempFolder temp_{"editor"};
    std::string folder = temp_.path().string();
    EditorServices services;
};

}  // namespace kvxtest
