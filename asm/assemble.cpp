// Assembling a source file: pass reset, file entry, the per-file statement loop and its levels.
#include "asm/assemble.h"

#include <cstring>
#include <string>

#include "asm/build_directives.h"
#include "asm/conditionals.h"
#include "asm/debug_commands.h"
#include "asm/debug_scope.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/error_table.h"
#include "asm/expr.h"
#include "asm/forward_refs.h"
#include "asm/include_files.h"
#include "asm/initcpu_directives.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/macros.h"
#include "asm/procedures.h"
#include "asm/structured_logic.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/final_passes.h"
#include "codegen/source_files.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"

STATEMENT_ROUTINE g_StatementRoutine = Asm_Dispatch_Statement;
int g_FileMode = 0;
std::string g_LastDefinedName;
std::uint32_t g_LastStatusLine = 0;
std::uint32_t g_LastLabelAddress = 0;
std::FILE* g_ProtectedInput = nullptr;

namespace {

constexpr int kLastLevel = 255;
constexpr const char* kProtectedName = "TaRvO Internal File :";

using kvx::endsWithNoCase;

// The open file of one file level, closed (and its decoded copy deleted) however it ends.
struct OpenSource {
    std::FILE* file = nullptr;
    std::string copyToDelete;

    void close()
    {
        if (file != nullptr)
            std::fclose(file);
        file = nullptr;
        if (!copyToDelete.empty())
            std::remove(copyToDelete.c_str());
        copyToDelete.clear();
    }
    ~OpenSource() { close(); }
};

// Opens the file of a path: the decoded copy when one was written for it, else the file.
bool openSource(std::string_view path, OpenSource& src)
{
    // A folder opens for reading as well, and would read as an empty source.
    if (kvx::isFolder(path))
        return false;
    if (!endsWithNoCase(path, ".INC") && Asm_Decode_Encoded_Regions(path) != 0) {
        const std::string copy = kvx::decodedCopyName(path);
        src.file = kvx::openRegularFileInMemory(copy);
        if (src.file != nullptr)
            src.copyToDelete = copy;
    }
    if (src.file == nullptr)
        src.file = kvx::openRegularFileInMemory(std::string(path));
    return src.file != nullptr;
}

// The line numbering of the file about to be pushed, by file mode.
void chooseNumbering()
{
    g_FileFirstLine = 1;
    switch (g_FileMode) {
    case 1:
    case 3:
        g_FileFirstLine = 0;
        break;
    case 2:
    case 4:
        // Its lines have no numbers, but its messages still name it.
        g_CurPos.line = 0xFFFFFFFFu;
        g_CurPos.file = g_FileIndex;
        g_CurPos.attr = 0;
        g_FileFirstLine = 0;
        break;
    default:
        // A file included from a frame without line numbers has none of its own.
        if (g_InputKind != kvx::kFrameNone && !Asm_Frame_Counts_Lines())
            g_FileFirstLine = 0;
        break;
    }
}

void statementLoop()
{
    while (!g_StopSeen) {
        // A signal that ends the program without a window cancels the build as the user's
        // Cancel does.
        if (g_CancelBuild.load() || kvx::stopSignal.load(std::memory_order_relaxed) != 0) {
            if (g_BuildRunning.load())
                Asm_Print("Tool execution canceled by user.");
            Asm_Stop_Assembly();
            break;
        }
        g_StatementRoutine();
    }
}

}  // namespace

namespace kvx {

std::string resolveSourceName(std::string_view name)
{
    return kvx::resolvePath(name);
}

FolderScope::FolderScope(const std::string& folder) : saved_(currentFolder())
{
    if (!folder.empty())
        setCurrentFolder(folder);
}

FolderScope::~FolderScope()
{
    setCurrentFolder(saved_);
}

void noteLabelAddress()
{
    g_LastLabelAddress = g_LocationCounter;
    g_FlowState = 1;
    Asm_Close_Rom_Label(nullptr);
}

}  // namespace kvx

void Asm_Reset_Pass()
{
    // Symbols and keywords; the bit-symbol table points into the symbol heap just rewound.
    Asm_Reset_Symbols();
    kvx::resetProcedurePass();
    kvx::clearBuildDirectivePass();

    // Diagnostics.
    g_OutputOk = 1;
    g_OverwriteReported = 0;
    g_ErrDepth = -1;
    g_CatchError = kvx::kErrNullCatch;
    Asm_Position_Clear(g_CatchPos);
    g_InExpression = 0;

    // Positions.
    g_ListingState = kvx::kListOff;
    Asm_Position_Clear(g_CurPos);
    Asm_Position_Clear(g_NextPos);
    Asm_Position_Clear(g_ShownRomPos);
    Asm_Position_Clear(g_CodeOptionBlockStart);
    g_CodeOptionBlockEnd = 0;

    // Chip-dependent sizes.
    g_PromStart = 0;
    g_RamSize = 0;
    g_ChipRecord.romSize = 0;

    // Location counters: a later module of a project without optimisation continues where its
    // predecessor ended.
    if (!g_LibraryMode || g_OptimizeModules || g_FirstModule) {
        g_CodeEnd = 0;
        g_HighestUsed = 0;
        g_LocationCounter = 0;
    }
    g_UsedSize = 0;
    g_UsedCodeEnd = 0;
    g_ListAddr = 0;
    kvx::resetDirectivePass();
    kvx::resetInitcpuPass();
    kvx::resetDebugCommandPass();
    g_LastLabelAddress = 0;

    // Emission, code options, lexer and evaluator.
    kvx::resetEmitPass();
    g_CodeOptionBlockState = 3;
    g_BlockMode = kBlockNone;
    g_SourceFiles.clear();
    Asm_Reset_Blocks();
    kvx::resetLexer();
    kvx::resetExprState();
    g_StopSeen = 0;
    g_StopAssembly = 0;
    kvx::resetConditionals();
    Asm_Reset_Input();
    kvx::resetMacroState();
    g_LastStatusLine = 0;

    g_Pass2Callback = nullptr;
    g_StatementRoutine = Asm_Dispatch_Statement;
}

int Asm_Assemble_File(std::string_view path, int fileMode)
{
    const std::string full = kvx::resolveSourceName(path);
    const std::string folder = kvx::folderOf(full);
    if (folder.empty() || !kvx::isFolder(folder)) {
        g_OutputOk = 0;
        Asm_Source_Not_Found(full.c_str());
        return 0;
    }
    Ide_Asm_Status_Set_File(full);
    g_FileMode = fileMode;
    {
        kvx::FolderScope scope(folder);
        Asm_Run_File(full);
    }
    if (!g_StopAssembly)
        Ide_Asm_Status_Set_File(kvx::sourceFilePath(g_CurPos.file));
    return 0;
}

void Asm_Run_File(std::string_view path)
{
    if (g_ErrDepth >= kLastLevel)
        Asm_Error_Abort(kErrOverStack);

    OpenSource src;
    std::string name;
    if (!path.empty()) {
        if (!openSource(path, src)) {
            Asm_Source_Not_Found(std::string(path).c_str());
            g_OutputOk = 0;
            return;
        }
        name = std::string(path);
    } else {
        src.file = g_ProtectedInput;
        g_ProtectedInput = nullptr;
        if (src.file == nullptr)
            return;
        name = kProtectedName;
    }

    g_FileIndex = static_cast<std::int16_t>(kvx::addSourceFile(name));
    chooseNumbering();
    Asm_File_Frame(g_FileMode >= 3 ? 1 : 0, src.file);

    while (!g_StopSeen)
        kvx::runAtLevel(statementLoop);

    if (!g_StopAssembly)
        Asm_Close_Open_Blocks();
    src.close();
    g_StopSeen = g_StopAssembly;
    if (!g_StopAssembly)
        Asm_Anon_Report_Pending();
    Asm_File_Frame(0, nullptr);

    // A stopped assembly ends the including file's loop as well.
    if (g_StopAssembly && g_ErrDepth != -1)
        throw kvx::AsmUnwind{kvx::kErrErrorReturn};
}
