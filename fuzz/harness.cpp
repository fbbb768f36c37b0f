// Shared set-up of the fuzz harnesses.
#include "fuzz/harness.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include <unistd.h>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/message_list.h"
#include "codegen/chip_database.h"
#include "codegen/chip_database_text.h"
#include "driver/command_line.h"
#include "driver/engine_reset.h"
#include "ide/settings.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace fs = std::filesystem;

namespace kvxfuzz {

namespace {

// Prepares the process in which the harnesses run and resets it between inputs. The folders build
// on one another through function-local statics: the first use of programFolder creates the
// scratch folder, fills the program folder and makes it current. startEngines relies on that to
// load settings and chips once, and resetEngines, called at the start of each input, starts the
// engines if needed and then restores their state and the build flags. Harnesses next take an
// empty work folder, write the parts of the input there and run a reader over them.
std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Removes a folder with everything in it, folders left read-only (the start-up protects the
// chip description folder) given back their write permission first.
void removeFolder(const fs::path& path)
{
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    // The body runs before increment descends into the entry, so a folder is made readable before
    // it is listed. Links are skipped because permissions would change their target. A missing
    // root sets ec and the loop does not run; a failure on a single entry goes to ignored and does
    // not stop the walk.
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ec);
}

// Every question answers its default button and no text is printed: a fuzzing run shows
// millions of message boxes.
void installQuietServices()
{
    IDE_SERVICES services;
    services.messageBox = [](std::string_view, std::string_view, unsigned type) {
        return Ide_Default_Button(type);
    };
    // Prompts return 0 and leave the caller's string as it was.
    services.inputBox = [](std::string_view, std::string&, int) { return 0; };
    services.promptFileName = [](int, std::string&, int) { return 0; };
    services.fileDialog = [](const char*, const char*, const char*, std::string&,
                             std::string_view) { return static_cast<int>(IDCANCEL); };
    services.output2Append = [](const char*) {};
    Ide_Install_Services(services);
}

// The scratch folder, removed with everything in it when the process ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        // The process id in the name keeps harnesses running side by side apart; a folder left by
        // an earlier process with the same id is removed first.
        const fs::path p = fs::temp_directory_path() /
                           ("kvxfuzz_" + std::to_string(static_cast<long>(::getpid())));
        removeFolder(p);
        fs::create_directories(p);
        path = p.string() + "/";
    }
    ~ScratchFolder() { removeFolder(path); }
};

}  // namespace

const std::string& scratchFolder()
{
    static const ScratchFolder folder;
    return folder.path;
}

const std::string& programFolder()
{
    // The lambda runs at the first call only. A harness that switches to another program folder
    // must therefore set this one again itself, as calling this function later does not.
    static const std::string folder = [] {
        const fs::path path = fs::path(scratchFolder()) / "program";
        fs::create_directories(path);
        fs::copy(KVX_FUZZ_DATA_DIR, path, fs::copy_options::recursive);
        // The test chips: their description files beside the shipped ones, their database rows
        // after the shipped chips (startEngines).
        fs::copy(fs::path(KVX_FUZZ_FIXTURES_DIR) / "chips" / "USE_INC2", path / "USE_INC2",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        const std::string result = path.string() + "/";
        kvx::setProgramFolder(result);
        Ide_Reset_Paths();
        return result;
    }();
    return folder;
}

const std::string& freshWorkFolder()
{
    // The path is the same at every call, so files written for the previous input are gone once
    // this returns; call it once per input.
    static const std::string folder = scratchFolder() + "work/";
    removeFolder(folder);
    fs::create_directories(folder);
    return folder;
}

std::string writeFile(const std::string& path, std::string_view bytes)
{
    const fs::path p(path);
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    // An existing file is replaced, not appended to.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void startEngines()
{
    // The static initializer makes this run once. The program folder must be in place before the
    // settings are loaded from it, and the test chips are parsed after the settings so that their
    // rows follow the shipped ones.
    static const bool started = [] {
        Asm_Create_Arena();
        programFolder();
        installQuietServices();
        Ide_Set_Msg_Box_Title();
        Asm_Init_Dbcs_Classes();
        g_CommandLineBuild = 1;
        g_ErrLogOption = 1;
        if (Ide_Load_Settings() != 1)
            std::abort();   // the shipped database must load
        kvx::parseChipText(
            readWhole(fs::path(KVX_FUZZ_FIXTURES_DIR) / "chips" / "test_chips.txt"), g_ChipList);
        return true;
    }();
    (void)started;
}

void resetEngines()
{
    startEngines();
    // The qualifier matters: without it this function would call itself. The flags are set after
    // the reset, so that they hold whatever values the reset leaves.
    kvx::resetEngines();
    g_CommandLineBuild = 1;
    g_InteractiveChipSelect = 0;
    g_WriteOutputs = 1;
    g_ListingWanted = 1;
    g_NoOutputs = 0;
}

void showMessages(const char* label)
{
    // The environment is consulted at the first call only.
    static const bool verbose = std::getenv("KVX_FUZZ_VERBOSE") != nullptr;
    if (!verbose)
        return;
    std::fprintf(stderr, "%s: %d messages\n", label, g_MessageList.GetCount());
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const CMessageEntry& e = g_MessageList.GetAt(i);
        std::fprintf(stderr, "  %s(%d) [%d] %s\n", e.file.c_str(), e.line, e.type, e.text.c_str());
    }
}

std::vector<Part> splitInput(std::string_view input, const std::string& firstName,
                             const std::string& ext, std::size_t maxParts)
{
    static constexpr std::string_view kMark = "@@@ ";
    std::vector<Part> parts{{firstName, {}}};
    std::set<std::string> names{firstName};
    std::size_t at = 0;
    // Equality is allowed so that an input ending right after a name line still makes a last pass,
    // which appends nothing and leaves that part empty.
    while (at <= input.size()) {
        std::size_t mark = std::string_view::npos;
        // Once maxParts is reached mark stays npos, so later mark lines are kept as plain bytes of
        // the last part.
        if (parts.size() < maxParts) {
            for (std::size_t from = at; (mark = input.find(kMark, from)) != std::string_view::npos;
                 from = mark + 1) {
                // A mark counts only at the start of a line; one found inside a line is passed
                // over and the search goes on one byte later.
                if (mark == 0 || input[mark - 1] == '\n')
                    break;
            }
        }
        // The line end before a mark belongs to the mark, so that a binary file can be
        // followed by another without a byte of its own added.
        std::size_t end = mark == std::string_view::npos ? input.size() : mark;
        // With "AB\n@@@ X.INC\nCD" the mark is at 3 and end drops to 2, giving "AB" and "CD". If
        // the mark stands right at the start of the part there is no line end to drop, and the
        // part stays empty. Only the "\n" is taken; a "\r" before it remains in the bytes.
        if (end > at && mark != std::string_view::npos)
            --end;
        parts.back().bytes.append(input.substr(at, end - at));
        if (mark == std::string_view::npos)
            break;
        const std::size_t lineEnd = input.find('\n', mark);
        const std::string_view rawName = input.substr(
            mark + kMark.size(),
            (lineEnd == std::string_view::npos ? input.size() : lineEnd) - mark - kMark.size());
        std::string name;
        for (const char c : rawName) {
            // Path separators and the "\r" of a name line are dropped here, so the result is a
            // single name within the folder. The limit of 24 counts kept characters only.
            if (name.size() < 24 && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'))
                name += c;
        }
        // The insert stands last in the chain, so a rejected name is not recorded. The number is
        // the count of parts so far: a nameless second file becomes PART1 plus ext.
        if (name.empty() || name == "." || name == ".." || !names.insert(name).second)
            name = "PART" + std::to_string(parts.size()) + ext;
        names.insert(name);
        parts.push_back({name, {}});
        // A name line that ends the input without a line end still gives a part, with no bytes.
        if (lineEnd == std::string_view::npos)
            break;
        at = lineEnd + 1;
    }
    return parts;
}

}  // namespace kvxfuzz
