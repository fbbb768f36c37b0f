// Procedures imported as records: calls from the source, the allocation of their variables and
// the reports of unused and recursive procedures; and ENDP and .ENDP outside a procedure (always the case, since procedures only arrive with
// libraries): the rest of the source is not read, and the build's outcome stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/keywords.h"
#include "asm/message_list.h"
#include "asm/procedures.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "support/source_build.h"

namespace {

// Checks how ENDP ends a source, how Asm_Allocate_Variables() gives addresses to the variables of
// procedure records, and what a call statement emits. The allocation tests assemble nothing; they
// build records by hand, add call edges between table rows and read back addresses, flags and
// messages. The call tests import records through the afterChip hook and assemble calls, whose
// parameter stores carry address 0 until an allocation patches them. Results are read from
// globals: g_RomImage up to g_LocationCounter, g_MessageList, g_OutputOk and g_StopAssembly.
struct EndCase {
    const char* label;
    const char* source;
    std::vector<std::uint16_t> words;
    int errors;      // error entries reported
    int outputOk;
};

// Lets gtest print the label in a failure instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const EndCase& c)
{
    return out << c.label;
}

// The text behind the statement is chosen to fail if it were read: NOSUCHWORD and CHIP NOSUCHCHIP
// would each add an error, so a count of 0 shows that reading ended. In the last row 300 is too
// large for the eight-bit immediate, and .ENDP must not turn that failed build into a good one.
const EndCase kEndCases[] = {
    {"DotEndpEndsTheSource", "NOP\r\n.ENDP\r\nRET\r\nNOSUCHWORD", {0x0000}, 0, 1},
    {"EndpEndsTheSource", "NOP\r\nRET\r\nENDP\r\nCHIP NOSUCHCHIP", {0x0000, 0x0E00}, 0, 1},
    {"RestOfTheLineIsSkipped", "ENDP 1 2 3 (\r\nNOP", {}, 0, 1},
    {"EarlierErrorStillFailsTheBuild", "MOV A,#300\r\n.ENDP\r\nNOP", {}, 1, 0},
};

class SourceFixture : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    SourceFixture() : SourceBuild("procs") { chip = "KVXT4K"; }
};

class EndOfSource : public SourceFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfSource, NothingAfterTheStatementIsRead)
{
    const EndCase& c = GetParam();
    assemble(c.source);
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(g_OutputOk, c.outputOk);
    // Set by ENDP in good builds too, so this flag alone does not mean failure; g_OutputOk does.
    EXPECT_TRUE(g_StopAssembly);
    if (c.outputOk) {
        EXPECT_EQ(std::vector<std::uint16_t>(g_RomImage, g_RomImage + g_LocationCounter),
                  c.words);
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, EndOfSource, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Variable allocation over records as a library reader leaves them

constexpr std::uint16_t kByte = 3;
// In the allocations below a byte takes one address, a word two and a double word four.
constexpr std::uint16_t kWord = 5;
constexpr std::uint16_t kDword = 7;

class Allocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        Asm_Build_Error_Table();
        Asm_Reset_Symbols();
        kvx::resetProcedurePass();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        // With this flag at 0 the allocator would place no local variables, as
        // AFailedBuildPlacesNoLocals shows.
        g_OutputOk = 1;
        g_StopAssembly = 0;
    }

    // Adds a global for the allocator to place; one without kSymUsed is bypassed. A count of 0
    // means a single item, while 3 words take six addresses.
    static SYMBOL_ENTRY* global(const char* name, std::uint16_t type, bool used,
                                std::uint16_t count = 0)
    {
        SYMBOL_ENTRY* v = kvx::newVariable(name, kvx::kKindProcVarPublic, 0, type, count);
        if (used)
            v->flags |= kvx::kSymUsed;
        kvx::addGlobalVariable(v);
        return v;
    }

    // A public procedure with used parameters of the given types; line is its definition line.
    SYMBOL_ENTRY* proc(const char* name, std::vector<std::uint16_t> types, std::uint32_t line,
                       std::uint8_t kind = kvx::kKindProcPublic)
    {
        std::vector<PROC_PARAM> params;
        for (std::size_t i = 0; i < types.size(); ++i) {
            const std::string pname = std::string(name) + "_p" + std::to_string(i);
            SYMBOL_ENTRY* v = kvx::newVariable(pname.c_str(), kvx::kKindProcParam, 0, types[i], 0);
            v->flags |= kvx::kSymUsed;
            params.push_back(PROC_PARAM{types[i], 0, 0, 0, 0, Asm_Symbol_Ref(v)});
            paramVars_.push_back(v);
        }
        SYMBOL_ENTRY* p = kvx::newProcRecord(name, kind, 0x100 + line, 0x100 + line + 4,
                                             params.data(), static_cast<int>(params.size()));
        // Loop errors are reported at this line.
        p->defPos = line;
        return p;
    }

    static SYMBOL_ENTRY* param(const SYMBOL_ENTRY* p, int i)
    {
        return Asm_Symbol_At(Asm_Proc_Param(p, i).variable);
    }

    static std::vector<std::string> texts(int type)
    {
        std::vector<std::string> out;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            if (g_MessageList.GetAt(i).type == type)
                out.push_back(g_MessageList.GetAt(i).text);
        return out;
    }

    std::vector<SYMBOL_ENTRY*> paramVars_;
};

using Texts = std::vector<std::string>;

TEST_F(Allocation, NothingImportedPlacesNothingAndSaysNothing)
{
    Asm_Allocate_Variables(0x80);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(Asm_Proc_Count(), 0);
}

TEST_F(Allocation, GlobalsFollowEachOtherAndUnusedOnesAreBypassed)
{
    SYMBOL_ENTRY* w = global("GW", kWord, true);
    SYMBOL_ENTRY* unused = global("GX", kDword, false);
    SYMBOL_ENTRY* b = global("GB", kByte, true);
    SYMBOL_ENTRY* arr = global("GA", kWord, true, 3);
    // From 0x80 GW takes two addresses, GX none, GB takes 0x82 and the three words of GA 0x83 to
    // 0x88.
    Asm_Allocate_Variables(0x80);
    EXPECT_EQ(w->value & 0xFFFF, 0x80u);
    EXPECT_EQ(b->value & 0xFFFF, 0x82u);
    EXPECT_EQ(arr->value & 0xFFFF, 0x83u);
    // Placing a variable clears its relocatable flag, so a set flag means that it has no address
    // yet.
    EXPECT_EQ(w->flags & kvx::kSymRelocatable, 0);
    EXPECT_EQ(unused->kind, kvx::kKindProcVarPublic + 5);
    EXPECT_EQ(texts(kMessagePlain), (Texts{"GX not be used, and be bypass",
                               "Use global variable from 0x0080 to 0x0088 .."}));
}

TEST_F(Allocation, TwoGlobalsOfWordAndByte)
{
    SYMBOL_ENTRY* w = global("W1", kWord, true);
    SYMBOL_ENTRY* b = global("B1", kByte, true);
    Asm_Allocate_Variables(0x80);
    EXPECT_EQ(w->value & 0xFFFF, 0x80u);
    EXPECT_EQ(b->value & 0xFFFF, 0x82u);
    EXPECT_EQ(texts(kMessagePlain), (Texts{"Use global variable from 0x0080 to 0x0082 .."}));
}

TEST_F(Allocation, ACalleeStartsAfterItsDeepestCaller)
{
    global("G", kByte, true);
    SYMBOL_ENTRY* a = proc("A", {kWord}, 1);
    SYMBOL_ENTRY* b = proc("B", {kByte}, 2);
    SYMBOL_ENTRY* c = proc("C", {kDword, kDword}, 3);
    // Rows are numbered from 1 in the order of creation, and the call edges name those rows,
    // caller first.
    Asm_Build_Proc_Table(nullptr);
    Asm_Add_Call_Edge(1, 2);
    Asm_Add_Call_Edge(3, 2);
    Asm_Add_Call_Edge(3, 2);  // once only
    // G takes 0x80, so A and C, which do not call each other, both start at 0x81. C needs eight
    // addresses and A two; B is called by both and must start behind the longer, at 0x89.
    Asm_Allocate_Variables(0x80);
    EXPECT_EQ(param(a, 0)->value & 0xFFFF, 0x81u);
    EXPECT_EQ(param(c, 0)->value & 0xFFFF, 0x81u);
    EXPECT_EQ(param(c, 1)->value & 0xFFFF, 0x85u);
    EXPECT_EQ(param(b, 0)->value & 0xFFFF, 0x89u);
    EXPECT_EQ(Asm_Proc_Body(b).state, kProcAllocated);
    EXPECT_EQ(texts(kMessagePlain), (Texts{"Use global variable from 0x0080 to 0x0080 ..",
                               "Use local variable from 0x0081 to 0x0089 .."}));
    EXPECT_TRUE(texts(kMessageError).empty());
}

TEST_F(Allocation, NumbersByStartAddress)
{
    proc("A", {}, 1);
    proc("B", {}, 2);
    std::vector<std::uint16_t> byStart(0x200, 0);
    Asm_Number_Procs(byStart.data(), static_cast<std::uint32_t>(byStart.size()));
    EXPECT_EQ(byStart[0x101], 1);
    EXPECT_EQ(byStart[0x102], 2);
}

struct LoopCase {
    const char* label;
    std::vector<std::pair<int, int>> edges;  // rows, 1-based, of A B C D E
    const char* text;
    std::uint32_t line;  // definition line of the procedure it is reported at
};

std::ostream& operator<<(std::ostream& out, const LoopCase& c)
{
    return out << c.label;
}

const LoopCase kLoopCases[] = {
    {"TwoProcedures", {{1, 2}, {2, 1}}, "Find loop call : A -> B", 2},
    {"SelfCall", {{1, 1}}, "Find loop call : A", 1},
    {"ThreeProcedures", {{1, 2}, {2, 3}, {3, 1}}, "Find loop call : A -> B -> C", 3},
    {"FiveProceduresNameThree", {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}},
     "Find loop call : C -> D -> E", 5},
};

class Loops : public Allocation, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(Loops, OneErrorAtTheDeepestProcedureAndNoAllocation)
{
    const LoopCase& c = GetParam();
    std::vector<SYMBOL_ENTRY*> procs;
    for (int i = 0; i < 5; ++i)
        procs.push_back(proc(std::string(1, static_cast<char>('A' + i)).c_str(), {kByte},
                             static_cast<std::uint32_t>(i + 1)));
    Asm_Build_Proc_Table(nullptr);
    for (const auto& e : c.edges)
        Asm_Add_Call_Edge(e.first, e.second);
    Asm_Allocate_Variables(0x40);
    ASSERT_EQ(texts(kMessageError), (Texts{c.text}));
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        if (g_MessageList.GetAt(i).type == kMessageError) {
            EXPECT_EQ(static_cast<std::uint32_t>(g_MessageList.GetAt(i).line), c.line);
        }
    }
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_NE(param(procs[0], 0)->flags & kvx::kSymRelocatable, 0);  // never placed
}

INSTANTIATE_TEST_SUITE_P(Calls, Loops, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Allocation, InterruptProceduresGoAboveTheMainTree)
{
    SYMBOL_ENTRY* m = proc("MAINP", {kWord}, 1);
    SYMBOL_ENTRY* i = proc("INTP", {kByte, kByte}, 2);
    std::vector<std::uint16_t> use(0x200, 0);
    // A mark at the start address of INTP is what gives it kProcInterrupt; MAINP has 0 at its own
    // start.
    use[Asm_Proc_Body(i).start] = 0x8000;
    Asm_Build_Proc_Table(use.data(), static_cast<std::uint32_t>(use.size()));
    EXPECT_NE(i->flags & kProcInterrupt, 0);
    EXPECT_EQ(m->flags & kProcInterrupt, 0);
    // An interrupt can arrive while a main procedure runs, so its variables must not share
    // addresses: the main word takes 0x20 and 0x21, the interrupt bytes follow at 0x22 and 0x23.
    Asm_Allocate_Variables(0x20);
    EXPECT_EQ(param(m, 0)->value & 0xFFFF, 0x20u);
    EXPECT_EQ(param(i, 0)->value & 0xFFFF, 0x22u);
    EXPECT_EQ(param(i, 1)->value & 0xFFFF, 0x23u);
    EXPECT_EQ(texts(kMessagePlain), (Texts{"Use local variable from 0x0020 to 0x0021 ..",
                               "Use interrupt variable from 0x0022 to 0x0023 .."}));
}

TEST_F(Allocation, UnusedAndUnresolvedProcedures)
{
    SYMBOL_ENTRY* ext = proc("EXTP", {}, 1, kvx::kKindProcExternal);
    SYMBOL_ENTRY* lib = proc("LIBP", {}, 2);
    lib->flags |= kvx::kSymExternal;
    SYMBOL_ENTRY* used = proc("USEDX", {}, 3);
    used->flags |= kvx::kSymExternal | kvx::kSymUsed;
    SYMBOL_ENTRY* plain = proc("PLAINP", {}, 4);
    // Four outcomes: an unused external procedure is bypassed, an unused one with kSymExternal is
    // noted as unused, a used one with that flag is an error, and an unused ordinary one stays
    // silent and unchanged.
    Asm_Allocate_Variables(0x20);
    EXPECT_EQ(ext->kind, 49);
    EXPECT_EQ(lib->kind, 50);
    EXPECT_EQ(plain->kind, kvx::kKindProcPublic);
    EXPECT_EQ(texts(kMessagePlain), (Texts{"EXTP not be used, and be bypass", "LIBP not be used"}));
    EXPECT_EQ(texts(kMessageError), (Texts{"unresolved external symbol : USEDX"}));
    EXPECT_EQ(Asm_Proc_Body(used).state, kProcDone);
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(Allocation, UnusedParameterIsBypassedAndUsedLocalsSitBelowTheBase)
{
    SYMBOL_ENTRY* p = proc("P", {kByte, kWord}, 1);
    SYMBOL_ENTRY* first = param(p, 0);
    first->flags &= static_cast<std::uint8_t>(~kvx::kSymUsed);
    // As a 16-bit number 0xFFFC is -4; taken off the base 0x30 it gives the 0x34 expected below.
    SYMBOL_ENTRY* local = kvx::newVariable("L", kvx::kKindProcLocal, 0xFFFC, kByte, 0);
    local->flags |= kvx::kSymUsed;
    kvx::addLocalVariable(p, local);
    Asm_Allocate_Variables(0x30);
    EXPECT_EQ(first->kind, kvx::kKindProcParam + 5);
    // The bypassed byte takes no room, so the word starts at the base itself.
    EXPECT_EQ(param(p, 1)->value & 0xFFFF, 0x30u);
    EXPECT_EQ(local->value & 0xFFFF, 0x34u);
    // The reported range covers the parameter word, 0x30 and 0x31, and not the local at 0x34.
    EXPECT_EQ(texts(kMessagePlain), (Texts{"P_p0 not be used, and be bypass",
                               "Use local variable from 0x0030 to 0x0031 .."}));
}

TEST_F(Allocation, AFailedBuildPlacesNoLocals)
{
    SYMBOL_ENTRY* p = proc("P", {kByte}, 1);
    // After a failed assembly the allocator must leave local variables alone and report no range.
    g_OutputOk = 0;
    Asm_Allocate_Variables(0x30);
    EXPECT_NE(param(p, 0)->flags & kvx::kSymRelocatable, 0);
    EXPECT_TRUE(texts(kMessagePlain).empty());
}

// ---------------------------------------------------------------------------------------------
// Calls from the source

struct CallCase {
    const char* label;
    const char* source;
    std::vector<std::uint16_t> words;  // checked when the build is good
    std::vector<std::string> errors;
};

std::ostream& operator<<(std::ostream& out, const CallCase& c)
{
    return out << c.label;
}

// TWO (0x120) takes a byte without default and one with the default 7 (form 1); ONE (0x110)
// takes one byte copied back (form 4); NONE (0x130) takes nothing.
const CallCase kCallCases[] = {
    {"BothArguments", "TWO(#1,#2)\r\nNOP", {0x2D01, 0x1F00, 0x2D02, 0x1F00, 0xC120, 0x0000}, {}},
    {"DefaultTakenWhenOmitted", "TWO(#1)", {0x2D01, 0x1F00, 0x1E07, 0x1F00, 0xC120}, {}},
    {"DefaultTakenBeforeTheClose", "TWO(#1,)", {0x2D01, 0x1F00, 0x1E07, 0x1F00, 0xC120}, {}},
    {"CopiedBack", "ONE(0x25)", {0x1E25, 0x1F00, 0xC110, 0x1E00, 0x1F25}, {}},
    {"NoParameters", "NONE()", {0xC130}, {}},
    {"OmittedWithoutDefault", "TWO(,#2)", {}, {"The parameter is not match to the PROC"}},
    {"TooManyArguments", "TWO(#1,#2,#3)", {}, {"The parameter is not match to the PROC"}},
    {"ArgumentToNoParameters", "NONE(#1)", {}, {"The parameter is not match to the PROC"}},
    {"BadSeparator", "TWO(#1;#2)", {}, {"The parameter is not match to the PROC"}},
    {"NoOpeningBracket", "TWO #1", {}, {"Syntax error happen !!!"}},
    {"EndpAfterTheName", "TWO ENDP\r\nCHIP NOSUCHCHIP", {},
     {"The ENDP name is not match PROC name !!"}},
    {"ParameterWithoutVariableEndsTheStatement", "BARE(#1)\r\nNOP", {0x0000}, {}},
    {"ExternalStoresThroughItsDescriptor", "XTRN(#9)", {0x2D09, 0x1F00, 0xC000}, {}},
    {"OutsideTheCode", ".DATA\r\nTWO(#1)\r\nNOSUCHWORD", {},
     {"The command only be accessed At .CODE segment !!!"}},
};

// The procedures below are imported after the chip is selected, as a library reader leaves them.
class Calls : public SourceFixture {
protected:
    Calls()
    {
        // The hook runs inside assemble(), after the chip is selected and before the source is
        // read, so the names are known when a call is met.
        afterChip = [this] { importProcedures(); };
    }

    void importProcedures()
    {
        twoA_ = kvx::newVariable("TWO_A", kvx::kKindProcParam, 0, 3, 0);
        twoB_ = kvx::newVariable("TWO_B", kvx::kKindProcParam, 0, 3, 0);
        // The third field is the form, the fifth the default and the last the reference to the
        // variable. For TWO(#1) the second row supplies the 7, and the call word 0xC120 carries
        // the start address 0x120.
        const PROC_PARAM two[] = {{3, 0, 0, 0, 0, Asm_Symbol_Ref(twoA_)},
                                  {3, 0, 1, 0, 7, Asm_Symbol_Ref(twoB_)}};
        two_ = kvx::newProcRecord("TWO", kvx::kKindProcPublic, 0x120, 0x12F, two, 2);
        oneA_ = kvx::newVariable("ONE_A", kvx::kKindProcParam, 0, 3, 0);
        // With copy-back ONE(0x25) loads 0x25 and stores it in the parameter, calls, then loads
        // the parameter and stores it to 0x25: 1E25 1F00 C110 1E00 1F25.
        const PROC_PARAM one[] = {{3, 0, kParamCopyBack, 0, 0, Asm_Symbol_Ref(oneA_)}};
        one_ = kvx::newProcRecord("ONE", kvx::kKindProcPublic, 0x110, 0x11F, one, 1);
        none_ = kvx::newProcRecord("NONE", kvx::kKindProcPublic, 0x130, 0x13F, nullptr, 0);
        // The zero reference means no variable: such a call emits nothing and its statement ends
        // there.
        const PROC_PARAM bare[] = {{3, 0, 0, 0, 0, 0}};
        kvx::newProcRecord("BARE", kvx::kKindProcPublic, 0x140, 0x14F, bare, 1);
        // An external procedure's parameter is stored through the symbol its descriptor names.
        xtrnSlot_ = kvx::newVariable("XTRN_SLOT", kvx::kKindProcVarExternal, 0, 3, 0);
        const PROC_PARAM xtrn[] = {{3, 0, 0, 0, Asm_Symbol_Ref(xtrnSlot_), 0}};
        xtrn_ = kvx::newProcRecord("XTRN", kvx::kKindProcExternal, 0, 0, xtrn, 1);
        // With no address known yet the call goes out as 0xC000.
        xtrn_->flags |= kvx::kSymExternal | kvx::kSymRelocatable;
    }

    std::vector<std::string> errorTexts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            if (g_MessageList.GetAt(i).type == kMessageError)
                out.push_back(g_MessageList.GetAt(i).text);
        return out;
    }

    // These pointers are null until assemble() has run the import hook.
    SYMBOL_ENTRY* twoA_ = nullptr;
    SYMBOL_ENTRY* twoB_ = nullptr;
    SYMBOL_ENTRY* oneA_ = nullptr;
    SYMBOL_ENTRY* two_ = nullptr;
    SYMBOL_ENTRY* one_ = nullptr;
    SYMBOL_ENTRY* none_ = nullptr;
    SYMBOL_ENTRY* xtrnSlot_ = nullptr;
    SYMBOL_ENTRY* xtrn_ = nullptr;
};

class CallStatements : public Calls, public ::testing::WithParamInterface<CallCase> {
protected:
    void SetUp() override { Calls::SetUp(); }
};

TEST_P(CallStatements, EmitsTheStoresAndTheCall)
{
    const CallCase& c = GetParam();
    assemble(c.source);
    EXPECT_EQ(errorTexts(), c.errors);
    if (c.errors.empty()) {
        EXPECT_EQ(g_OutputOk, 1);
        EXPECT_EQ(std::vector<std::uint16_t>(g_RomImage, g_RomImage + g_LocationCounter),
                  c.words);
    } else {
        EXPECT_EQ(g_OutputOk, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, CallStatements, ::testing::ValuesIn(kCallCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Calls, ACallMarksTheProcedureUsedAndTheStoresGetTheAllocatedAddresses)
{
    // The first call fills words 0 to 4, so the second begins at 5 and its first store is word 6.
    assemble("TWO(#1,#2)\r\nTWO(#3)");
    ASSERT_EQ(g_OutputOk, 1);
    EXPECT_NE(two_->flags & kvx::kSymUsed, 0);
    EXPECT_EQ(one_->flags & kvx::kSymUsed, 0);
    // One main-program call record, however many calls.
    const PROC_BODY body = Asm_Proc_Body(two_);
    ASSERT_NE(body.callees, 0u);
    const auto* node = static_cast<const CALL_NODE*>(Asm_Heap_At(body.callees));
    // Row 0 stands for the main program; procedures have rows from 1.
    EXPECT_EQ(node->row, 0);
    EXPECT_EQ(node->next, 0u);

    // Set by hand, because a call marks the procedure as used but not its parameters.
    twoA_->flags |= kvx::kSymUsed;
    twoB_->flags |= kvx::kSymUsed;
    Asm_Allocate_Variables(0x40);
    // TWO_A lands at 0x40 and TWO_B at 0x41, so the stores 0x1F00 become 0x1F40 and 0x1F41, and
    // word 6 of the second call is patched too.
    EXPECT_EQ(g_RomImage[1], 0x1F40);
    EXPECT_EQ(g_RomImage[3], 0x1F41);
    EXPECT_EQ(g_RomImage[6], 0x1F40);
    EXPECT_EQ(Asm_Label_At_Address(0x40), twoA_);
    EXPECT_EQ(Asm_Label_At_Address(0x41), twoB_);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{});
}

TEST_F(Calls, StoresIntoAnUnusedParameterBecomeZeroWords)
{
    assemble("TWO(#1,#2)");
    ASSERT_EQ(g_OutputOk, 1);
    // The parameters lack kSymUsed, so they get no address. Their stores become 0x0000, the word
    // NOP assembles to, which keeps the following words in place.
    Asm_Allocate_Variables(0x40);
    EXPECT_EQ(g_RomImage[1], 0x0000);
    EXPECT_EQ(g_RomImage[3], 0x0000);
    EXPECT_EQ(g_RomImage[4], 0xC120);
}

TEST_F(Calls, AnExternalProcedureStoreWaitsForItsSlot)
{
    assemble("XTRN(#9)");
    ASSERT_EQ(g_OutputOk, 1);
    // The store is remembered in the slot's reference chain until the slot gets an address.
    EXPECT_TRUE(xtrnSlot_->HasRefChain());
    EXPECT_NE(xtrnSlot_->value, 0u);
    EXPECT_NE(xtrn_->flags & kvx::kSymUsed, 0);
}

TEST_F(Allocation, LibraryCheckNeedsAChip)
{
    // A core family of 0 stands for no chip selected.
    g_ChipRecord.coreFamily = 0;
    // The check reports an error and does not complete normally, so runAtLevel() returns something
    // other than kLevelCompleted.
    const int code = kvx::runAtLevel([] { Asm_Check_No_Open_Proc(); });
    EXPECT_NE(code, kvx::kLevelCompleted);
    EXPECT_EQ(texts(kMessageError), (Texts{"The command must set after CHIP declare !!!"}));
}

TEST_F(Allocation, LibraryCheckPassesInTheCodeSegment)
{
    kvxtest::selectTestChip("KVXT4K");
    const int code = kvx::runAtLevel([] { Asm_Check_No_Open_Proc(); });
    EXPECT_EQ(code, kvx::kLevelCompleted);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
}

}  // namespace
