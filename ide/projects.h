// Projects: the .PRJ file with its main source and its file lists, opening, creating, closing
// and forgetting a project, the window-title suffix, and where the per-project settings live.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Project state besides g_MainPath, g_ProjectOpen, g_ProjectFolder, g_ProjectMainFile and
// g_LinkFiles (services/shell_services.h).
extern std::string g_ProjectOpenFile;          // the source shown when the project opens
extern std::vector<std::string> g_HeadFiles;   // [HEAD] of the project
extern std::vector<std::string> g_DependFiles; // [DEPEND] of the project
extern std::string g_TitleSuffix;              // " {Proj : path}", " {path}" or empty

// Opens a project file. 1 when the caller should stop (opened, or the user kept a document
// open at a save question), 0 when it failed after its message.
int Ide_Open_Project(const std::string& path);
// Saves the per-project settings, then opens the project, or without a path (empty) prompts
// for project files until one opens or the user cancels. 1 when a project was opened.
int Ide_Open_Project_Command(const std::string& path);
// At start-up: opens the project last used (prompting for another while it fails); without one
// the per-project settings come from KVXASM.IN2.
void Ide_Project_Restore_Last(const std::string& path);
// Creates a project around an existing source the user chooses.
void Ide_New_Project();
// Asks every document to save its changes; 0 when the user cancelled, else closes them all and
// the output window and returns 1.
int Ide_Close_All_Documents();
// The common end of opening (0) and creating (1) a project.
void Ide_Project_Opened(int created);
// Forgets any project (the settings load).
void Ide_Reset_Project_State();
// Sets g_TitleSuffix (shown or empty) and applies the frame title.
void Ide_Update_Title_Suffix(int show);
// Reads (1) or writes (0) one file list as ITEM_n keys of the open project file's section.
void Ide_Project_List_Io(int load, std::vector<std::string>& list, std::string_view section);
// The project's share of loading or saving the per-project settings: the three file lists
// with a project open; a load without one empties g_MainPath.
void Ide_Project_Switch_Io(int load);

namespace kvx {

// The File menu's project commands: New Project (32978), Open Project (32987), Close Project
// (32979). Enabling: New and Open while no run is busy, Close while a project is open too.
void newProjectCommand();
void openProjectCommand();
void closeProjectCommand();
bool projectCommandEnabled(int commandId);

// The form a file-list path is written in: the rest after the project folder, "$:" and the rest
// after the program folder, else the path as it is.
std::string projectStoredPath(const std::string& path);
// The full path of a file-list value: a value with a drive (second character ':') or beginning
// with a separator is full, "$:" names a file under the program folder, any other value is
// relative to the project folder.
std::string projectFullPath(const std::string& value);

// Restores the project globals of this file (tests).
void resetProjects();

}  // namespace kvx
