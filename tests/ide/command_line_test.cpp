// The command line: which arguments are the file and the option, the refusals of "-a", and the
// exit status of the real program for a good and a bad source.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "ide/settings.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using kvxtest::slurp;

struct ArgsCase {
    const char* label;
    std::vector<std::string> args;
    // Index into args, or -1 when no argument is a file.
    int fileIndex;
    // The option letter in lower case, or 0 when there is none.
    char option;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgsCase. A failure then prints the label instead of the raw bytes.
void PrintTo(const ArgsCase& c, std::ostream* os)
{
    *os << c.label;
}

// An option is one letter after "-" or "/", in either case, and counts only when a file is named
// too: "-a" alone gives -1 and 0. Longer words such as "-ab" are neither option nor file, yet
// "/home/me/MAIN.ASM" is a file despite its slash. In "-r", "-a", "MAIN.ASM" the first option
// wins, giving index 2 and 'r'.
const ArgsCase kArgsCases[] = {
    {"DashA", {"-a", "MAIN.ASM"}, 1, 'a'},
    {"SlashUpperA", {"/A", "MAIN.ASM"}, 1, 'a'},
    {"DashUpperA", {"-A", "MAIN.ASM"}, 1, 'a'},
    {"OptionAfterFile", {"MAIN.ASM", "/a"}, 0, 'a'},
    {"LongerWordIsNoOption", {"-ab", "MAIN.ASM"}, 1, 0},
    {"AllIsNoOption", {"-all", "MAIN.ASM"}, 1, 0},
    {"OptionWithoutFile", {"-a"}, -1, 0},
    {"FirstOptionDecides", {"-r", "-a", "MAIN.ASM"}, 2, 'r'},
    {"AbsolutePathIsAFile", {"-a", "/home/me/MAIN.ASM"}, 1, 'a'},
    {"Nothing", {}, -1, 0},
};

class CommandLineArgsTest : public ::testing::TestWithParam<ArgsCase> {
};

TEST_P(CommandLineArgsTest, FileAndOption)
{
    const ArgsCase& c = GetParam();
    EXPECT_EQ(kvx::commandLineFileIndex(c.args), c.fileIndex);
    EXPECT_EQ(kvx::commandLineOption(c.args), c.option);
}

// The labels become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineArgsTest, ::testing::ValuesIn(kArgsCases),
                         [](const auto& info) { return std::string(info.param.label); });

class CommandLineTest : public ::testing::Test {
protected:
    // runCommandLine works on globals of this process, which outlive a test. Without a reset, a
    // g_BatchMode left at 1 by the batch test would fail the refusals that expect 0.
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetChipParams();
        Ide_Reset_Shell_Globals();
        kvx::resetBuildDriver();
        kvx::resetCommandLine();
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            boxes_.emplace_back(text);
            return Ide_Default_Button(type);
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
    }

    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = dir_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs the built program on its own, as the user would.
    int runProgram(const std::vector<std::string>& args)
    {
        const std::string program = std::string(KVX_BIN_DIR) + "/kvxasm";
        // -2 marks a program that is not built; the caller turns it into a skip instead of a
        // failure.
        if (!fs::exists(program))
            return -2;
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        kvx::ProcessOptions options;
        // The program's messages go to a file, where the test can search them after the run.
        options.stderrPath = dir_ + "/stderr.txt";
        options.workingFolder = dir_;
        return kvx::runProgram(argv, options);
    }

    std::vector<std::string> boxes_;
    kvxtest::TempFolder folder_{"cmd"};
    // Initialised from folder_, so it has to be declared after it.
    std::string dir_ = folder_.path().string();
};

// A status in the result means that the program should end with it; an empty result means a normal
// start. The refusal comes before batch mode is entered, so g_BatchMode stays 0.
TEST_F(CommandLineTest, UnreadableFileIsRefusedBeforeAnything)
{
    const std::optional<int> status = kvx::runCommandLine({"-a", dir_ + "/NOPE.ASM"});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Failed to open file (" + dir_ + "/NOPE.ASM).");
    EXPECT_EQ(g_BatchMode, 0);
}

// The name has the right extension, so the refusal rests on its being a folder. Opening a folder
// for reading can succeed on POSIX systems, so a successful open alone would not tell the two
// apart.
TEST_F(CommandLineTest, FolderIsRefusedAsUnreadable)
{
    fs::create_directory(dir_ + "/SRC.ASM");
    const std::optional<int> status = kvx::runCommandLine({"-a", dir_ + "/SRC.ASM"});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Failed to open file (" + dir_ + "/SRC.ASM).");
    EXPECT_EQ(g_BatchMode, 0);
}

TEST_F(CommandLineTest, FifoIsRefusedWithoutWaitingForAWriter)
{
    const std::string fifo = dir_ + "/PIPE.ASM";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening a FIFO for reading blocks until a writer comes, so the call runs on a thread of its
    // own and a hang shows up as a time-out.
    auto status = std::async(std::launch::async, [&fifo] { return kvx::runCommandLine({"-a", fifo}); });
    const bool done = status.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(done) << "the command line waits for a writer of the FIFO";
    // If the call does hang, a writer opened here lets it go on; otherwise get would wait for
    // ever. With O_NONBLOCK the open fails at once while nobody reads, so it is tried again every
    // 50 ms. A call that has already finished skips the loop.
    while (status.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    const std::optional<int> result = status.get();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 1);
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_[0], "Failed to open file (" + fifo + ").");
}

// A working folder deeper than the longest path the system names: a relative name must not be
// taken for one in the root folder, and the user is told to name the file in full.
class DeepWorkingFolder : public CommandLineTest, public ::testing::WithParamInterface<char> {
protected:
    void SetUp() override
    {
        CommandLineTest::SetUp();
        // A descriptor leads back to the starting folder whatever the depth, with no path needed.
        back_ = ::open(".", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(back_, 0);
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
        const std::string part(200, 'd');
        // 24 levels of 200 letters and a slash make 4824 characters, more than the 4096 of Linux's
        // PATH_MAX. No single path could name the last folder, so the levels are made and entered
        // one at a time.
        for (int i = 0; i < 24; ++i) {
            ASSERT_EQ(::mkdir(part.c_str(), 0755), 0);
            ASSERT_EQ(::chdir(part.c_str()), 0);
            // Counts the levels really entered, since TearDown also runs after a SetUp that failed
            // half-way.
            ++depth_;
        }
        std::ofstream("G.ASM", std::ios::binary) << "CHIP KVX8A01\r\n";
    }
    void TearDown() override
    {
        ::unlink("G.ASM");
        // rmdir takes only an empty folder, so G.ASM goes first and then the levels from the
        // innermost outwards, each removed by its short name from its parent.
        const std::string part(200, 'd');
        for (; depth_ > 0; --depth_) {
            (void)::chdir("..");
            ::rmdir(part.c_str());
        }
        (void)::fchdir(back_);
        ::close(back_);
        CommandLineTest::TearDown();
    }
    int back_ = -1;
    int depth_ = 0;
};

TEST_P(DeepWorkingFolder, RelativeNameIsRefusedWithTheReason)
{
    // An empty problem text means that the folder could be named, which leaves nothing to refuse.
    if (kvx::workingFolderProblem().empty())
        GTEST_SKIP() << "this system names a working folder of any depth";
    const std::vector<std::string> args{std::string("-") + GetParam(), "G.ASM"};
    // The two options enter through different functions and must refuse alike. An empty result
    // becomes -1, so a normal start fails the check for 1.
    const int status = GetParam() == 'a' ? kvx::runCommandLine(args).value_or(-1)
                                         : kvx::commandLineRunBuild(args);
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_[0], "The working folder cannot be read (" + kvx::workingFolderProblem() +
                             "): name the file with its full path.");
    // A listing here would mean that the relative name had been resolved against the root folder.
    EXPECT_FALSE(fs::exists("/G.LST"));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, DeepWorkingFolder, ::testing::Values('a', 'r'),
                         [](const auto& info) { return std::string(1, info.param); });

TEST_F(CommandLineTest, OtherExtensionIsRefused)
{
    // The file exists and holds valid source, so its extension is the one ground for refusal. The
    // absent NOTES.ERR shows that no build began.
    const std::string notes = write("NOTES.TXT", "CHIP KVX8A01\r\n");
    const std::optional<int> status = kvx::runCommandLine({"-a", notes});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "The filename can't be accessed !!!");
    EXPECT_FALSE(fs::exists(dir_ + "/NOTES.ERR"));
}

TEST_F(CommandLineTest, BatchModeTurnsTheChipDialogsOffAndForcesTheLog)
{
    // The lower-case extension is accepted as well, and the log takes its base name: main.ERR.
    const std::string main = write("main.asm", "CHIP KVX8A01\r\n NOP\r\n");
    const std::optional<int> status = kvx::runCommandLine({"/a", main});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(g_BatchMode, 1);
    EXPECT_EQ(g_CommandLineBuild, 1);
    EXPECT_EQ(g_InteractiveChipSelect, 0);
    EXPECT_EQ(g_ErrLogOption, 1);
    EXPECT_EQ(g_MainPath, main);
    EXPECT_TRUE(fs::exists(dir_ + "/main.ERR"));
}

TEST_F(CommandLineTest, UnreadableChipDatabaseEndsTheProgram)
{
    const std::string saved = kvx::programFolder();
    fs::create_directory(dir_ + "/prog");
    std::ofstream(dir_ + "/prog/KVXASM.DEF", std::ios::binary) << "not a database";
    kvx::setProgramFolder(dir_ + "/prog/");
    const std::string main = write("MAIN.ASM", "CHIP KVX8A01\r\n NOP\r\n");
    const std::optional<int> status = kvx::runCommandLine({"-a", main});
    // Restored before the first ASSERT, because a failing one leaves the test at once and the
    // tests that follow would run with the broken program folder.
    kvx::setProgramFolder(saved);
    Ide_Reset_Paths();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "The version are not equal, please contact Tarvo for HELP !!!");
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.ERR"));
    // The shipped database again, for the tests that follow.
    EXPECT_EQ(Ide_Load_Settings(), 1);
}

TEST_F(CommandLineTest, WithoutTheOptionTheProgramStartsNormally)
{
    const std::string main = write("MAIN.ASM", "CHIP KVX8A01\r\n");
    EXPECT_FALSE(kvx::runCommandLine({main}).has_value());
    // "-ab" is not an option, so the file beside it is not built and the start is a normal one.
    EXPECT_FALSE(kvx::runCommandLine({"-ab", main}).has_value());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(CommandLineTest, ProgramExitStatusFollowsTheBuild)
{
    write("GOOD.ASM", "CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\nstart:\r\n MOV A,#1\r\n JMP start\r\n");
    // The undefined name stands on the fourth line, after CHIP, JMP 8 and ORG 8, which gives the
    // (4) in the message expected below.
    write("BAD.ASM", "CHIP KVX8A01\r\n JMP 8\r\n ORG 8\r\n JMP nowhere\r\n");
    // The bare file names work because runProgram makes the test's folder the working folder.
    const int good = runProgram({"-a", "GOOD.ASM"});
    if (good == -2)
        GTEST_SKIP() << "kvxasm is not built";
    EXPECT_EQ(good, 0);
    EXPECT_TRUE(fs::exists(dir_ + "/GOOD.BIN"));
    EXPECT_NE(slurp(dir_ + "/GOOD.ERR").find("\r\nSuccess"), std::string::npos);

    EXPECT_EQ(runProgram({"-A", "BAD.ASM"}), 1);
    EXPECT_NE(slurp(dir_ + "/stderr.txt").find("BAD.ASM(4) : error : \"nowhere\" is Undefine !!!"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ + "/BAD.BIN"));
}

}  // namespace
