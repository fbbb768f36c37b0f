// Path and file helpers of the shell, the program folder, and the load and save of persistent
// objects.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {
class Serializable;
struct ArchiveClass;
}

// Every helper returns its own string (nothing is shared between calls or threads). Paths may
// use either separator; a path is split into drive ("C:" when present), folder (with its
// trailing separator), base name and extension (with its dot). Where a helper joins parts it
// uses the path's own separator (a backslash when the path has only backslashes, else '/').
// Comparisons of paths and extensions ignore letter case.

// Drive of the executable ("" on Linux), its folder with leading and trailing separator, and
// both together: the folder that a leading "$:" of a file name stands for.
extern std::string g_ProgramDrive;
extern std::string g_ProgramDir;
extern std::string g_BaseFolder;

// Takes the program folder from the platform (the executable's own path, or the folder a test
// set) into the three globals above; "Can't find KVXASM.EXE path" when it is unknown.
void Ide_Find_Program_Folder();

// The part after the last separator; the whole path when it has none.
std::string Ide_Path_File_Part(std::string_view path);
// Drive + folder + base name + ext.
std::string Ide_Path_Change_Ext(std::string_view path, std::string_view ext);
void Ide_Path_Change_Ext_To(std::string_view path, std::string& out, std::string_view ext);
// Drive + folder + sub + separator + base name + ext.
void Ide_Path_In_Subfolder(std::string_view path, std::string& out, std::string_view sub,
                           std::string_view ext);
// 1 when the path's extension equals one of the listed ones (".ASM", ...); 0 for an empty list.
int Ide_Path_Ext_In_List(std::string_view path, std::initializer_list<std::string_view> exts);
// a followed by b.
std::string Ide_Str_Concat(std::string_view a, std::string_view b);
// Drive + folder of path + name: a file beside another file.
std::string Ide_Path_Beside(std::string_view path, std::string_view name);
// Drive + folder of path, n levels up (0: its own folder), ending with a separator. n is
// bounded by the folder levels the path has.
std::string Ide_Path_Parent_Folder(std::string_view path, int n);
// g_BaseFolder followed by the name (the expansion of "$:name").
std::string Ide_Path_Under_Base(std::string_view rest);
// The rest of path when it begins with folder; else, when it begins with g_BaseFolder, the
// byte 0x01 followed by the rest; else the path unchanged.
std::string Ide_Path_Make_Relative(std::string_view path, std::string_view folder);
// Makes the path absolute; when it then begins with folder, replaces it by the rest, else leaves
// it as it was given. When the full path cannot be formed (empty, or MAX_PATH characters or
// more), shows "<path> not found in the path" and leaves it unchanged.
void Ide_Path_Relative_To(std::string& path, std::string_view folder);
// Records the file's folder as the current source folder that relative names resolve against
// (the process's working directory is not changed). 1 when that folder exists, else 0.
int Ide_Set_Current_Dir_To_File(std::string_view path);
// Drive + folder of path without the trailing separator.
void Ide_Folder_Of(std::string_view path, std::string& out);
// Creates the folder that holds path (one level); 0 on success (also when it exists), -1 else.
int Ide_Make_Dir_Of(std::string_view path);
// Creates drive + folder of path + name; stores that folder's path into folder when given.
// 0 on success (also when it exists), -1 else.
int Ide_Make_Subfolder(std::string_view path, std::string_view name, std::string* folder);
// 1 when the file opens for binary reading.
int Ide_File_Exists(std::string_view path);
// 1 when the status of either file cannot be read or the first is not older than the second.
int Ide_File_Not_Older(std::string_view first, std::string_view second);

namespace kvx {
// What a shortened path keeps in front of the "...".
enum class PathRoot {
    Separator,    // the drive and the first separator: "/.../src/main.asm" (the frame title)
    FirstFolder,  // up to the separator after the first folder: "/home/.../lamp.asm" (menus)
};
// The path shortened to at most width characters: the root, "...", then as many of the last
// folders as fit, the file name always whole; the file name alone when even the root and the
// name do not fit; the path as it is when it fits or has no separator.
std::string abbreviatePath(const std::string& path, std::size_t width, PathRoot root);
}  // namespace kvx

// Files of the program folder. Results are resolved paths (real names on disk where they
// exist).
// Program folder + the base name and extension of name (any folder part dropped).
std::string Ide_Program_File(std::string_view name);
// Program folder + the argument's own folder part, base name and extension.
std::string Ide_Program_Subpath(std::string_view relativePath);
// The same, only when that file opens for reading.
std::optional<std::string> Ide_Program_Subpath_If_Exists(std::string_view relativePath);
// Program folder + sub + separator + name + ext (sub and ext may be empty).
std::string Ide_Program_Path(std::string_view sub, std::string_view name, std::string_view ext);
// Program folder + sub + separator + the argument's own folder part, base name and extension.
std::string Ide_Program_Subfolder_Path(std::string_view path, std::string_view sub);
// The same, only when that file opens for reading.
std::optional<std::string> Ide_Program_Path2_If_Exists(std::string_view path,
                                                       std::string_view sub);
// Ide_Program_Path with sub "BIT" and no extension.
std::string Ide_Bit_File_Path(std::string_view name);

// Loads an object from an archive file: 1 on success. An empty file, a file that cannot be
// opened or read, and every stream error show "The version are not equal" with the contact
// suffix and give 0 (the object may then be partly filled). Classes the object's reader creates
// by name are given in classes.
int Ide_Load_Object(std::string_view path, kvx::Serializable& object,
                    std::initializer_list<const kvx::ArchiveClass*> classes = {});
// Saves an object to an archive file: 1 on success, 0 on failure (nothing shown). The file is
// replaced only when the whole archive was written.
int Ide_Save_Object(std::string_view path, kvx::Serializable& object);

// Restores the path globals from the platform's program folder and forgets the current source
// folder.
void Ide_Reset_Paths();
