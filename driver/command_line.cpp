// The program's command line without a window: the "-a" build.
#include "driver/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/message_list.h"
#include "codegen/code_options.h"
#include "codegen/settings_load.h"
#include "driver/build_driver.h"
#include "driver/engine_reset.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"

int g_BatchMode = 0;

namespace {

// A build that asks to be repeated again and again would never end the program; the chip
// description asks for one repetition, so a few more than that is plenty.
constexpr int kMaxRepetitions = 16;

// Options are written as "-a" or, in the Windows way, "/a". On Linux an absolute path also
// begins with "/": a "/" argument is taken as an option only when the rest is a bare word
// (no further separator, no dot), so "/home/me/MAIN.ASM" stays a file name.
bool isOptionLike(const std::string& arg)
{
    if (arg.empty())
        return false;
    if (arg[0] == '-')
        return true;
    if (arg[0] != '/')
        return false;
    return arg.find_first_of("/.\\", 1) == std::string::npos;
}

// The file named on the command line as a full path; empty, after the message, when the name
// is relative and the system cannot name the working folder (one deeper than the longest path):
// a name must never be looked for in another folder.
std::string fullPath(const std::string& name)
{
    std::string path = kvx::resolvePath(name);
    if (!path.empty() && path[0] == '/')
        return path;
    Ide_Message_Box("The working folder cannot be read (" + kvx::workingFolderProblem() +
                        "): name the file with its full path.",
                    MB_ICONQUESTION);
    return {};
}

// The build's messages on standard error: positioned ones as "file(line) : kind : text".
void printMessages()
{
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const CMessageEntry& e = g_MessageList.GetAt(i);
        if (!e.file.empty() && e.line > 0)
            std::fprintf(stderr, "%s(%d) : %s : %s\n", e.file.c_str(), e.line,
                         kvx::messageKindWord(e.type), e.text.c_str());
        else if (e.type == kMessagePlain)
            std::fprintf(stderr, "%s\n", e.text.c_str());
        else
            std::fprintf(stderr, "%s : %s\n", kvx::messageKindWord(e.type), e.text.c_str());
    }
    std::fflush(stderr);
}

// The build run once or, while the chip description asks for it, repeatedly: each repetition
// carries its count in bits 5 and up and bit 2 set.
void buildRepeated()
{
    g_BuildModeFlags = 0;
    for (int run = 0;; ++run) {
        Gen_Build(g_MainPath);
        if (!g_LastBuildResult || (g_BuildModeFlags & kBuildRepeat) == 0)
            break;
        if (run == kMaxRepetitions) {
            std::fprintf(stderr, "The build asked to be repeated more than %d times: stopped.\n",
                         kMaxRepetitions);
            break;
        }
        const std::uint32_t count = (g_BuildModeFlags >> 5) + 1;
        g_BuildModeFlags = (count << 5) | kBuildNoOptionWindow;
    }
    g_BuildModeFlags = 0;
}

}  // namespace

namespace kvx {

int startEngines()
{
    return loadEngineSettings();
}

int batchBuild()
{
    // Every build starts from the same engine state; the main file and the settings stay.
    kvx::resetEngines(kvx::EngineReset::KeepSession);
    g_WriteOutputs = 1;
    g_ListingWanted = 1;
    g_NoOutputs = 0;
    g_CancelBuild.store(0);
    g_BuildRunning.store(1);
    // A build request of its own: any chain of .REASSEMBLY files starts afresh.
    kvx::startReassemblyChain();
    buildRepeated();
    g_BuildRunning.store(0);
    // The finish step: the files of this build now stand for the editor and the debugger.
    g_BuildFinished = 1;
    g_ListingWanted = 0;
    printMessages();
    return g_LastBuildResult ? 0 : 1;
}

int commandLineFileIndex(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!isOptionLike(args[i]))
            return static_cast<int>(i);
    }
    return -1;
}

char commandLineOption(const std::vector<std::string>& args)
{
    if (commandLineFileIndex(args) < 0)
        return 0;
    for (const std::string& arg : args) {
        if (arg.size() != 2 || (arg[0] != '-' && arg[0] != '/'))
            continue;
        const char c = arg[1];
        if (c == 'a' || c == 'A')
            return 'a';
        if (c == 'r' || c == 'R')
            return 'r';
    }
    return 0;
}

int commandLineRunBuild(const std::vector<std::string>& args)
{
    g_BatchMode = 0;
    g_CommandLineBuild = 0;
    g_InteractiveChipSelect = 1;
    const int file = commandLineFileIndex(args);
    if (file < 0 || commandLineOption(args) != 'r')
        return 1;
    Ide_Find_Program_Folder();
    Ide_Set_Msg_Box_Title();
    Asm_Init_Dbcs_Classes();
    g_CommandLineBuild = 1;
    // Without an editor the code-option block is written back into the source file on disk.
    kvx::installDiskSourceWriter();
    // The start-up also reads whether the session may fall back to the simulator.
    if (!startEngines())
        return 1;
    const std::string& name = args[static_cast<std::size_t>(file)];
    const std::string path = fullPath(name);
    if (path.empty())
        return 1;
    if (!Ide_Path_Ext_In_List(path, {".ASM"})) {
        Ide_Message_Box("The filename can't be accessed !!!", MB_ICONQUESTION);
        return 1;
    }
    g_MainPath = path;
    return batchBuild();
}

std::optional<int> runCommandLine(const std::vector<std::string>& args)
{
    g_BatchMode = 0;
    g_CommandLineBuild = 0;
    g_InteractiveChipSelect = 1;
    if (commandLineOption(args) != 'a')
        return std::nullopt;

    // The main frame's share of the start-up: the program folder, the message-box title and
    // the lead-byte classes of the code page.
    Ide_Find_Program_Folder();
    Ide_Set_Msg_Box_Title();
    Asm_Init_Dbcs_Classes();

    const std::string& name = args[static_cast<std::size_t>(commandLineFileIndex(args))];
    const std::string path = fullPath(name);
    if (path.empty())
        return 1;
    // Only a regular file holds text to build: a folder, a FIFO or a device is refused at once.
    std::FILE* f = kvx::openRegularFile(path);
    if (f == nullptr) {
        const std::string text = "Failed to open file (" + name + ").";
        Ide_Message_Box(text, MB_ICONQUESTION);
        return 1;
    }
    std::fclose(f);
    g_BatchMode = 1;
    g_CommandLineBuild = 1;
    g_InteractiveChipSelect = 0;
    // Without an editor the code-option block is written back into the source file on disk.
    kvx::installDiskSourceWriter();

    // The settings load: in batch mode the error log counts as asked for.
    g_ErrLogOption = 1;
    if (!startEngines())
        return 1;

    if (!Ide_Path_Ext_In_List(path, {".ASM"})) {
        Ide_Message_Box("The filename can't be accessed !!!", MB_ICONQUESTION);
        return 1;
    }
    g_MainPath = path;
    return batchBuild();
}

void resetCommandLine()
{
    g_BatchMode = 0;
}

}  // namespace kvx
