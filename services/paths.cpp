// Path helpers of the shell over the platform resolver, and object load and save.
#include "services/paths.h"

#include "platform/archive.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/shell_services.h"

#include <cctype>
#include <cstdio>


// Most helpers here cut a path into parts with split and join the parts again as plain text,
// without looking at the disk; those that need a real file or folder pass the result through
// kvx::resolvePath. The three globals are set together by Ide_Find_Program_Folder or
// Ide_Reset_Paths and start empty, so one of these has to run before Ide_Path_Under_Base and
// Ide_Path_Make_Relative can use the base folder. The Ide_Program_ helpers ask the platform for
// the folder at each call and do not depend on the globals. Object load and save turn exceptions
// into a 1 or 0 result.
std::string g_ProgramDrive;
std::string g_ProgramDir;
std::string g_BaseFolder;

namespace {

bool isSep(char c)
{
    return c == '/' || c == '\\';
}

// A path split as the program always split them: drive, folder with its separators, base name,
// extension with its dot.
struct PathParts {
    std::string drive, dir, name, ext;
};

// Cuts without losing a character: joining the four parts gives the path back.
// "C:\src\main.v2.asm" becomes "C:", "\src\", "main.v2" and ".asm".
PathParts split(std::string_view path)
{
    PathParts p;
    // The colon counts as a drive mark only after a letter. The cast is needed because
    // std::isalpha is undefined for negative char values.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        p.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    std::size_t slash = path.find_last_of("/\\");
    std::string_view file = path;
    if (slash != std::string_view::npos) {
        p.dir = std::string(path.substr(0, slash + 1));
        file = path.substr(slash + 1);
    }
    // The dot is searched in the file part alone, so "a.b/main" has no extension. A name such as
    // ".cfg" has an empty base name and is all extension.
    std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) {
        p.name = std::string(file);
    } else {
        p.name = std::string(file.substr(0, dot));
        p.ext = std::string(file.substr(dot));
    }
    return p;
}

// The separator a path's own parts use: a backslash for a path written only with backslashes.
char sepOf(std::string_view path)
{
    bool back = path.find('\\') != std::string_view::npos;
    bool fwd = path.find('/') != std::string_view::npos;
    // A path with both kinds of separator, or with none, gets '/'.
    return back && !fwd ? '\\' : '/';
}

// Takes the extension with or without its dot: "asm" and ".asm" both give ".asm". An empty one
// stays empty, which lets Ide_Path_Change_Ext strip an extension.
std::string withExt(std::string_view ext)
{
    if (ext.empty() || ext.front() == '.')
        return std::string(ext);
    return "." + std::string(ext);
}

// Folder part without drive and leading separators, for placing below the program folder.
std::string relativeDir(const PathParts& p)
{
    std::string_view dir = p.dir;
    // Removes the whole run of leading separators, so "//inc/" becomes "inc/". Callers append the
    // result directly to text that already ends the parent folder.
    while (!dir.empty() && isSep(dir.front()))
        dir.remove_prefix(1);
    return std::string(dir);
}

std::string programFolderText()
{
    std::string pf = kvx::programFolder();
    return pf;
}

// True for a regular file this process may read. A folder, a FIFO or a device where a file is
// looked for counts as no file: opening it is not even tried in a way that could wait.
bool opensForReading(const std::string& path)
{
    std::FILE* file = kvx::openRegularFile(path);
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

void setProgramGlobals(const std::string& folder)
{
    g_ProgramDrive.clear();
    // Folder and base receive the same full text, while the drive stays empty.
    g_ProgramDir = folder;
    g_BaseFolder = folder;
}

} // namespace

void Ide_Find_Program_Folder()
{
    std::string folder = kvx::programFolder();
    // A folder text of kMaxPath characters or more is treated like an unknown one. The globals are
    // emptied before the message, so no earlier folder stays in use.
    if (folder.empty() || folder.size() >= kvx::kMaxPath) {
        setProgramGlobals("");
        Ide_Message_Box_Help("Can't find KVXASM.EXE path");
        return;
    }
    setProgramGlobals(folder);
}

// Takes the folder as the platform gives it, without the length test and the message of
// Ide_Find_Program_Folder.
void Ide_Reset_Paths()
{
    kvx::clearCurrentFolder();
    setProgramGlobals(kvx::programFolder());
}

std::string Ide_Path_File_Part(std::string_view path)
{
    std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Keeps the root and adds folders from the right while they fit. With FirstFolder and width 20,
// "/home/work/asm/lamp.asm" (23 characters) keeps "/home/"; "/lamp.asm" makes 6 + 3 + 9 = 18 and
// fits, "/asm/lamp.asm" would make 22, so the result is "/home/.../lamp.asm".
std::string kvx::abbreviatePath(const std::string& path, std::size_t width, PathRoot root)
{
    const std::size_t nameAt = path.find_last_of("/\\");
    if (path.size() <= width || nameAt == std::string::npos)
        return path;
    // A leading separator ends the root, or only the next one does.
    const std::size_t rootEnd =
        path.find_first_of("/\\", root == PathRoot::FirstFolder ? 1 : 0);
    // For "/lamp.asm" with FirstFolder no further separator exists and rootEnd is npos. Adding 1
    // wraps to 0, kept is empty, the loop does not run and the bare name is returned.
    const std::string kept = path.substr(0, rootEnd + 1);
    std::string tail;
    // pos always stands on a separator, so tail begins with one and grows by one whole folder per
    // round until it meets the root.
    for (std::size_t pos = nameAt; pos > rootEnd;) {
        if (kept.size() + 3 + (path.size() - pos) > width)
            break;
        tail = path.substr(pos);
        const std::size_t prev = path.find_last_of("/\\", pos - 1);
        if (prev == std::string::npos)
            break;
        pos = prev;
    }
    // Reached when the name does not fit behind the root, or when no separator follows the root.
    // The name is not cut, so it may exceed width.
    if (tail.empty())
        return path.substr(nameAt + 1);
    return kept + "..." + tail;
}

std::string Ide_Path_Change_Ext(std::string_view path, std::string_view ext)
{
    // Only the last extension is replaced: "main.v2.asm" with "hex" gives "main.v2.hex". A path
    // without an extension gets one.
    PathParts p = split(path);
    return p.drive + p.dir + p.name + withExt(ext);
}

void Ide_Path_Change_Ext_To(std::string_view path, std::string& out, std::string_view ext)
{
    // The new text is complete before out is assigned, so path may be a view of out itself.
    out = Ide_Path_Change_Ext(path, ext);
}

void Ide_Path_In_Subfolder(std::string_view path, std::string& out, std::string_view sub,
                           std::string_view ext)
{
    PathParts p = split(path);
    // "C:\prj\main.asm" with "LST" and "lst" gives "C:\prj\LST\main.lst"; a bare "main.asm" gives
    // "LST/main.lst".
    out = p.drive + p.dir + std::string(sub) + sepOf(path) + p.name + withExt(ext);
}

int Ide_Path_Ext_In_List(std::string_view path, std::initializer_list<std::string_view> exts)
{
    // split keeps the dot, so the listed extensions must have theirs: "ASM" does not match
    // "main.asm".
    std::string ext = split(path).ext;
    for (std::string_view e : exts)
        if (kvx::equalsNoCase(ext, e))
            return 1;
    return 0;
}

std::string Ide_Str_Concat(std::string_view a, std::string_view b)
{
    return std::string(a) + std::string(b);
}

std::string Ide_Path_Beside(std::string_view path, std::string_view name)
{
    PathParts p = split(path);
    return p.drive + p.dir + std::string(name);
}

std::string Ide_Path_Parent_Folder(std::string_view path, int n)
{
    PathParts p = split(path);
    std::string dir = p.dir;
    // Noted before the cuts, because dir may be empty afterwards and then no longer shows that the
    // path began at the root.
    bool rooted = !dir.empty() && isSep(dir.front());
    if (n > 0) {
        // The first cut only drops the trailing separator and each later one drops a folder; the
        // step after the loop drops the last folder and keeps its separator. For "/a/b/c.asm" and
        // n = 1, "/a/b/" becomes "/a/b" and then "/a/".
        for (int i = 0; i < n; ++i) {
            std::size_t cut = dir.find_last_of("/\\");
            if (cut == std::string::npos) {
                dir.clear();
                break;
            }
            dir.resize(cut);
        }
        std::size_t last = dir.find_last_of("/\\");
        dir = last == std::string::npos ? std::string() : dir.substr(0, last + 1);
        // Climbing past the root stays at the root.
        if (dir.empty() && rooted)
            dir = std::string(1, p.dir.front());
    }
    return p.drive + dir;
}

std::string Ide_Path_Under_Base(std::string_view rest)
{
    // Avoids a doubled separator: base "/opt/k/" with "/inc/a.h" gives "/opt/k/inc/a.h". With an
    // empty base the leading separator stays.
    if (!g_BaseFolder.empty() && isSep(g_BaseFolder.back()))
        while (!rest.empty() && isSep(rest.front()))
            rest.remove_prefix(1);
    return g_BaseFolder + std::string(rest);
}

std::string Ide_Path_Make_Relative(std::string_view path, std::string_view folder)
{
    // Tested before the base folder, so a path that lies below both is shortened against folder.
    if (kvx::beginsWithFolder(path, folder))
        return std::string(path.substr(folder.size()));
    // The leading byte tells a rest below the base from a rest below folder, which would otherwise
    // look alike.
    if (kvx::beginsWithFolder(path, g_BaseFolder))
        return "\x01" + std::string(path.substr(g_BaseFolder.size()));
    return std::string(path);
}

void Ide_Path_Relative_To(std::string& path, std::string_view folder)
{
    // An empty path is not resolved but goes straight to the not-found message.
    std::string full = path.empty() ? std::string() : kvx::resolvePath(path);
    if (full.empty() || full.size() >= kvx::kMaxPath) {
        Ide_Message_Box(path + " not found in the path", MB_ICONQUESTION);
        return;
    }
    // A path outside the folder keeps the form it was given in.
    if (kvx::beginsWithFolder(full, folder))
        path = full.substr(folder.size());
}

int Ide_Set_Current_Dir_To_File(std::string_view path)
{
    PathParts p = split(path);
    std::string folder = kvx::resolvePath(p.drive + p.dir);
    // When the folder is missing, the current folder recorded earlier stays in force.
    if (!kvx::isFolder(folder))
        return 0;
    kvx::setCurrentFolder(folder);
    return 1;
}

void Ide_Folder_Of(std::string_view path, std::string& out)
{
    PathParts p = split(path);
    std::string dir = p.dir;
    // The length test keeps a lone separator, so the folder of "/main.asm" is "/" and not an empty
    // text.
    if (dir.size() > 1 && isSep(dir.back()))
        dir.pop_back();
    out = p.drive + dir;
}

int Ide_Make_Dir_Of(std::string_view path)
{
    std::string folder;
    Ide_Folder_Of(path, folder);
    return kvx::makeFolder(folder) ? 0 : -1;
}

int Ide_Make_Subfolder(std::string_view path, std::string_view name, std::string* folder)
{
    PathParts p = split(path);
    std::string made = p.drive + p.dir + std::string(name);
    // Stored before the folder is created, so the caller has the path even when the result is -1.
    if (folder != nullptr)
        *folder = made;
    return kvx::makeFolder(made) ? 0 : -1;
}

int Ide_File_Exists(std::string_view path)
{
    return opensForReading(kvx::resolvePath(path)) ? 1 : 0;
}

int Ide_File_Not_Older(std::string_view first, std::string_view second)
{
    const std::optional<std::int64_t> a = kvx::modifiedTime(kvx::resolvePath(first));
    const std::optional<std::int64_t> b = kvx::modifiedTime(kvx::resolvePath(second));
    // A result of 1 therefore does not prove that either file exists.
    if (!a || !b)
        return 1;
    return *a >= *b ? 1 : 0;
}

std::string Ide_Program_File(std::string_view name)
{
    return kvx::resolvePath(programFolderText() + Ide_Path_File_Part(name));
}

std::string Ide_Program_Subpath(std::string_view relativePath)
{
    // The drive part is dropped and leading separators go too, so "C:\inc\a.h" is looked for as
    // "inc\a.h" below the program folder.
    PathParts p = split(relativePath);
    return kvx::resolvePath(programFolderText() + relativeDir(p) + p.name + p.ext);
}

std::optional<std::string> Ide_Program_Subpath_If_Exists(std::string_view relativePath)
{
    std::string path = Ide_Program_Subpath(relativePath);
    if (!opensForReading(path))
        return std::nullopt;
    return path;
}

std::string Ide_Program_Path(std::string_view sub, std::string_view name, std::string_view ext)
{
    std::string path = programFolderText();
    if (!sub.empty())
        path += std::string(sub) + "/";
    // The extension is appended as it is and must bring its own dot, unlike in
    // Ide_Path_Change_Ext.
    path += std::string(name) + std::string(ext);
    return kvx::resolvePath(path);
}

std::string Ide_Program_Subfolder_Path(std::string_view path, std::string_view sub)
{
    PathParts p = split(path);
    return kvx::resolvePath(programFolderText() + std::string(sub) + "/" + relativeDir(p) +
                            p.name + p.ext);
}

std::optional<std::string> Ide_Program_Path2_If_Exists(std::string_view path,
                                                       std::string_view sub)
{
    std::string full = Ide_Program_Subfolder_Path(path, sub);
    if (!opensForReading(full))
        return std::nullopt;
    return full;
}

std::string Ide_Bit_File_Path(std::string_view name)
{
    return Ide_Program_Path("BIT", name, "");
}

int Ide_Load_Object(std::string_view path, kvx::Serializable& object,
                    std::initializer_list<const kvx::ArchiveClass*> classes)
{
    Ide_Show_Wait_Cursor();
    try {
        // Failure arrives as an exception, so 1 is returned only after the load has run to its
        // end. Exceptions not derived from std::exception pass on to the caller.
        kvx::loadArchiveFile(path, object, std::vector<const kvx::ArchiveClass*>(classes));
        return 1;
    } catch (const std::exception&) {
        // A stream error, an unreadable file or a reader that ran out of memory.
    }
    Ide_Message_Box_Help("The version are not equal");
    return 0;
}

int Ide_Save_Object(std::string_view path, kvx::Serializable& object)
{
    Ide_Show_Wait_Cursor();
    try {
        kvx::saveArchiveFile(path, object);
        return 1;
    } catch (const std::exception&) {
        // It is left to the caller to tell the user about the failure.
        return 0;
    }
}
