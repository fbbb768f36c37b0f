// Build driver: the order of everything around one assembly or link of a target.
#include "driver/build_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/error_table.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/procedures.h"
#include "asm/symbols.h"
#include "asm/text_macros.h"
#include "codegen/call_tree.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/final_passes.h"
#include "codegen/image_writer.h"
#include "link/linker.h"
#include "link/object_module.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/editor_services.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace {

// The rolling-code backup of this build: whether one was needed (a non-zero count) and whether
// the backup file now holds the settings file's bytes. The settings file is deleted only when
// its count is safe.
struct RollingBackup {
    bool needed = false;
    bool safe = false;
};
RollingBackup s_rollingBackup;

// Runs one step of the build outside every source level. A report that unwinds "to the
// innermost level" while no level is open ends only this step: the build goes on with its
// next step, as a level opener would go on with its next statement.
template <class Step>
void runStep(Step&& step)
{
    try {
        step();
    } catch (const kvx::AsmUnwind&) {
    }
}

bool readBytes(const std::string& path, std::vector<char>& out)
{
    return kvx::readFileInto(path, out, kvx::kMaxReadSize) == kvx::ReadResult::Read;
}

// Writes the bytes to a temporary file beside path and renames it to path only when it is
// complete, and only when path does not exist yet (an existing file is kept as it is).
bool copyIfAbsent(const std::vector<char>& bytes, const std::string& path)
{
    return kvx::createNewFile(path, std::string_view(bytes.data(), bytes.size()));
}

// Before an assembly: a rolling-code settings file with a count in use is kept as
// "INI.backup" beside the target (an existing backup is never replaced).
void backUpRollingIni(std::string_view targetPath, const std::string& iniPath)
{
    s_rollingBackup = {};
    Ice_Read_Rolling_Code(iniPath.c_str());
    bool inUse = false;
    for (int i = 0; i < g_RollWordLength && i < 4; ++i)
        inUse = inUse || g_RollWords[i] != 0;
    if (!inUse)
        return;
    s_rollingBackup.needed = true;
    std::vector<char> bytes;
    if (!readBytes(iniPath, bytes))
        return;
    const std::string dotted = kvx::rollingIniPath(targetPath);
    const std::string backup = kvx::resolvePath(dotted + ".backup");
    if (copyIfAbsent(bytes, backup)) {
        s_rollingBackup.safe = true;
        return;
    }
    // The backup that is already there keeps the count only when it holds the same settings.
    std::vector<char> old;
    s_rollingBackup.safe = readBytes(backup, old) && old == bytes;
}

// After an assembly: the rolling-code settings file of a target that no longer reserves rolling-code
// words is deleted, but only after an assembly that read its whole source (a failed one may
// have stopped before its .ROLLING_CODE) and only when a count in use is safe in the backup.
void dropRollingIni(const std::string& iniPath)
{
    if (g_KeepRollingIni || !g_RollingIniFound || !g_OutputOk)
        return;
    if (s_rollingBackup.needed && !s_rollingBackup.safe)
        return;
    std::remove(iniPath.c_str());
}

void closeBuildLog()
{
    if (g_BuildLogFile != nullptr)
        std::fclose(g_BuildLogFile);
    g_BuildLogFile = nullptr;
}

bool hasDot(std::string_view path)
{
    const std::string_view file = path.substr(path.find_last_of("/\\") + 1);
    return file.find('.') != std::string_view::npos;
}

// The link in place of the assembly: the project's object modules read in link order.
void linkModules()
{
    Asm_Print("Link ...");
    // The chip the project build took from its first module, selected as a CHIP statement
    // naming it would be.
    runStep([] { kvx::selectChipByName(g_FirstModuleChip); });
    g_FirstModule = 1;
    for (const std::string& file : g_LinkFiles) {
        if (g_StopAssembly)
            break;
        std::string lib;
        Ide_Path_In_Subfolder(file, lib, "OBJ", ".LIB");
        runStep([&] { Link_Read_Library_For_Link(lib); });
        g_FirstModule = 0;
    }
    // Modules built for relocation are placed as they are read; their values go in at the end.
    if (g_OptimizeModules && !g_StopAssembly)
        runStep([] { kvx::finishRelocationLink(); });
    g_HighestUsed = g_LocationCounter;
    g_CodeEnd = g_LocationCounter;
}

// The checks after the last statement: open procedures, the chip, the final passes, undefined
// symbols and labels.
void afterAssembly(std::string_view targetPath)
{
    runStep([] { Asm_Call_Proc(nullptr); });
    bool passRan = false;
    // A build cancelled by the user or by a signal stopped before its chip perhaps: it says
    // only that it was cancelled.
    const bool cancelled = g_CancelBuild.load() != 0 || kvx::stopSignal.load() != 0;
    if (g_ChipRecord.coreFamily == kCoreFamilyNone) {
        if (!cancelled)
            Gen_Report_Build_Error(kErrNoChip);
    } else if (g_Pass2Callback != nullptr) {
        const PASS2_CALLBACK pass2 = g_Pass2Callback;
        const std::string path(targetPath);
        if (kvx::inCodeSegment())
            runStep([] { Asm_Close_Rom_Label(nullptr); });
        runStep([&] { pass2(path.c_str()); });
        runStep([] { Asm_Call_Proc(nullptr); });
        passRan = true;
    }
    // Without the pass (no chip, or an assembly stopped by an error) the report still shows
    // what this build used, never the figures of the build before.
    if (!passRan)
        g_UsedSize = g_HighestUsed;
    if (g_CatchError != kvx::kErrNullCatch)
        runStep([] { Asm_Error_At(kErrNoCatch, g_CatchPos); });
    // The pending references of the last operand stay on their symbol's chain, where the
    // undefined-symbol report finds them; only the operand's hold on them is dropped.
    g_RefSymbol = nullptr;
    runStep([] { Asm_Close_Segment(); });
    if (g_OutputOk) {
        runStep([] { Gen_Report_Undefined_Symbols(); });
        if (!g_LibraryMode)
            runStep([] { Gen_Report_Undefined_Labels(); });
    }
    if (g_OutputOk && g_LinkMode)
        g_OptimizeModules = 0;
    if (g_OutputOk && !g_LibraryMode) {
        if (g_CallCheck == 0)
            runStep([] { Gen_Call_Tree_Report(); });
        if (g_OutputOk)
            runStep([] { Asm_Allocate_Variables(g_DataCounter); });
    }
}

void printRomReport()
{
    const int romSize = g_UserRomSize;
    const int used = static_cast<int>(g_UsedSize);
    const char* chip = g_ChipName.c_str();
    if (g_EvChipClass != 0) {
        Asm_Print("Chip %s has maximum vrom size : %d, prom size : %d", chip, g_VromMax, romSize);
        if (g_EmitOverflow) {
            Asm_Print("The program need vrom size : %d, prom size : %d", g_VromUsed, used);
            return;
        }
        Asm_Print("The program has used vrom size : %d, prom size : %d [0x%X]", g_VromUsed, used,
                  static_cast<unsigned>(used));
        Asm_Print("The program remain free vrom size : %d, prom size : %d for use", g_VromFree,
                  romSize - used);
        return;
    }
    Asm_Print("Chip %s has maximum program ROM size : %d", chip, romSize);
    if (g_EmitOverflow) {
        Asm_Print("The program need size : %d", used);
        return;
    }
    Asm_Print("The program has used size : %d [0x%X]", used, static_cast<unsigned>(used));
    Asm_Print("The program remain free size : %d for use", romSize - used);
}

}  // namespace

namespace kvx {

void resetBuildDriver()
{
    resetBuildState();
    s_rollingBackup = {};
}

}  // namespace kvx

void Gen_Build(std::string_view targetPath)
{
    // A log that a module of a project build left open is closed, not dropped.
    closeBuildLog();
    g_BuildLogPath = Ide_Path_Change_Ext(g_MainPath, ".LOG");
    g_BuildLogMode = "at";
    g_LastDefinedName.clear();
    g_IceModeFlag = 0;

    Gen_Open_Err_File();
    if (!g_InProjectBuild)
        Gen_Build_Banner();
    g_LastBuildResult = Gen_Assemble_Or_Link(targetPath);
    if (!g_InProjectBuild)
        Gen_Build_Report();
    Gen_Close_Err_File();
    closeBuildLog();
}

int Gen_Assemble_Or_Link(std::string_view targetPath)
{
    g_RollingIniFound = 0;
    g_KeepRollingIni = 0;
    s_rollingBackup = {};
    if (!hasDot(targetPath))
        return 0;
    const std::string iniPath = kvx::resolvePath(kvx::rollingIniPath(targetPath));
    g_RollingCodePath = iniPath;
    if (Ide_File_Exists(iniPath)) {
        g_RollingIniFound = 1;
        backUpRollingIni(targetPath, iniPath);
    }

    Asm_Reset_Pass();
    // The counters the module starts from: a later module's object module carries them.
    kvx::saveModuleStartLayout();
    g_UsedSize = 0;
    g_VromUsed = g_VromMax = g_VromFree = 0;
    runStep([] { Gen_Reset_Chip(); });
    Asm_Begin_Listing(g_MainPath);
    // The global scope is the first entry of the scope table.
    g_ScopeParent[0] = 0;

    if (g_LinkMode)
        linkModules();
    else
        runStep([&] { Asm_Assemble_File(targetPath, 0); });

    dropRollingIni(iniPath);
    afterAssembly(targetPath);

    Asm_Finish_Listing(g_MainPath);
    if (g_WriteOutputs)
        runStep([&] { Gen_Write_Outputs(targetPath); });
    g_RefPool.Reset();
    Asm_Free_Input_Lists();
    return g_OutputOk;
}

int Gen_Build_Module(std::string_view modulePath)
{
    g_RamEndAdr = 0;
    g_RamEndAdrSet = 0;
    g_KeepRollingIni = 0;
    g_MessageList.Add(nullptr, 0, modulePath, kMessagePlain);
    const int result = Gen_Assemble_Or_Link(modulePath);
    // The module's own debug log ends with the module.
    closeBuildLog();
    return result;
}

void Gen_Build_Banner()
{
    g_BuildMessages.Reset();
    Ide_Build_Hook_Nop();
    Ide_Asm_Status_Begin();
    g_MessageList.Add(nullptr, 0, "Compile ...", kMessagePlain);
    g_EmitOverflow = 0;
    g_ListingFullWarned = 0;
    g_OpenErrorXoLog = 0;
    std::remove(kvx::resolvePath(Ide_Path_Beside(g_MainPath, "ERROR#XO.LOG")).c_str());
}

void Gen_Build_Report()
{
    printRomReport();
    g_BuildMessages.RecountAndRepaint();
    Edit_Reset_Build_Marks(1);
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const CMessageEntry& e = g_MessageList.GetAt(i);
        kvx::editAddBuildMark(e.file.c_str(), e.line);
    }
    Edit_Reset_Build_Marks(0);
    const int errors = g_BuildMessages.errorCount;
    const int warnings = g_BuildMessages.warningCount;
    g_HasBuildMessages = (errors != 0 || warnings != 0) ? 1 : 0;
    if ((errors == 0 && warnings == 0) || (errors == 0 && g_CommandLineBuild))
        Ide_Asm_Status_Hide();
    else
        Ide_Asm_Status_Set_Counts(errors, warnings);
    Asm_Position_Clear(g_CurPos);
}

void Gen_Write_Outputs(std::string_view targetPath)
{
    if (!g_OutputOk || g_NoOutputs || (g_BuildModeFlags & kBuildNoOutputs) != 0)
        return;
    if (g_LibraryMode) {
        std::string lib;
        Ide_Path_In_Subfolder(targetPath, lib, "OBJ", ".LIB");
        Link_Write_Library(lib);
        return;
    }
    Gen_Write_Image(Ide_Path_Change_Ext(g_MainPath, ".BIN"));
}

void Gen_Reset_Chip()
{
    kvx::installPassTables();
    g_ChipRecord = {};
    g_ChipName = "Undef Chip";
    Asm_Set_Text_Symbol(Asm_New_Symbol("@TVQ_CPU_NAME"), "");
}

namespace {

// The error log of the build under way: collected in memory, it replaces the last build's log
// whole when the build ends, so that a full disk never leaves a cut log behind.
std::string s_errLogPath;
char* s_errLogText = nullptr;
std::size_t s_errLogSize = 0;

}  // namespace

void Gen_Open_Err_File()
{
    const std::string path = kvx::resolvePath(Ide_Path_Change_Ext(g_MainPath, ".ERR"));
    g_ErrLog = nullptr;
    if (!g_ErrLogOption) {
        // No log is kept for this build: the last one would tell of another build.
        std::remove(path.c_str());
        return;
    }
    s_errLogPath = path;
    g_ErrLog = ::open_memstream(&s_errLogText, &s_errLogSize);
}

void Gen_Close_Err_File()
{
    if (g_ErrLog == nullptr)
        return;
    // The log's lines end in CR LF; the closing word follows a line end of its own.
    if (g_OutputOk)
        std::fputs("\r\nSuccess", g_ErrLog);
    const bool collected = std::fclose(g_ErrLog) == 0;
    g_ErrLog = nullptr;
    const std::string bytes = collected && s_errLogText != nullptr
                                  ? std::string(s_errLogText, s_errLogSize)
                                  : std::string();
    std::free(s_errLogText);
    s_errLogText = nullptr;
    s_errLogSize = 0;
    if (collected && kvx::replaceFile(s_errLogPath, bytes) == kvx::ReplaceResult::Replaced)
        return;
    // The log only repeats the build's messages: the build stands, the last log stays whole,
    // and the user is told that it is not this build's.
    g_MessageList.Add(nullptr, 0, "Cannot write output file " + s_errLogPath + " ...",
                      kMessagePlain);
}

void Gen_Report_Build_Error(int n)
{
    Asm_Position_Clear(g_ErrPos);
    Asm_Report_Error(n);
    Asm_Stop_Assembly();
}

void Gen_Report_Undefined_Symbols()
{
    Asm_Position_Clear(g_ErrPos);
    g_ErrorReported = 0;
    for (std::uint32_t bucket = 0; bucket < kvx::kHashBucketCount; ++bucket) {
        std::uint32_t ref = g_SymbolHash[bucket];
        while (SYMBOL_ENTRY* s = Asm_Symbol_At(ref)) {
            if (s->kind == kvx::kKindUndefined) {
                s->ReportUndefined();
            }
            ref = s->hashChain;
        }
    }
}

void Gen_Report_Undefined_Labels()
{
    Asm_Position_Clear(g_ErrPos);
    g_ErrorReported = 0;
    for (std::uint32_t list : {g_LabelList, g_RomDataLabelList}) {
        std::uint32_t ref = list;
        while (SYMBOL_ENTRY* s = Asm_Symbol_At(ref)) {
            if ((s->flags & kvx::kSymExternal) != 0 && s->HasRefChain())
                s->ReportUndefined();
            ref = s->listLink;
        }
    }
}
