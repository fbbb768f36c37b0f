// Projects: opening good and malformed project files, the file lists read and written back in
// their stored forms, creating and closing a project, and the title suffix.
#include "ide/projects.h"

#include "debugger/breakpoint_services.h"
#include "debugger/breakpoints.h"
#include "debugger/editor_breakpoints.h"
#include "platform/ini.h"
#include "services/paths.h"
#include "support/ide_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvxtest::crlf;

// Runs project opening, saving, creating and closing against real files in a temporary tree, then
// checks the global project state, the messages collected in shown and the text left on disk. Each
// test starts from the same small tree: sources under p/, one outside it in other/ and one in
// LIB/. Tests fill prompts and answers before a command runs, since those stand in for the user's
// replies, and put open documents into docs. Write-back is driven by Ide_Project_Switch_Io(0) or
// by closing the project, after which the INI sections are read again.
class ProjectsTest : public kvxtest::IdeTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because put and root are used right after it.
        IdeTest::SetUp();
        put("p/src/main.asm", "; main\n");
        put("p/a.asm", "; a\n");
        put("p/b.asm", "; b\n");
        put("other/x.asm", "; x\n");
        put("LIB/mul.asm", "; mul\n");
    }
    // Writes to the fixed name p/x.prj, so a second call in one test replaces the first project's
    // text. The returned path is the one to open.
    std::string project(const std::string& text) { return put("p/x.prj", crlf(text)); }
};

TEST_F(ProjectsTest, OpensTheMainSourceAndTheFileLists)
{
    // The three path forms are all here: relative to the project folder, "$:" for the program
    // folder, and "..\\" climbing out of the project folder. LINK skips ITEM_3 on purpose of the
    // check below.
    const std::string prj = project(
        "[INI]\nMAIN_FILE=src\\main.asm\nOPEN_FILE=a.asm\n"
        "[LINK]\nITEM_1=src\\main.asm\nITEM_2=$:LIB\\mul.asm\nITEM_4=b.asm\n"
        "[HEAD]\nITEM_1=..\\other\\x.asm\n");
    ASSERT_EQ(Ide_Open_Project(prj), 1);
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(g_ProjectOpen, 1);
    EXPECT_EQ(g_MainPath, prj);
    EXPECT_EQ(g_ProjectFolder, root + "p/");
    // The folder part ends in "/" while the stored part keeps its backslashes, so the joined path
    // mixes both.
    EXPECT_EQ(g_ProjectMainFile, root + "p/src\\main.asm");
    EXPECT_EQ(g_ProjectOpenFile, root + "p/a.asm");
    // Reading a list stops at the first absent number: ITEM_3 is not there, so ITEM_4=b.asm is not
    // taken.
    EXPECT_EQ(g_LinkFiles, (std::vector<std::string>{root + "p/src\\main.asm", root + "LIB\\mul.asm"}));
    EXPECT_EQ(g_HeadFiles, (std::vector<std::string>{root + "p/..\\other\\x.asm"}));
    EXPECT_EQ(opened, (std::vector<std::string>{root + "p/a.asm"}));
    EXPECT_EQ(g_TitleSuffix,
              " {Proj : " + kvx::abbreviatePath(prj, 50, kvx::PathRoot::Separator) + "}");

    // Argument 0 writes the lists back. LINK then holds just the two entries that were read, each
    // in the form it had in the file.
    Ide_Project_Switch_Io(0);
    EXPECT_EQ(kvx::iniGetSection(prj, "LINK"),
              (std::vector<std::string>{"ITEM_1=src\\main.asm", "ITEM_2=$:LIB\\mul.asm"}));
    EXPECT_EQ(kvx::iniGetSection(prj, "HEAD"), (std::vector<std::string>{"ITEM_1=..\\other\\x.asm"}));
    EXPECT_TRUE(kvx::iniGetSection(prj, "DEPEND").empty());
}

// A project folder inside the program folder writes its own files relative to itself.
TEST_F(ProjectsTest, ProjectFolderWinsOverTheProgramFolder)
{
    // Set by hand, as the path conversions need the folder but no opened project. p/a.asm lies
    // under both folders and gets the shorter project form; LIB/mul.asm lies under the program
    // folder alone and gets "$:".
    g_ProjectFolder = root + "p/";
    EXPECT_EQ(kvx::projectStoredPath(root + "p/a.asm"), "a.asm");
    EXPECT_EQ(kvx::projectStoredPath(root + "LIB/mul.asm"), "$:LIB/mul.asm");
    // A path outside both folders is stored in full, and a path that is already absolute, with a
    // leading slash or a drive letter, is not joined to the project folder when read.
    EXPECT_EQ(kvx::projectStoredPath("/elsewhere/y.asm"), "/elsewhere/y.asm");
    EXPECT_EQ(kvx::projectFullPath("/elsewhere/y.asm"), "/elsewhere/y.asm");
    EXPECT_EQ(kvx::projectFullPath("C:\\lib\\a.asm"), "C:\\lib\\a.asm");
}

struct BadProjectCase {
    const char* name;
    const char* text;        // null: no project file
    const char* message;     // the first message, "$" standing for the temporary folder
    // 1 when the project opens in spite of the message, 0 when opening is refused.
    int opens;
};

// Faults in [INI] refuse the project, while a file that is absent from a list is reported and the
// project still opens. With no readable MAIN_FILE the name is empty, so the message shows the bare
// project folder "$p/". A folder named as main file is refused although it exists. The Q: entry
// appears without the project folder in front, the "..\\" entry with it and unresolved.
const BadProjectCase kBadProjects[] = {
    {"Missing", nullptr, "Can not find the project [ $p/x.prj ]", 0},
    {"BinaryJunk", "\x7f" "ELF\x01\xff\xfe\x01\x02\x03 [\n\xff\xff",
     "Can not open the file [ $p/ ] from [INI]->MAIN_FILE", 0},
    {"NoIniSection", "[LINK]\nITEM_1=a.asm\n",
     "Can not open the file [ $p/ ] from [INI]->MAIN_FILE", 0},
    {"MainFileMissing", "[INI]\nMAIN_FILE=gone.asm\n",
     "Can not open the file [ $p/gone.asm ] from [INI]->MAIN_FILE", 0},
    {"MainFileIsAFolder", "[INI]\nMAIN_FILE=src\n",
     "Can not open the file [ $p/src ] from [INI]->MAIN_FILE", 0},
    {"OpenFileMissing", "[INI]\nMAIN_FILE=a.asm\nOPEN_FILE=gone.asm\n",
     "Can not open the file [ $p/gone.asm ] from [INI]->OPEN_FILE", 0},
    {"ListedFileMissing", "[INI]\nMAIN_FILE=a.asm\n[LINK]\nITEM_1=a.asm\nITEM_2=gone.asm\n",
     "Can not find the file $p/gone.asm from project : [LINK] ITEM_2", 1},
    {"OtherDrive", "[INI]\nMAIN_FILE=a.asm\n[DEPEND]\nITEM_1=Q:\\w\\x.asm\n",
     "Can not find the file Q:\\w\\x.asm from project : [DEPEND] ITEM_1", 1},
    {"UpOutOfTheTree", "[INI]\nMAIN_FILE=a.asm\n[HEAD]\nITEM_1=..\\..\\..\\..\\no\\x.asm\n",
     "Can not find the file $p/..\\..\\..\\..\\no\\x.asm from project : [HEAD] ITEM_1", 1},
};

// Adds the table row to the common fixture, so every row runs as a test of its own with a fresh
// tree.
class BadProjectTest : public ProjectsTest, public testing::WithParamInterface<BadProjectCase> {};

// Each fault has its message; a project that did not open leaves the open one as it was, and
// a project that opened writes every entry back as it stood.
TEST_P(BadProjectTest, ClearMessageAndNothingLost)
{
    const BadProjectCase& c = GetParam();
    // A valid project is opened first so that a refused one has a state it could disturb. It lives
    // in x.prj, apart from the bad.prj under test.
    const std::string earlier = project("[INI]\nMAIN_FILE=b.asm\n[LINK]\nITEM_1=b.asm\n");
    ASSERT_EQ(Ide_Open_Project(earlier), 1);
    const std::string path = root + "p/bad.prj";
    const std::string before = c.text == nullptr ? "" : crlf(c.text);
    if (c.text != nullptr)
        put("p/bad.prj", before);
    // Each table message holds at most one "$", so a single replacement is enough. root ends in a
    // slash, which is why the table writes "$p/" and not "$/p/".
    std::string message = c.message;
    if (const std::size_t at = message.find('$'); at != std::string::npos)
        message.replace(at, 1, root);
    // With no file written, the expected message is built from the very path handed to the open
    // call.
    if (c.text == nullptr)
        message = "Can not find the project [ " + path + " ]";

    EXPECT_EQ(Ide_Open_Project(path), c.opens ? 1 : 0);
    // Must stop the test when nothing was shown, because front() on an empty container is
    // undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), message);
    if (!c.opens) {
        EXPECT_EQ(g_MainPath, earlier);
        EXPECT_EQ(g_ProjectMainFile, root + "p/b.asm");
        EXPECT_EQ(g_LinkFiles, (std::vector<std::string>{root + "p/b.asm"}));
    } else {
        EXPECT_EQ(g_MainPath, path);
        // The original text is saved under another name before the write-back changes bad.prj.
        // Both files then go through the same section reader, so the comparison is between entries
        // and not between layouts.
        put("p/orig", before);
        Ide_Project_Switch_Io(0);
        for (const char* section : {"LINK", "HEAD", "DEPEND"})
            EXPECT_EQ(kvx::iniGetSection(path, section),
                      kvx::iniGetSection(root + "p/orig", section))
                << section;
    }
    // A project that failed to open is never written.
    if (!c.opens && c.text != nullptr) {
        EXPECT_EQ(read("p/bad.prj"), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadProjectTest, testing::ValuesIn(kBadProjects),
                         [](const testing::TestParamInfo<BadProjectCase>& info) {
                             return std::string(info.param.name);
                         });

// An entry far longer than a path buffer is kept whole when the list is written back.
TEST_F(ProjectsTest, HugeEntryIsWrittenBackWhole)
{
    // No file has this name, so opening reports it once, yet the entry has to stay in the list to
    // be written back.
    const std::string huge(70000, 'q');
    const std::string prj = project("[INI]\nMAIN_FILE=a.asm\n[LINK]\nITEM_1=" + huge + "\n");
    ASSERT_EQ(Ide_Open_Project(prj), 1);
    ASSERT_EQ(shown.size(), 1u);
    Ide_Project_Switch_Io(0);
    // The limit of 100000 leaves room for all 70000 characters, so a short result would mean a cut
    // entry and not a cut read.
    const std::string after = kvx::iniGetString(prj, "LINK", "ITEM_1", "", 100000);
    EXPECT_EQ(after.size(), huge.size());
    // Comparing through a bool keeps a failure from printing both long strings.
    EXPECT_TRUE(after == huge);
}

TEST_F(ProjectsTest, ReopeningTheOpenProjectKeepsTheDocuments)
{
    const std::string prj = project("[INI]\nMAIN_FILE=a.asm\n");
    // The first open asks about the edited document once and closes it. The second open names the
    // project already open, so the new document gets no question and stays.
    docs.emplace_back(root + "p/a.asm", "; edited\n", true);
    ASSERT_EQ(Ide_Open_Project(prj), 1);
    EXPECT_EQ(docs[0].questions, 1);
    EXPECT_TRUE(docs[0].closed);
    docs.emplace_back(root + "p/b.asm", "; edited\n", true);
    ASSERT_EQ(Ide_Open_Project(prj), 1);
    EXPECT_EQ(docs[1].questions, 0);
    EXPECT_FALSE(docs[1].closed);
}

// Cancelling a save question while switching projects keeps everything as it was.
TEST_F(ProjectsTest, CancelledSaveQuestionKeepsTheOpenProject)
{
    const std::string first = project("[INI]\nMAIN_FILE=a.asm\n");
    ASSERT_EQ(Ide_Open_Project(first), 1);
    // Added after the first open, which would otherwise have asked about it already.
    docs.emplace_back(root + "p/a.asm", "; edited\n", true);
    // 2 is the value of IDCANCEL.
    docs.back().answer = 2;
    const std::string second = put("p/y.prj", crlf("[INI]\nMAIN_FILE=b.asm\n"));
    // The plain call returns 1 even after the cancel, since a project is still open; g_MainPath
    // tells that no switch took place. The command form returns 0 for the same cancel.
    EXPECT_EQ(Ide_Open_Project(second), 1);
    EXPECT_EQ(g_MainPath, first);
    EXPECT_FALSE(docs[0].closed);
    EXPECT_EQ(Ide_Open_Project_Command(second), 0);
}

TEST_F(ProjectsTest, NewProjectAroundASource)
{
    // The prompt hands back a source, and the project takes its folder and base name: p/a.asm
    // gives p/a.PRJ. The source becomes both the main file and the first link entry, stored
    // relative to that folder.
    prompts = {root + "p/a.asm"};
    kvx::newProjectCommand();
    const std::string prj = root + "p/a.PRJ";
    EXPECT_EQ(g_MainPath, prj);
    EXPECT_EQ(g_ProjectOpen, 1);
    EXPECT_EQ(kvx::iniGetString(prj, "INI", "MAIN_FILE", ""), "a.asm");
    EXPECT_EQ(kvx::iniGetString(prj, "LINK", "ITEM_1", ""), "a.asm");
    EXPECT_EQ(g_LinkFiles, (std::vector<std::string>{root + "p/a.asm"}));
    EXPECT_EQ(opened, (std::vector<std::string>{root + "p/a.asm"}));

    // Again: the old project is there; Cancel keeps it untouched.
    const std::string before = read("p/a.PRJ");
    prompts = {root + "p/a.asm"};
    // Consumed by the overwrite question, which is asked before anything is written.
    answers = {IDCANCEL};
    kvx::newProjectCommand();
    EXPECT_EQ(shown.back(), "Overwrite the old project { " + prj + " } ?");
    EXPECT_EQ(read("p/a.PRJ"), before);
}

TEST_F(ProjectsTest, CloseProjectAsksAboutTheDocuments)
{
    const std::string prj = project("[INI]\nMAIN_FILE=a.asm\n[LINK]\nITEM_1=a.asm\n");
    ASSERT_EQ(Ide_Open_Project(prj), 1);
    docs.emplace_back(root + "p/a.asm", "; a\n", false);

    // Cancel stops the whole close, so the project stays open.
    answers = {IDCANCEL};
    kvx::closeProjectCommand();
    EXPECT_EQ(shown.back(), "Do you want to close all document windows ?");
    EXPECT_EQ(g_ProjectOpen, 1);

    // No closes the project but leaves the document windows alone, which is why docs[0] is still
    // open afterwards.
    answers = {IDNO};
    kvx::closeProjectCommand();
    EXPECT_EQ(g_ProjectOpen, 0);
    EXPECT_TRUE(g_MainPath.empty());
    EXPECT_EQ(g_TitleSuffix, "");
    EXPECT_FALSE(docs[0].closed);
    EXPECT_EQ(g_ProjectOutOfDate, 1);
    EXPECT_EQ(kvx::iniGetString(prj, "LINK", "ITEM_1", ""), "a.asm");
    // The enabled state depends on an open project for the first command and not for the second.
    EXPECT_FALSE(kvx::projectCommandEnabled(32979));
    EXPECT_TRUE(kvx::projectCommandEnabled(32987));
}

// Breakpoints set in a project are stored when it closes and come back when it opens again.
TEST_F(ProjectsTest, BreakpointsSurviveClosingAndReopeningTheProject)
{
    // The breakpoint table is global, so it is emptied here and again at the end to keep tests
    // independent.
    kvx::resetBreakpoints();
    const std::string prj = project("[INI]\nMAIN_FILE=a.asm\n[LINK]\nITEM_1=a.asm\n");
    ASSERT_EQ(Ide_Open_Project(prj), 1);
    int first = 0, second = 0;
    const std::string a = root + "p/a.asm";
    const std::string b = root + "p/b.asm";
    // Toggling stores a number counted from 1, while the type and count setters take an index from
    // 0; hence second - 1 below.
    ASSERT_EQ(Dbg_Toggle_Breakpoint(a.c_str(), 3, &first, 0), 0);
    ASSERT_EQ(Dbg_Toggle_Breakpoint(b.c_str(), 8, &second, 0), 0);
    Dbg_Set_Break_Type(second - 1, 1);
    Dbg_Set_Break_Count(second - 1, 4);

    answers = {IDNO};
    kvx::closeProjectCommand();
    // b.asm is listed although it is not in LINK: the break files form their own list, numbered
    // from 1.
    EXPECT_EQ(kvx::iniGetSection(prj, "BREAKFILE"),
              (std::vector<std::string>{"ITEM_1=a.asm", "ITEM_2=b.asm"}));
    EXPECT_EQ(kvx::iniGetSection(prj, "BREAKPOINT"),
              (std::vector<std::string>{"ITEM_0=0_3_-1_0_2_0", "ITEM_1=1_8_-1_0_4_1"}));
    EXPECT_EQ(Dbg_Break_Line(0), 0) << "closing the project empties the table";

    ASSERT_EQ(Ide_Open_Project(prj), 1);
    // The stored relative names come back as full paths, in the same order, so the indexes in the
    // entries still fit.
    EXPECT_EQ(g_BreakFiles, (std::vector<std::string>{a, b}));
    EXPECT_EQ(Dbg_Break_Line(0), 3);
    EXPECT_EQ(Dbg_Break_Line(1), 8);
    EXPECT_EQ(Dbg_Break_Type(1), 1);
    EXPECT_EQ(Dbg_Breakpoint_Count(g_Breakpoints[1]), 4);
    kvx::resetBreakpoints();
}

TEST_F(ProjectsTest, RestoreLastPromptsWhileTheProjectFails)
{
    const std::string good = project("[INI]\nMAIN_FILE=a.asm\n");
    const std::string bad = put("p/bad.prj", crlf("[INI]\nMAIN_FILE=gone.asm\n"));
    // gone.prj gives the first message and the first prompt; bad.prj gives the second of each;
    // good.prj then opens. Two failures therefore mean exactly two messages.
    prompts = {bad, good};
    Ide_Project_Restore_Last(root + "p/gone.prj");
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(g_MainPath, good);
    EXPECT_EQ(g_ProjectOpen, 1);
}

TEST_F(ProjectsTest, AbbreviatedPathKeepsTheFileName)
{
    const std::string longPath =
        "/home/someone/projects/customer/board-revision-7/firmware/src/main_program.asm";
    // The path has 78 characters, so folders in the middle give way to "..." until it fits in 50,
    // with the end kept.
    const std::string shortened = kvx::abbreviatePath(longPath, 50, kvx::PathRoot::Separator);
    EXPECT_LE(shortened.size(), 50u);
    EXPECT_TRUE(shortened.starts_with("/..."));
    EXPECT_TRUE(shortened.ends_with("/src/main_program.asm"));
    EXPECT_EQ(kvx::abbreviatePath("/a/b.asm", 50, kvx::PathRoot::Separator), "/a/b.asm");
    // The limit yields to the file name: 64 characters exceed 50, yet the name is returned whole
    // and only its folder is dropped.
    EXPECT_EQ(kvx::abbreviatePath("/x/" + std::string(60, 'n') + ".asm", 50,
                                  kvx::PathRoot::Separator),
              std::string(60, 'n') + ".asm");
}

}  // namespace
