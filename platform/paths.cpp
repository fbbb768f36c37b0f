// Path resolver: program folder, current source folder, case-insensitive lookup, folder lists.
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvx {
namespace {

// Turns names written in Windows style into Linux paths and answers questions about files and
// folders through them. resolvePath is the centre: it picks the starting folder, makes the name
// absolute where it can, then walks it component by component, correcting letter case from the
// folder listings. The tests, listFolder and makeFolder pass their names through it first. The
// program folder and the recorded current folder are shared state, read and set under one lock.
// The comparison helpers serve both the lookup and the sorting of lists.
std::mutex g_folderLock;
// Tells a folder not yet looked for from one looked for and not found, which is also an empty
// string.
bool g_programFolderKnown = false;
std::string g_programFolder;
std::string g_currentFolder;

std::string withTrailingSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string folderOfExecutable()
{
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    // readlink writes no terminating zero, so the length comes from n; a result that fills the
    // whole limit may be cut short and is refused. "/opt/app/run" gives "/opt/app/".
    if (n <= 0 || n >= PATH_MAX)
        return {};
    std::string exe(buf, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return exe.substr(0, slash + 1);
}

// The process's working folder, or empty when the system cannot name it (deeper than the
// longest path, or removed): a name is then never taken as one of the root folder.
std::string workingFolder()
{
    char buf[PATH_MAX + 1];
    if (::getcwd(buf, sizeof buf) == nullptr)
        return {};
    return withTrailingSlash(buf);
}

bool isSep(char c)
{
    return c == '/' || c == '\\';
}

// lstat looks at the entry itself, so a link whose target is gone still counts as present and
// keeps its exact spelling.
bool entryExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Bytes outside 'A' to 'Z' pass unchanged whatever the locale, so the bytes of UTF-8 letters
// beyond ASCII must match exactly.
unsigned char lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Splits a slash path into components, folding "." and "..".
std::vector<std::string> components(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            ++i;
        std::size_t j = i;
        while (j < path.size() && path[j] != '/')
            ++j;
        if (j > i) {
            std::string_view part = path.substr(i, j - i);
            if (part == "..") {
                // A ".." at the root is dropped: "/a/../../b" gives just "b". Folding goes by the
                // text, so ".." after a link leads to the folder holding the link, not to the
                // parent of its target.
                if (!parts.empty())
                    parts.pop_back();
            } else if (part != ".") {
                parts.emplace_back(part);
            }
        }
        i = j;
    }
    return parts;
}

// The entry of folder whose name matches part without regard to case; empty when none does.
std::string findNoCase(const std::string& folder, const std::string& part)
{
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr)
        return {};
    std::string best;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        // Keeping the least match makes the choice independent of the order in which readdir
        // returns entries: of "File" and "file", "File" wins.
        if (equalsNoCase(name, part) && (best.empty() || lessNoCase(name, best)))
            best = name;
    }
    ::closedir(dir);
    return best;
}

} // namespace

std::string programFolder()
{
    std::lock_guard<std::mutex> guard(g_folderLock);
    // The search runs once; even a failed one is kept, until setProgramFolder gives a folder.
    if (!g_programFolderKnown) {
        g_programFolder = folderOfExecutable();
        g_programFolderKnown = true;
    }
    return g_programFolder;
}

void setProgramFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(g_folderLock);
    g_programFolder = withTrailingSlash(toSlashes(folder));
    g_programFolderKnown = true;
}

std::string currentFolder()
{
    {
        std::lock_guard<std::mutex> guard(g_folderLock);
        if (!g_currentFolder.empty())
            return g_currentFolder;
    }
    // The working folder is asked for on each call, so a change of it shows at once while no
    // folder is recorded.
    return workingFolder();
}

std::string workingFolderProblem()
{
    char buf[PATH_MAX + 1];
    if (::getcwd(buf, sizeof buf) != nullptr)
        return {};
    return std::strerror(errno);
}

void setCurrentFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(g_folderLock);
    // An empty folder stays empty here and so has the same effect as clearCurrentFolder().
    g_currentFolder = withTrailingSlash(toSlashes(folder));
}

void clearCurrentFolder()
{
    std::lock_guard<std::mutex> guard(g_folderLock);
    g_currentFolder.clear();
}

std::string toSlashes(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string_view stripDrive(std::string_view name)
{
    // Just the two characters go: "C:\x" becomes "\x", but "C:x" becomes the relative name "x".
    // "$:" stays, as '$' is no letter.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return name.substr(2);
    return name;
}

bool isAbsoluteName(std::string_view name)
{
    if (name.substr(0, 2) == "$:")
        return true;
    std::string_view rest = stripDrive(name);
    return !rest.empty() && isSep(rest[0]);
}

// Separators at the start of name are dropped, so "/a" and "/x" give "/a/x". With an empty folder
// "/x" turns into the relative "x"; with an empty name the folder comes back unchanged.
std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    while (!name.empty() && isSep(name.front()))
        name.remove_prefix(1);
    if (!out.empty() && !isSep(out.back()) && !name.empty())
        out += '/';
    out += name;
    return out;
}

// An empty name resolves to the base folder itself. For "Src\Main.asm" with base "/w", where the
// disk holds "/w/src/main.asm", the walk finds no "/w/Src", takes "src" from the listing of "/w",
// then does the same for "Main.asm" inside "/w/src".
std::string resolvePath(std::string_view name, std::string_view base)
{
    std::string full;
    if (name.substr(0, 2) == "$:") {
        full = joinPath(programFolder(), toSlashes(name.substr(2)));
    } else {
        std::string rest = toSlashes(stripDrive(name));
        if (!rest.empty() && rest[0] == '/')
            full = rest;
        else
            full = joinPath(base.empty() ? currentFolder() : toSlashes(base), rest);
    }
    if (full.empty() || full[0] != '/') {
        const std::string working = workingFolder();
        // Without a working folder a relative name stays relative: the system still finds it
        // in the folder the process works in.
        if (working.empty())
            return full;
        full = joinPath(working, full);
    }

    // components() drops a final '/', so it is noted here and put back at the end; a lone "/" is
    // left out so that the root is not doubled.
    bool trailing = full.size() > 1 && full.back() == '/';
    std::vector<std::string> parts = components(full);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string candidate = out + "/" + parts[i];
        // The exact spelling goes first, which saves reading the folder and lets "file" be reached
        // beside "File".
        if (!entryExists(candidate)) {
            std::string match = findNoCase(out, parts[i]);
            if (match.empty()) {
                // Nothing on disk: keep the rest as written.
                for (std::size_t k = i; k < parts.size(); ++k)
                    out += "/" + parts[k];
                break;
            }
            candidate = out + "/" + match;
        }
        out = std::move(candidate);
    }
    if (out.empty())
        out = "/";
    else if (trailing)
        out += '/';
    return out;
}

bool pathExists(std::string_view name)
{
    struct stat st;
    return ::stat(resolvePath(name).c_str(), &st) == 0;
}

bool isFolder(std::string_view name)
{
    struct stat st;
    return ::stat(resolvePath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isWritableFolder(std::string_view folder)
{
    std::string path = resolvePath(folder);
    // Making entries in a folder needs both the write and the search permission, so both are asked
    // for.
    return isFolder(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool beginsWithNoCase(std::string_view s, std::string_view head)
{
    return s.size() >= head.size() && equalsNoCase(s.substr(0, head.size()), head);
}

bool beginsWithFolder(std::string_view path, std::string_view folder)
{
    // An empty folder would otherwise match every path.
    if (folder.empty() || path.size() < folder.size())
        return false;
    const auto isSep = [](char c) { return c == '/' || c == '\\'; };
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const char a = path[i];
        const char b = folder[i];
        if (isSep(a) && isSep(b))
            continue;
        if (std::tolower(static_cast<unsigned char>(a)) !=
            std::tolower(static_cast<unsigned char>(b)))
            return false;
    }
    return true;
}

bool endsWithNoCase(std::string_view s, std::string_view tail)
{
    // The size test must come first: with a tail longer than s the subtraction would wrap to a
    // huge offset.
    return s.size() >= tail.size() && equalsNoCase(s.substr(s.size() - tail.size()), tail);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(static_cast<unsigned char>(a[i])) !=
            lowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Letters compare as lower case, so '_' sorts before them. A name that is the start of another
// comes first, and the last comparison by bytes separates "File" from "file", so that different
// names never count as equal in a sort.
bool lessNoCase(std::string_view a, std::string_view b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = lowerAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = lowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    // On a mismatch the scan returns to the last star and lets it take one more character. With
    // "a*b" and "aXbb" the star first takes nothing, then "X", then "Xb", after which the final
    // 'b' matches.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || lowerAscii(static_cast<unsigned char>(pattern[p])) ==
                                      lowerAscii(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<FolderEntry> listFolder(std::string_view folder, std::string_view pattern)
{
    std::vector<FolderEntry> entries;
    std::string path = resolvePath(folder);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return entries;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || !wildcardMatch(pattern, name))
            continue;
        FolderEntry entry{std::string(name), false};
        // The entry's own type where the folder tells it; a link (to a folder or not) and an
        // entry of unknown type are looked at.
        struct stat st;
        if (e->d_type == DT_DIR || e->d_type == DT_REG)
            entry.isFolder = e->d_type == DT_DIR;
        else if (::stat(joinPath(path, name).c_str(), &st) == 0)
            entry.isFolder = S_ISDIR(st.st_mode);
        // An entry that stat cannot follow, such as a link without a target, is still listed, as
        // no folder.
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return lessNoCase(a.name, b.name); });
    return entries;
}

bool makeFolder(std::string_view folder)
{
    std::string path = resolvePath(folder);
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // mkdir also fails when the name is taken, which is success if a folder holds it. A missing
    // parent gives false, since one level is made.
    return isFolder(path);
}

} // namespace kvx
