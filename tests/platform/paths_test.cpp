// Path resolver: separators, letter case, "$:" names, the current source folder, listings.
#include "platform/paths.h"
#include "platform/settings_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace {

// Builds a small tree with mixed letter case and points the program folder at its prog folder. The
// program folder and the current folder are shared by the whole process, so both are put back
// after each test.
class ResolverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir((root + "/Sub").c_str(), 0777);
        ::mkdir((root + "/Sub/Deep").c_str(), 0777);
        ::mkdir((root + "/prog").c_str(), 0777);
        ::mkdir((root + "/prog/USE_INC2").c_str(), 0777);
        touch(root + "/Sub/File.ASM");
        touch(root + "/Sub/Deep/Inc.H");
        touch(root + "/prog/USE_INC2/KVX8A01.INC");
        // Must be read before the next line replaces it.
        savedProgram = kvx::programFolder();
        kvx::setProgramFolder(root + "/prog");
        kvx::clearCurrentFolder();
    }
    void TearDown() override
    {
        // ComesFromTheExecutable, which does not use this fixture, needs the real program folder
        // back.
        kvx::setProgramFolder(savedProgram);
        kvx::clearCurrentFolder();
    }
    // The stream is a temporary, so the file is written and closed when the statement ends. An
    // existing file is cut to this one byte.
    static void touch(const std::string& path) { std::ofstream(path).put('x'); }

    kvxtest::TempFolder temp_{"paths"};
    // Initialised from temp_, so it has to be declared after it.
    std::string root = temp_.path().string();
    std::string savedProgram;
};

struct ResolveCase {
    const char* name;
    const char* input;      // relative to the fixture folder unless it starts with '$' or '/'
    // Begins with "/" because it is appended directly to root.
    const char* expected;   // relative to the fixture folder
};

// Parts that exist take their spelling from the disk. From the first missing part on, the name
// stays as written apart from its separators: sub\OBJ\file.lib gives /Sub/OBJ/file.lib.
const ResolveCase kResolveCases[] = {
    {"ExactName", "Sub/File.ASM", "/Sub/File.ASM"},
    {"Backslashes", "Sub\\File.ASM", "/Sub/File.ASM"},
    {"CaseOfEveryComponent", "sub\\deep\\inc.h", "/Sub/Deep/Inc.H"},
    {"DotAndDotDot", "Sub\\.\\Deep\\..\\file.asm", "/Sub/File.ASM"},
    {"MissingFileKeptAsWritten", "SUB\\New.Lst", "/Sub/New.Lst"},
    {"MissingFolderKeptAsWritten", "sub\\OBJ\\file.lib", "/Sub/OBJ/file.lib"},
    {"ProgramFolderName", "$:use_inc2\\kvx8a01.inc", "/prog/USE_INC2/KVX8A01.INC"},
    {"ProgramFolderNameWithSeparator", "$:\\USE_INC2\\KVX8A01.INC", "/prog/USE_INC2/KVX8A01.INC"},
};

// ResolverTest already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class ResolveCases : public ResolverTest, public testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveCases, Resolves)
{
    const ResolveCase& c = GetParam();
    std::string input = c.input;
    // A "$:" name starts at the program folder set by the fixture and needs no base folder.
    std::string got = input[0] == '$' ? kvx::resolvePath(input) : kvx::resolvePath(input, root);
    EXPECT_EQ(got, root + c.expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, ResolveCases, testing::ValuesIn(kResolveCases),
                         [](const testing::TestParamInfo<ResolveCase>& i) {
                             return i.param.name;
                         });

TEST_F(ResolverTest, AbsoluteWindowsNameWithDrive)
{
    // Gives a name such as C:\tmp\x\SUB\file.asm once the loop has turned the slashes. Resolving
    // it must drop the drive and correct the letter case.
    std::string windows = "C:" + root + "\\SUB\\file.asm";
    for (char& ch : windows)
        if (ch == '/')
            ch = '\\';
    EXPECT_EQ(kvx::resolvePath(windows), root + "/Sub/File.ASM");
    EXPECT_TRUE(kvx::isAbsoluteName(windows));
    EXPECT_FALSE(kvx::isAbsoluteName("sub\\x.asm"));
    EXPECT_TRUE(kvx::isAbsoluteName("$:x.asm"));
}

TEST_F(ResolverTest, RelativeNamesFollowTheCurrentSourceFolder)
{
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    kvx::setCurrentFolder(root + "/Sub");
    EXPECT_EQ(kvx::resolvePath("deep\\INC.h"), root + "/Sub/Deep/Inc.H");
    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    // The current source folder is kept apart from the working directory of the process, which
    // must not move.
    EXPECT_STREQ(before, after);
    kvx::clearCurrentFolder();
    EXPECT_EQ(kvx::currentFolder(), std::string(before) + "/");
}

TEST_F(ResolverTest, FolderListingIsSortedWithoutRegardToCase)
{
    touch(root + "/Sub/b.asm");
    touch(root + "/Sub/A.INC");
    touch(root + "/Sub/c.ASM");
    std::vector<std::string> names;
    for (const kvx::FolderEntry& e : kvx::listFolder(root + "/sub"))
        names.push_back(e.name + (e.isFolder ? "/" : ""));
    // Sorting by bytes would put b.asm and c.ASM after File.ASM. Folders are sorted in among the
    // files, not ahead of them.
    EXPECT_EQ(names, (std::vector<std::string>{"A.INC", "b.asm", "c.ASM", "Deep/", "File.ASM"}));
    names.clear();
    for (const kvx::FolderEntry& e : kvx::listFolder(root + "/Sub", "*.asm"))
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b.asm", "c.ASM", "File.ASM"}));
}

TEST_F(ResolverTest, ALinkIsListedAsWhatItPointsTo)
{
    ASSERT_EQ(::symlink((root + "/Sub/Deep").c_str(), (root + "/Sub/ToDeep").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/Sub/File.ASM").c_str(), (root + "/Sub/ToFile").c_str()), 0);
    // symlink does not check its target, so this makes a link to nothing. It must still be listed,
    // as something other than a folder.
    ASSERT_EQ(::symlink((root + "/Sub/none").c_str(), (root + "/Sub/Broken").c_str()), 0);
    std::vector<std::string> names;
    for (const kvx::FolderEntry& e : kvx::listFolder(root + "/Sub"))
        names.push_back(e.name + (e.isFolder ? "/" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"Broken", "Deep/", "File.ASM", "ToDeep/", "ToFile"}));
}

struct WildCase {
    const char* pattern;
    const char* name;
    bool match;
};

// As in DOS, "*.*" also matches a name without a dot. "K?X*" needs at least three characters, so
// "kv" fails.
const WildCase kWildCases[] = {
    {"*.INC", "kvx8a01.inc", true}, {"*.INC", "kvx8a01.inc2", false}, {"*.*", "README", true},
    {"K?X*", "kvx8", true},         {"K?X*", "kv", false},            {"a*b*c", "aXbYbZc", true},
};

class Wildcards : public testing::TestWithParam<WildCase> {};

TEST_P(Wildcards, Match)
{
    EXPECT_EQ(kvx::wildcardMatch(GetParam().pattern, GetParam().name), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Paths, Wildcards, testing::ValuesIn(kWildCases));

TEST(ProgramFolder, ComesFromTheExecutable)
{
    std::string folder = kvx::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    char self[4096];
    // readlink adds no closing NUL, so the string below is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // rfind with position 0 looks only at the start, so 0 means that the path begins with folder.
    EXPECT_EQ(std::string(self, static_cast<std::size_t>(n)).rfind(folder, 0), 0u);
}

TEST_F(ResolverTest, SettingsBesideAWritableProgramFolder)
{
    EXPECT_EQ(kvx::settingsFilePath("kvxasm.ini"), root + "/prog/kvxasm.ini");
    // Before this, no such file exists and the name comes back as asked for. Now the spelling on
    // disk wins.
    touch(root + "/prog/KVXASM.INI");
    EXPECT_EQ(kvx::settingsFilePath("kvxasm.ini"), root + "/prog/KVXASM.INI");
}

TEST_F(ResolverTest, SettingsInTheUserFolderWhenTheProgramFolderIsMissing)
{
    kvx::setProgramFolder(root + "/absent");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the setenv below may make the pointer from getenv invalid.
    std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    EXPECT_EQ(kvx::settingsFilePath("KVXASM.IN2"), root + "/config/kvxasm/KVXASM.IN2");
    struct stat st;
    // Asking for the path must also have created the folder.
    EXPECT_EQ(::stat((root + "/config/kvxasm").c_str(), &st), 0);
    // A variable that was unset is removed again, not set to an empty string.
    if (saved != nullptr)
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

// Run as an ordinary user (root may write to any folder), so that the program folder is
// read-only for the caller.
TEST_F(ResolverTest, SettingsDefaultsCopiedWhenTheProgramFolderIsReadOnly)
{
    std::ofstream(root + "/prog/KVXASM.INI") << "[INI]\r\nHighClock=3580000\r\n";
    ::chmod((root + "/prog").c_str(), 0555);
    ::chmod(root.c_str(), 0777);
    std::string config = root + "/config";
    std::string expected = config + "/kvxasm/KVXASM.INI";
    // The child can give up root and change its environment without touching the test process. It
    // reports by exit status: 0 for success, 1 for a wrong path or text, 2 if it could not change
    // user.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, since after setuid the process may no longer change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::string path = kvx::settingsFilePath("kvxasm.ini");
        std::ifstream in(path);
        std::string first;
        // getline stops at the LF and keeps the CR, hence the "[INI]\r" below.
        std::getline(in, first);
        ::_exit(path == expected && first == "[INI]\r" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod((root + "/prog").c_str(), 0777);
    // Checked only after the folder is writable again, so a failure here does not leave it
    // read-only.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
