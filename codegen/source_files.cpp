// The list of source files read by the last build.
#include "codegen/source_files.h"

#include "platform/paths.h"
#include "services/shell_services.h"

// Keeps the paths in order and hands out their positions as indexes. Adding and looking up share
// one linear search, but only the lookup waits for g_BuildFinished. Removing or reordering entries
// would make indexes already handed out name other files.
std::vector<std::string> g_SourceFiles;

namespace {

int findSourceFile(std::string_view name)
{
    for (std::size_t i = 0; i < g_SourceFiles.size(); ++i) {
        if (kvx::equalsNoCase(g_SourceFiles[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int Gen_Source_File_Index(std::string_view name)
{
    if (g_BuildFinished == 0)
        return -1;
    return findSourceFile(name);
}

int Gen_Source_File_Count()
{
    return static_cast<int>(g_SourceFiles.size());
}

int kvx::addSourceFile(std::string_view name)
{
    const int index = findSourceFile(name);
    if (index >= 0)
        return index;
    g_SourceFiles.emplace_back(name);
    return static_cast<int>(g_SourceFiles.size()) - 1;
}

const std::string& kvx::sourceFilePath(int index)
{
    // Static, so the returned reference outlives the call.
    static const std::string kNone;
    if (index < 0 || static_cast<std::size_t>(index) >= g_SourceFiles.size())
        return kNone;
    return g_SourceFiles[static_cast<std::size_t>(index)];
}
