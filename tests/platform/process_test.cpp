// Process start: arguments reach the child literally; the one shell call; waits and time-outs.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace {

// Starts real child processes and judges them by the code they return and by what they wrote. A
// test points stdoutPath of its ProcessOptions at out, runs the child to its end, and output()
// then reads that file back whole. SetUp only forms the path inside the test's temporary folder,
// so output() yields an empty string until a run has written the file.
class ProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        out = folder + "/out.txt";
    }
    std::string output() const
    {
        std::ifstream in(out);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Must stay above folder, whose initializer reads it: members are initialized in declaration
    // order.
    kvxtest::TempFolder temp_{"proc"};
    std::string folder = temp_.path().string();
    std::string out;
};

TEST_F(ProcessTest, ArgumentsWithBlanksAndShellCharactersArriveLiterally)
{
    kvx::ProcessOptions options;
    options.stdoutPath = out;
    const std::vector<std::string> args = {"a b",  "$(touch " + folder + "/pwned)", "; ls",
                                           "*",    "'q' \"d\"", "|&>x",
                                           "`id`", ""};
    // printf reuses its format for each remaining argument, so every argument gives one bracketed
    // line and the empty last one gives "[]".
    std::vector<std::string> argv = {"printf", "[%s]\\n"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(kvx::runProgram(argv, options), 0);
    std::string expected;
    for (const std::string& a : args)
        expected += "[" + a + "]\n";
    EXPECT_EQ(output(), expected);
    struct stat st;
    // Had a shell expanded the second argument, its touch would have created this file.
    EXPECT_NE(::stat((folder + "/pwned").c_str(), &st), 0);
    EXPECT_NE(::stat((folder + "/x").c_str(), &st), 0);
}

TEST_F(ProcessTest, ExitCodeAndWorkingFolder)
{
    kvx::ProcessOptions options;
    options.stdoutPath = out;
    options.workingFolder = folder;
    EXPECT_EQ(kvx::runProgram({"/bin/pwd"}, options), 0);
    // pwd prints the resolved path, so a temporary folder behind a symbolic link must be resolved
    // before comparing.
    char real[4096];
    ASSERT_NE(::realpath(folder.c_str(), real), nullptr);
    EXPECT_EQ(output(), std::string(real) + "\n");
    EXPECT_EQ(kvx::runProgram({"/bin/sh", "-c", "exit 7"}), 7);
}

TEST_F(ProcessTest, MissingProgramFailsToStart)
{
    kvx::Process p;
    EXPECT_FALSE(p.start({folder + "/no-such-program"}));
    EXPECT_FALSE(p.lastError().empty());
    // -1 lies outside the 0 to 255 of real exit codes.
    EXPECT_EQ(kvx::runProgram({folder + "/no-such-program"}), -1);
}

TEST_F(ProcessTest, ShellCommandLineIsInterpreted)
{
    kvx::ProcessOptions options;
    options.stdoutPath = out;
    EXPECT_EQ(kvx::runShellCommand("echo $((1+2)); exit 3", options), 3);
    EXPECT_EQ(output(), "3\n");
}

TEST_F(ProcessTest, WaitTimesOutThenKill)
{
    kvx::Process p;
    ASSERT_TRUE(p.start({"sleep", "10"}));
    EXPECT_FALSE(p.wait(std::chrono::milliseconds(50)));
    EXPECT_TRUE(p.running());
    p.kill();
    EXPECT_FALSE(p.running());
    // Death by a signal reads as 128 plus its number; SIGKILL is 9, giving 137.
    EXPECT_EQ(p.exitCode(), 128 + 9);
}

TEST_F(ProcessTest, FindProgramWithoutRegardToCaseOrExtension)
{
    std::string tool = folder + "/CodWiz.Exe";
    std::ofstream(tool) << "#!/bin/sh\n";
    ::chmod(tool.c_str(), 0755);
    // The result carries the spelling on disk, not the one asked for.
    EXPECT_EQ(kvx::findProgram(folder, "CODWIZ"), tool);
    std::string plain = folder + "/notexec";
    std::ofstream(plain) << "x";
    EXPECT_EQ(kvx::findProgram(folder, "notexec"), "");
    EXPECT_EQ(kvx::findProgram(folder, "absent"), "");
}

} // namespace
