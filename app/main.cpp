// The one program, kvxasm: command-line entry. "kvxasm -a FILE.ASM" assembles the file without
// any window and ends with status 0 when the build succeeded, 1 when it failed.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "platform/paths.h"
#include "shell/paths.h"
#include "shell/services.h"

namespace {

// "-x" or "/x" with one letter; a longer text beginning with "/" is a path.
bool optionLetter(std::string_view arg, char* letter)
{
    if (arg.size() != 2 || (arg[0] != '-' && arg[0] != '/'))
        return false;
    *letter = static_cast<char>(arg[1] | 0x20);
    return true;
}

bool isOptionLike(std::string_view arg)
{
    if (arg.empty())
        return false;
    if (arg[0] == '-')
        return true;
    char letter = 0;
    return optionLetter(arg, &letter);
}

void openErrorLog(const std::string& mainPath)
{
    const std::string path = kvx::resolvePath(Ide_Path_Change_Ext(mainPath, ".ERR"));
    std::remove(path.c_str());
    g_ErrLog = g_ErrLogOption ? std::fopen(path.c_str(), "wb") : nullptr;
}

void closeErrorLog()
{
    if (g_ErrLog == nullptr)
        return;
    if (g_OutputOk)
        std::fputs("\r\nSuccess", g_ErrLog);
    std::fclose(g_ErrLog);
    g_ErrLog = nullptr;
}

// Writes the build messages as the error log shows them; returns the number of errors.
int printMessages()
{
    int errors = 0;
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const CMessageEntry& e = g_MessageList.GetAt(i);
        const char* kind = e.type == 2 ? "error" : e.type == 1 ? "warning" : nullptr;
        if (e.type == 2)
            ++errors;
        if (!e.file.empty() && kind != nullptr)
            std::fprintf(stderr, "%s(%d) : %s : %s\n", e.file.c_str(), e.line, kind,
                         e.text.c_str());
        else if (kind != nullptr)
            std::fprintf(stderr, "%s : %s\n", kind, e.text.c_str());
        else
            std::fprintf(stderr, "%s\n", e.text.c_str());
    }
    return errors;
}

// One build of the main source: the pass reset, the listing, the assembly and the error log.
int buildFile(const std::string& mainPath)
{
    g_MainPath = mainPath;
    g_ListingWanted = 1;
    g_ErrLogOption = 1;
    Asm_Reset_Message_List();
    openErrorLog(mainPath);
    Asm_Reset_Pass();
    kvx::installPassTables();
    Asm_Begin_Listing(mainPath);
    try {
        Asm_Assemble_File(mainPath, 0);
    } catch (const kvx::AsmUnwind&) {
        // Nothing lies outside the outermost level: the assembly has ended.
        Asm_Stop_Assembly();
    }
    Asm_Finish_Listing(mainPath);
    Asm_Free_Input_Lists();
    closeErrorLog();
    const int errors = printMessages();
    return (g_OutputOk && errors == 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!isOptionLike(argv[i])) {
            file = argv[i];
            break;
        }
    }
    bool batch = false;
    if (file != nullptr) {
        for (int i = 1; i < argc; ++i) {
            char letter = 0;
            if (optionLetter(argv[i], &letter) && (letter == 'a' || letter == 'r')) {
                batch = letter == 'a';
                break;
            }
        }
    }
    if (!batch) {
        std::fprintf(stderr, "usage: kvxasm -a FILE.ASM\n");
        return 1;
    }

    Ide_Find_Program_Folder();
    Asm_Init_Dbcs_Classes();
    kvx::buildKeywordTables();
    g_CommandLineBuild = 1;

    if (std::FILE* f = std::fopen(kvx::resolvePath(file).c_str(), "r")) {
        std::fclose(f);
    } else {
        char text[kvx::kMaxPath + 64];
        std::snprintf(text, sizeof text, "Failed to open file (%s).", file);
        Ide_Message_Box(text, MB_ICONQUESTION);
        return 1;
    }
    if (!Ide_Path_Ext_In_List(file, {".ASM"})) {
        Ide_Message_Box("The filename can't be accessed !!!", MB_ICONQUESTION);
        return 1;
    }
    try {
        return buildFile(kvx::resolvePath(file));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
