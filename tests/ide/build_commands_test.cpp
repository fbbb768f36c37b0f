// Build commands: the out-of-date decisions, the main file, saves with backup copies, repeated
// builds, and real builds through the build entry: the .REASSEMBLY chain and a project build
// whose modules are up to date the second time.
#include "ide/build_commands.h"

#include "asm/arena.h"
#include "asm/input.h"
#include "asm/message_list.h"
#include "codegen/chip_database.h"
#include "codegen/operand_kinds.h"
#include "driver/engine_reset.h"
#include "services/paths.h"
#include "support/ide_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvxtest::crlf;

struct OutOfDateCase {
    const char* name;
    int lastResult, session, mode, changeCount, outOfDate;
    int answer;          // to the question; 0: no question expected
    int noBuild;         // what Ide_Check_Out_Of_Date returns
    int cancelled, outOfDateAfter, changeCountAfter;
};

const OutOfDateCase kOutOfDateCases[] = {
    // name, last, session, mode, changes, out of date, answer, no build, cancelled, ood, changes
    {"UserBuildAlwaysRuns", 1, 0, 1, 0, 1, 0, 0, 0, 1, 0},
    {"DebuggerNothingChanged", 1, 1, 0, 0, 1, 0, 1, 0, 1, 0},
    {"DebuggerWithoutSessionBuilds", 1, 0, 0, 2, 0, 0, 0, 0, 1, 2},
    {"SessionAskedYes", 1, 1, 0, 2, 1, IDYES, 0, 0, 1, 2},
    {"SessionAskedNo", 1, 1, 0, 2, 1, IDNO, 1, 0, 0, 1},
    {"SessionAskedCancel", 1, 1, 0, 2, 1, IDCANCEL, 1, 1, 1, 2},
    {"DeclinedChangesAreForgiven", 1, 1, 0, 2, 0, 0, 1, 0, 0, 2},
    {"FailedBuildDoesNotAsk", 0, 1, 0, 2, 1, 0, 0, 0, 1, 2},
};

class OutOfDateTest : public kvxtest::IdeTest,
                      public testing::WithParamInterface<OutOfDateCase> {};

TEST_P(OutOfDateTest, Decision)
{
    const OutOfDateCase& c = GetParam();
    g_LastBuildResult = c.lastResult;
    g_DebugSession = c.session;
    g_ProjectChangeCount = c.changeCount;
    g_SavedChangeCount = 1;
    g_ProjectOutOfDate = c.outOfDate;
    g_CurPos = SRC_POS{};
    if (c.answer != 0)
        answers = {c.answer};
    EXPECT_EQ(Ide_Check_Out_Of_Date(c.mode), c.noBuild);
    EXPECT_EQ(shown.size(), c.answer != 0 ? 1u : 0u);
    if (c.answer != 0) {
        EXPECT_EQ(shown[0], "One or more files are out of date or do not exist.\n\n"
                            "Would you like to build them?");
    }
    EXPECT_EQ(g_BuildCancelled, c.cancelled);
    EXPECT_EQ(g_ProjectOutOfDate, c.outOfDateAfter);
    EXPECT_EQ(g_ProjectChangeCount, c.changeCountAfter);
    EXPECT_EQ(g_SaveUpdatesProject, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfDateTest, testing::ValuesIn(kOutOfDateCases),
                         [](const testing::TestParamInfo<OutOfDateCase>& info) {
                             return std::string(info.param.name);
                         });

using BuildCommandsTest = kvxtest::IdeTest;

TEST_F(BuildCommandsTest, NoMainFileBuildsNothing)
{
    g_LastBuildResult = 1;
    EXPECT_TRUE(kvx::runBuildCommand(32772));
    EXPECT_EQ(g_LastBuildResult, 0);
    EXPECT_EQ(g_TitleSuffix, "");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(g_BuildFinished, 0);
}

TEST_F(BuildCommandsTest, BackupKeepsThePreviousDiskCopy)
{
    put("w/main.asm", "old");
    put("w/lib.asm", "lib");
    g_MainPath = root + "w/main.asm";
    g_BackupSetting = 1;
    docs.emplace_back(root + "w/main.asm", "new", true);
    docs.emplace_back(root + "w/lib.asm", "lib", false);
    Ide_Save_All_For_Build();
    EXPECT_EQ(read("w/BACKUP/main.asm"), "old");
    EXPECT_EQ(read("w/main.asm"), "new");
    EXPECT_EQ(read("w/BACKUP/lib.asm"), "");
    EXPECT_EQ(docs[1].saves, 0);
    docs[0].contents = "newer";
    docs[0].dirty = true;
    Ide_Save_All_For_Build();
    EXPECT_EQ(read("w/BACKUP/main.asm"), "new");
    EXPECT_EQ(read("w/main.asm"), "newer");

    g_BackupSetting = 0;
    g_MainPath = root + "v/main.asm";
    put("v/main.asm", "v");
    docs.emplace_back(root + "v/main.asm", "v2", true);
    Ide_Save_All_For_Build();
    EXPECT_EQ(read("v/main.asm"), "v2");
    EXPECT_FALSE(kvx::isFolder(root + "v/BACKUP"));
}

std::vector<std::uint32_t> g_SeenWords;
int g_RepeatAlways = 0;

void fakeBuild(std::string_view)
{
    g_SeenWords.push_back(g_BuildModeFlags);
    g_LastBuildResult = 1;
    if (g_SeenWords.size() == 1 || g_RepeatAlways)
        g_BuildModeFlags |= kBuildRepeat;
}

TEST_F(BuildCommandsTest, RepetitionCarriesItsCount)
{
    g_SeenWords.clear();
    g_RepeatAlways = 0;
    EXPECT_EQ(Ide_Build_Repeated(fakeBuild, "x.asm"), 1);
    EXPECT_EQ(g_SeenWords, (std::vector<std::uint32_t>{0, (1u << 5) | kBuildNoOptionWindow}));
    EXPECT_EQ(g_BuildModeFlags, 0u);
    // A build that asks again and again is stopped.
    g_SeenWords.clear();
    g_RepeatAlways = 1;
    Ide_Build_Repeated(fakeBuild, "x.asm");
    EXPECT_EQ(g_SeenWords.size(), 17u);
}

// Real builds against the chip database beside the test programs.
class RealBuildTest : public kvxtest::IdeTest {
protected:
    void SetUp() override
    {
        IdeTest::SetUp();
        Asm_Create_Arena();
        kvx::resetEngines();
        kvx::setProgramFolder(KVX_BIN_DIR "/");
        Ide_Reset_Paths();
        Gen_Init_Operand_Compat();
        ASSERT_EQ(Chip_Load_Database(), 1);
        g_IniPath = root + "KVXASM.INI";
        g_In2Path = root + "KVXASM.IN2";
        g_InteractiveChipSelect = 0;
        kvx::FrameServices frame;
        frame.useActiveSourceForBuild = [this] {
            if (!active.empty())
                g_MainPath = active;
        };
        kvx::installFrameServices(frame);
    }
    std::string source(const std::string& name, const std::string& extra)
    {
        return put(name, kvxtest::slurp(KVX_SOURCE_DIR "/examples/blink/main.asm") + extra);
    }
    std::string active;
};

TEST_F(RealBuildTest, ReassemblyChainBuildsEachNamedFile)
{
    active = source("c/first.asm", "\n.REASSEMBLY second.asm\n");
    source("c/second.asm", "\n.REASSEMBLY third.asm\n");
    source("c/third.asm", "\n");
    ASSERT_TRUE(kvx::runBuildCommand(32772));
    EXPECT_EQ(g_LastBuildResult, 1);
    for (const char* bin : {"c/first.BIN", "c/second.BIN", "c/third.BIN"})
        EXPECT_TRUE(Ide_File_Exists(root + bin)) << bin;
    EXPECT_EQ(g_MainPath, root + "c/third.asm");
    EXPECT_EQ(g_BuildFinished, 1);
    EXPECT_EQ(g_ProjectChangeCount, 0);
    EXPECT_EQ(g_TitleSuffix,
              " {" + kvx::abbreviatePath(g_MainPath, 50, kvx::PathRoot::Separator) + "}");
}

// The break-event modes are settings: a build (its reset and its CHIP statement) clears only the
// once-flags of the warnings, and the modes the settings load read stay for the next run.
TEST_F(RealBuildTest, BuildKeepsTheBreakEventModesAndClearsTheirOnceFlags)
{
    g_WarnMovc = 1;
    g_WarnMovr = 2;
    g_WarnStkp = 3;
    g_WarnIp16k = 1;
    g_WarnedMovc = g_WarnedMovr = g_WarnedStkp = g_WarnedIp16k = 1;
    active = source("m/main.asm", "\n");
    Ide_Start_Build(1, 0, 0);
    ASSERT_EQ(g_LastBuildResult, 1);
    EXPECT_EQ(g_WarnMovc, 1);
    EXPECT_EQ(g_WarnMovr, 2);
    EXPECT_EQ(g_WarnStkp, 3);
    EXPECT_EQ(g_WarnIp16k, 1);
    EXPECT_EQ(g_WarnedMovc + g_WarnedMovr + g_WarnedStkp + g_WarnedIp16k, 0);
}

TEST_F(RealBuildTest, FailedBuildStopsTheChainAndShowsTheOutput)
{
    active = source("d/first.asm", "\n        BOGUS   A\n.REASSEMBLY second.asm\n");
    source("d/second.asm", "\n");
    kvx::runBuildCommand(32772);
    EXPECT_EQ(g_LastBuildResult, 0);
    EXPECT_FALSE(Ide_File_Exists(root + "d/second.BIN"));
    EXPECT_EQ(outputShown, 1);
    EXPECT_EQ(g_ProjectChangeCount, 1);
}

TEST_F(RealBuildTest, ProjectModulesUpToDateTheSecondTime)
{
    for (const char* f : {"lamp.asm", "ports.inc", "lamp.prj"})
        put(std::string("lamp/") + f,
            kvxtest::slurp(std::string(KVX_SOURCE_DIR "/examples/lamp/") + f));
    ASSERT_EQ(Ide_Open_Project(root + "lamp/lamp.prj"), 1);
    ASSERT_EQ(g_LinkFiles.size(), 1u);
    kvx::runBuildCommand(32773);
    ASSERT_TRUE(Ide_File_Exists(root + "lamp/OBJ/lamp.LIB"));
    const int built = g_LastBuildResult;
    // Nothing changed: the module is listed as up to date, not built again.
    kvx::runBuildCommand(32773);
    bool listed = false;
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        listed = listed || g_MessageList.GetAt(i).text == root + "lamp/lamp.asm";
    EXPECT_TRUE(listed);
    EXPECT_EQ(g_LastBuildResult, built);
    EXPECT_EQ(kvxtest::slurp(root + "lamp/OBJ/lamp.LIB").substr(4, 4), std::string(4, '\0'));
    // A module built with another optimisation setting is built again, in the new mode.
    g_OptimizationSetting = 1;
    kvx::runBuildCommand(32773);
    EXPECT_EQ(kvxtest::slurp(root + "lamp/OBJ/lamp.LIB").substr(4, 4),
              std::string("\x01\0\0\0", 4));
}

// A project built with optimisation: its modules are assembled for relocation and linked into
// the project's image, the second module placed after the first; built again, the modules are
// up to date and the image is the same.
TEST_F(RealBuildTest, OptimisedProjectBuildsAndLinks)
{
    for (const char* f : {"lamp.asm", "ports.inc"})
        put(std::string("opt/") + f,
            kvxtest::slurp(std::string(KVX_SOURCE_DIR "/examples/lamp/") + f));
    put("opt/spin.asm", "CHIP KVX8A01\r\nspin:\r\n ADD A,#1\r\n JMP spin\r\n");
    put("opt/opt.prj", "[INI]\r\nMAIN_FILE=lamp.asm\r\n[LINK]\r\nITEM_1=lamp.asm\r\n"
                       "ITEM_2=spin.asm\r\n[HEAD]\r\nITEM_1=ports.inc\r\n");
    ASSERT_EQ(Ide_Open_Project(root + "opt/opt.prj"), 1);
    g_OptimizationSetting = 1;
    kvx::runBuildCommand(32773);
    std::string messages;
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        messages += g_MessageList.GetAt(i).text + "\n";
    ASSERT_EQ(g_LastBuildResult, 1) << messages;
    const std::string image = kvxtest::slurp(root + "opt/opt.BIN");
    ASSERT_GE(image.size(), 64u) << messages;
    // The last word of the second module jumps back to its first word.
    std::size_t last = image.size() / 2;
    while (last > 0 && image[2 * last - 2] == 0 && image[2 * last - 1] == 0)
        --last;
    ASSERT_GE(last, 2u);
    const auto word = [&image](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(image[2 * i]) |
                                     static_cast<unsigned char>(image[2 * i + 1]) << 8);
    };
    EXPECT_EQ(word(last - 2), 0x1401u);
    EXPECT_EQ(word(last - 1), 0x8000u | static_cast<unsigned>(last - 2));

    kvx::runBuildCommand(32773);
    bool listed = false;
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        listed = listed || g_MessageList.GetAt(i).text == root + "opt/spin.asm";
    EXPECT_TRUE(listed);
    EXPECT_EQ(g_LastBuildResult, 1);
    EXPECT_EQ(kvxtest::slurp(root + "opt/opt.BIN"), image);
}

}  // namespace

// Each Build command starts from the same engine state: a build after one of a chip with a
// description file writes what the first build of the source wrote.
TEST_F(RealBuildTest, RepeatedBuildAfterADescribedChipWritesTheSameFiles)
{
    const std::vector<std::string> outputs = {"e/blink.BIN", "e/blink.LST", "e/blink.ERR"};
    const std::string blink = source("e/blink.asm", "\n");
    g_ErrLogOption = 1;
    active = blink;
    ASSERT_TRUE(kvx::runBuildCommand(32772));
    ASSERT_EQ(g_LastBuildResult, 1);
    std::vector<std::string> first;
    for (const std::string& f : outputs)
        first.push_back(kvxtest::slurp(root + f));

    active = put("f/described.asm", "CHIP KVX8D10\r\n.NO_CODE_OPTION_WINDOW\r\n JMP start\r\n"
                                    " ORG 8\r\nstart:\r\n MOV A,#12h\r\n JMP start\r\n");
    ASSERT_TRUE(kvx::runBuildCommand(32772));
    ASSERT_EQ(g_LastBuildResult, 1);

    active = blink;
    ASSERT_TRUE(kvx::runBuildCommand(32772));
    ASSERT_EQ(g_LastBuildResult, 1);
    for (std::size_t i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(kvxtest::slurp(root + outputs[i]), first[i]) << outputs[i];
}
