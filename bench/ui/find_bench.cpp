// Find in Files as a whole process without windows, for the comparison with grep -rn: the
// search engine of the Find in Files worker over a folder and its subfolders (match case, every
// file), each result line written to standard output as the find page shows it, then the page's
// closing line. It uses none of the editor library's windows, so it loads no Qt library.
//
//   find_bench DIR TEXT
#include <atomic>
#include <cstdio>
#include <string>

#include "editor/file_search.h"
#include "editor/find.h"
#include "platform/paths.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: find_bench DIR TEXT\n");
        return 2;
    }
    // The result lines are gathered in one buffer and written a block at a time.
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    std::string out;
    out.reserve(2 * kBlock);
    const std::string text = argv[2];
    const std::uint32_t flags = kFindSubfolders | kFindMatchCase;
    const std::atomic<int> running{1};
    int hits = 0;
    for (const std::string& folder : kvx::findInFilesFolders(argv[1], {}, true))
        kvx::searchFolderTree(kvx::resolvePath(folder), kvx::findInFilesPatterns("*.*"), text, flags,
                              running,
                              [&](const std::string& file, int line, std::string_view bytes) {
                                  kvx::appendResultLine(out, file, line, bytes);
                                  out.push_back('\n');
                                  if (out.size() >= kBlock) {
                                      std::fwrite(out.data(), 1, out.size(), stdout);
                                      out.clear();
                                  }
                                  ++hits;
                              });
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::printf("%d occurrence(s) have been found.\n", hits);
    return 0;
}
