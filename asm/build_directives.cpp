// Chip selection and the build-control directives that do not define names: CHIP, .SIMULATE,
// .CATCH, .REASSEMBLY, .EXEC, TITLE, .Ram_EndAdr and .NO_CODE_OPTION_WINDOW, and the word
// reader they share with the chip description header.
#include "asm/build_directives.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/error_table.h"
#include "asm/expr.h"
#include "asm/include_files.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "asm/text_macros.h"
#include "codegen/build_state.h"
#include "codegen/chip_description.h"
#include "codegen/chip_params.h"
#include "codegen/source_files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"

SRC_POS g_ChipStatementPos{};
int g_SearchChipIndex = 0;

namespace {

constexpr const char* kSearchAllChip = "@SEARCH_ALL_CHIP";
constexpr const char* kCpuNameSymbol = "@TVQ_CPU_NAME";

// The files of the current chain of builds and the file the last .REASSEMBLY named.
std::vector<std::string> s_chain;
std::string s_chainNext;

using kvx::tokenIsChar;
using kvx::statementEnded;

using kvx::isLineEndChar;

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

// A token read from a name: a keyword row or a symbol (the text is the name).
bool tokenIsName()
{
    return g_Token.cls > kvx::kKindChar && g_CurEntry != nullptr && g_TokenText != nullptr;
}

// ---------------------------------------------------------------------------------------------
// CHIP

// Errors of the chip selection: the statement unwinds; the link step, which has no statement
// to unwind, only stops the assembly. Returns false.
bool chipError(int mode, int n)
{
    if (mode == 0)
        Asm_Error_Abort(n);
    Asm_Error_Stop(n);
    return false;
}

// "@SEARCH_ALL_CHIP": the next description file of "USE_INC2" names the chip.
std::string searchAllChip()
{
    g_BuildModeFlags |= kBuildSearchAllChip;
    const std::vector<kvx::FolderEntry> all =
        kvx::listFolder(Ide_Program_Path("USE_INC2", "", ""), "*.INC");
    std::vector<std::string> files;
    for (const kvx::FolderEntry& e : all)
        if (!e.isFolder && e.name.size() > 4)
            files.push_back(e.name);
    std::string name;
    // The folder may have changed between builds: an index past its end starts again.
    if (g_SearchChipIndex < 0 || static_cast<std::size_t>(g_SearchChipIndex) >= files.size())
        g_SearchChipIndex = 0;
    if (!files.empty()) {
        const std::string& file = files[static_cast<std::size_t>(g_SearchChipIndex)];
        name = file.substr(0, file.size() - 4);
        ++g_SearchChipIndex;
        if (static_cast<std::size_t>(g_SearchChipIndex) >= files.size())
            g_SearchChipIndex = 0;
    }
    SYMBOL_ENTRY* symbol = Asm_Find_Symbol_Kind(kSearchAllChip, kvx::kKindUndefined);
    if (symbol == nullptr)
        symbol = Asm_New_Symbol(kSearchAllChip);
    Asm_Stamp_Position(symbol);
    symbol->Resolve(kvx::kKindValue, static_cast<std::uint32_t>(g_SearchChipIndex));
    return name;
}

// After a chip from its description file: an optional ", PIC" selects the PIC-style family.
void readDescribedChipTail()
{
    Asm_Next_Token();
    if (tokenIsChar(','))
        Asm_Next_Token();
    if (statementEnded())
        return;
    if (!tokenIsName() || !kvx::sameNameNoCase(g_TokenText, "PIC"))
        Asm_Error_Abort(kErrChipFormat);
    g_ChipRecord.coreFamily = kCoreFamilyPic;
    Asm_Next_Token();
    if (!statementEnded())
        Asm_Error_Abort(kErrChipFail);
}

// The program memory as a new chip finds it: no source records, no used pages, no word tags,
// an empty image.
void clearProgramMemory()
{
    std::fill_n(reinterpret_cast<std::uint8_t*>(g_AddrSrcPos),
                sizeof(SRC_POS) * kvx::kAddrRecordCount, 0);
    std::fill_n(reinterpret_cast<std::uint8_t*>(g_RomPageUsed), kvx::kRomWordCount / 256 / 8, 0);
    const std::uint32_t tags = std::min(g_ChipRecord.codeSize, kvx::kAddrRecordCount);
    std::fill_n(g_RomWordAttr, tags, 0xFFFF);
    const std::uint32_t words = std::min(g_ChipRecord.romSize, kvx::kRomWordCount);
    std::fill_n(g_RomImage, words, 0);
}

// The hook a chip could run once it is set up; no chip needs one.
void chipHook() {}

// ---------------------------------------------------------------------------------------------
// .REASSEMBLY

std::string currentMainFile()
{
    const std::string& first = kvx::sourceFilePath(0);
    if (!first.empty())
        return first;
    return g_MainPath.empty() ? std::string() : kvx::resolvePath(g_MainPath);
}

// A warning at the current position that does not fail the build.
void warnHere(const std::string& text)
{
    g_MessageList.Add(kvx::sourceFilePath(g_CurPos.file), static_cast<int>(g_CurPos.line), text,
                      1);
    Asm_Log_Line(g_CurPos.line, g_CurPos.file, text.c_str(), kMessageWarning);
}

// Brings the chain up to the build that is running: the file the last .REASSEMBLY named is
// being built next in the chain; any other file (but the chain's last) starts a new one.
void noteCurrentBuild(const std::string& current)
{
    if (!s_chain.empty() && s_chain.back() == current)
        return;
    if (!s_chain.empty() && !s_chainNext.empty() && current == s_chainNext) {
        s_chain.push_back(current);
        return;
    }
    s_chain.assign(1, current);
    s_chainNext.clear();
}

// ---------------------------------------------------------------------------------------------
// .EXEC

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool endsWithExe(const std::string& name)
{
    return name.size() > 4 && kvx::equalsNoCase(std::string_view(name).substr(name.size() - 4),
                                                 ".EXE");
}

// The program as the command line names it: a file of the source's folder or a path (with
// either separator, any letter case, "$:" already expanded, a Windows ".EXE" name matching the
// program without it) becomes its quoted path; a bare name that names no such file is left for
// the shell to find on the search path.
std::string programWord(const std::string& name)
{
    const bool hasFolder = name.find_first_of("/\\") != std::string::npos ||
                           (name.size() > 1 && name[1] == ':');
    std::string path = kvx::resolveSourceName(name);
    if (!kvx::pathExists(path) && endsWithExe(path)) {
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        const std::string base = path.substr(slash + 1, path.size() - slash - 5);
        const std::string found = kvx::findProgram(folder, base);
        if (!found.empty())
            path = found;
    }
    if (!hasFolder && !kvx::pathExists(path))
        return name;
    return shellQuoted(path);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Chip selection

void Asm_Chip_Statement()
{
    if (g_ChipRecord.coreFamily != kCoreFamilyNone)
        Asm_Error_Abort(kErrChipRedefined);
    g_ChipStatementPos = g_CurPos;
    Asm_Next_Token();
    Asm_Chip_Directive(0);
}

void Asm_Chip_Directive(int mode)
{
    // The name is copied at once: the lexer builds every later text in the same place.
    if (mode == 0 && (g_Token.cls != kvx::kKindUndefined || g_TokenText == nullptr))
        Asm_Error_Abort(kErrChipFail);
    std::string name = g_TokenText != nullptr ? g_TokenText : "";
    Chip_Reset_Parameters();
    if (kvx::sameNameNoCase(name.c_str(), kSearchAllChip))
        name = searchAllChip();

    bool endChecked = false;
    if (Chip_Load_Inc(name) != 0) {
        if (mode == 0)
            readDescribedChipTail();
        endChecked = true;
    } else if (Chip_Select(name) == 0) {
        // A chip too large for the program memory has been reported and stopped already.
        if (g_StopAssembly) {
            if (mode == 0)
                Asm_Unwind();
            return;
        }
        chipError(mode, kErrChipFail);
        return;
    }

    g_RamSizeDeclared = g_RamSize;
    // The RAM above 0x80 is counted twice; the sum is taken wide so that an absurd size from a
    // description file is refused by the size check rather than wrapping.
    const std::int64_t ramEnd = g_RamSize > 0x80 ? std::int64_t{g_RamSize} + 0x80 : g_RamSize;
    if (ramEnd > kvx::kChipRamLimit) {
        Asm_Fatal_Text(kvx::chipSizeProblem(0, 0, ramEnd, 0).c_str());
        if (mode == 0)
            Asm_Unwind();
        return;
    }
    g_RamSize = static_cast<int>(ramEnd);
    if (kvx::checkChipFitsArena() == 0) {
        if (mode == 0)
            Asm_Unwind();
        return;
    }
    clearProgramMemory();
    Asm_Apply_Chip();

    if (mode == 0 && !endChecked) {
        Asm_Next_Token();
        if (!statementEnded())
            Asm_Error_Abort(kErrChipFail);
    }
}

void Asm_Apply_Chip()
{
    if (g_ChipRecord.codeSize > g_ChipRecord.romSize)
        g_ChipRecord.codeSize = g_ChipRecord.romSize;
    Chip_Setup_After_Chip(&g_ChipRecord);
    chipHook();
    Asm_Install_Family(static_cast<int>(g_ChipRecord.coreFamily), KeywordInstall::Assembler);
    if (SYMBOL_ENTRY* cpuName = Asm_Find_Symbol_Kind(kCpuNameSymbol, kvx::kKindTextMacro))
        Asm_Set_Text_Symbol(cpuName, g_ChipName.c_str());
}

void Asm_Read_Word()
{
    while (isBlank(g_CurChar))
        Asm_Next_Char();
    if (g_SymbolHeapTop == nullptr)
        Asm_Reset_Symbols();
    g_TokenText = g_SymbolHeapTop + kSymbolHeadSize;
    g_TokenEnd = g_TokenText;
    const auto put = [](int c) {
        if (g_TokenEnd + 1 >= g_SymbolHeapLow)
            Asm_Error_Abort(kErrBufferOver);
        *g_TokenEnd++ = static_cast<char>(c);
        *g_TokenEnd = '\0';
    };
    int c = g_CurChar;
    if (c == -1 || isLineEndChar(c) || c == ';') {
        put(c);
        return;
    }
    while (c != -1 && !isLineEndChar(c) && !isBlank(c) && c != ',') {
        put(c);
        c = Asm_Next_Char();
    }
}

// ---------------------------------------------------------------------------------------------
// Directives

namespace kvx {

void simulateDirective()
{
    Asm_Read_Word();
    if (sameNameNoCase(g_TokenText, "HCLK")) {
        const std::uint32_t f = Asm_Eval_Expr().value;
        if (f < 3000) {
            Asm_Message("Format : .Simulate HCLK clk(>3000)");
            return;
        }
        g_HighClockHz = static_cast<int>(f / 4);
        Sim_Set_Clock_Rate(f / 4);
        return;
    }
    if (sameNameNoCase(g_TokenText, "LCLK")) {
        const std::uint32_t f = Asm_Eval_Expr().value;
        if (f < 300) {
            Asm_Message("Format : .Simulate LCLK clk(>300)");
            return;
        }
        g_LowClockHz = static_cast<int>(f / 4);
        return;
    }
    Asm_Message("Format : .Simulate HCLK/LCLK ..");
    Asm_Next_Token();
}

void catchDirective()
{
    if (g_CatchError != kErrNullCatch)
        Asm_Error_At(kErrNoCatch, g_CatchPos);
    g_CatchError = kErrNullCatch;
    g_CatchPos = g_CurPos;
    if (Asm_Scan_Raw(kRawName) == 0)
        return;
    const int n = Asm_Find_Error_Id(g_TokenText);
    if (n >= kErrorCount)
        Asm_Error(kErrErrCatch);
    g_CatchError = n;
    Asm_Next_Token();
}

void reassemblyDirective()
{
    Asm_Read_File_Name_Or(kErrSourceError);
    const std::string target = resolveSourceName(g_TokenText);
    noteCurrentBuild(currentMainFile());
    if (std::find(s_chain.begin(), s_chain.end(), target) != s_chain.end()) {
        g_ReassemblyPath.clear();
        warnHere("\".REASSEMBLY " + target +
                 "\" is not built again: this chain of builds has built it already");
        return;
    }
    if (s_chain.size() >= kReassemblyChainLimit) {
        g_ReassemblyPath.clear();
        warnHere("\".REASSEMBLY " + target + "\" is not built: the chain of builds has reached " +
                 std::to_string(kReassemblyChainLimit) + " files");
        return;
    }
    g_ReassemblyPath = target;
    s_chainNext = target;
}

void execDirective()
{
    Asm_Read_Include_Name();
    std::string command = programWord(g_TokenText);
    while (Asm_Scan_Raw(kRawWord) == 1) {
        command += ' ';
        command += g_TokenText;
    }
    if (!statementEnded())
        Asm_Error_Skip_Statement(kErrDetropChar);
    ProcessOptions options;
    options.workingFolder = currentFolder();
    // The command's own result is not the build's business.
    runShellCommand(command, options);
}

void titleDirective()
{
    Asm_Skip_To_Line_End();
}

void ramEndAdrDirective()
{
    g_RamEndAdr = Asm_Eval_Expr().value;
    g_RamEndAdrSet = 1;
}

void noCodeOptionWindowDirective()
{
    g_BuildModeFlags |= kBuildNoOptionWindow;
    Asm_Next_Token();
}

void resetBuildDirectives(bool keepSession)
{
    clearBuildDirectivePass();
    if (keepSession)
        return;
    g_SearchChipIndex = 0;
    startReassemblyChain();
}

void startReassemblyChain()
{
    s_chain.clear();
    s_chainNext.clear();
}

const std::vector<std::string>& reassemblyChain()
{
    return s_chain;
}

void selectChipByName(std::string_view name)
{
    if (g_SymbolHeapTop == nullptr)
        Asm_Reset_Symbols();
    char* text = g_SymbolHeapTop + kSymbolHeadSize;
    if (text + name.size() + 1 >= g_SymbolHeapLow) {
        Asm_Error_Stop(kErrBufferOver);
        return;
    }
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    g_TokenText = text;
    g_TokenEnd = text + name.size();
    Asm_Chip_Directive(1);
}

}  // namespace kvx
