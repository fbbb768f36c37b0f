// Settings files: beside the executable when that folder is writable, else in the user's folder.
#include "platform/settings_location.h"

#include "platform/file_io.h"
#include "platform/paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvx {
namespace {

// Chooses where a settings file lives and prepares that place. settingsFilePath keeps the file
// beside the executable when both can be written; otherwise it creates the folder named by
// userSettingsFolder and copies the shipped file there if the user has none yet. makeFolders
// creates each prefix in turn, /a and then /a/b, and ignores the result of mkdir, so folders that
// already exist do no harm.
void makeFolders(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0777);
}

} // namespace

bool copyFileReplacing(const std::string& from, const std::string& to)
{
    const std::optional<std::string> bytes = readWholeFile(from);
    return bytes && replaceFileBytes(to, *bytes);
}

std::string userSettingsFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Only an absolute path is accepted; an empty or relative value falls back to .config in the
    // home folder.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == 0) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw != nullptr ? pw->pw_dir : "/tmp";
        }
        base = joinPath(home, ".config");
    }
    return joinPath(base, "kvxasm") + "/";
}

std::string settingsFilePath(std::string_view name)
{
    std::string program = programFolder();
    std::string besideExe = resolvePath(name, program);
    if (!program.empty() && isWritableFolder(program)) {
        struct stat st;
        // A file that does not exist yet is fine here, since the folder is writable; an existing
        // read-only one sends the caller to the user's folder.
        if (::stat(besideExe.c_str(), &st) != 0 || ::access(besideExe.c_str(), W_OK) == 0)
            return besideExe;
    }
    std::string folder = userSettingsFolder();
    makeFolders(folder.substr(0, folder.size() - 1));
    std::string target = resolvePath(name, folder);
    struct stat st;
    if (::stat(target.c_str(), &st) != 0 && ::stat(besideExe.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
        // The copy takes the shipped file's own spelling.
        target = folder + besideExe.substr(besideExe.rfind('/') + 1);
        copyFileReplacing(besideExe, target);
    }
    return target;
}

} // namespace kvx
