// Projects: opening, creating, closing and forgetting a project, its file lists and the title
// suffix.
#include "ide/projects.h"

#include <cstdio>

#include "driver/build_driver.h"
#include "codegen/build_state.h"
#include "codegen/image_writer.h"
#include "services/debugger_services.h"
#include "debugger/breakpoint_services.h"
#include "debugger/project_settings.h"
#include "debugger/watch_slots.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "ide/frame_services.h"
#include "services/paths.h"
#include "services/shell_services.h"

// Keeps the state of the current project and moves it between the globals and the project's INI
// file. Opening and creating both check or ask first, then set the globals, and end in
// Ide_Project_Opened, which loads settings and shows the project. The file lists travel through
// Ide_Project_Switch_Io, which the debugger's settings load and save calls back. g_MainPath names
// the file that settings go to, so the commands save the old settings before they change it.
std::string g_ProjectOpenFile;
std::vector<std::string> g_HeadFiles;
std::vector<std::string> g_DependFiles;
std::string g_TitleSuffix;

namespace {

// The per-project settings load and save of the debugger end with the project's file lists;
// the breakpoints' file names are stored as such a list.
const bool kListsInstalled = (Dbg_Install_Project_Lists_Io(Ide_Project_Switch_Io),
                              Dbg_Install_Break_File_List_Io(
                                  [](int load, std::vector<std::string>& list, const char* section) {
                                      // Reads or writes the file that g_MainPath names at the time
                                      // of the call.
                                      Ide_Project_List_Io(load, list, section);
                                  }),
                              true);

// Document string of the sources and of the project files for the file prompts.
constexpr int kSourceDocString = 162;
constexpr int kProjectDocString = 359;

// A file-list value is read whole, however long, so that writing the list back loses nothing
// of an entry that names no file.
constexpr std::size_t kListValueSize = 1024 * 1024;

// A file the program can read: it opens, and it is no folder (which opens on this system).
bool readable(const std::string& path)
{
    return !path.empty() && !kvx::isFolder(kvx::resolvePath(path)) && Ide_File_Exists(path);
}

// Looks only at the second character, so "$:" passes too; projectFullPath must test for "$:"
// before it asks here.
bool hasDrive(std::string_view value)
{
    return value.size() >= 2 && value[1] == ':';
}

void ask(const std::string& text)
{
    Ide_Message_Box(text, MB_ICONQUESTION);
}

// The value of OPEN_FILE as a full path: with a drive as it stands, else beside the project.
std::string openFilePath(const std::string& project, const std::string& value)
{
    if (hasDrive(value) || (!value.empty() && (value[0] == '/' || value[0] == '\\')))
        return value;
    return Ide_Path_Beside(project, value);
}

// An empty prefix matches nothing; otherwise an unset folder would count as the start of any path.
bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.size() >= prefix.size() &&
           kvx::equalsNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

namespace kvx {

// Undoes projectStoredPath: "$:LIB/A.ASM" becomes LIB/A.ASM under the base folder, a rooted or
// drive path stays as it is, and the rest goes behind g_ProjectFolder. No separator is added
// there, so that folder must end with one.
std::string projectFullPath(const std::string& value)
{
    if (value.size() >= 2 && value[0] == '$' && value[1] == ':')
        return Ide_Path_Under_Base(std::string_view(value).substr(2));
    if (hasDrive(value) || (!value.empty() && (value[0] == '/' || value[0] == '\\')))
        return value;
    return g_ProjectFolder + value;
}

// The project folder is tried first, so a file below both folders gets the project form. With the
// project folder "/p/", "/p/SUB/A.ASM" is stored as "SUB/A.ASM".
std::string projectStoredPath(const std::string& path)
{
    if (startsWithNoCase(path, g_ProjectFolder))
        return path.substr(g_ProjectFolder.size());
    if (startsWithNoCase(path, g_BaseFolder))
        return "$:" + path.substr(g_BaseFolder.size());
    return path;
}

}  // namespace kvx

// Returns 0 when a file is refused, so that callers can prompt again. 1 means opened, but also
// that the user cancelled the closing of documents; callers tell the two apart by g_ProjectOpen
// and g_MainPath.
int Ide_Open_Project(const std::string& path)
{
    if (!readable(path)) {
        ask("Can not find the project [ " + path + " ]");
        return 0;
    }
    // Both files are checked before a document is closed or a global changed, so a refusal up to
    // here leaves the current project as it was.
    const std::string mainFile =
        Ide_Path_Beside(path, kvx::iniGetString(path, "INI", "MAIN_FILE", ""));
    if (!readable(mainFile)) {
        ask("Can not open the file [ " + mainFile + " ] from [INI]->MAIN_FILE");
        return 0;
    }
    // Opening the path already in g_MainPath keeps the open documents and the last build result.
    if (!kvx::equalsNoCase(path, g_MainPath)) {
        g_LastBuildResult = 0;
        if (!Ide_Close_All_Documents())
            return 1;
    }
    // Kept so that a failure below leaves the earlier project whole: its settings are later
    // saved to g_MainPath, which must then still name its own file.
    const std::string earlierMain = g_MainPath;
    const std::string earlierMainFile = g_ProjectMainFile;
    const std::string earlierOpenFile = g_ProjectOpenFile;
    g_MainPath = path;
    g_ProjectMainFile = mainFile;
    // The main file is also the one shown, unless OPEN_FILE names another.
    g_ProjectOpenFile = mainFile;
    const std::string openValue = kvx::iniGetString(path, "INI", "OPEN_FILE", "");
    if (!openValue.empty()) {
        const std::string openFile = openFilePath(path, openValue);
        if (!readable(openFile)) {
            ask("Can not open the file [ " + openFile + " ] from [INI]->OPEN_FILE");
            g_MainPath = earlierMain;
            g_ProjectMainFile = earlierMainFile;
            g_ProjectOpenFile = earlierOpenFile;
            return 0;
        }
        g_ProjectOpenFile = openFile;
    }
    Ide_Project_Opened(0);
    return 1;
}

int Ide_Open_Project_Command(const std::string& path)
{
    // Saves the current settings while g_MainPath still names their file.
    Dbg_Load_Save_Debug_Settings(0);
    // A given path gets one try without a prompt.
    if (!path.empty())
        return Ide_Open_Project(path) != 0 && g_ProjectOpen && kvx::equalsNoCase(g_MainPath, path);
    for (;;) {
        std::string chosen = g_MainPath;
        if (!Ide_Prompt_File_Name(kProjectDocString, chosen, 1))
            return 0;
        // A cancelled closing also ends the loop; comparing g_MainPath with the choice then yields
        // 0.
        if (Ide_Open_Project(chosen))
            return g_ProjectOpen && kvx::equalsNoCase(g_MainPath, chosen) ? 1 : 0;
    }
}

void Ide_Project_Restore_Last(const std::string& path)
{
    // Set before the first try, so that Ide_Open_Project sees the same path and skips closing
    // documents.
    g_MainPath = path;
    if (!path.empty()) {
        std::string next = path;
        while (Ide_Open_Project(next) == 0) {
            // A refused open leaves g_MainPath alone, so the prompt proposes the earlier path
            // again.
            next = g_MainPath;
            if (!Ide_Prompt_File_Name(kProjectDocString, next, 1))
                break;
        }
    }
    // No project came up, so Ide_Project_Opened has not loaded the settings. This load also clears
    // g_MainPath through Ide_Project_Switch_Io.
    if (!g_ProjectOpen)
        Dbg_Load_Save_Debug_Settings(1);
}

void Ide_New_Project()
{
    std::string source;
    if (!Ide_Prompt_File_Name(kSourceDocString, source, 1))
        return;
    // The project lies beside its source under the same name: A.ASM gives A.PRJ.
    const std::string project = Ide_Path_Change_Ext(source, ".PRJ");
    if (Ide_File_Exists(project) &&
        Ide_Message_Box("Overwrite the old project { " + project + " } ?",
                        MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // Globals change only after both prompts, so cancelling either leaves the current project in
    // place.
    g_MainPath = project;
    g_ProjectFolder = Ide_Path_Parent_Folder(project, 0);
    g_LinkFiles.clear();
    g_HeadFiles.clear();
    g_DependFiles.clear();
    g_LastBuildResult = 0;
    g_ProjectMainFile = source;
    g_ProjectOpenFile = source;
    g_LinkFiles.push_back(source);
    // Ide_Path_Relative_To changes its argument in place, hence the copy; source itself stays a
    // full path for the globals.
    std::string relative = source;
    Ide_Path_Relative_To(relative, g_ProjectFolder);
    kvx::iniWriteString(project, "INI", "MAIN_FILE", relative);
    kvx::iniWriteString(project, "LINK", "ITEM_1", relative);
    // 1 skips the settings load, as the lists were just filled here.
    Ide_Project_Opened(1);
}

// Stops with 0 at the first cancelled question. Documents before it are closed by then, and the
// output window stays.
int Ide_Close_All_Documents()
{
    for (kvx::OpenDocument* doc : kvx::openDocuments()) {
        if (!doc->askToSave())
            return 0;
        doc->close();
    }
    Ide_Close_Output_Window();
    return 1;
}

void Ide_Project_Opened(int created)
{
    // Comes first because the title suffix and the list load below both test it.
    g_ProjectOpen = 1;
    Ide_Update_Title_Suffix(1);
    Dbg_End_Session_Invalidate_Build();
    if (!created)
        Dbg_Load_Save_Debug_Settings(1);
    kvx::openDocumentFile(g_ProjectOpenFile);
    kvx::addRecentProject(g_MainPath);
    // Relative names resolve against the project folder from now on (the process's working
    // directory itself is never changed).
    Ide_Set_Current_Dir_To_File(g_MainPath);
}

// Saves nothing: settings worth keeping must be saved before the call, while g_MainPath still
// names their file.
void Ide_Reset_Project_State()
{
    g_ProjectOpen = 0;
    g_MainPath.clear();
    Ide_Update_Title_Suffix(0);
    Dbg_Clear_Watch_Slots();
    g_BuildFinished = 0;
    g_LastBuildResult = 0;
    g_ImageFileName.clear();
}

void Ide_Update_Title_Suffix(int show)
{
    const std::string shown = kvx::abbreviatePath(g_MainPath, 50, kvx::PathRoot::Separator);
    if (!show)
        g_TitleSuffix.clear();
    else if (g_ProjectOpen)
        g_TitleSuffix = " {Proj : " + shown + "}";
    else
        g_TitleSuffix = " {" + shown + "}";
    // The frame is told in each case, also when the suffix was cleared.
    Ide_Update_Frame_Title();
}

void Ide_Project_List_Io(int load, std::vector<std::string>& list, std::string_view section)
{
    if (!load) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < list.size(); ++i)
            lines.push_back("ITEM_" + std::to_string(i + 1) + "=" +
                            kvx::projectStoredPath(list[i]));
        // An empty list removes its section, so that old items do not come back at the next load.
        if (lines.empty())
            kvx::iniDeleteSection(g_MainPath, section);
        else
            kvx::iniWriteSection(g_MainPath, section, lines);
        return;
    }
    list.clear();
    // Reading ends at the first missing or empty item: with ITEM_1 and ITEM_3 only the first is
    // loaded. Saving numbers from 1 without gaps.
    for (int n = 1;; ++n) {
        const std::string key = "ITEM_" + std::to_string(n);
        const std::string value = kvx::iniGetString(g_MainPath, section, key, "", kListValueSize);
        if (value.empty())
            break;
        const std::string full = kvx::projectFullPath(value);
        if (!readable(full))
            ask("Can not find the file " + full + " from project : [" + std::string(section) +
                "] " + key);
        // A file that cannot be read is reported but stays in the list, so the next save does not
        // drop its entry.
        list.push_back(full);
    }
}

// Without an open project a save writes no lists, since g_MainPath may then name a plain source
// file, and a load clears that path.
void Ide_Project_Switch_Io(int load)
{
    if (!g_ProjectOpen) {
        if (load)
            g_MainPath.clear();
        return;
    }
    Ide_Project_List_Io(load, g_LinkFiles, "LINK");
    Ide_Project_List_Io(load, g_HeadFiles, "HEAD");
    Ide_Project_List_Io(load, g_DependFiles, "DEPEND");
}

namespace kvx {

void newProjectCommand()
{
    // Must come before Ide_New_Project, which points g_MainPath at the new file.
    Dbg_Load_Save_Debug_Settings(0);
    Ide_New_Project();
}

void openProjectCommand()
{
    Ide_Open_Project_Command("");
}

// Cancelling either the question here or a document's save question leaves the project open.
// Answering No closes the project but keeps the windows.
void closeProjectCommand()
{
    if (!openDocuments().empty()) {
        const int answer =
            Ide_Message_Box("Do you want to close all document windows ?", MB_YESNOCANCEL);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES && !Ide_Close_All_Documents())
            return;
    }
    // Runs while g_ProjectOpen is still set; after it is cleared, Ide_Project_Switch_Io would skip
    // the file lists.
    Dbg_Load_Save_Debug_Settings(0);
    g_ProjectOpen = 0;
    Ide_Update_Title_Suffix(0);
    Dbg_End_Session_Invalidate_Build();
    // With no project open, this load empties g_MainPath.
    Dbg_Load_Save_Debug_Settings(1);
}

bool projectCommandEnabled(int commandId)
{
    if (g_RunBusy.load())
        return false;
    // Command 32979 needs an open project; other ids only need that no run is busy.
    return commandId != 32979 || g_ProjectOpen != 0;
}

// Clears just the globals defined in this file; g_MainPath, g_LinkFiles and g_ProjectOpen keep
// their values.
void resetProjects()
{
    g_ProjectOpenFile.clear();
    g_HeadFiles.clear();
    g_DependFiles.clear();
    g_TitleSuffix.clear();
}

}  // namespace kvx
