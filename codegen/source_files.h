// The list of source files read by the last build: the file index of every SRC_POS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Full paths of the files read by the last build, in first-use order; the position of a path is
// the file index of SRC_POS. Emptied by the pass reset, filled by the per-file loop, the linker
// and the chip description loader.
extern std::vector<std::string> g_SourceFiles;

// The 0-based position of the first entry equal to name without regard to letter case; -1 when
// there is none, and -1 for every name while the shell has not marked the build results valid
// (g_BuildFinished). The name is a full path as the per-file loop stored it.
int Gen_Source_File_Index(std::string_view name);
// The number of entries of g_SourceFiles.
int Gen_Source_File_Count();

namespace kvx {
// Index of name in g_SourceFiles (letter case ignored), adding it at the end when it is not
// there. Used while a build runs, whatever g_BuildFinished says.
int addSourceFile(std::string_view name);
// The path at index, or an empty text for an index that is not in the list.
const std::string& sourceFilePath(int index);
}  // namespace kvx
