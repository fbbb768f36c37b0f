// The static directive families (DIFFCPU, ALLCPU, CONVER_FILE, INITCPU, INITCPU2, HICPU) and
// the build of the instruction families, row by row in table order.
#include "asm/keyword_tables.h"

#include <cstdint>

#include "asm/build_directives.h"
#include "asm/conditionals.h"
#include "asm/debug_commands.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/forward_refs.h"
#include "asm/include_files.h"
#include "asm/initcpu_directives.h"
#include "asm/keywords.h"
#include "asm/macros.h"
#include "asm/procedures.h"
#include "asm/text_macros.h"
#include "codegen/chip_description.h"
#include "codegen/code_options.h"
#include "codegen/isa.h"

namespace {

using kvx::kKindAnonLabel;
using kvx::kKindAnonRef;
using kvx::kKindDataDirective;
using kvx::kKindDirective;
using kvx::kKindNameDirective;
using kvx::kKindOperatorKeyword;

// The rows' statement routines: each handler keeps the signature its own statement needs, and
// these adapters give them the one signature of the keyword rows.
template <void (*F)()>
void plain(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    // Both arguments are dropped. F is a template argument, not a stored pointer, so each routine
    // gets its own adapter function whose address fits KEYWORD_HANDLER without any extra state in
    // the row.
    F();
}

// The name-directive and data-directive rows in these tables use this adapter. For a data
// directive the symbol may be null, when no label was written before it, and the null is passed on
// unchanged, so F has to accept it.
template <void (*F)(SYMBOL_ENTRY*)>
void withName(const KEYWORD_ENTRY&, SYMBOL_ENTRY* name)
{
    F(name);
}

// Meant for routines shared by several words. The IF and IFE rows, for example, have the same
// kind, the same value 2 and the same routine, so only the row itself, through its name, tells F
// which word was written.
template <void (*F)(const KEYWORD_ENTRY&)>
void withRow(const KEYWORD_ENTRY& row, SYMBOL_ENTRY*)
{
    F(row);
}

// Compile-time form of a directive row, with just the four fields that differ between directives.
// buildTable turns each one into a full KEYWORD_ENTRY, whose remaining fields keep the defaults
// set by newKeywordRow.
struct RowSpec {
    // The pointer is stored in the row, not the text, so it must stay valid for the whole process,
    // as a string literal does. Mixed case is fine because hash and comparison ignore ASCII case:
    // "DC" folds to 0x4344 and "dc" to 0x6364, and both land in bucket 0x60 | 0x04 = 100.
    const char* name;
    // Must never be kKindTableHeader: the table walk stops at the first row of that kind, so the
    // rows behind it would not be installed.
    std::uint8_t kind;
    // Read according to the kind. Conditionals use it as a group number: 2 for the IF words, 3 for
    // the ELSEIF words, 4 for ELSE and 5 for ENDIF. Operator keywords use 0 to 7, spread over
    // kAllCpu and kInitCpu without a duplicate, so look at both tables before choosing a new
    // number.
    std::uint32_t value;
    // Null for words that have no statement routine here, such as the operator keywords and the @B
    // and @F references.
    KEYWORD_HANDLER handler;
};

// installPassTables installs this family last, and Insert links each row at the head of its
// bucket. A name added here would therefore be found before the same name in INITCPU or ALLCPU.
const RowSpec kDiffCpu[] = {
    {".ASSEMBLY", kKindDirective, 1, plain<Chip_Assembly_Directive>},
    {".W_LIMIT", kKindDirective, 1, plain<kvx::wLimitDirective>},
    {"EQU_R", kKindNameDirective, 0, withName<kvx::equRDirective>},
    {"EQU_W", kKindNameDirective, 0, withName<kvx::equWDirective>},
    {"EQU_RMW", kKindNameDirective, 0, withName<kvx::equRmwDirective>},
    {".TEXT", kKindDirective, 1, plain<kvx::textDirective>},
    {".Code_Option", kKindDirective, 1, plain<Asm_Code_Option_Directive>},
    {".Help", kKindDirective, 1, plain<kvx::helpDirective>},
    {".EnCode", kKindDirective, 1, plain<kvx::encodeDirective>},
    {".NoEnCode", kKindDirective, 1, plain<kvx::noEncodeDirective>},
    {".Ram_EndAdr", kKindDirective, 1, plain<kvx::ramEndAdrDirective>},
    {"DC", kKindDataDirective, 0, withName<kvx::dcDirective>},
    {"INCLUDEBIN", kKindDataDirective, 0, withName<kvx::includeBinDirective>},
    {"INCLUDESTD", kKindDirective, 1, plain<kvx::includeStdDirective>},
    {".WAV2PCM", kKindDirective, 1, plain<kvx::wav2PcmDirective>},
    {"TITLE", kKindDirective, 1, plain<kvx::titleDirective>},
    {"DR", kKindDataDirective, 0, withName<kvx::drDirective>},
    {"DS", kKindDataDirective, 0, withName<kvx::dsDirective>},
    {"DB", kKindDataDirective, 0, withName<kvx::dbDirective>},
    {"DD", kKindDataDirective, 0, withName<kvx::ddDirective>},
    {".FILL_SPACE", kKindDirective, 1, plain<kvx::fillSpaceDirective>},
    {".ROLLING_CODE", kKindDirective, 1, plain<kvx::rollingCodeDirective>},
    {".EXEC", kKindDirective, 1, plain<kvx::execDirective>},
    {".CODE", kKindDirective, 1, plain<kvx::codeDirective>},
    {".DATA", kKindDirective, 1, plain<kvx::dataDirective>},
    {".CONST", kKindDirective, 1, plain<kvx::constDirective>},
    {".NO_CODE_OPTION_WINDOW", kKindDirective, 1, plain<kvx::noCodeOptionWindowDirective>},
    {".DBG_CMD", kKindDirective, 1, plain<Asm_Dbg_Cmd_Directive>},
    {".PRINTF", kKindDirective, 1, plain<Asm_Printf_Directive>},
    {".ASM_CMD", kKindDirective, 1, plain<Asm_Asm_Cmd_Directive>},
    {".ASM_PRINTF", kKindDirective, 1, plain<Asm_Asm_Printf_Directive>},
    {".LOG", kKindDirective, 1, plain<Asm_Log_Directive>},
    {".MONITOR", kKindDirective, 1, plain<Asm_Monitor_Directive>},
    {".MONITOR_XY", kKindDirective, 1, plain<Asm_Monitor_Xy_Directive>},
    {".SAVE_TO_DATA", kKindDirective, 1, plain<Asm_Save_To_Data_Directive>},
};

// Installed after INITCPU and before DIFFCPU in the pass set, so a row here hides an INITCPU row
// of the same name and is itself hidden by a DIFFCPU one.
const RowSpec kAllCpu[] = {
    {"INCLUDE", kKindDirective, 1, plain<kvx::includeDirective>},
    {"EQU", kKindNameDirective, 0, withName<kvx::equDirective>},
    {"CHIP", kKindDirective, 1, plain<Asm_Chip_Statement>},
    {".REASSEMBLY", kKindDirective, 1, plain<kvx::reassemblyDirective>},
    {"ECHO", kKindDirective, 1, plain<Asm_Dir_Echo>},
    {"ERROR", kKindDirective, 1, plain<Asm_Dir_Error>},
    {".CATCH", kKindDirective, 1, plain<kvx::catchDirective>},
    {".ENDP", kKindDirective, 1, plain<kvx::dotEndpDirective>},
    {"DW", kKindDataDirective, 0, withName<kvx::dwDirective>},
    {"@INT", kKindOperatorKeyword, 0, nullptr},
    {"@BIT", kKindOperatorKeyword, 1, nullptr},
    {"@FIELD", kKindOperatorKeyword, 2, nullptr},
    {"@DEFINED", kKindOperatorKeyword, 7, nullptr},
    {".SIMULATE", kKindDirective, 1, plain<kvx::simulateDirective>},
};

// Back-quoted conditional words of converted files; the family number lies above the family
// table, so these rows are built but never installed.
const RowSpec kConverFile[] = {
    {"`DEFINE", kKindDirective, 1, nullptr},
    {"`IF", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`IFE", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`IFB", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`IFNB", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`IFDEF", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`IFNDEF", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`IFIDN", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`IFIDNI", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`IFDIF", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`IFDIFI", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"`ELSEIF", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSEIFE", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSEIFB", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSEIFNB", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSEIFDEF", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSEIFNDEF", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSEIFIDN", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSEIFIDNI", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSEIFDIF", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSEIFDIFI", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"`ELSE", kKindDirective, 4, plain<kvx::elseDirective>},
    {"`ENDIF", kKindDirective, 5, plain<kvx::endifDirective>},
};

// First table of the pass set, so its rows lie deepest in the hash chains and lose to an equal
// name in ALLCPU or DIFFCPU. @B and @F share kind and null handler; only the values 0 and 1
// separate them.
const RowSpec kInitCpu[] = {
    {"MACRO", kKindNameDirective, 0, withName<Asm_Macro_Directive>},
    {"EXPAND", kKindNameDirective, 0, withName<Asm_Expand_Directive>},
    {"PURGE", kKindDirective, 1, plain<kvx::purgeDirective>},
    {"ENDP", kKindDirective, 1, plain<kvx::endpDirective>},
    {"TEXTEQU", kKindNameDirective, 2, withName<Asm_Textequ_Directive>},
    {"SIZESTR", kKindNameDirective, 1, withName<Asm_Sizestr_Directive>},
    {"INSTR", kKindNameDirective, 1, withName<Asm_Instr_Directive>},
    {"CATSTR", kKindNameDirective, 2, withName<Asm_Catstr_Directive>},
    {"SUBSTR", kKindNameDirective, 2, withName<Asm_Substr_Directive>},
    {"@@", kKindAnonLabel, 0, plain<Asm_Anon_Label_Statement>},
    {"@B", kKindAnonRef, 0, nullptr},
    {"@F", kKindAnonRef, 1, nullptr},
    {"IF", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"IFE", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"IFB", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"IFNB", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"IFDEF", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"IFNDEF", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"IFIDN", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"IFIDNI", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"IFDIF", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"IFDIFI", kKindDirective, 2, withRow<Asm_If_Directive>},
    {"ELSEIF", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSEIFE", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSEIFB", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSEIFNB", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSEIFDEF", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSEIFNDEF", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSEIFIDN", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSEIFIDNI", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSEIFDIF", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSEIFDIFI", kKindDirective, 3, withRow<kvx::elseifDirective>},
    {"ELSE", kKindDirective, 4, plain<kvx::elseDirective>},
    {"ENDIF", kKindDirective, 5, plain<kvx::endifDirective>},
    {".ERR", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRE", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRNZ", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRB", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRNB", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRDEF", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRNDEF", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRIDN", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRIDNI", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRDIF", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {".ERRDIFI", kKindDirective, 1, withRow<kvx::forcedErrorDirective>},
    {"REPEAT", kKindDirective, 1, plain<kvx::repeatDirective>},
    {"FOR", kKindDirective, 1, plain<kvx::forDirective>},
    {"FORC", kKindDirective, 1, plain<kvx::forcDirective>},
    {"EXITM", kKindDirective, 1, plain<kvx::exitmDirective>},
    {".NOLIST", kKindDirective, 1, plain<Asm_Nolist_Directive>},
    {".LIST", kKindDirective, 1, plain<Asm_List_Directive>},
    {".NOLISTMACRO", kKindDirective, 1, plain<Asm_Nolistmacro_Directive>},
    {".LISTMACRO", kKindDirective, 1, plain<Asm_Listmacro_Directive>},
    {".LISTMACROALL", kKindDirective, 1, plain<Asm_Listmacroall_Directive>},
    {".NOLISTIF", kKindDirective, 1, plain<Asm_Nolistif_Directive>},
    {".LISTIF", kKindDirective, 1, plain<Asm_Listif_Directive>},
    {"ORG", kKindDirective, 1, plain<Asm_Org_Directive>},
    {".ALIGN", kKindDirective, 1, plain<Asm_Align_Directive>},
    {"@FILESIZE", kKindOperatorKeyword, 4, nullptr},
    {"@SYS", kKindOperatorKeyword, 3, nullptr},
    {"@SIN_FF", kKindOperatorKeyword, 5, nullptr},
    {"@SET_GLOBAL_INT", kKindOperatorKeyword, 6, nullptr},
    {"LOCAL", kKindDirective, 1, plain<kvx::localDirective>},
};

// The three row counts are fixed at compile time, so a row added or dropped by accident stops the
// build. A deliberate change to one of these tables has to change its number too.
static_assert(sizeof(kAllCpu) / sizeof(kAllCpu[0]) == 14);
static_assert(sizeof(kInitCpu) / sizeof(kInitCpu[0]) == 63);
static_assert(sizeof(kDiffCpu) / sizeof(kDiffCpu[0]) == 35);

// Appends one table as a header, its N rows and an end row. Taking the array by reference lets the
// compiler deduce N. A table is defined only by its position in g_KeywordRows, so nothing else may
// append a row while this runs.
template <std::size_t N>
void buildTable(int family, const char* familyName, const RowSpec (&rows)[N])
{
    // The next family of -1 ends an Asm_Install_Family chain at this table, and the null selector
    // means an executor installation has no core selector to call.
    Gen_Keyword_Table_Header(family, -1, familyName, nullptr);
    // Table order is kept in g_KeywordRows and decides precedence: of two equal names in one
    // table, the later row is inserted later and found first.
    for (const RowSpec& r : rows) {
        // The new row keeps form 0, so an executor installation passes over it and leaves the
        // simulator's opcode table alone. The returned pointer is not needed, since the rows are
        // reached through the header.
        Gen_Keyword_Entry_Init(r.kind, r.name, r.value, r.handler);
    }
    // The end row has the same kind as a header, which is what stops the walk. Its family of -1 is
    // outside 0 to 43, so no slot of g_FamilyTables is touched.
    Gen_Keyword_Table_Header(-1, -1, "-1", nullptr);
}

// A separate function is needed because C++ has no zero-length arrays for buildTable to take. The
// family still gets a header in its slot, and a walk from it meets the end row at once and visits
// nothing.
void buildEmptyTable(int family, const char* familyName)
{
    Gen_Keyword_Table_Header(family, -1, familyName, nullptr);
    Gen_Keyword_Table_Header(-1, -1, "-1", nullptr);
}

}  // namespace

namespace kvx {

// Has no guard of its own against a second call; buildKeywordTables provides it through
// g_TablesBuilt and calls this after the register names and before the directive families.
void buildInstructionFamilies()
{
    Gen_Build_Instruction_Table();
}

// Appends 147 of the 2048 available rows: 37 for DIFFCPU, 16 for ALLCPU, 25 for CONVER_FILE, 65
// for INITCPU and 2 for each empty family, header and end rows included. A second call would
// append them all again and point the family slots at the new copies.
void buildDirectiveFamilies()
{
    // The order of these calls fixes the row numbers only. Which of two equal names wins is
    // settled later, by the order in which the families are installed.
    buildTable(kFamilyDiffCpu, "DIFFCPU", kDiffCpu);
    buildTable(kFamilyAllCpu, "ALLCPU", kAllCpu);
    buildTable(kFamilyConverFile, "CONVER_FILE", kConverFile);
    buildTable(kFamilyInitCpu, "INITCPU", kInitCpu);
    // The pass set and the editor's name list both include this family, so rows added to it would
    // reach both without further changes.
    buildEmptyTable(kFamilyInitCpu2, "INITCPU2");
    // Unlike INITCPU2, this family is in neither the pass set nor the editor's name list, so rows
    // added here would need an Asm_Install_Family call or a chain leading to it.
    buildEmptyTable(kFamilyHiCpu, "HICPU");
}

}  // namespace kvx
