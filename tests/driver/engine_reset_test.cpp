// The engine reset at the start of every build: a build repeated in one process, after other
// builds, writes the same files as the first one; what the session holds between builds (main
// file, settings, the shell's options) survives the reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "asm/build_directives.h"
#include "asm/message_list.h"
#include "codegen/build_state.h"
#include "codegen/settings_load.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "driver/engine_reset.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace fs = std::filesystem;

namespace {

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> folderFiles(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().filename().string()] = kvxtest::slurp(e.path().string());
    return files;
}

struct RepeatCase {
    const char* label;
    const char* source;   // MAIN.ASM
    const char* other;    // built between the two builds of MAIN.ASM, in a folder of its own
};

void PrintTo(const RepeatCase& c, std::ostream* os)
{
    *os << c.label;
}

// Sources that leave state in many subsystems: macros with LOCAL names and text macros,
// conditionals, forward references, failed builds, other chips (a described chip leaves the
// values of its description file behind, such as its OTP body size in the image header).
const RepeatCase kRepeatCases[] = {
    {"DatabaseChipAfterADescribedOne",
     "CHIP KVX8A01\r\n"
     "twice MACRO v\r\n LOCAL again\r\nagain: MOV A,#v\r\n ADD A,#v\r\n JMP again\r\n ENDM\r\n"
     "VALUE TEXTEQU <7>\r\n"
     " JMP start\r\n ORG 8\r\nstart:\r\n twice 3\r\n twice VALUE\r\n"
     " IF 1\r\n MOV A,#1\r\n ELSE\r\n MOV A,#2\r\n ENDIF\r\n"
     " CALL later\r\n JMP start\r\nlater:\r\n RET\r\n",
     "CHIP KVX8D10\r\n JMP start\r\n ORG 8\r\nstart:\r\n MOV A,#12h\r\n JMP start\r\n"},
    {"MacrosAfterOtherMacros",
     "CHIP KVX8A01\r\n"
     "m MACRO v\r\n LOCAL here\r\nhere: MOV A,#v\r\n JMP here\r\n ENDM\r\n"
     " JMP 8\r\n ORG 8\r\n m 1\r\n m 2\r\n",
     "CHIP KVX8A02\r\n"
     "m MACRO\r\n LOCAL lp1, lp2\r\nlp1: NOP\r\nlp2: JMP lp1\r\n ENDM\r\n"
     " JMP 8\r\n ORG 8\r\n m\r\n m\r\n CALL routine\r\n RET\r\nroutine:\r\n"
     " XOR A,#0FFh\r\n RET\r\n"},
    {"GoodBuildAfterAFailedOne",
     "CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\nstart:\r\n MOV A,#12h\r\n NOP\r\n"
     " ADD A,#3\r\n JMP start\r\n",
     "CHIP KVX8A01\r\nm MACRO v\r\n MOV A,#v\r\n JMP nowhere\r\n ENDM\r\n"
     " JMP 8\r\n ORG 8\r\n m 1\r\n IF 1\r\n"},
    {"FailedBuildAfterAGoodOne",
     "CHIP KVX8A01\r\n JMP 8\r\n ORG 8\r\n MOV A,#1\r\n JMP missing\r\n",
     "CHIP KVX82X16\r\n JMP 8\r\n ORG 8\r\n MOV A,#5Ah\r\n AND A,#0Fh\r\n RETI\r\n"},
};

class EngineResetTest : public ::testing::TestWithParam<RepeatCase> {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests());
    }

    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        g_ErrLogOption = 1;
    }

    // Builds the source as "kvxasm -a" does, without any reset of its own in between.
    static int build(const std::string& path, const std::string& source)
    {
        std::ofstream(path, std::ios::binary) << source;
        g_MainPath = path;
        return kvx::buildFromCommandLine();
    }

    // The messages of the last build, one text per line.
    static std::vector<std::string> messageTexts()
    {
        std::vector<std::string> texts;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            texts.push_back(g_MessageList.GetAt(i).text);
        return texts;
    }

    kvxtest::TempFolder main_{"main"};
    kvxtest::TempFolder other_{"other"};
};

TEST_P(EngineResetTest, RepeatedBuildWritesTheSameFiles)
{
    const RepeatCase& c = GetParam();
    const std::string mainPath = main_.file("MAIN.ASM");
    const int firstStatus = build(mainPath, c.source);
    const std::map<std::string, std::string> first = folderFiles(main_.path().string());
    const std::vector<std::string> firstMessages = messageTexts();

    build(other_.file("OTHER.ASM"), c.other);
    for (const auto& [name, bytes] : first)
        if (name != "MAIN.ASM")
            fs::remove(main_.file(name));

    EXPECT_EQ(build(mainPath, c.source), firstStatus);
    EXPECT_EQ(messageTexts(), firstMessages);
    const std::map<std::string, std::string> second = folderFiles(main_.path().string());
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [name, bytes] : first) {
        ASSERT_EQ(second.count(name), 1u) << name;
        EXPECT_EQ(second.at(name), bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, EngineResetTest, ::testing::ValuesIn(kRepeatCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The reset at a build's start keeps what the session holds between builds; the full reset of
// a test fixture clears it.
TEST(EngineResetScope, BuildStartKeepsTheSessionAndTheFullResetClearsIt)
{
    g_MainPath = "/tmp/MAIN.ASM";
    g_ErrLogOption = 1;
    g_ProjectOpen = 1;
    g_SearchChipIndex = 2;
    g_LastBuildResult = 1;

    kvx::resetEngines(kvx::EngineReset::KeepSession);
    EXPECT_EQ(g_MainPath, "/tmp/MAIN.ASM");
    EXPECT_EQ(g_ErrLogOption, 1);
    EXPECT_EQ(g_ProjectOpen, 1);
    EXPECT_EQ(g_SearchChipIndex, 2);
    EXPECT_EQ(g_LastBuildResult, 0);

    kvx::resetEngines();
    EXPECT_EQ(g_MainPath, "");
    EXPECT_EQ(g_ErrLogOption, 0);
    EXPECT_EQ(g_ProjectOpen, 0);
    EXPECT_EQ(g_SearchChipIndex, 0);
}

}  // namespace
