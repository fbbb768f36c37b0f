// The program's command line: "kvxasm -a FILE.ASM" assembles without a window, writes the error
// log and the listing beside the source, and ends with status 0 or 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class CommandLine : public ::testing::Test {
protected:

    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string slurp(const std::string& name)
    {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    int run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{std::string(KVX_BIN_DIR) + "/kvxasm"};
        argv.insert(argv.end(), args.begin(), args.end());
        kvx::ProcessOptions options;
        options.stderrPath = dir_ + "/stderr.txt";
        options.workingFolder = dir_;
        return kvx::runProgram(argv, options);
    }

    kvxtest::TempFolder folder_{"cmdline"};
    std::string dir_ = folder_.path().string();
};

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(CommandLine, CleanSourceSucceedsWithLogAndListing)
{
    write("MAIN.ASM", "CHIP KVX8A01\r\nstart:\r\nCOUNT = 3\r\nCOUNT = 4\r\nloop:\r\n JMP 8\r\n");
    EXPECT_EQ(run({"-a", "MAIN.ASM"}), 0);
    EXPECT_TRUE(endsWith(slurp("MAIN.ERR"), "\r\nSuccess")) << slurp("MAIN.ERR");
    EXPECT_EQ(slurp("MAIN.LST"),
              "     1  000000             CHIP KVX8A01\r\n"
              "     2  000000             start:\r\n"
              "     3  E 00000003         COUNT = 3\r\n"
              "     4  E 00000004         COUNT = 4\r\n"
              "     5  000000             loop:\r\n"
              "     6  000000   8008(2)   JMP 8\r\n");
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.LS0"));
}

TEST_F(CommandLine, ErrorsFailTheBuildAndReachLogAndStandardError)
{
    write("Prog.asm", "CHIP KVX8A01\r\nlab:\r\nVALUE = 1\r\nwhat now\r\nlab:\r\n");
    EXPECT_EQ(run({"/A", "Prog.asm"}), 1);
    const std::string log = slurp("Prog.ERR");
    EXPECT_EQ(log.rfind("Prog.asm(4) : error : Unknown Command !!!\r\n"
                        "Prog.asm(5) : error : The Symbol 'lab' has been defined\r\n"
                        "Prog.asm(2) : error :          see declaration of 'lab'\r\n",
                        0),
              0u)
        << log;
    EXPECT_EQ(log.find("Success"), std::string::npos);
    const std::string err = slurp("stderr.txt");
    EXPECT_NE(err.find("Prog.asm(4) : error : Unknown Command !!!"), std::string::npos);
}

// The command-line build never loads the user-interface libraries: they are the windows'
// library's, loaded only when a window opens. The loader's own report lists what it loads.
TEST_F(CommandLine, BuildWithoutWindowLoadsNoUserInterfaceLibrary)
{
    write("MAIN.ASM", "CHIP KVX8A01\r\n JMP 8\r\n");
    ::setenv("LD_DEBUG", "libs", 1);
    const int status = run({"-a", "MAIN.ASM"});
    ::unsetenv("LD_DEBUG");
    EXPECT_EQ(status, 0);
    const std::string err = slurp("stderr.txt");
    ASSERT_NE(err.find("libstdc++"), std::string::npos) << "no loader report:\n" << err;
    EXPECT_EQ(err.find("libQt6"), std::string::npos) << err;
    EXPECT_EQ(err.find("kvxasm_ui"), std::string::npos) << err;
}

// Without its windows' library the program says so and ends, where it would open a window.
TEST_F(CommandLine, MissingWindowLibraryIsReported)
{
    const std::string program = dir_ + "/kvxasm";
    fs::copy_file(std::string(KVX_BIN_DIR) + "/kvxasm", program);
    kvx::ProcessOptions options;
    options.stderrPath = dir_ + "/stderr.txt";
    options.workingFolder = dir_;
    // A display is named, so that the program goes as far as loading its windows.
    EXPECT_EQ(kvx::runProgram({"env", "-u", "QT_QPA_PLATFORM", "DISPLAY=:0", program}, options),
              1);
    EXPECT_NE(slurp("stderr.txt").find("kvxasm: cannot load the user interface: "),
              std::string::npos)
        << slurp("stderr.txt");
}

// Without a display every start that would open the window (no file, an option without a file,
// options the program does not know, a file without an option) says what the command line takes
// and ends with status 1, where the window nobody can see would wait for ever.
TEST_F(CommandLine, WindowedStartWithoutDisplayPrintsUsage)
{
    write("MAIN.ASM", "CHIP KVX8A01\r\n");
    const std::vector<std::string> noDisplay{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
    const std::vector<std::vector<std::string>> starts{
        {}, {"-a"}, {"/r"}, {"-z"}, {"--a"}, {"-"}, {"MAIN.ASM"}, {"-z", "MAIN.ASM"}};
    for (const char* platform : {"QT_QPA_PLATFORM=offscreen", "QT_QPA_PLATFORM=xcb"}) {
        for (const std::vector<std::string>& args : starts) {
            std::vector<std::string> argv = noDisplay;
            argv.push_back(platform);
            argv.push_back(std::string(KVX_BIN_DIR) + "/kvxasm");
            argv.insert(argv.end(), args.begin(), args.end());
            std::string shown = platform;
            for (const std::string& arg : args)
                shown += " " + arg;
            kvx::ProcessOptions options;
            options.stderrPath = dir_ + "/stderr.txt";
            options.workingFolder = dir_;
            kvx::Process child;
            ASSERT_TRUE(child.start(argv, options)) << shown;
            if (!child.wait(std::chrono::seconds(10))) {
                child.kill();
                ADD_FAILURE() << shown << ": still running";
                continue;
            }
            EXPECT_EQ(child.exitCode(), 1) << shown;
            const std::string err = slurp("stderr.txt");
            EXPECT_NE(err.find("kvxasm -a FILE.ASM"), std::string::npos) << shown << ": " << err;
            EXPECT_NE(err.find("kvxasm -r FILE.ASM"), std::string::npos) << shown << ": " << err;
        }
    }
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.ERR"));
}

TEST_F(CommandLine, UnreadableFileIsRefused)
{
    EXPECT_EQ(run({"-a", "NOPE.ASM"}), 1);
    EXPECT_NE(slurp("stderr.txt").find("Failed to open file (NOPE.ASM)."), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ + "/NOPE.ERR"));
}

TEST_F(CommandLine, OtherExtensionIsRefused)
{
    write("NOTES.TXT", "start:\n");
    EXPECT_EQ(run({"-a", "NOTES.TXT"}), 1);
    EXPECT_NE(slurp("stderr.txt").find("The filename can't be accessed !!!"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ + "/NOTES.ERR"));
}

}  // namespace
