// Shell path helpers: extension, folder and program-folder forms, relative forms, files.
#include "services/paths.h"

#include "platform/paths.h"
#include "services/shell_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/not_a_file.h"
#include "support/temp_folder.h"

namespace {

// Checks the path helpers in two ways: tables of pure text cases that need no disk, and tests on a
// small program folder built afresh in a temporary folder. The program folder, the recorded
// current folder and the installed services are shared by the whole process, so SetUp points them
// at the test's tree and TearDown puts the program folder back. Many expected values differ from
// the input in case or separator, which shows whether a helper only joins text or looks up the
// real name on disk.
class ShellPaths : public testing::Test {
protected:
    void SetUp() override
    {
        // The closing slash matters, as the tests append names to prog directly.
        prog = root + "/prog/";
        ::mkdir(prog.c_str(), 0777);
        ::mkdir((prog + "USE_INC2").c_str(), 0777);
        ::mkdir((prog + "SPC_REQ").c_str(), 0777);
        std::ofstream(prog + "USE_INC2/KVX8A01.INC") << "x";
        std::ofstream(prog + "ERRINFO.MSG") << "x";
        saved = kvx::programFolder();
        kvx::setProgramFolder(prog);
        // Has to follow setProgramFolder(): the base folder is taken from the program folder, as
        // BaseFolderAndProgramFiles expects. TearDown keeps the same order.
        Ide_Reset_Paths();
        Ide_Reset_Services();
    }
    void TearDown() override
    {
        kvx::setProgramFolder(saved);
        Ide_Reset_Paths();
    }
    // Declared before root, which is initialized from it.
    kvxtest::TempFolder temp_{"shpaths"};
    std::string root = temp_.path().string();
    std::string prog, saved;
};

// The call is kept as a function, so the helper runs inside its test and not while the static
// table is being built.
struct PathCase {
    const char* name;
    std::function<std::string()> call;
    const char* expected;
};

// Turns the helper's out-parameter into a return value, so that it fits a table row.
std::string inSub(const char* path, const char* sub, const char* ext)
{
    std::string out;
    Ide_Path_In_Subfolder(path, out, sub, ext);
    return out;
}

const PathCase kPathCases[] = {
    {"ChangeExt", [] { return Ide_Path_Change_Ext("C:\\a\\b.asm", ".LST"); }, "C:\\a\\b.LST"},
    {"ChangeExtAddsOne", [] { return Ide_Path_Change_Ext("/a/b", ".ERR"); }, "/a/b.ERR"},
    {"ChangeExtAddsTheDot", [] { return Ide_Path_Change_Ext("/a/b.x", "LOG"); }, "/a/b.LOG"},
    {"ChangeExtOfLastDotOnly", [] { return Ide_Path_Change_Ext("/a.d/b.c.asm", ".BIN"); },
     "/a.d/b.c.BIN"},
    {"FilePart", [] { return Ide_Path_File_Part("C:\\a\\b.asm"); }, "b.asm"},
    {"FilePartMixedSeparators", [] { return Ide_Path_File_Part("/a\\b/c.asm"); }, "c.asm"},
    {"FilePartWithoutFolder", [] { return Ide_Path_File_Part("b.asm"); }, "b.asm"},
    {"Beside", [] { return Ide_Path_Beside("/w/src/main.asm", "MAIN_NoEnC.ASM"); },
     "/w/src/MAIN_NoEnC.ASM"},
    {"ParentZero", [] { return Ide_Path_Parent_Folder("C:\\a\\b\\c\\x.asm", 0); },
     "C:\\a\\b\\c\\"},
    {"ParentOne", [] { return Ide_Path_Parent_Folder("C:\\a\\b\\c\\x.asm", 1); }, "C:\\a\\b\\"},
    {"ParentTwo", [] { return Ide_Path_Parent_Folder("C:\\a\\b\\c\\x.asm", 2); }, "C:\\a\\"},
    {"ParentBeyondTheRootStaysAtTheRoot",
     [] { return Ide_Path_Parent_Folder("/a/x.asm", 5); }, "/"},
    {"InSubfolder", [] { return inSub("/w/src/main.asm", "OBJ", ".LIB"); }, "/w/src/OBJ/main.LIB"},
    {"InSubfolderBackslashes", [] { return inSub("D:\\w\\main.asm", "OBJ", ".LIB"); },
     "D:\\w\\OBJ\\main.LIB"},
    {"MakeRelativeUnderFolder",
     [] { return Ide_Path_Make_Relative("C:\\Work\\Proj\\a.asm", "c:\\work\\"); }, "Proj\\a.asm"},
    {"MakeRelativeOtherPath",
     [] { return Ide_Path_Make_Relative("/elsewhere/a.asm", "/work/"); }, "/elsewhere/a.asm"},
    {"StrConcat", [] { return Ide_Str_Concat("KVXASM", ".DEF"); }, "KVXASM.DEF"},
};

class PathCases : public testing::TestWithParam<PathCase> {};

TEST_P(PathCases, Compute)
{
    EXPECT_EQ(GetParam().call(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Shell, PathCases, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& i) { return i.param.name; });

// Shortened paths: the frame title's form (50 characters, the root separator kept) and the
// recent-file menus' form (30 characters, the first folder kept), each row a path in both.
struct AbbreviationCase {
    const char* name;
    const char* path;
    const char* title;   // at most 50, PathRoot::Separator
    const char* recent;  // at most 30, PathRoot::FirstFolder
};

// Whole folders are dropped from the middle while the end of the path is kept. In LongPath the
// title form has 34 characters; keeping "/board-revision-7" as well would make 51, one over the
// limit. Its recent form is exactly 30. If even the shortest form with a root is too long, the
// bare name remains, and it is never cut, even when it exceeds the limit itself.
const AbbreviationCase kAbbreviations[] = {
    {"FitsInBoth", "/a/b.asm", "/a/b.asm", "/a/b.asm"},
    {"LongPath",
     "/home/someone/projects/customer/board-revision-7/firmware/src/main_program.asm",
     "/.../firmware/src/main_program.asm", "/home/.../src/main_program.asm"},
    {"FitsTheTitleOnly", "/home/user/projects/kvx/samples/lamp/lamp.asm",
     "/home/user/projects/kvx/samples/lamp/lamp.asm", "/home/.../lamp/lamp.asm"},
    {"DriveAndBackslashes", "C:\\Users\\someone\\Documents\\projects\\kvx\\samples\\lamp\\lamp.prj",
     "C:\\...\\projects\\kvx\\samples\\lamp\\lamp.prj", "C:\\...\\samples\\lamp\\lamp.prj"},
    {"RelativeKeepsItsFirstFolder",
     "projects/customer/board-revision-7/firmware/src/old/main_program.asm",
     "projects/.../firmware/src/old/main_program.asm", "projects/.../main_program.asm"},
    {"NameTooLongForAnyRoot", "/x/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.asm",
     "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.asm",
     "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.asm"},
    {"LongFirstFolder", "/a_single_folder_with_a_long_name_of_more_than_fifty_chars/lamp.asm",
     "/.../lamp.asm", "lamp.asm"},
    {"NoFolderAtAll", "a_file_name_without_any_folder_that_is_longer_than_fifty.asm",
     "a_file_name_without_any_folder_that_is_longer_than_fifty.asm",
     "a_file_name_without_any_folder_that_is_longer_than_fifty.asm"},
};

class Abbreviations : public testing::TestWithParam<AbbreviationCase> {};

TEST_P(Abbreviations, KeepTheirRootAndTheWholeName)
{
    const AbbreviationCase& c = GetParam();
    EXPECT_EQ(kvx::abbreviatePath(c.path, 50, kvx::PathRoot::Separator), c.title);
    EXPECT_EQ(kvx::abbreviatePath(c.path, 30, kvx::PathRoot::FirstFolder), c.recent);
}

INSTANTIATE_TEST_SUITE_P(Shell, Abbreviations, testing::ValuesIn(kAbbreviations),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ShellPathExt, InList)
{
    // Extensions match without regard to case but only as a whole, so .asm2 is not .ASM; an empty
    // list matches nothing.
    EXPECT_EQ(Ide_Path_Ext_In_List("x.Asm", {".ASM"}), 1);
    EXPECT_EQ(Ide_Path_Ext_In_List("x.inc", {".ASM", ".INC", ".H"}), 1);
    EXPECT_EQ(Ide_Path_Ext_In_List("x.asm", {}), 0);
    EXPECT_EQ(Ide_Path_Ext_In_List("x.asm2", {".ASM"}), 0);
}

TEST_F(ShellPaths, BaseFolderAndProgramFiles)
{
    EXPECT_EQ(g_BaseFolder, prog);
    // Only joined to the base folder: the backslash stays, unlike in the Subpath form, which gives
    // the path as it is on disk.
    EXPECT_EQ(Ide_Path_Under_Base("USE_INC2\\KVX8A01.INC"), prog + "USE_INC2\\KVX8A01.INC");
    // Just the file name is taken from the given path; its folder is dropped.
    EXPECT_EQ(Ide_Program_File("D:\\other\\KVXASM.INI"), prog + "KVXASM.INI");
    EXPECT_EQ(Ide_Program_Path("DLL", "PLN_MOD3", ".so"), prog + "DLL/PLN_MOD3.so");
    // An empty folder name adds no second separator.
    EXPECT_EQ(Ide_Program_Path("", "KVXASM", ".DEF"), prog + "KVXASM.DEF");
    EXPECT_EQ(Ide_Program_Subpath("use_inc2\\kvx8a01.inc"), prog + "USE_INC2/KVX8A01.INC");
    EXPECT_EQ(Ide_Program_Subpath_If_Exists("errinfo.msg").value_or("none"), prog + "ERRINFO.MSG");
    // SetUp creates no such file, so the result is empty, where Ide_Program_Path still formed a
    // path.
    EXPECT_FALSE(Ide_Program_Subpath_If_Exists("KVXASM.DEF").has_value());
    EXPECT_EQ(Ide_Program_Path2_If_Exists("kvx8a01.inc", "USE_INC2").value_or("none"),
              prog + "USE_INC2/KVX8A01.INC");
    EXPECT_FALSE(Ide_Program_Path2_If_Exists("kvx8a01.inc", "SPC_REQ").has_value());
    // There is no BIT folder here, so the path is formed without being looked up.
    EXPECT_EQ(Ide_Bit_File_Path("TQ4N_TEST.BIT"), prog + "BIT/TQ4N_TEST.BIT");
}

TEST_F(ShellPaths, MakeRelativeUnderTheProgramFolderUsesTheMarkerByte)
{
    // The byte 1 stands in place of the program folder. In the literal the escape ends at L
    // because L is no hex digit; a folder name starting with A to F would be drawn into it and
    // need a split literal.
    EXPECT_EQ(Ide_Path_Make_Relative(prog + "LIB/x.lib", "/work/"), "\x01LIB/x.lib");
    // With the program folder itself as the base, the plain relative form is used without the
    // marker.
    EXPECT_EQ(Ide_Path_Make_Relative(prog + "LIB/x.lib", prog), "LIB/x.lib");
}

TEST_F(ShellPaths, RelativeToMakesAbsoluteThenShortens)
{
    // The ".." step has to be resolved first, or the result would keep the detour through
    // use_inc2.
    std::string path = prog + "use_inc2/../ERRINFO.MSG";
    Ide_Path_Relative_To(path, prog);
    EXPECT_EQ(path, "ERRINFO.MSG");
    std::string other = "/nowhere/a.asm";
    Ide_Path_Relative_To(other, prog);
    EXPECT_EQ(other, "/nowhere/a.asm");
    // Relative to the current source folder, outside the project: kept as given.
    ASSERT_EQ(Ide_Set_Current_Dir_To_File(root + "/x.asm"), 1);
    std::string beside = "lib\\a.asm";
    Ide_Path_Relative_To(beside, prog);
    // Even the backslash survives, so the path comes back untouched and not as a converted full
    // path.
    EXPECT_EQ(beside, "lib\\a.asm");
    // Relative to the current source folder, inside the project: shortened.
    ASSERT_EQ(Ide_Set_Current_Dir_To_File(prog + "x.asm"), 1);
    std::string inside = "use_inc2/kvx8a01.inc";
    Ide_Path_Relative_To(inside, prog);
    // The shortened path takes its case from the disk.
    EXPECT_EQ(inside, "USE_INC2/KVX8A01.INC");
}

TEST_F(ShellPaths, RelativeToReportsAPathThatCannotBeMadeFull)
{
    std::vector<std::string> shown;
    IDE_SERVICES s;
    s.messageBox = [&](std::string_view, std::string_view text, unsigned type) {
        shown.emplace_back(text);
        // The type also carries button flags, so only the icon bits are compared.
        EXPECT_EQ(type & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
        return IDOK;
    };
    Ide_Install_Services(s);
    // A name of 304 characters is over the 255-byte limit of common Linux file systems, so the
    // path cannot be resolved.
    std::string tooLong = prog + std::string(300, 'a') + ".asm";
    // The helper changes its argument in place, so the original is kept for comparison.
    const std::string given = tooLong;
    Ide_Path_Relative_To(tooLong, prog);
    EXPECT_EQ(tooLong, given);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], given + " not found in the path");
    // The message box refers to the local shown, and TearDown does not remove services, so it has
    // to go before the test returns.
    Ide_Reset_Services();
}

TEST_F(ShellPaths, CurrentDirIsRecordedNotChanged)
{
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    EXPECT_EQ(Ide_Set_Current_Dir_To_File(prog + "use_inc2\\KVX8A01.INC"), 1);
    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    // The bare name is looked up in the recorded folder, without regard to case, although the
    // working directory of the process has not moved.
    EXPECT_EQ(Ide_File_Exists("kvx8a01.inc"), 1);
    // A folder that does not exist is refused with 0.
    EXPECT_EQ(Ide_Set_Current_Dir_To_File(root + "/missing/x.asm"), 0);
}

TEST_F(ShellPaths, FilesAndFolders)
{
    EXPECT_EQ(Ide_File_Exists(prog + "errinfo.msg"), 1);
    EXPECT_EQ(Ide_File_Exists(prog + "absent.msg"), 0);
    std::string made;
    // Here 0 means success, whereas Ide_File_Exists answers 1 for yes.
    EXPECT_EQ(Ide_Make_Subfolder(prog + "main.asm", "OBJ", &made), 0);
    EXPECT_EQ(made, prog + "OBJ");
    struct stat st;
    EXPECT_EQ(::stat((prog + "OBJ").c_str(), &st), 0);
    // Creates the folder that would hold x.asm, not the file.
    EXPECT_EQ(Ide_Make_Dir_Of(prog + "BACKUP/x.asm"), 0);
    EXPECT_EQ(::stat((prog + "BACKUP").c_str(), &st), 0);
    std::string folder;
    Ide_Folder_Of(prog + "BACKUP/x.asm", folder);
    // The folder comes back without a closing separator.
    EXPECT_EQ(folder, prog + "BACKUP");
}

// A folder or a FIFO of a file's name is no file: the look-ups answer at once that there is
// none, without waiting for a writer of the FIFO.
class NotAFileLookups : public ShellPaths,
                        public testing::WithParamInterface<kvxtest::NotAFile> {};

TEST_P(NotAFileLookups, FindNoFile)
{
    // A fatal failure inside the helper only leaves the helper; this wrapper makes it end the test
    // too.
    ASSERT_NO_FATAL_FAILURE(kvxtest::makeNotAFile(prog + "SPC_REQ/X.INC", GetParam()));
    const std::string target = prog + "SPC_REQ/X.INC";
    EXPECT_EQ(kvxtest::readWithoutWaiting(target, [&] { return Ide_File_Exists(target); }), 0);
    EXPECT_FALSE(kvxtest::readWithoutWaiting(target, [] {
        return Ide_Program_Subpath_If_Exists("SPC_REQ/X.INC").has_value();
    }));
}

INSTANTIATE_TEST_SUITE_P(Shell, NotAFileLookups,
                         testing::Values(kvxtest::NotAFile::Folder, kvxtest::NotAFile::Fifo),
                         [](const auto& info) { return kvxtest::notAFileName(info.param); });

TEST_F(ShellPaths, NotOlder)
{
    std::string older = prog + "a.asm", newer = prog + "a.lib";
    std::ofstream(older) << "a";
    std::ofstream(newer) << "b";
    // Sets access and modification time to 1000 seconds after the epoch, so the order does not
    // rest on how finely the file system stamps two quick writes.
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, older.c_str(), times, 0);
    EXPECT_EQ(Ide_File_Not_Older(newer, older), 1);
    EXPECT_EQ(Ide_File_Not_Older(older, newer), 0);
    // Equal times count as not older.
    EXPECT_EQ(Ide_File_Not_Older(older, older), 1);
    // A missing first file also answers 1, so the result does not prove that the file exists.
    EXPECT_EQ(Ide_File_Not_Older(prog + "missing", older), 1);
}

TEST_F(ShellPaths, UnknownProgramFolderIsReported)
{
    std::vector<std::string> shown;
    IDE_SERVICES s;
    s.messageBox = [&](std::string_view, std::string_view text, unsigned) {
        shown.emplace_back(text);
        return IDOK;
    };
    Ide_Install_Services(s);
    // An empty folder stands for an unknown one; TearDown restores the saved value.
    kvx::setProgramFolder("");
    Ide_Find_Program_Folder();
    EXPECT_EQ(g_BaseFolder, "");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Can't find KVXASM.EXE path, please contact Tarvo for HELP !!!");
    // Removes the message box while the local shown it refers to still exists.
    Ide_Reset_Services();
}

} // namespace
