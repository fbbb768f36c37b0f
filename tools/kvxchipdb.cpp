// kvxchipdb: writes the chip database KVXASM.DEF from its text description, and lists a
// database back as that text.
//
//   kvxchipdb build <text file> <database file>
//   kvxchipdb list <database file>
#include <cstdio>
#include <optional>
#include <string>

#include "codegen/chip_database.h"
#include "codegen/chip_database_text.h"
#include "platform/archive.h"
#include "platform/file_io.h"

namespace {

// Exit code 2 marks a wrong call, apart from the 1 that build and list return when the work itself
// fails.
int usage()
{
    std::fprintf(stderr,
                 "usage: kvxchipdb build <text file> <database file>\n"
                 "       kvxchipdb list <database file>\n");
    return 2;
}

// On failure out keeps its old content and the caller reports the error, since only it knows the
// path's role.
bool readFile(const char* path, std::string& out)
{
    std::optional<std::string> bytes = kvx::readWholeFile(path);
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

// The text is read, parsed and checked before the database file is touched, so an error in the
// text leaves an existing database as it was.
int build(const char* textPath, const char* databasePath)
{
    std::string text;
    if (!readFile(textPath, text)) {
        std::fprintf(stderr, "kvxchipdb: cannot read %s\n", textPath);
        return 1;
    }
    CChipList list;
    try {
        kvx::parseChipText(text, list);
    } catch (const kvx::ChipTextError& e) {
        std::fprintf(stderr, "%s: %s\n", textPath, e.what());
        return 1;
    }
    // Text that parses without error but yields no chip stops here, before an empty list can
    // replace a database.
    if (list.GetCount() == 0) {
        std::fprintf(stderr, "%s: no chip is described\n", textPath);
        return 1;
    }
    try {
        kvx::saveArchiveFile(databasePath, list);
    } catch (const kvx::ArchiveError& e) {
        std::fprintf(stderr, "kvxchipdb: cannot write %s: %s\n", databasePath, e.what());
        return 1;
    }
    std::printf("%s: %zu chips\n", databasePath, list.GetCount());
    return 0;
}

int list(const char* databasePath)
{
    CChipList chips;
    try {
        kvx::loadArchiveFile(databasePath, chips, {&CHIP_INFO::kClass});
    } catch (const kvx::ArchiveError& e) {
        std::fprintf(stderr, "kvxchipdb: %s is not a chip database: %s\n", databasePath,
                     e.what());
        return 1;
    }
    const std::string text = kvx::chipListToText(chips);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // stdout is buffered, so a failed write, as on a full disk, may show only at the flush; its
    // result therefore sets the exit code.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // argc counts the program name, so build with its two paths makes 4 and list with one makes 3;
    // testing it first ensures argv[1] exists.
    if (argc == 4 && std::string(argv[1]) == "build") return build(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "list") return list(argv[2]);
    return usage();
}
