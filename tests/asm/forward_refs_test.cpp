// Forward references: the pool's slots and block reuse, chain layout, patching at definition,
// the report of what stayed undefined at its earliest use, line renumbering (also after the
// pool was freed), the ROM-label page message and anonymous labels per file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "codegen/source_files.h"
#include "driver/build_driver.h"
#include "services/shell_services.h"

namespace {

// The tests drive symbols, chains and the pool directly, without source text. reference() adds one
// use to a symbol's chain, lines() reads the chain back in walk order, and the assertions then
// look at the ROM image, the slots or the message list. Nearly everything involved is global, so
// SetUp has to put it all back before each test.
class ForwardRefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetEmitState();
        kvx::resetOperandKinds();
        Gen_Init_Operand_Compat();
        Asm_Reset_Symbols();
        // Starting from zero words, a kind 19 patch leaves just the value: address 0x101 holds 3
        // after a symbol resolves to 3. Tests that need opcode bits write them first.
        std::fill_n(g_RomImage, kvx::kRomWordCount, 0);
        std::fill_n(g_RomWordAttr, kvx::kAddrRecordCount, 0xFFFF);
        // Index 0 is the file that reference() records; index 1 serves as the other file, whose
        // renumbering must leave those references alone.
        g_SourceFiles = {"/src/MAIN.ASM", "/src/INC.ASM"};
        at(1, 0);
        g_LocationCounter = 0;
        g_OptimizeModules = 0;
        g_Token.cls = kvx::kKindChar;
        g_Token.value = kTokenLineEnd;
    }

    static void at(std::uint32_t line, int file)
    {
        g_CurPos = SRC_POS{};
        g_CurPos.line = line;
        g_CurPos.file = static_cast<std::int16_t>(file);
    }

    // The reference takes its line and address from the globals, so both are set before
    // Asm_Ref_Set_Here_Kind. They keep these values afterwards, and a test that depends on the
    // location counter must set it again.
    static void reference(SYMBOL_ENTRY* s, int kind, std::uint32_t address, std::uint32_t line)
    {
        at(line, 0);
        g_LocationCounter = address;
        FIXUP_REF ref{};
        Asm_Ref_Set_Here_Kind(ref, kind);
        s->AddRef(ref);
    }

    // The walk callback captures nothing and can reach the vector only because it is static. For
    // that reason it is cleared on each call, and the caller gets a copy that a later call cannot
    // change.
    static std::vector<std::uint32_t> lines(const SYMBOL_ENTRY* s)
    {
        static std::vector<std::uint32_t> seen;
        seen.clear();
        Asm_Walk_Refs(s->value, [](FIXUP_REF& r) {
            seen.push_back(r.line);
            return 0;
        }, false);
        return seen;
    }
};

// The first reference sits in the head slot and the next two share one continuation slot, so three
// uses are the smallest chain that fills a continuation completely.
TEST_F(ForwardRefTest, ThreeReferencesUseAHeadAndOneFullContinuation)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("LATER");
    g_RomImage[0x10] = 0x8000;
    g_RomImage[0x11] = 0x8000;
    g_RomImage[0x12] = 0x8000;
    reference(s, 98, 0x10, 5);
    reference(s, 98, 0x11, 6);
    reference(s, 98, 0x12, 7);
    EXPECT_EQ(lines(s), (std::vector<std::uint32_t>{5, 6, 7}));

    // The head must be saved before Resolve, which overwrites the value word with the label's
    // address and so loses the way into the chain.
    const std::uint32_t head = s->value;
    const std::uint32_t* words = g_RefPool.SlotWords(head);
    ASSERT_NE(words, nullptr);
    const std::uint32_t cont = words[2];
    ASSERT_NE(cont, 0u);
    // Word 2 of the head names the first continuation and word 3 the last; with a single
    // continuation they are equal.
    EXPECT_EQ(words[3], cont);
    std::uint8_t* slot = g_RefPool.Slot(cont);
    // The link is split over the slot: its upper 16 bits lie at byte 30 and its lower 16 at byte
    // 14. Here the halves are 0 and 2.
    const std::uint32_t link = (std::uint32_t{*reinterpret_cast<std::uint16_t*>(slot + 30)} << 16) |
                               *reinterpret_cast<std::uint16_t*>(slot + 14);
    EXPECT_EQ(link, 2u) << "both references filled, chain ends";

    s->Resolve(kvx::kKindCode, 0x1234);
    // The address is merged into the word already there, keeping its opcode bits: 0x8000 with
    // 0x1234 gives 0x9234.
    EXPECT_EQ(g_RomImage[0x10], 0x9234);
    EXPECT_EQ(g_RomImage[0x11], 0x9234);
    EXPECT_EQ(g_RomImage[0x12], 0x9234);
    // Byte 4 of a slot is zero when the slot is free. The block itself stays allocated, so the
    // slot can still be read after Resolve.
    EXPECT_EQ(g_RefPool.Slot(head)[4], 0) << "head slot freed";
    EXPECT_EQ(slot[4], 0) << "continuation slot freed";
    EXPECT_EQ(s->kind, kvx::kKindCode);
    EXPECT_EQ(s->value, 0x1234u);
}

// One reference in the head and 39 in pairs need 20 continuations, the last of them half full, so
// this covers links between continuations as well as an odd end.
TEST_F(ForwardRefTest, LongChainKeepsOrder)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("MANY");
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 1; i <= 40; ++i) {
        reference(s, 19, 0x100 + i, i);
        expected.push_back(i);
    }
    EXPECT_EQ(lines(s), expected);
    s->Resolve(kvx::kKindValue, 3);
    for (std::uint32_t i = 1; i <= 40; ++i) {
        EXPECT_EQ(g_RomImage[0x100 + i], 3) << i;
    }
}

// The three rounds put the last reference in each possible place: the head, the first half of a
// continuation and the second half. In round 2 it is recorded at 0x12 and moved to 0x82, while the
// first one stays at 0x81.
TEST_F(ForwardRefTest, LastReferenceCanBeReaddressed)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("LATE");
    for (std::uint32_t n = 1; n <= 3; ++n) {
        reference(s, 19, 0x10 + n, n);
        // Asm_Ref_Move_Last_Here has no parameters; it finds the chain through g_RefSymbol and the
        // new address through the location counter.
        g_RefSymbol = s;
        g_LocationCounter = 0x80 + n;
        Asm_Ref_Move_Last_Here();
        static std::vector<std::uint32_t> addresses;
        addresses.clear();
        Asm_Walk_Refs(s->value, [](FIXUP_REF& r) {
            addresses.push_back(r.address);
            return 0;
        }, false);
        ASSERT_EQ(addresses.size(), n);
        EXPECT_EQ(addresses.back(), 0x80 + n) << n;
        if (n > 1) {
            EXPECT_EQ(addresses[n - 2], 0x80 + n - 1) << "earlier references stay";
        }
    }
}

// Once an error has cleared g_OutputOk, Resolve leaves the image alone but must still release the
// chain, or its slots would stay occupied.
TEST_F(ForwardRefTest, NoPatchAfterOutputOkClearedButReferencesFreed)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("L");
    reference(s, 19, 0x20, 3);
    const std::uint32_t head = s->value;
    g_OutputOk = 0;
    s->Resolve(kvx::kKindCode, 0x55);
    EXPECT_EQ(g_RomImage[0x20], 0);
    EXPECT_EQ(g_RefPool.Slot(head)[4], 0);
}

TEST_F(ForwardRefTest, UndefinedIsReportedOnceAtItsEarliestUse)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("MISSING");
    reference(s, 19, 0x20, 14);
    reference(s, 19, 0x30, 9);
    reference(s, 19, 0x40, 21);
    s->ReportUndefined();
    s->ReportUndefined();
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, "\"MISSING\" is Undefine !!!");
    EXPECT_EQ(g_MessageList.GetAt(0).line, 14) << "the first reference recorded";
    EXPECT_EQ(g_MessageList.GetAt(0).type, kMessageError);
    EXPECT_EQ(g_OutputOk, 0);
}

// C3 has a value and is passed over, so only A1 and B2 are reported. Running the report again must
// not repeat them.
TEST_F(ForwardRefTest, BuildReportWalksEverySymbolOnce)
{
    reference(Asm_New_Symbol("A1"), 19, 0x20, 4);
    reference(Asm_New_Symbol("B2"), 19, 0x21, 2);
    Asm_New_Symbol("C3")->Assign(kvx::kKindValue, 1);
    Gen_Report_Undefined_Symbols();
    ASSERT_EQ(g_MessageList.GetCount(), 2);
    Gen_Report_Undefined_Symbols();
    EXPECT_EQ(g_MessageList.GetCount(), 2);
}

TEST_F(ForwardRefTest, PoolReusesABlockOnlyBelowThreeQuarters)
{
    std::vector<std::uint32_t> first;
    for (std::uint32_t i = 0; i < CRefPool::kSlotsPerBlock; ++i) {
        const std::uint32_t ref = g_RefPool.Alloc();
        // Word 1 starts at byte 4, the byte whose zero marks a slot free, so writing 1 makes the
        // slot count as occupied.
        g_RefPool.SlotWords(ref)[1] = 1;
        first.push_back(ref);
    }
    EXPECT_EQ(g_RefPool.BlockCount(), 1u);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(std::adjacent_find(first.begin(), first.end()), first.end()) << "no slot twice";

    // A quarter freed is not enough: the next allocation opens a second block.
    for (std::uint32_t i = 0; i < 1024; ++i) {
        g_RefPool.Slot(first[i])[4] = 0;
    }
    g_RefPool.Alloc();
    EXPECT_EQ(g_RefPool.BlockCount(), 2u);

    // Fill the second block; with one more slot free in the first it is taken again.
    for (std::uint32_t i = 1; i < CRefPool::kSlotsPerBlock; ++i) {
        g_RefPool.SlotWords(g_RefPool.Alloc())[1] = 1;
    }
    // With 1024 slots freed the first block was exactly three quarters full, which is not yet
    // below the limit. This 1025th free slot takes it below.
    g_RefPool.Slot(first[1024])[4] = 0;
    const std::uint32_t reused = g_RefPool.Alloc();
    EXPECT_EQ(g_RefPool.BlockCount(), 2u);
    // The vector is sorted, so its last element is the highest slot number of the first block.
    EXPECT_LE(reused, first.back());
}

// The first attempt fails and the box is answered with OK, the second fails and is answered with
// Cancel, which stops the assembly. The failure counter thus goes from 5 to 3. Because it is
// finite, a retry loop that ignored Cancel would still end and show up as a wrong count.
TEST_F(ForwardRefTest, PoolExhaustionAsksAgainThenStops)
{
    int asked = 0;
    IDE_SERVICES services;
    services.messageBox = [&](std::string_view, std::string_view text, unsigned) {
        ++asked;
        EXPECT_NE(text.find("Insufficient Memory Available"), std::string_view::npos);
        return asked == 1 ? IDOK : IDCANCEL;
    };
    Ide_Install_Services(services);
    static int shortAllocations;
    shortAllocations = 5;
    g_RefPool.m_allocateSlots = [](std::size_t bytes) -> std::uint8_t* {
        if (shortAllocations > 0) {
            --shortAllocations;
            return nullptr;
        }
        return CRefPool::AllocateSlots(bytes);
    };
    const int code = kvx::runAtLevel([] { g_RefPool.Alloc(); });
    // Both hooks are global and outlive the test. The message box handler holds a reference to the
    // local counter, so it must be replaced before the function returns.
    Ide_Install_Services(IDE_SERVICES{});
    g_RefPool.m_allocateSlots = CRefPool::AllocateSlots;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shortAllocations, 3) << "one try, one more after the first OK";
    EXPECT_EQ(code, kvx::kErrErrorReturn);
    EXPECT_EQ(g_StopAssembly, 1);
}

TEST_F(ForwardRefTest, RenumberingShiftsAndMapsLines)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("R");
    reference(s, 19, 0x20, 3);
    reference(s, 19, 0x21, 8);
    reference(s, 19, 0x22, 12);
    Asm_Shift_Ref_Lines(0, 8, 5);
    EXPECT_EQ(lines(s), (std::vector<std::uint32_t>{3, 13, 17}));
    std::uint32_t table[14] = {};   // old lines 0 to 13; line 17 lies beyond the table
    table[3] = 4;
    table[13] = 0;   // deleted
    Asm_Map_Ref_Lines(0, table, 14);
    EXPECT_EQ(lines(s), (std::vector<std::uint32_t>{4, 0xFFFFFFFE, 17}));
    Asm_Shift_Ref_Lines(1, 0, 100);   // another file: nothing changes
    EXPECT_EQ(lines(s), (std::vector<std::uint32_t>{4, 0xFFFFFFFE, 17}));
}

// After the pool is reset the symbol's value word still names its old head slot. Renumbering and
// Asm_First_Ref must cope with that, and must not create a block on the way.
TEST_F(ForwardRefTest, RenumberingAfterTheAssemblyFreedThePoolTouchesNothing)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("GONE");
    reference(s, 19, 0x20, 3);
    g_RefPool.Reset();
    Asm_Shift_Ref_Lines(0, 0, 7);
    std::uint32_t table[8] = {};
    Asm_Map_Ref_Lines(0, table, 8);
    EXPECT_EQ(Asm_First_Ref(s->value), nullptr);
    EXPECT_FALSE(g_RefPool.HasBlocks());
}

TEST_F(ForwardRefTest, RenumberingAfterTheResetNeverFollowsStaleChainsIntoNewSlots)
{
    SYMBOL_ENTRY* stale = Asm_New_Symbol("GONE");
    reference(stale, 19, 0x20, 3);
    const std::uint32_t staleHead = stale->value;
    g_RefPool.Reset();
    // A chain made after the reset takes the very slot the stale value word still names.
    SYMBOL_ENTRY* fresh = Asm_New_Symbol("FRESH");
    reference(fresh, 19, 0x30, 5);
    ASSERT_EQ(fresh->value, staleHead);
    ASSERT_TRUE(g_RefPool.HasBlocks());
    Asm_Shift_Ref_Lines(0, 0, 7);
    std::uint32_t table[8] = {};
    table[5] = 6;
    Asm_Map_Ref_Lines(0, table, 8);
    EXPECT_EQ(lines(fresh), (std::vector<std::uint32_t>{5}));
}

TEST_F(ForwardRefTest, RenumberingWorksAgainAfterTheNextPassStarts)
{
    SYMBOL_ENTRY* old = Asm_New_Symbol("OLD");
    reference(old, 19, 0x20, 3);
    g_RefPool.Reset();
    Asm_Reset_Symbols();
    SYMBOL_ENTRY* s = Asm_New_Symbol("NEW");
    reference(s, 19, 0x20, 3);
    Asm_Shift_Ref_Lines(0, 0, 7);
    EXPECT_EQ(lines(s), (std::vector<std::uint32_t>{10}));
}

// Defining a relocatable label gives it a head slot whose first reference place holds the address,
// here 0x345. The walk and Asm_First_Ref skip that place, and the first real use goes into a
// continuation.
TEST_F(ForwardRefTest, RelocatableHeadCarriesItsPayload)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("RELOC");
    g_LocationCounter = 0x345;
    Asm_Label_Define_Here(s, kvx::kKindRelocCode);
    EXPECT_EQ(s->flags & kvx::kSymRelocatable, kvx::kSymRelocatable);
    EXPECT_EQ(Asm_Ref_Head_Payload(s->value), 0x345u);
    EXPECT_EQ(Asm_First_Ref(s->value), nullptr) << "first reference reserved";
    reference(s, 19, 0x20, 6);
    ASSERT_NE(Asm_First_Ref(s->value), nullptr);
    EXPECT_EQ(Asm_First_Ref(s->value)->line, 6u);
    EXPECT_EQ(lines(s), (std::vector<std::uint32_t>{6}));
}

// The end is exclusive: a label at 0x0F0 closed at 0x110 covers up to 0x10F and so touches two
// 256-word pages, while 0x100 to 0x200 ends at 0x1FF and stays in one. A null expected text means
// no message.
struct RomLabelCase {
    const char* name;
    std::uint32_t label;
    std::uint32_t end;   // location counter when the label is closed
    const char* expected;
};

class RomLabelTest : public ForwardRefTest, public ::testing::WithParamInterface<RomLabelCase> {};

const RomLabelCase kRomLabelCases[] = {
    {"crosses", 0x0F0, 0x110, "ROM_Label ( TAB ) : range from 0F0h ~ 010Fh"},
    {"within", 0x100, 0x200, nullptr},
    {"empty", 0x120, 0x120, nullptr},
};

TEST_P(RomLabelTest, PageCrossingIsReported)
{
    SYMBOL_ENTRY* tab = Asm_New_Symbol("TAB");
    tab->kind = kvx::kKindRomData;
    tab->value = (1u << 16) | GetParam().label;
    // Closing with a symbol makes that symbol the current label; closing with null then checks it
    // against the location counter and leaves none current.
    Asm_Close_Rom_Label(tab);
    g_LocationCounter = GetParam().end;
    Asm_Close_Rom_Label(nullptr);
    EXPECT_EQ(g_CurRomLabel, nullptr);
    if (GetParam().expected == nullptr) {
        EXPECT_EQ(g_MessageList.GetCount(), 0);
    } else {
        ASSERT_EQ(g_MessageList.GetCount(), 1);
        EXPECT_EQ(g_MessageList.GetAt(0).text, GetParam().expected);
        EXPECT_EQ(g_MessageList.GetAt(0).type, kMessagePlain);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, RomLabelTest, ::testing::ValuesIn(kRomLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Anonymous labels through their own entry points (the "@@:" statement itself needs the lexer
// and is exercised by the expression tests).
class AnonLabelTest : public ForwardRefTest {
protected:
    // Asm_Anon_Reference is told only the direction, so position, address, operand kind and
    // current character are placed in the globals first.
    static void pushForward(std::uint32_t address, std::uint32_t line)
    {
        at(line, 0);
        g_LocationCounter = address;
        g_OperandKind = 19;
        g_CurChar = ' ';
        Asm_Anon_Reference(true);
    }
};

TEST_F(AnonLabelTest, ForwardWaitingAtFileEndIsReportedAtItsLine)
{
    ANON_LABEL_STATE saved{};
    Asm_Anon_Begin_File(saved);
    pushForward(0x10, 7);
    pushForward(0x11, 9);
    EXPECT_EQ(kvx::pendingForwardCount(), 2u);
    // Pending references are reported before the file is ended, because ending it brings back the
    // outer file's state in place of this one's.
    Asm_Anon_Report_Pending();
    Asm_Anon_End_File(saved);
    ASSERT_EQ(g_MessageList.GetCount(), 2);
    EXPECT_EQ(g_MessageList.GetAt(0).line, 7) << "oldest first";
    EXPECT_EQ(g_MessageList.GetAt(1).line, 9);
    EXPECT_EQ(kvx::pendingForwardCount(), 0u);
}

// Each file keeps its own waiting references. Beginning the include sets the main file's one
// aside, so the count is 0, and ending it brings that one back, so the count is 1 again and it is
// reported only when the main file ends.
TEST_F(AnonLabelTest, ForwardBeforeAnIncludeIsNotBoundInsideIt)
{
    ANON_LABEL_STATE mainSaved{};
    Asm_Anon_Begin_File(mainSaved);
    pushForward(0x10, 3);

    // The included file: its own forward reference is its own, and the outer one is not
    // reported when it ends.
    ANON_LABEL_STATE incSaved{};
    Asm_Anon_Begin_File(incSaved);
    EXPECT_EQ(kvx::pendingForwardCount(), 0u);
    pushForward(0x20, 1);
    Asm_Anon_Report_Pending();
    Asm_Anon_End_File(incSaved);
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).line, 1);
    EXPECT_EQ(kvx::pendingForwardCount(), 1u);

    Asm_Anon_Report_Pending();
    Asm_Anon_End_File(mainSaved);
    ASSERT_EQ(g_MessageList.GetCount(), 2);
    EXPECT_EQ(g_MessageList.GetAt(1).line, 3);
}

TEST_F(AnonLabelTest, BackwardWithoutLabelInThisFileIsRefused)
{
    ANON_LABEL_STATE saved{};
    Asm_Anon_Begin_File(saved);
    g_CurChar = ' ';
    // The refusal abandons the statement instead of returning normally; runAtLevel catches that
    // and hands back the error code, so the test can go on and end the file.
    const int code = kvx::runAtLevel([] { Asm_Anon_Reference(false); });
    EXPECT_EQ(code, kErrLossAa);
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    Asm_Anon_End_File(saved);
}

}  // namespace
