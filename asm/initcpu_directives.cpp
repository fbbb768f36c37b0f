// The INITCPU directives of their own: listing control, ORG and .ALIGN.
#include "asm/initcpu_directives.h"

#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/structured_logic.h"
#include "codegen/build_state.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"

std::vector<ALIGN_RECORD> g_AlignRecords;

namespace {

// Number of the "+" operator in the operator table.
constexpr std::uint32_t kOperatorPlus = 6;
constexpr std::uint32_t kAlignMax = 65536;

// What ORG and .ALIGN do first in a code segment: no structured block may be open, the flow
// becomes normal and the current ROM label ends here.
void leaveCodeFlow()
{
    if (!Asm_Blocks_At_Routine_Level())
        Asm_Error(kErrCmdXHere);
    g_FlowState = 1;
    Asm_Close_Rom_Label(nullptr);
}

// Whether the operand, after its leading blanks, begins with "$".
bool operandBeginsWithDollar()
{
    while (g_CurChar == ' ' || g_CurChar == '\t')
        Asm_Next_Char();
    return g_CurChar == '$';
}

bool tokenIsPlus()
{
    return g_Token.cls == kvx::kKindOperator && (g_Token.value & 0xFF) == kOperatorPlus;
}

}  // namespace

namespace kvx {

void resetInitcpuPass()
{
    g_AlignRecords.clear();
}

}  // namespace kvx

void Asm_Nolist_Directive()
{
    Asm_Listing_Nolist();
    Asm_Next_Token();
}

void Asm_List_Directive()
{
    Asm_Listing_List();
    Asm_Next_Token();
}

void Asm_Nolistmacro_Directive()
{
    Asm_Listing_Set_Macro_Mode(kvx::kListMacroNone);
    Asm_Next_Token();
}

void Asm_Listmacro_Directive()
{
    Asm_Listing_Set_Macro_Mode(kvx::kListMacroCode);
    Asm_Next_Token();
}

void Asm_Listmacroall_Directive()
{
    Asm_Listing_Set_Macro_Mode(kvx::kListMacroAll);
    Asm_Next_Token();
}

void Asm_Nolistif_Directive()
{
    Asm_Listing_Set_If_Mode(kvx::kListIfHide);
    Asm_Next_Token();
}

void Asm_Listif_Directive()
{
    Asm_Listing_Set_If_Mode(kvx::kListIfShow);
    Asm_Next_Token();
}

void Asm_Org_Directive()
{
    if (!kvx::inCodeSegment()) {
        Asm_Set_Location(Asm_Eval_Expr().value);
        return;
    }
    leaveCodeFlow();
    if (g_OptimizeModules == 0) {
        Asm_Set_Location(Asm_Eval_Expr().value);
    } else if (operandBeginsWithDollar()) {
        // A relative move is kept inside the module; the linker moves it with the module.
        Asm_Next_Token();
        Asm_Next_Token();
        if (!tokenIsPlus())
            Asm_Error_Skip_Statement(kErrOrgAddRule);
        g_LocationCounter += Asm_Eval_Expr().value;
        g_ListAddr = g_LocationCounter;
    } else {
        // An absolute origin: the range that starts here is placed there by the linker; the
        // counter itself stays.
        const std::uint32_t origin = Asm_Eval_Expr().value;
        Asm_Close_Segment();
        g_NamedRangeNumber = static_cast<int>(origin);
        g_NamedRangeStart = static_cast<std::int32_t>(g_LocationCounter);
    }
    g_LastLabelAddress = g_LocationCounter;
    g_OverwriteReported = 0;
}

void Asm_Align_Directive()
{
    const std::uint32_t n = Asm_Eval_Expr().value;
    if (n < 2 || n > kAlignMax || (n & (n - 1)) != 0)
        Asm_Error_Skip_Statement(kErrAlignFormat);
    std::uint32_t k = 0;
    while ((1u << k) != n)
        ++k;
    const std::uint64_t mask = ~static_cast<std::uint64_t>(n - 1);
    const std::uint64_t aligned = (static_cast<std::uint64_t>(g_LocationCounter) + n - 1) & mask;
    if (!kvx::inCodeSegment()) {
        // A counter of the constant segment may lie anywhere; one that cannot be rounded up
        // within 32 bits is out of range rather than wrapped to 0.
        if (aligned > 0xFFFFFFFFull)
            Asm_Error_Skip_Statement(kErrOverRange);
        Asm_Set_Location(static_cast<std::uint32_t>(aligned));
        return;
    }
    if (g_OptimizeModules == 0) {
        leaveCodeFlow();
        if (aligned > 0xFFFFFFFFull)
            Asm_Error_Skip_Statement(kErrOverRange);
        Asm_Set_Location(static_cast<std::uint32_t>(aligned));
    } else {
        // The module's final address is the linker's: one word is reserved here and the
        // alignment of what follows it is recorded.
        ++g_LocationCounter;
        g_ListAddr = g_LocationCounter;
        g_AlignRecords.push_back({g_LocationCounter, k});
    }
    g_LastLabelAddress = g_LocationCounter;
}
