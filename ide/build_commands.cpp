// Build commands: the build entry, the out-of-date question, saves and backups, repetitions,
// the finish step and the project build.
#include "ide/build_commands.h"

#include <cstdio>

#include "asm/arena.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/message_list.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/image_writer.h"
#include "codegen/settings_load.h"
#include "debugger/project_settings.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "driver/engine_reset.h"
#include "link/object_module.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/settings_location.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "ide/frame_services.h"
#include "ide/projects.h"
#include "ide/settings.h"
#include "sim/lcd_commands.h"
#include "codegen/settings_load.h"

int g_BuildCancelled = 0;
std::string g_BackupFolder;
int g_AsmViewActive = 0;

namespace {

// A chip description asks for one repetition; a build that asks again and again would never
// end, so a few more than that is plenty.
constexpr int kMaxRepetitions = 16;

// The project build's choices kept for its module loop.
int s_rebuildAll = 0;
int s_projectMode = 0;

// Copies the file on disk into the folder under its own name, replacing an earlier copy whole
// or not at all. Failures are ignored: the save goes on.
void backUp(const std::string& path, const std::string& folder)
{
    const std::string from = kvx::resolvePath(path);
    kvx::copyFileReplacing(from, kvx::joinPath(kvx::resolvePath(folder), Ide_Path_File_Part(from)));
}

void buildProjectModules(std::string_view)
{
    Ide_Project_Build_Modules();
}

// A source of the module's list stands when it exists and is older than the module.
bool sourceStands(const std::string& source, const std::string& lib)
{
    return !source.empty() && Ide_File_Exists(source) && !Ide_File_Not_Older(source, lib);
}

bool readUpToDate(const std::string& lib, bool first)
{
    LIB_RECORD header{};
    std::string text;
    if (!Link_Check_Lib_Header() || !Link_Read_Record_Header(header) ||
        header.tag != kLibModuleFolder || !Link_Read_Path(text, true))
        return false;
    if (!Link_Read_Record_Header(header) || header.tag != kLibSourceFiles)
        return false;
    for (std::uint32_t i = 0; i < header.count; ++i) {
        if (!Link_Read_Prefixed_Path(text) || !sourceStands(text, lib))
            return false;
    }
    if (!Link_Read_Record_Header(header) || header.tag != kLibChip)
        return false;
    char chip[260];
    if (Asm_Read_Obj_Name(chip) == nullptr)
        return false;
    if (first) {
        g_FirstModuleChip = chip;
        // A module built for relocation has no layout blocks to read.
        return Link_Read_Record_Header(header) && header.tag == kLibFirstLayout &&
               (g_OptimizationSetting != 0 || Link_Read_Layout(true, true) == 1);
    }
    if (!Link_Read_Record_Header(header) || header.tag != kLibLaterLayout)
        return false;
    return g_OptimizationSetting != 0 || Link_Read_Layout(false, true) == 1;
}

// The F7 command: the build, then each file named by .REASSEMBLY while the builds succeed.
// With a project open the main path is the project file and the build always takes the
// project's main source, so the chain is not followed there.
void buildWithReassembly()
{
    kvx::startReassemblyChain();
    Ide_Start_Build(1, 0, 0);
    while (!g_ProjectOpen && g_LastBuildResult && !g_ReassemblyPath.empty()) {
        g_MainPath = g_ReassemblyPath;
        g_ReassemblyPath.clear();
        Ide_Start_Build(1, 1, 0);
    }
    Lcd_Reset_Display();
}

}  // namespace

void Ide_Start_Build(int mode, int keepMainFile, int /*value*/)
{
    g_WriteOutputs = 1;
    g_ListingWanted = 1;
    if (!g_ProjectOpen) {
        if ((mode == 1 && keepMainFile == 0) || g_MainPath.empty())
            kvx::useActiveSourceForBuild();
        if (g_MainPath.empty()) {
            Ide_Update_Title_Suffix(0);
            g_LastBuildResult = 0;
            return;
        }
        Ide_Update_Title_Suffix(1);
    }
    if (Ide_Check_Out_Of_Date(mode))
        return;
    // Every build starts from the same engine state; what the session holds between builds
    // (main file, project, settings, the Build command's reassembly chain) stays.
    kvx::resetEngines(kvx::EngineReset::KeepSession);
    // A session still connected (a rebuild the running program asked for) lets go of its target
    // while the program changes.
    kvx::suspendSessionForBuild();
    g_BuildRunning = 1;
    g_CancelBuild = 0;
    if (g_ProjectOpen)
        Gen_Build(g_ProjectMainFile);
    else
        Ide_Build_Repeated(Gen_Build, g_MainPath);
    g_BuildRunning = 0;
    kvx::resumeSessionAfterBuild(g_LastBuildResult != 0);
    Ide_Finish_Build();
    g_ListingWanted = 0;
}

int Ide_Ensure_Built()
{
    if (g_RunBusy.load() || g_DebugThreadActive.load())
        return 0;
    Ide_Start_Build(0, 0, 1);
    return !g_BuildCancelled && g_LastBuildResult ? 1 : 0;
}

int Ide_Check_Out_Of_Date(int mode)
{
    g_NoOutputs = 0;
    g_BuildCancelled = 0;
    g_SaveUpdatesProject = 0;
    const int ask = g_LastBuildResult && g_DebugSession.load() && mode == 0;
    const int r = Ide_Ask_Out_Of_Date(ask);
    if (r == 2) {
        g_BuildCancelled = 1;
        g_SaveUpdatesProject = 1;
        return 1;
    }
    if (r == 7) {
        g_SaveUpdatesProject = 1;
        return 1;
    }
    if (r == 6)
        g_LastBuildResult = 0;
    g_SaveUpdatesProject = 1;
    if (g_LastBuildResult && mode == 0) {
        if (!Gen_Addr_Has_Code(g_CurPos))
            g_DebugSession = 0;
        return 1;
    }
    g_ImageFileName.clear();
    Dbg_Clear_Session_Flags();
    return 0;
}

int Ide_Ask_Out_Of_Date(int ask)
{
    if (g_ProjectChangeCount == 0)
        return 5;
    if (!ask) {
        Ide_Save_All_For_Build();
        g_ProjectOutOfDate = 1;
        return 6;
    }
    if (g_ProjectOutOfDate == 0)
        return 5;
    switch (Ide_Message_Box("One or more files are out of date or do not exist.\n\n"
                            "Would you like to build them?",
                            MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        Ide_Save_All_For_Build();
        return 6;
    case IDNO:
        g_ProjectOutOfDate = 0;
        g_ProjectChangeCount -= g_SavedChangeCount;
        g_SavedChangeCount = 0;
        return 7;
    default:
        return 2;
    }
}

void Ide_Save_All_For_Build()
{
    const bool backup =
        g_BackupSetting != 0 && Ide_Make_Subfolder(g_MainPath, "BACKUP", &g_BackupFolder) == 0;
    for (kvx::OpenDocument* doc : kvx::openDocuments()) {
        if (!doc->modified())
            continue;
        if (backup && Ide_File_Exists(doc->path()))
            backUp(doc->path(), g_BackupFolder);
        doc->save();
    }
}

int Ide_Build_Repeated(void (*build)(std::string_view path), std::string_view path)
{
    const std::string target(path);
    g_BuildModeFlags = 0;
    for (int run = 0;; ++run) {
        build(target);
        if (!g_LastBuildResult || (g_BuildModeFlags & kBuildRepeat) == 0)
            break;
        if (run == kMaxRepetitions) {
            Asm_Print("The build asked to be repeated more than 16 times: stopped.");
            break;
        }
        const std::uint32_t count = (g_BuildModeFlags >> 5) + 1;
        g_BuildModeFlags = (count << 5) | kBuildNoOptionWindow;
    }
    g_BuildModeFlags = 0;
    return g_LastBuildResult;
}

void Ide_Finish_Build()
{
    g_BuildFinished = 1;
    kvx::checkDiskChanges();
    Dbg_Refresh_Break_File_Indexes(g_LastBuildResult);
    Ide_Invalidate_All_Views();
    if (g_LastBuildResult && !g_HasBuildMessages) {
        if (!g_CommandLineBuild && !g_NoOutputs) {
            if (g_MessageList.GetCount() > 0)
                Ide_Show_Output_Window("Output");
            else
                Ide_Close_Output_Window();
        }
    } else {
        if (g_BatchMode || g_NoOutputs)
            return;
        Ide_Next_Build_Message();
        Ide_Show_Output_Window("Output");
    }
    kvx::refreshProjectIndexes();
}

void Ide_Start_Project_Build(int rebuildAll, int mode, int /*value*/)
{
    if (g_LinkFiles.empty()) {
        Ide_Message_Box("No files at source code", MB_ICONQUESTION);
        return;
    }
    if (Ide_Check_Out_Of_Date(mode))
        return;
    // Every build starts from the same engine state; what the session holds between builds
    // (main file, project, settings, the Build command's reassembly chain) stays.
    kvx::resetEngines(kvx::EngineReset::KeepSession);
    kvx::suspendSessionForBuild();
    g_BuildRunning = 1;
    s_rebuildAll = rebuildAll;
    s_projectMode = mode;
    Ide_Build_Repeated(buildProjectModules, g_MainPath);
    kvx::resumeSessionAfterBuild(g_LastBuildResult != 0);
    Ide_Finish_Build();
}

void Ide_Project_Build_Modules()
{
    const int optimize = g_OptimizationSetting;
    g_OptimizeModules = optimize;
    g_LibraryMode = 1;
    g_FirstModule = 1;
    g_LastBuildResult = 1;
    g_ListingWanted = 1;
    g_InProjectBuild = 1;
    g_WriteOutputs = s_rebuildAll;
    bool anyNewer = false;
    Gen_Build_Banner();
    Ide_Make_Subfolder(g_MainPath, "OBJ", nullptr);
    std::string image;
    Asm_Bin_Path(image);
    bool allBuilt = true;
    for (const std::string& source : g_LinkFiles) {
        std::string lib;
        Ide_Path_In_Subfolder(source, lib, "OBJ", ".LIB");
        const bool libMissing = !Ide_File_Exists(lib);
        bool needed = s_rebuildAll || !Ide_File_Exists(source) || libMissing ||
                      Ide_File_Not_Older(source, lib);
        if (!anyNewer && (libMissing || Ide_File_Not_Older(lib, image)))
            anyNewer = true;
        if (!needed)
            needed = !kvx::objectModuleUpToDate(lib, g_FirstModule != 0);
        if (!needed) {
            g_MessageList.Add(nullptr, 0, source, 0);
        } else {
            g_WriteOutputs = 1;
            if (!Gen_Build_Module(source)) {
                g_LastBuildResult = 0;
                allBuilt = false;
                if (!optimize)
                    break;
            } else {
                if (g_FirstModule)
                    g_FirstModuleChip = g_ChipName;
                if (g_WriteOutputs)
                    anyNewer = true;
            }
        }
        g_FirstModule = 0;
    }
    g_LibraryMode = 0;
    g_ListingWanted = 0;
    if (allBuilt) {
        g_WriteOutputs = (s_projectMode || anyNewer) ? 1 : 0;
        g_LinkMode = 1;
        Gen_Build(g_MainPath);
        g_LinkMode = 0;
    }
    g_OptimizeModules = 0;
    Gen_Build_Report();
    g_InProjectBuild = 0;
    g_BuildRunning = 0;
}

void Ide_Next_Build_Message()
{
    if (g_HasBuildMessages)
        kvx::moveBuildMessage(1);
}

void Ide_Prev_Build_Message()
{
    if (g_HasBuildMessages)
        kvx::moveBuildMessage(-1);
}

namespace kvx {

bool objectModuleUpToDate(const std::string& libPath, bool first)
{
    // Only a regular file is read: a folder or a FIFO in the module's place is out of date.
    g_ObjFile = openRegularFile(resolvePath(libPath));
    if (g_ObjFile == nullptr)
        return false;
    const bool upToDate = readUpToDate(libPath, first);
    std::fclose(g_ObjFile);
    g_ObjFile = nullptr;
    return upToDate;
}

bool runBuildCommand(int commandId)
{
    switch (commandId) {
    case 32772:
        buildWithReassembly();
        return true;
    case 32770:
    case 32771:
        Ide_Start_Build(1, 0, 0);
        return true;
    case 32795:
        Ide_Start_Build(1, 1, 0);
        return true;
    case 32983:
        return runBuildCommand(g_ProjectOpen ? 32773 : 32772);
    case 32773:
    case 32774:
        Ide_Start_Project_Build(commandId == 32774 ? 1 : 0, 1, 0);
        Lcd_Reset_Display();
        return true;
    default:
        return false;
    }
}

bool buildCommandEnabled(int commandId)
{
    const bool runBusy = g_RunBusy.load() != 0;
    switch (commandId) {
    case 32772:
    case 32770:
    case 32771:
        return g_AsmViewActive && !runBusy;
    case 32795:
        return (g_AsmViewActive || g_LastBuildResult) && !runBusy;
    case 32983:
        return g_ProjectOpen ? !runBusy : g_AsmViewActive && !runBusy;
    case 32773:
        return true;
    case 32774:
        return g_ProjectOpen && !runBusy;
    default:
        return false;
    }
}

void resetBuildCommands()
{
    g_BuildCancelled = 0;
    g_BackupFolder.clear();
    g_AsmViewActive = 0;
    s_rebuildAll = 0;
    s_projectMode = 0;
}

}  // namespace kvx
