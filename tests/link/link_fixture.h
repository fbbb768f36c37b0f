// Shared set-up of the linker tests: modules assembled one by one in library mode into
// OBJ/<name>.LIB and linked into PROJ.BIN, a single source built for comparison, and the build's
// messages.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "asm/assemble.h"
#include "asm/message_list.h"
#include "codegen/build_state.h"
#include "driver/build_driver.h"
#include "link/object_module.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace kvx::test {

inline void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class Linker : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests()); }

    void SetUp() override
    {
        reset();
    }
    void TearDown() override
    {
        kvx::resetObjectModuleState();
    }

    void reset()
    {
        kvxtest::resetForCommandLineBuild();
        kvx::resetObjectModuleState();
        Asm_Reset_Pass();
        g_ProjectFolder = dir_ + "/";
        g_WriteOutputs = 1;
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Each module assembled in library mode into OBJ/<name>.LIB, the first one first.
    void buildModules(const std::vector<std::pair<std::string, std::string>>& modules)
    {
        bool first = true;
        for (const auto& [name, text] : modules) {
            spit(path(name), text);
            g_MainPath = path("PROJ.PRJ");
            g_LibraryMode = 1;
            g_FirstModule = first ? 1 : 0;
            g_InProjectBuild = 1;
            g_OptimizeModules = optimise_ ? 1 : 0;
            ASSERT_EQ(Gen_Build_Module(path(name)), 1) << name << "\n" << messages();
            first = false;
        }
    }

    // The link of the modules named into PROJ.BIN; returns the build's result.
    int link(const std::vector<std::string>& names, const std::string& chip = "KVX8A01")
    {
        reset();
        g_MainPath = path("PROJ.PRJ");
        g_LinkMode = 1;
        g_InProjectBuild = 1;
        g_FirstModuleChip = chip;
        g_OptimizeModules = optimise_ ? 1 : 0;
        g_LinkFiles.clear();
        for (const std::string& n : names)
            g_LinkFiles.push_back(path(n));
        g_LastBuildResult = Gen_Assemble_Or_Link(g_MainPath);
        return g_LastBuildResult;
    }

    // The same program as one source: its image and listing words.
    int buildOne(const std::string& text)
    {
        reset();
        spit(path("ONE.ASM"), text);
        g_MainPath = path("ONE.ASM");
        return Gen_Assemble_Or_Link(g_MainPath);
    }

    static std::string messages()
    {
        std::string all;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            all += g_MessageList.GetAt(i).text + "\n";
        return all;
    }

    static bool hasMessage(const std::string& text)
    {
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            if (g_MessageList.GetAt(i).text == text)
                return true;
        return false;
    }

    kvxtest::TempFolder folder_{"link"};
    std::string dir_ = folder_.path().string();
    bool optimise_ = false;   // modules built for relocation
};

}  // namespace kvx::test
