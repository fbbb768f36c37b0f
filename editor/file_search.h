// Find in Files without windows: the folders a search covers, its file patterns, the walk over
// the folder tree and the scan of each file for the lines that hold the text. The worker of the
// Find in Files command runs it; so does a headless search.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// The folders searched, in order: the main folder and the further folders, each once (with
// subfolders, a folder that lies inside another searched one is left to that one).
std::vector<std::string> findInFilesFolders(const std::string& mainFolder,
                                            const std::vector<std::string>& further,
                                            bool subfolders);
// The patterns of a file-type text, split at ";" and trimmed.
std::vector<std::string> findInFilesPatterns(const std::string& types);
// The line as a result shows it: each run of blanks (spaces, tabs) as one space.
std::string collapseBlanks(std::string_view text);

// A result line as the find page lists it: "file(line): " and the line with its blank runs
// collapsed.
std::string findResultLine(const std::string& file, int line, std::string_view text);
// The same line appended to out, with no temporary string: a search that lists many hits
// reuses one buffer.
void appendResultLine(std::string& out, std::string_view file, int line, std::string_view text);

// Receives a line that holds the text: the file, the line's number (from 1) and its bytes.
using FileSearchHit =
    std::function<void(const std::string& file, int line, std::string_view text)>;

// Calls hit for every line of the bytes (lines end at CR, LF or CR LF) that holds the text
// under the flags (whole word, match case), in order.
void scanLines(std::string_view bytes, std::string_view text, std::uint32_t flags,
               const std::function<void(int line, std::string_view text)>& hit);

// Searches the files of a folder that match the patterns (each pattern's files in turn, in
// name order), then, with the subfolders flag, each subfolder depth first. running is tested
// before each folder and after each file; a search stops when it is cleared.
void searchFolderTree(const std::string& folder, const std::vector<std::string>& patterns,
                      std::string_view text, std::uint32_t flags, const std::atomic<int>& running,
                      const FileSearchHit& hit);

}  // namespace kvx
