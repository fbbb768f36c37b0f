// The starts without a window: "-a" and the build of the headless "-r".
#include "ide/command_line.h"

#include <cstdio>

#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/message_list.h"
#include "codegen/code_options.h"
#include "codegen/build_state.h"
#include "driver/command_line.h"
#include "ide/build_commands.h"
#include "ide/settings.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace {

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

// The main frame's share of the start-up: the program folder, the message-box title and the
// lead-byte classes of the code page.
void startFrameShare()
{
    Ide_Find_Program_Folder();
    Ide_Set_Msg_Box_Title();
    Asm_Init_Dbcs_Classes();
    // Without an editor the code-option block is written back into the source file on disk.
    kvx::installDiskSourceWriter();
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

// After the settings load: a ".ASM" file becomes the main file and is built; any other file is
// refused.
int buildNamedFile(const std::string& name)
{
    const std::string path = fullPath(name);
    if (path.empty())
        return 1;
    if (!Ide_Path_Ext_In_List(path, {".ASM"})) {
        Ide_Message_Box("The filename can't be accessed !!!", MB_ICONQUESTION);
        return 1;
    }
    g_MainPath = path;
    return kvx::buildFromCommandLine();
}

}  // namespace

namespace kvx {

int buildFromCommandLine()
{
    Ide_Start_Build(1, 1, 0);
    printMessages();
    return g_LastBuildResult ? 0 : 1;
}

int commandLineRunBuild(const std::vector<std::string>& args)
{
    g_BatchMode = 0;
    g_CommandLineBuild = 0;
    g_InteractiveChipSelect = 1;
    const int file = commandLineFileIndex(args);
    if (file < 0 || commandLineOption(args) != 'r')
        return 1;
    startFrameShare();
    g_CommandLineBuild = 1;
    if (!Ide_Load_Settings())
        return 1;
    return buildNamedFile(args[static_cast<std::size_t>(file)]);
}

std::optional<int> runCommandLine(const std::vector<std::string>& args)
{
    g_BatchMode = 0;
    g_CommandLineBuild = 0;
    g_InteractiveChipSelect = 1;
    if (commandLineOption(args) != 'a')
        return std::nullopt;
    startFrameShare();

    const std::string& name = args[static_cast<std::size_t>(commandLineFileIndex(args))];
    const std::string path = fullPath(name);
    if (path.empty())
        return 1;
    // Only a regular file holds text to build: a folder, a FIFO or a device is refused at once.
    std::FILE* f = openRegularFile(path);
    if (f == nullptr) {
        const std::string text = "Failed to open file (" + name + ").";
        Ide_Message_Box(text, MB_ICONQUESTION);
        return 1;
    }
    std::fclose(f);
    g_BatchMode = 1;
    g_CommandLineBuild = 1;
    g_InteractiveChipSelect = 0;

    const int status = Ide_Load_Settings() ? buildNamedFile(name) : 1;
    writeShutDownSettings();
    return status;
}

}  // namespace kvx
