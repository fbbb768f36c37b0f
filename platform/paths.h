// Path resolver: Windows-style names (backslashes, drive letters, any letter case, "$:") on Linux.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// The longest path the program's fixed buffers were sized for; results are std::string, but
// callers that copy into fixed fields still bound them by this.
inline constexpr std::size_t kMaxPath = 260;

// The folder of the running executable (from /proc/self/exe), with a trailing '/'. Empty when
// it could not be found. A test or a front end may set it to another folder.
std::string programFolder();
void setProgramFolder(const std::string& folder);

// The folder that relative names are resolved against when no base is given: the folder of the
// source being assembled (recorded by the shell) or, when none was recorded, the process's
// working directory. The working directory itself is never changed.
std::string currentFolder();

// Why the process's working folder cannot be named (the system's reason, as for a folder deeper
// than the longest path it names), or empty when it can. Relative names then stay relative
// (resolvePath), and whoever must show a full path tells the user.
std::string workingFolderProblem();
void setCurrentFolder(const std::string& folder);
void clearCurrentFolder();

// Replaces every backslash by '/'.
std::string toSlashes(std::string_view path);

// True for a name that does not depend on a base folder: "/x", "\x", "C:\x", "$:x".
bool isAbsoluteName(std::string_view name);

// Strips a leading drive letter ("C:") from a Windows-style name.
std::string_view stripDrive(std::string_view name);

// Lexically joins a folder and a name with one '/' between them.
std::string joinPath(std::string_view folder, std::string_view name);

// Makes a Linux path from a name as a source, project or settings file writes it:
// - both separators are accepted, a drive letter is dropped;
// - "$:rest" names rest in the program folder;
// - a relative name is taken relative to base (or currentFolder() when base is empty);
// - each component that does not exist with its exact spelling is replaced by the one entry of
//   its folder whose name matches without regard to letter case (the first in sorted order if
//   several do); components that match nothing are kept as written, so the result can name a
//   file that is yet to be created.
// "." and ".." components are folded lexically.
std::string resolvePath(std::string_view name, std::string_view base = {});

// True when the resolved name is an existing regular file or folder.
bool pathExists(std::string_view name);
bool isFolder(std::string_view name);
bool isWritableFolder(std::string_view folder);

// Compares two names without regard to ASCII letter case.
bool equalsNoCase(std::string_view a, std::string_view b);
// Orders names without regard to ASCII letter case (ties broken by the exact bytes).
bool lessNoCase(std::string_view a, std::string_view b);
// Whether s begins (ends) with the text, without regard to ASCII letter case.
bool beginsWithNoCase(std::string_view s, std::string_view head);
bool endsWithNoCase(std::string_view s, std::string_view tail);
// Whether path begins with folder (not empty), ASCII letter case ignored and either separator
// matching either.
bool beginsWithFolder(std::string_view path, std::string_view folder);

// Matches a name against a pattern with '*' and '?' without regard to letter case; "*.*" and
// "*" match every name.
bool wildcardMatch(std::string_view pattern, std::string_view name);

struct FolderEntry {
    std::string name;   // entry name without folder
    bool isFolder = false;
};

// Lists a folder (resolved) without "." and "..", optionally filtered by a pattern, sorted
// without regard to letter case. An unreadable folder gives an empty list.
std::vector<FolderEntry> listFolder(std::string_view folder, std::string_view pattern = "*");

// Creates one folder level; true when it exists afterwards.
bool makeFolder(std::string_view folder);

} // namespace kvx
