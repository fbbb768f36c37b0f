// "kvxasm -r" end to end without a display: the program is built, run on the simulator and
// ended by its own commands; the exit status and standard error tell how the run ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A program folder of its own (the program, its data files and settings with the simulator
// allowed or not) and a work folder for the sources.
class RunMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = root_ / "bin";
        work_ = root_ / "work";
        fs::create_directories(work_);
        fs::copy(fs::path(KVX_SOURCE_DIR) / "data", program_, fs::copy_options::recursive);
        fs::copy_file(fs::path(KVX_BIN_DIR) / "kvxasm", program_ / "kvxasm");
        allowSimulator(true);
    }

    void allowSimulator(bool yes)
    {
        setting("SIMULATE=NO", yes ? "SIMULATE=YES" : "SIMULATE=NO", "data");
    }

    // Replaces a line of the settings file of the program folder (of the shipped one for
    // "data"), such as "MOVR=Enable" by "MOVR=Disable".
    void setting(const std::string& line, const std::string& replacement,
                 const std::string& from = "")
    {
        const fs::path source = from.empty() ? program_ / "KVXASM.INI"
                                             : fs::path(KVX_SOURCE_DIR) / "data" / "KVXASM.INI";
        std::string ini = slurp(source);
        const std::size_t at = ini.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        ini.replace(at, line.size(), replacement);
        std::ofstream(program_ / "KVXASM.INI", std::ios::binary) << ini;
    }

    fs::path source(const std::string& text)
    {
        const fs::path path = work_ / "main.asm";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    int run(const fs::path& file)
    {
        kvx::ProcessOptions options;
        options.stderrPath = (work_ / "stderr.txt").string();
        options.workingFolder = work_.string();
        return kvx::runProgram({(program_ / "kvxasm").string(), "-r", file.string()}, options);
    }

    // Starts "kvxasm -r" on the file without waiting for it; standard error goes to the file
    // that errors() reads.
    pid_t start(const fs::path& file, const char* option = "-r")
    {
        const std::string program = (program_ / "kvxasm").string();
        const std::string path = file.string();
        const std::string errorPath = (work_ / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(option),
                                   const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Stops a started run with SIGTERM; its exit status, or -1 when it did not exit itself.
    static int stop(pid_t pid)
    {
        kill(pid, SIGTERM);
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    std::string errors() const { return slurp(work_ / "stderr.txt"); }
    std::string log() const { return slurp(work_ / "main.LOG"); }

    kvxtest::TempFolder temp_{"run"};
    fs::path root_ = temp_.path();
    fs::path program_, work_;
};

const char* const kPrologue =
    "CHIP KVX8A01\n"
    "        JMP     start\n"
    "        ORG     8\n"
    "        RETI\n"
    "start:\n";

TEST_F(RunMode, SampleWritesItsResultsAndEndsItself)
{
    fs::copy_file(fs::path(KVX_SOURCE_DIR) / "examples" / "counter" / "main.asm",
                  work_ / "main.asm");
    EXPECT_EQ(run(work_ / "main.asm"), 0) << errors();
    const std::string text = log();
    EXPECT_TRUE(contains(text, "\r\n01, 01, 02, 03, 05, 08, 0D, 15\r\nsum of the first eight: 54\r\n"))
        << text;
    EXPECT_TRUE(contains(errors(), "Can not detect TARvO ICE !\nSwitch to software simulator !!"))
        << errors();
}

TEST_F(RunMode, RerunRequestResetsAndRunsAgain)
{
    // RAM outlives the reset: the program counts its runs there and quits after the third.
    const fs::path file = source(std::string(kPrologue) +
                                 "        MOV     A,#0A5h\n"
                                 "        CMPRS   A,31h\n"
                                 "        JMP     first\n"
                                 "        JMP     again\n"
                                 "first:  B0MOV   31h,A\n"
                                 "        MOV     A,#0\n"
                                 "        B0MOV   30h,A\n"
                                 "again:  INCMS   30h\n"
                                 "        NOP\n"
                                 "        MOV     A,#3\n"
                                 "        CMPRS   A,30h\n"
                                 "        JMP     rerun\n"
                                 "        .LOG    30h\n"
                                 "        .DBG_CMD QUIT_ASM\n"
                                 "rerun:  .DBG_CMD RST_RUN\n");
    EXPECT_EQ(run(file), 0) << errors();
    const std::string text = log();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "03") << text;
}

TEST_F(RunMode, RebuildRequestBuildsAndRunsTheProgramAgain)
{
    // Every run asks for a rebuild: each build inside the session is a build like the first,
    // and the rebuilt program runs again, until the run is stopped.
    const fs::path file = source(std::string(kPrologue) + "        .DBG_CMD ASM_RUN\n");
    const pid_t pid = start(file);
    ASSERT_NE(pid, 0);
    const auto builds = [this] {
        const std::string text = errors();
        int n = 0;
        for (std::size_t at = text.find("Compile ..."); at != std::string::npos;
             at = text.find("Compile ...", at + 1))
            ++n;
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int ended = 0;
    pid_t gone = 0;
    while (builds() < 3 && (gone = waitpid(pid, &ended, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int status = gone == pid ? (WIFEXITED(ended) ? WEXITSTATUS(ended) : -1) : stop(pid);
    EXPECT_GE(builds(), 3) << errors();
    EXPECT_EQ(status, 128 + SIGTERM) << "the run ended by itself:\n" << errors();
    EXPECT_FALSE(contains(errors(), "Unknown Command")) << errors();
    EXPECT_FALSE(contains(errors(), "missing CHIP")) << errors();
}

// A break event stops the run as its mode in [WARNING] says.
struct BreakModeCase {
    const char* label;
    const char* line;          // the shipped line that is replaced
    const char* replacement;
    const char* body;          // the program after the prologue, ending itself when not stopped
    int status;
};

void PrintTo(const BreakModeCase& c, std::ostream* os)
{
    *os << c.label;
}

// Two reads of a register the chip does not have, then the end.
const char* const kMissingRegisterReads =
    "        MOV     A,99h\n        MOV     A,99h\n        .DBG_CMD QUIT_ASM\n";
// A table read far past the program.
const char* const kFarTableRead =
    "        B0MOV   85h,#0Fh\n        B0MOV   84h,#0FFh\n        MOVC\n"
    "        .DBG_CMD QUIT_ASM\n";

const BreakModeCase kBreakModeCases[] = {
    {"MovrEnableStops", "MOVR=Enable", "MOVR=Enable", kMissingRegisterReads, 1},
    {"MovrDisableRunsOn", "MOVR=Enable", "MOVR=Disable", kMissingRegisterReads, 0},
    {"MovrOnceStopsTheFirstTime", "MOVR=Enable", "MOVR=Once", kMissingRegisterReads, 1},
    {"MovrWarningRunsOn", "MOVR=Enable", "MOVR=Warning", kMissingRegisterReads, 0},
    {"MovcEnableStops", "MOVC=Enable", "MOVC=Enable", kFarTableRead, 1},
    {"MovcDisableRunsOn", "MOVC=Enable", "MOVC=Disable", kFarTableRead, 0},
};

class BreakModes : public RunMode, public ::testing::WithParamInterface<BreakModeCase> {};

TEST_P(BreakModes, RunStopsOnlyWhereTheModeSays)
{
    const BreakModeCase& c = GetParam();
    setting(c.line, c.replacement);
    EXPECT_EQ(run(source(std::string(kPrologue) + c.body)), c.status) << errors();
    EXPECT_EQ(contains(errors(), "the run stopped on a simulator warning"), c.status == 1)
        << errors();
}

INSTANTIATE_TEST_SUITE_P(Modes, BreakModes, ::testing::ValuesIn(kBreakModeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RunMode, BreakStopsTheRunWithStatus1)
{
    const fs::path file = source(std::string(kPrologue) +
                                 "        NOP\n        .DBG_CMD BREAK\nspin:   JMP     spin\n");
    EXPECT_EQ(run(file), 1);
    EXPECT_TRUE(contains(errors(), "the run stopped on a break")) << errors();
}

TEST_F(RunMode, SimulatorErrorIsReportedWithStatus1)
{
    std::string text = kPrologue;
    for (int i = 0; i < 9; ++i)
        text += "c" + std::to_string(i) + ":     CALL    c" + std::to_string(i + 1) + "\n";
    text += "c9:     JMP     c9\n";
    EXPECT_EQ(run(source(text)), 1);
    EXPECT_TRUE(contains(errors(), "Stack Over Range !!!")) << errors();
    EXPECT_TRUE(contains(errors(), "the run stopped on a simulator error")) << errors();
}

TEST_F(RunMode, FailedBuildRunsNothing)
{
    EXPECT_EQ(run(source(std::string(kPrologue) + "        NOSUCH  A\n")), 1);
    EXPECT_FALSE(contains(errors(), "TARvO")) << errors();
}

TEST_F(RunMode, WithoutTheSimulatorNoSessionOpens)
{
    allowSimulator(false);
    EXPECT_EQ(run(source(std::string(kPrologue) + "        .DBG_CMD QUIT_ASM\n")), 1);
    EXPECT_TRUE(contains(errors(), "Can not connect to TARvO ICE !!\nYou can set \"SIMULATE=YES\""
                                   " in KVXASM.INI\nto enable software simulator !!"))
        << errors();
}

TEST_F(RunMode, FileThatIsNoSourceIsRefused)
{
    const fs::path file = work_ / "notes.txt";
    std::ofstream(file) << "text";
    EXPECT_EQ(run(file), 1);
    EXPECT_TRUE(contains(errors(), "The filename can't be accessed !!!")) << errors();
}

TEST_F(RunMode, TerminationEndsANeverEndingProgramWithItsLogWhole)
{
    const fs::path file = source(std::string(kPrologue) +
                                 "loop:   INCMS   20h\n"
                                 "        NOP\n"
                                 "        .LOG    20h, 20h, 20h, 20h\n"
                                 "        JMP     loop\n");
    const pid_t pid = start(file);
    ASSERT_NE(pid, 0);
    // Wait until the log shows the program running, then stop it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (log().size() < 4096 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(log().size(), 4096u) << errors();
    EXPECT_EQ(stop(pid), 128 + SIGTERM) << "ended by the signal instead of cleanly";
    const std::string text = log();
    // Every dump line is complete: the last one holds all four values.
    const std::string tail = text.substr(text.rfind('\n') + 1);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), ','), 3) << tail;
    EXPECT_EQ(tail.size(), std::string("00, 00, 00, 00").size()) << tail;
}

// A signal ends the program in its build as well: a build that would go on for hours stops at
// its next statement, writes no image and leaves no temporary file, and the program ends with
// 128 + the signal number.
struct BuildSignalCase {
    const char* label;
    const char* option;
    int signal;
};

const BuildSignalCase kBuildSignals[] = {
    {"BuildInterrupted", "-a", SIGINT},
    {"BuildTerminated", "-a", SIGTERM},
    {"RunBuildInterrupted", "-r", SIGINT},
    {"RunBuildTerminated", "-r", SIGTERM},
};

class BuildSignals : public RunMode, public ::testing::WithParamInterface<BuildSignalCase> {};

TEST_P(BuildSignals, EndTheBuildAtOnce)
{
    const BuildSignalCase& c = GetParam();
    // The statements repeat before the CHIP statement: a cancelled build says only that.
    const fs::path file = source(std::string("        REPEAT  7FFFFFFFh\n"
                                             "        IF      0\n"
                                             "        ENDIF\n"
                                             "        ENDM\n") +
                                 kPrologue + "        .DBG_CMD QUIT_ASM\n");
    const pid_t pid = start(file, c.option);
    ASSERT_NE(pid, 0);
    // Once the program catches the signal (its status says so), and a moment later, when the
    // statements repeat.
    const auto caught = [pid, &c] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (c.signal - 1) & 1) != 0;
        return false;
    };
    const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!caught() && std::chrono::steady_clock::now() < ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, c.signal);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the build goes on after the signal\n" << errors();
    }
    ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of ending cleanly";
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << errors();
    EXPECT_TRUE(contains(errors(), "Tool execution canceled by user.")) << errors();
    EXPECT_FALSE(contains(errors(), "missing CHIP")) << errors();
    EXPECT_FALSE(fs::exists(work_ / "main.BIN"));
    for (const fs::directory_entry& e : fs::directory_iterator(work_))
        EXPECT_EQ(e.path().filename().string().find(".kvxtmp"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(RunMode, BuildSignals, ::testing::ValuesIn(kBuildSignals),
                         [](const auto& info) { return std::string(info.param.label); });

// What stands where the run reads or writes a file may be no regular file: a folder, a FIFO
// that nobody writes or reads, or a link to a device that never ends. The run refuses it and
// ends as it would without the file, neither waiting for ever nor reading without end, and
// never aborts.
struct OddInputCase {
    const char* label;
    const char* name;      // the entry in the work folder
    const char* kind;      // "folder", "fifo" or the device a link points to
    int status;            // how the run ends
};

const OddInputCase kOddInputs[] = {
    {"LogIsAFolder", "main.LOG", "folder", 0},
    {"LogIsAFifo", "main.LOG", "fifo", 0},
    {"LogLinkedToAFullDevice", "main.LOG", "/dev/full", 0},
    {"LogLinkedToAnEndlessDevice", "main.LOG", "/dev/zero", 0},
    {"StimulusIsAFifo", "main.PIN", "fifo", 0},
    {"StimulusIsAFolder", "main.PIN", "folder", 0},
    {"SourceIsAFifo", "pipe.asm", "fifo", 1},
};

class OddInputs : public RunMode, public ::testing::WithParamInterface<OddInputCase> {};

TEST_P(OddInputs, AreRefusedWithoutWaiting)
{
    const OddInputCase& c = GetParam();
    fs::path file = source(std::string(kPrologue) +
                           "        .LOG    20h\n"
                           "        .SAVE_TO_DATA\n"
                           "        .DBG_CMD QUIT_ASM\n");
    const fs::path odd = work_ / c.name;
    const std::string kind = c.kind;
    if (kind == "folder")
        fs::create_directory(odd);
    else if (kind == "fifo")
        ASSERT_EQ(::mkfifo(odd.c_str(), 0644), 0);
    else
        fs::create_symlink(kind, odd);
    if (std::string(c.name) == "pipe.asm")
        file = odd;
    kvx::ProcessOptions options;
    options.stderrPath = (work_ / "stderr.txt").string();
    options.workingFolder = work_.string();
    kvx::Process program;
    ASSERT_TRUE(program.start({(program_ / "kvxasm").string(), "-r", file.string()}, options));
    const bool ended = program.wait(std::chrono::seconds(30));
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the run waits on " << c.label << "\n" << errors();
    EXPECT_EQ(program.exitCode(), c.status) << errors();
    EXPECT_EQ(fs::symlink_status(odd).type(),
              kind == "folder" ? fs::file_type::directory
              : kind == "fifo" ? fs::file_type::fifo
                               : fs::file_type::symlink);
}

INSTANTIATE_TEST_SUITE_P(RunMode, OddInputs, ::testing::ValuesIn(kOddInputs),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
