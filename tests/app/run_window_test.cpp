// "kvxasm -r" with a display: the main window opens, the simulator's fallback notice waits for
// its OK, and the program's own quit command closes the window with status 0. Run on a virtual
// display and driven by key presses, as a user would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool onPath(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a display of its own (the server picks a free number) before the rest of a script,
// which gets the program as $1, the source as $2 and the test's folder as $3.
const std::string kOwnDisplay =
        "Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>\"$3/display\" "
        ">/dev/null 2>&1 & x=$!; trap 'kill $x 2>/dev/null' EXIT; trap 'exit 98' TERM; "
        "for i in $(seq 1 200); do [ -s \"$3/display\" ] && break; sleep 0.05; done; "
        "export DISPLAY=\":$(cat \"$3/display\")\" QT_QPA_PLATFORM=xcb; ";

// A program folder of the test's own (the program, its windows and its data) with the counter
// sample beside it; skipped where no virtual display can be driven.
class RunWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onPath("Xvfb") || !onPath("xdotool"))
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        fs::copy(fs::path(KVX_SOURCE_DIR) / "data", program, fs::copy_options::recursive);
        fs::copy_file(fs::path(KVX_BIN_DIR) / "kvxasm", program / "kvxasm");
        fs::copy_file(fs::path(KVX_BIN_DIR) / "kvxasm_ui.so", program / "kvxasm_ui.so");
        fs::copy_file(fs::path(KVX_SOURCE_DIR) / "examples" / "counter" / "main.asm",
                      root / "main.asm");
    }

    // Runs the script under a time limit; its exit status.
    int runWindowed(const std::string& script) const
    {
        kvx::ProcessOptions options;
        options.workingFolder = root.string();
        options.stderrPath = (root / "stderr.txt").string();
        options.stdoutPath = (root / "stdout.txt").string();
        return kvx::runProgram({"timeout", "60", "sh", "-c", script, "sh",
                                (program / "kvxasm").string(), (root / "main.asm").string(),
                                root.string()},
                               options);
    }

    const kvxtest::TempFolder temp{"runwin"};
    const fs::path& root = temp.path();
    const fs::path program = root / "bin";
};

TEST_F(RunWindow, NoticeAnsweredThenTheProgramClosesTheWindow)
{
    std::string ini = slurp(program / "KVXASM.INI");
    ini.replace(ini.find("SIMULATE=NO"), 11, "SIMULATE=YES");
    std::ofstream(program / "KVXASM.INI", std::ios::binary) << ini;
    // The program on a display of its own. The notice is the one window titled as the program's
    // message boxes are; OK is its default button. The program must then end by itself.
    const std::string script =
        kOwnDisplay +
        "\"$1\" -r \"$2\" & pid=$!; "
        "xdotool search --sync --onlyvisible --name '^Tarvo Developer Studio' key --window %1 "
        "Return; "
        "for i in $(seq 1 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
        "if kill -0 $pid 2>/dev/null; then kill $pid; wait $pid; exit 99; fi; "
        "wait $pid";
    const int status = runWindowed(script);
    EXPECT_EQ(status, 0) << slurp(root / "stderr.txt");
    EXPECT_NE(slurp(root / "main.LOG").find("sum of the first eight: 54"), std::string::npos)
        << slurp(root / "stderr.txt");
}

// With SIMULATE=NO the windowed run refuses the simulator as the command line's run does: the
// refusal waits for its OK, then the window stays open and nothing runs (no log is written).
TEST_F(RunWindow, SimulateNoRefusesTheRunAndKeepsTheWindow)
{
    ASSERT_NE(slurp(program / "KVXASM.INI").find("SIMULATE=NO"), std::string::npos);
    // The refusal is answered (Return to the box until it is gone; exit 97 when none came);
    // the program must still be running two seconds later (exit 96 otherwise) with no box
    // waiting (exit 95), and is then ended.
    const std::string script =
        kOwnDisplay +
        "\"$1\" -r \"$2\" & pid=$!; box='^Tarvo Developer Studio'; seen=0; "
        "for i in $(seq 1 300); do "
        "w=$(xdotool search --onlyvisible --name \"$box\" 2>/dev/null | head -n 1); "
        "if [ -n \"$w\" ]; then seen=1; xdotool key --window \"$w\" Return 2>/dev/null; "
        "elif [ $seen = 1 ]; then break; fi; sleep 0.1; done; [ $seen = 1 ] || exit 97; "
        "sleep 2; kill -0 $pid 2>/dev/null || exit 96; "
        "xdotool search --onlyvisible --name \"$box\" >/dev/null 2>&1 && exit 95; "
        "kill $pid; wait $pid; exit 0";
    const int status = runWindowed(script);
    EXPECT_EQ(status, 0) << slurp(root / "stderr.txt");
    EXPECT_FALSE(fs::exists(root / "main.LOG")) << "the program ran";
    EXPECT_NE(slurp(program / "KVXASM.INI").find("SIMULATE=NO"), std::string::npos);
}

}  // namespace
