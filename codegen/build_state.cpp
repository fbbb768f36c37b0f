// The build state that the assembler reads and the build driver writes.
#include "codegen/build_state.h"

// Holds the build globals at their start-up values, derives a settings path from a target path,
// and resets the globals. The reset repeats each start-up value by hand, so a global added here
// needs a line there too.
int g_LastBuildResult = 0;
int g_LinkMode = 0;
int g_LibraryMode = 0;
int g_FirstModule = 0;
int g_OptimizeModules = 0;
std::uint32_t g_BuildModeFlags = 0;
int g_KeepRollingIni = 0;
int g_RollingIniFound = 0;
int g_HasBuildMessages = 0;
int g_IceModeFlag = 0;
std::string g_ReassemblyPath;
std::string g_BuildLogPath;
std::string g_BuildLogMode;
std::FILE* g_BuildLogFile = nullptr;
int g_OpenErrorXoLog = 0;

namespace kvx {

std::string rollingIniPath(std::string_view targetPath)
{
    // Without a separator, npos + 1 wraps to 0 and the whole path is the file name.
    const std::string_view file = targetPath.substr(targetPath.find_last_of("/\\") + 1);
    // Only the file name counts: "a.b/prog" gives an empty result, not "a.INI".
    if (file.find('.') == std::string_view::npos)
        return {};
    const std::size_t dot = targetPath.find_last_of('.');
    return std::string(targetPath.substr(0, dot + 1)) + "INI";
}

void resetBuildState()
{
    if (g_BuildLogFile != nullptr)
        std::fclose(g_BuildLogFile);
    // Nulling the closed handle keeps a second reset from closing it again.
    g_BuildLogFile = nullptr;
    g_LastBuildResult = 0;
    g_LinkMode = 0;
    g_LibraryMode = 0;
    g_FirstModule = 0;
    g_OptimizeModules = 0;
    g_BuildModeFlags = 0;
    g_KeepRollingIni = 0;
    g_RollingIniFound = 0;
    g_HasBuildMessages = 0;
    g_IceModeFlag = 0;
    g_ReassemblyPath.clear();
    g_BuildLogPath.clear();
    g_BuildLogMode.clear();
    g_OpenErrorXoLog = 0;
}

}  // namespace kvx
