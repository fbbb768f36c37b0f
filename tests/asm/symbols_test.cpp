// Symbol table: names without regard to case, definition positions, define and redefine
// errors, typed values against pending references, the label-by-address table and the
// debugger's scoped lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "asm/arena.h"
#include "asm/debug_scope.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "codegen/source_files.h"
#include "driver/build_driver.h"
#include "services/debugger_services.h"

namespace {

// Creates symbols, gives them values and records uses that come before the definition, then checks
// the entry, the ROM words and the messages. Symbols and references take their position from
// g_CurPos, so tests move it with at() between steps to see which place a report names. A use made
// with reference() waits on its symbol until a value arrives, which then patches the word or is
// refused. The scoped tests add the debugger's view, where a code address leads to a scope and
// that scope to its parents. Nearly all of this state is global, so SetUp puts it back before each
// test.
class SymbolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetEmitState();
        kvx::resetOperandKinds();
        Gen_Init_Operand_Compat();
        kvx::buildKeywordTables();
        Asm_Reset_Symbols();
        kvx::resetDebuggerServices();
        kvx::resetDebugScope();
        // Cleared so that a word nobody patched can be recognised by its 0.
        std::fill_n(g_RomImage, kvx::kRomWordCount, 0);
        std::fill_n(g_RomWordAttr, kvx::kAddrRecordCount, 0xFFFF);
        // The file number of a position is an index into this list: 0 is MAIN.ASM and 1 is INC.ASM
        // in the expected messages.
        g_SourceFiles = {"/src/MAIN.ASM", "/src/INC.ASM"};
        at(10, 0);
        g_LocationCounter = 0;
        // The debugger's lookup depends on this: some kinds are shown only after a failed build,
        // so tests that need one set 0 themselves.
        g_LastBuildResult = 1;
        g_LibraryMode = 0;
    }

    // Replaces the whole position, so nothing carries over from an earlier call. The file is
    // narrowed to 16 bits, which still holds the 4096 of the stamp cases.
    static void at(std::uint32_t line, int file)
    {
        g_CurPos = SRC_POS{};
        g_CurPos.line = line;
        g_CurPos.file = static_cast<std::int16_t>(file);
        g_CurPos.attr = 3;
    }

    // A reference of the given operand kind from the current position and location counter.
    static void reference(SYMBOL_ENTRY* s, int kind, std::uint32_t address)
    {
        // Set before the reference is made, because the reference takes its address from here. It
        // keeps this value afterwards.
        g_LocationCounter = address;
        FIXUP_REF ref{};
        Asm_Ref_Set_Here_Kind(ref, kind);
        s->AddRef(ref);
    }

    static std::string message(int i) { return g_MessageList.GetAt(i).text; }
};

TEST_F(SymbolTest, NamesDifferingInCaseAreOneSymbol)
{
    SYMBOL_ENTRY* loop = Asm_New_Symbol("loop");
    loop->Assign(kvx::kKindCode, 0x20);
    EXPECT_EQ(Asm_Find_Symbol("LOOP", false).symbol, loop);
    EXPECT_EQ(Asm_Find_Symbol_Kind("Loop", kvx::kKindCode), loop);
    // The kind has to match as well as the name; a symbol of another kind counts as not found.
    EXPECT_EQ(Asm_Find_Symbol_Kind("Loop", kvx::kKindValue), nullptr);
    // Lookups ignore case, but the entry keeps the spelling it was created with.
    EXPECT_STREQ(Asm_Symbol_Name(loop), "loop");
    EXPECT_EQ(Asm_Symbol_At(Asm_Symbol_Ref(loop)), loop);
}

TEST_F(SymbolTest, KeywordsFirstFindsTheKeywordRow)
{
    kvx::installPassTables();
    Asm_New_Symbol("Equ")->Assign(kvx::kKindValue, 1);
    // With keywords asked for, the keyword row answers and symbol stays null, although a symbol of
    // that name exists. The same name without keywords finds the symbol.
    const SYMBOL_LOOKUP withKeywords = Asm_Find_Symbol("equ", true);
    ASSERT_NE(withKeywords.keyword, nullptr);
    EXPECT_EQ(withKeywords.symbol, nullptr);
    EXPECT_NE(Asm_Find_Symbol("equ", false).symbol, nullptr);
}

struct StampCase {
    const char* name;
    std::uint32_t line;
    int file;
    std::uint32_t expected;
};

class StampTest : public SymbolTest, public ::testing::WithParamInterface<StampCase> {};

// The second row fills both parts to their limits and packs to 0xFFFFFFFF. One more in either part
// no longer fits, and then the old position stays whole instead of being cut or half updated.
const StampCase kStampCases[] = {
    {"ordinary", 25, 3, (3u << 20) | 25},
    {"last line that fits", 0xFFFFF, 4095, (4095u << 20) | 0xFFFFF},
    {"line 1048576 keeps the old position", 0x100000, 1, 0x00100007},
    {"file 4096 keeps the old position", 5, 4096, 0x00100007},
};

TEST_P(StampTest, DefinitionPositionIsPackedOrKept)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("X");
    s->defPos = 0x00100007;
    at(GetParam().line, GetParam().file);
    Asm_Stamp_Position(s);
    EXPECT_EQ(s->defPos, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Positions, StampTest, ::testing::ValuesIn(kStampCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // Test names may hold only letters, digits and underscores, while
                             // these case names have spaces. The cast is needed because isalnum is
                             // undefined for negative char values.
                             std::replace_if(n.begin(), n.end(),
                                             [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return n;
                         });

TEST_F(SymbolTest, DefineNameRefusesAnExistingSymbolAtItsDeclaration)
{
    at(4, 1);
    Asm_New_Symbol("PORTX")->Assign(kvx::kKindValue, 5);
    at(30, 0);
    const int code = kvx::runAtLevel([] { Asm_Define_Name("portx"); });
    EXPECT_EQ(code, kvx::kErrErrorReturn);
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).line, 4);
    EXPECT_EQ(g_MessageList.GetAt(0).file, "/src/INC.ASM");
    EXPECT_EQ(g_MessageList.GetAt(0).type, kMessageError);
    EXPECT_EQ(g_OutputOk, 0);
    // A free name is still accepted after the error.
    EXPECT_NE(Asm_Define_Name("OTHER"), nullptr);
}

TEST_F(SymbolTest, ReportUndefinedOnceThenOnlyUnwinds)
{
    // Asm_Report_Undefined takes no argument; it reads the symbol from here.
    g_CurEntry = Asm_New_Symbol("FWD");
    EXPECT_EQ(kvx::runAtLevel([] { Asm_Report_Undefined(); }), kvx::kErrErrorReturn);
    // The second call for the same symbol still abandons the statement but adds no message, so
    // many uses of one missing name give one report.
    EXPECT_EQ(kvx::runAtLevel([] { Asm_Report_Undefined(); }), kvx::kErrErrorReturn);
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(message(0), "\"FWD\" is Undefine !!!");
}

TEST_F(SymbolTest, TypedValueAfterUseReportsPredefinedAtTheReference)
{
    SYMBOL_ENTRY* var = Asm_New_Symbol("VAR");
    at(12, 0);
    reference(var, 122, 0x40);
    at(20, 0);
    Asm_Define_Typed_Value(var, kvx::kKindRamAddrSet, 0x31);
    ASSERT_GE(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).line, 12);
    EXPECT_EQ(message(0), "The Symbol must be defined before used !!!");
    EXPECT_EQ(var->kind, kvx::kKindRamAddrSet);
    EXPECT_EQ(var->value, 0x31u);
    EXPECT_EQ(var->defPos, 20u);
    EXPECT_EQ(g_RomImage[0x40], 0) << "the instruction is not patched";
}

TEST_F(SymbolTest, EquNumberPatchesTheEarlierInstruction)
{
    SYMBOL_ENTRY* n = Asm_New_Symbol("N");
    g_RomImage[0x40] = 0x1000;
    reference(n, 19, 0x40);
    Asm_Define_Equ_Value(n, 0x25);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(n->kind, kvx::kKindValue);
    EXPECT_EQ(n->value, 0x25u);
    // The value goes into the low bits and the rest of the word is kept: 0x1000 with 0x25 gives
    // 0x1025.
    EXPECT_EQ(g_RomImage[0x40], 0x1025);
}

TEST_F(SymbolTest, EquNumberUsedAsRomDataOperandBecomesRomDataLabel)
{
    SYMBOL_ENTRY* n = Asm_New_Symbol("TABLE");
    g_RomWordAttr[0x40] = 0x0001;
    // The kind of the waiting operand decides what the symbol becomes. Kind 19 in the test before
    // leaves a plain value, while kind 113 turns the same number into a ROM data label.
    reference(n, 113, 0x40);
    Asm_Define_Equ_Value(n, 0x25);
    EXPECT_EQ(n->kind, kvx::kKindRomData);
    // A ROM data value holds the word count above bit 16 and the address below: one word at 0x25
    // gives 0x10025.
    EXPECT_EQ(n->value, 0x10025u);
    EXPECT_EQ(Asm_Label_At_Address(0x25), n);
}

TEST_F(SymbolTest, LabelByAddressValueZeroWritesNoSlot)
{
    SYMBOL_ENTRY* zero = Asm_New_Symbol("ZERO");
    zero->value = 0;
    Asm_Mark_Label(zero);
    EXPECT_EQ(zero->kind, kvx::kKindRomData);
    // The symbol is marked as one word at address 0, but address 0 gets no slot in the table.
    EXPECT_EQ(zero->value, 0x10000u);
    EXPECT_EQ(Asm_Label_At_Address(0), nullptr);
    // The whole table is searched, so a slot written at a wrong address would show too.
    EXPECT_TRUE(std::all_of(std::begin(g_LabelByAddress), std::end(g_LabelByAddress),
                            [](SYMBOL_ENTRY* e) { return e == nullptr; }));

    // A numbered range from address 0 enters the words from 1 on.
    SYMBOL_ENTRY* range = Asm_New_Symbol("RANGE");
    // Three words from address 0 cover 0, 1 and 2. Word 0 is left out as above, 1 and 2 are
    // entered, and 3 is already past the range.
    range->ResolveNumbered(kvx::kKindRomData, 3u << 16);
    EXPECT_EQ(Asm_Label_At_Address(1), range);
    EXPECT_EQ(Asm_Label_At_Address(2), range);
    EXPECT_EQ(Asm_Label_At_Address(3), nullptr);
}

TEST_F(SymbolTest, LabelByAddressKeepsTheFirstMarkAndStopsAtTheTableEnd)
{
    SYMBOL_ENTRY* first = Asm_New_Symbol("FIRST");
    first->value = 0x3FFF;
    Asm_Mark_Label(first);
    SYMBOL_ENTRY* second = Asm_New_Symbol("SECOND");
    second->value = 0x3FFF;
    Asm_Mark_Label(second);
    // A second mark does not take over an occupied slot, so the first label keeps the address.
    EXPECT_EQ(Asm_Label_At_Address(0x3FFF), first);
    // The list of ROM data labels takes the second symbol all the same: new ones go in front and
    // link to the previous head.
    EXPECT_EQ(g_RomDataLabelList, Asm_Symbol_Ref(second));
    EXPECT_EQ(second->listLink, Asm_Symbol_Ref(first));

    SYMBOL_ENTRY* wide = Asm_New_Symbol("WIDE");
    // Four words from 0x3FFE would reach 0x4001, but the table ends at 0x3FFF, so only two are
    // entered. Unlike a mark, a numbered range replaces the label that held 0x3FFF.
    wide->ResolveNumbered(kvx::kKindRomData, (4u << 16) | 0x3FFE);
    EXPECT_EQ(Asm_Label_At_Address(0x3FFE), wide);
    EXPECT_EQ(Asm_Label_At_Address(0x3FFF), wide);
    EXPECT_EQ(Asm_Label_At_Address(0x4000), nullptr);

    Asm_Clear_Label_By_Address();
    EXPECT_EQ(Asm_Label_At_Address(0x3FFF), nullptr);
    EXPECT_EQ(Asm_Label_At_Address(1), nullptr);
}

TEST_F(SymbolTest, ResolveReportsDeclarationWhenAPatchFailed)
{
    at(3, 0);
    SYMBOL_ENTRY* target = Asm_New_Symbol("TARGET");
    reference(target, 26, 0x10);   // 16-bit data word add: a value above 0xFFFF is refused
    at(8, 0);
    Asm_Stamp_Position(target);
    // 0x12345 does not fit the 16-bit word, so the patch is refused at the use, and a second
    // message then points to the declaration.
    target->Resolve(kvx::kKindValue, 0x12345);
    ASSERT_EQ(g_MessageList.GetCount(), 2);
    EXPECT_EQ(g_MessageList.GetAt(0).line, 3);
    EXPECT_EQ(g_MessageList.GetAt(1).line, 8);
    EXPECT_EQ(message(1), "         see declaration of 'TARGET'");
}

TEST_F(SymbolTest, HeapOverflowStopsTheAssembly)
{
    // One more than the whole heap can never fit, however little is in use. Besides unwinding the
    // statement, this sets the flag that stops the assembly.
    const int code = kvx::runAtLevel([] { Asm_Heap_Alloc(kvx::kSymbolHeapSize + 1); });
    EXPECT_EQ(code, kvx::kErrErrorReturn);
    EXPECT_EQ(g_StopAssembly, 1);
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(message(0), "Buffer over range to record data !!!");
}

// The debugger's scoped lookup: the code address 0x10 lies in scope 2, whose parent is 1.
class ScopedLookupTest : public SymbolTest {
protected:
    void SetUp() override
    {
        // Runs first because it resets the debug scope and the debugger services, which the lines
        // below then fill in.
        SymbolTest::SetUp();
        g_ScopePc = 0x10;
        g_AddrSrcPos[0x10].scope = 2;
        g_ScopeParent[2] = 1;
        g_ScopeParent[1] = 0;
    }

    // Writes kind and scope straight into the entry, with no value and no references resolved.
    // Using one name twice gives two entries, which is how the tests set up an inner and an outer
    // variable.
    static SYMBOL_ENTRY* symbol(const char* name, std::uint8_t kind, std::uint8_t scope)
    {
        SYMBOL_ENTRY* s = Asm_New_Symbol(name);
        s->kind = kind;
        s->scope = scope;
        return s;
    }
};

TEST_F(ScopedLookupTest, DistanceFollowsTheParents)
{
    // The distance counts the steps from the scope of the code address: scope 2 is 0 steps away
    // and its parent 1 is one step. A scope that is not on this path gives 0xFFFFFFFF, which is
    // larger than any real distance.
    EXPECT_EQ(Asm_Scope_Distance(symbol("A", 43, 2)), 0u);
    EXPECT_EQ(Asm_Scope_Distance(symbol("B", 43, 1)), 1u);
    EXPECT_EQ(Asm_Scope_Distance(symbol("C", 43, 3)), 0xFFFFFFFFu);
    EXPECT_EQ(Asm_Scope_Distance(symbol("D", 64, 0)), 0xFFFFFFFFu);
}

TEST_F(ScopedLookupTest, CycleInTheParentTableEnds)
{
    // Scopes 2 and 3 now name each other as parent. The search for 7 has to end without finding
    // it, while 3 is still found after one step.
    g_ScopeParent[2] = 3;
    g_ScopeParent[3] = 2;
    EXPECT_EQ(Asm_Scope_Distance(symbol("A", 43, 7)), 0xFFFFFFFFu);
    EXPECT_EQ(Asm_Scope_Distance(symbol("B", 43, 3)), 1u);
}

TEST_F(ScopedLookupTest, LocalWinsOverGlobalInASession)
{
    g_DebugConnected = 1;
    SYMBOL_ENTRY* outer = symbol("X", 43, 1);
    SYMBOL_ENTRY* global = symbol("X", 64, 0);
    // The scoped entry wins although the global one was added later, so nearness counts before
    // age. Once inner exists, its distance 0 beats the 1 of outer.
    EXPECT_EQ(Asm_Find_Symbol("x", false).symbol, outer);
    SYMBOL_ENTRY* inner = symbol("X", 43, 2);
    EXPECT_EQ(Asm_Find_Symbol("x", false).symbol, inner);
    symbol("X", 43, 5);   // not an ancestor: never chosen
    EXPECT_EQ(Asm_Find_Symbol("x", false).symbol, inner);
    g_DebugConnected = 0;
    g_TipFileIndex = -1;   // no data tip: library-scoped names are not shown
    EXPECT_EQ(Asm_Find_Symbol("x", false).symbol, global);
}

TEST_F(ScopedLookupTest, WithoutSessionScopedKindsNeedTheTipFile)
{
    at(5, 1);
    SYMBOL_ENTRY* lib = symbol("Y", 43, 1);
    // Records file 1 in the symbol. The lookup shows a scoped kind only if this file is the one
    // the data tip is in, so tip file 0 hides it and 1 shows it.
    Asm_Stamp_Position(lib);
    g_TipFileIndex = 0;
    EXPECT_EQ(Asm_Find_Symbol("Y", false).symbol, nullptr);
    g_TipFileIndex = 1;
    EXPECT_EQ(Asm_Find_Symbol("Y", false).symbol, lib);
}

// Which kinds the debugger's lookup shows, with and without a connected session, after a build
// that failed or succeeded. No procedure is known here, so the debugger never confirms that a
// procedure-local symbol is in scope.
struct VisibilityCase {
    std::uint8_t kind;
    bool session;
    int lastBuildResult;   // 1 the last build succeeded
    bool found;
};

class VisibilityTest : public ScopedLookupTest,
                       public ::testing::WithParamInterface<VisibilityCase> {};

// In these rows kind 42 and those from 87 to 95 are shown only without a session after a failed
// build; a good build or a session hides them. Kind 14 stays hidden in both of its rows. The kinds
// 30, 47, 64 and 66 are found whatever the session flag and build result of their row.
const VisibilityCase kVisibilityCases[] = {
    {42, false, 0, true},   {42, false, 1, false}, {42, true, 0, false},
    {87, false, 0, true},   {92, false, 1, false}, {88, false, 0, true},
    {93, true, 0, false},   {90, false, 0, true},  {95, false, 1, false},
    {90, true, 0, false},   {14, false, 0, false}, {14, true, 1, false},
    {64, false, 1, true},   {64, true, 1, true},   {47, true, 0, true},
    {66, true, 1, true},    {30, false, 0, true},
};

TEST_P(VisibilityTest, FollowsTheKindGroup)
{
    const VisibilityCase& c = GetParam();
    g_DebugConnected = c.session ? 1 : 0;
    g_LastBuildResult = c.lastBuildResult;
    SYMBOL_ENTRY* s = symbol("V", c.kind, 0);
    EXPECT_EQ(Asm_Find_Symbol("v", false).symbol, c.found ? s : nullptr);
    // The session flag is global, so it is put back for the tests that follow.
    g_DebugConnected = 0;
}

INSTANTIATE_TEST_SUITE_P(Kinds, VisibilityTest, ::testing::ValuesIn(kVisibilityCases));

TEST_F(ScopedLookupTest, PassedOverEntriesLetAnOlderOneOfTheNameAnswer)
{
    // The oldest of three namesakes. A hidden entry must not end the search, so the walk goes past
    // both newer ones to reach this. Kind 42 is hidden here because SetUp reports a good last
    // build; after a failed one that kind is shown.
    SYMBOL_ENTRY* value = symbol("W", 66, 0);
    symbol("W", 14, 0);                  // a purged macro, newer in the chain
    symbol("W", 42, 0);                  // a procedure-local name out of scope
    EXPECT_EQ(Asm_Find_Symbol("w", false).symbol, value);
}

}  // namespace
