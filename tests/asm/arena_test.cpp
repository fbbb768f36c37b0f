// Program-memory arena: region layout, source-record predicates and setters, bounds of the
// accessors.
#include <gtest/gtest.h>

#include <thread>

#include "asm/arena.h"

namespace {

// Checks the program-memory block that the assembler's globals point into, the source-position
// records kept in it and the accessors that guard its bounds. Record predicates are driven by a
// table, one parameterised test per row, while setters, layout and bounds have plain tests.
// Nothing here creates g_MemArena or its regions, so they must be set up before the first test
// runs. The regions are shared by the whole process, so a test that writes into one has to put the
// old content back.
struct PredicateCase {
    const char* name;
    std::uint32_t line;
    std::int16_t file;
    std::uint8_t attr;
    bool hasLine;
    bool isEmpty;
    bool noLine;
    bool isCode;
    bool hasLineCode;
    bool hasCode;   // Gen_Addr_Has_Code
};

const PredicateCase kPredicateCases[] = {
    // name          line         file attr  line  empty nol   code  lncd  gen
    {"NeverWritten", 0, 0, 0, false, true, false, false, false, false},
    {"FileOnly", 0, 5, 0, false, false, false, false, false, false},
    {"CodeLine", 1, 0, 3, true, false, false, true, true, true},
    {"DataWord", 0xFFFFFFFD, 2, 1, true, false, false, false, false, false},
    {"CodeNoLine", 0xFFFFFFFE, 0, 3, false, false, true, true, false, true},
    {"NoLineUnwritten", 0xFFFFFFFF, 0, 0, false, false, true, false, false, false},
    {"WordWithoutLine", 7, 0, 2, true, false, false, false, false, true},
    {"Breakpoint", 7, 0, 77, true, false, false, true, true, true},
    {"HighAttr", 9, 1, 0xFF, true, false, false, true, true, true},
};

class SrcPosPredicates : public ::testing::TestWithParam<PredicateCase> {};

TEST_P(SrcPosPredicates, AnswerAsTheRecordSays)
{
    const PredicateCase& c = GetParam();
    const SRC_POS pos{c.line, c.file, c.attr, 0};
    EXPECT_EQ(pos.HasLine(), c.hasLine);
    EXPECT_EQ(pos.IsEmpty(), c.isEmpty);
    EXPECT_EQ(pos.NoLine(), c.noLine);
    EXPECT_EQ(pos.IsCode(), c.isCode);
    EXPECT_EQ(pos.HasLineCode(), c.hasLineCode);
    EXPECT_EQ(Gen_Addr_Has_Code(pos), c.hasCode);
}

INSTANTIATE_TEST_SUITE_P(Records, SrcPosPredicates, ::testing::ValuesIn(kPredicateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SrcPos, SettersWriteTheirFieldsWhateverWasThere)
{
    // Every field starts nonzero, so one that a setter leaves alone shows up as a stale value.
    SRC_POS pos{55, 9, 9, 4};
    Asm_Addr_Record_Set(pos, 2, 100);
    EXPECT_EQ(pos.line, 100u);
    EXPECT_EQ(pos.file, 2);
    EXPECT_EQ(pos.attr, 3);
    EXPECT_EQ(pos.scope, 0);

    // 0x1FF does not fit the 8-bit attr; 0xFF is what remains.
    Gen_Position_Init(pos, 0x1FF);
    EXPECT_EQ(pos.line, 0xFFFFFFFFu);
    EXPECT_EQ(pos.file, 0);
    EXPECT_EQ(pos.attr, 0xFF);
    EXPECT_EQ(pos.scope, 0);

    pos = SRC_POS{8, 3, 5, 6};
    // MarkData touches attr alone and returns the record itself, so line, file and scope must
    // survive.
    SRC_POS& same = pos.MarkData();
    EXPECT_EQ(&same, &pos);
    EXPECT_EQ(pos.attr, 1);
    EXPECT_EQ(pos.line, 8u);
    EXPECT_EQ(pos.file, 3);
    EXPECT_EQ(pos.scope, 6);

    Asm_Position_Clear(pos);
    EXPECT_TRUE(pos.IsEmpty());
}

// The file field is signed, so -1 and 0xFFFF must name the same file; a comparison at int width
// would tell them apart.
TEST(SrcPos, IsAtComparesTheFileAsSixteenBits)
{
    const SRC_POS pos{12, -1, 3, 0};
    EXPECT_TRUE(pos.IsAt(12, 0xFFFF));
    EXPECT_TRUE(pos.IsAt(12, -1));
    EXPECT_FALSE(pos.IsAt(13, -1));
    EXPECT_FALSE(pos.IsAt(12, 0));
    EXPECT_TRUE(pos.DiffersFrom(12, 0));
    EXPECT_FALSE(pos.DiffersFrom(12, 0xFFFF));
}

// The record the method is called on must be code; the argument supplies only line and file, so
// its attr of 1 does no harm.
TEST(SrcPos, SameCodeLineLooksOnlyAtTheAskedRecordsAttr)
{
    const SRC_POS code{40, 1, 3, 0};
    const SRC_POS data{40, 1, 1, 0};
    EXPECT_FALSE(data.SameCodeLine(code));
    EXPECT_TRUE(code.SameCodeLine(data));
    const SRC_POS otherFile{40, 2, 3, 0};
    EXPECT_FALSE(code.SameCodeLine(otherFile));
}

// Each offset follows from the sizes before it: 0x10000 records of 8 bytes end at 0x080000, and
// 0x80000 words of 2 bytes end at 0x180000. g_ListCaptureEnd is the last byte of the ring, not one
// past it.
TEST(Arena, RegionsLieAtTheirOffsetsInOneZeroedBlock)
{
    ASSERT_NE(g_MemArena, nullptr);
    ASSERT_NE(g_MemArena->base, nullptr);
    EXPECT_EQ(g_MemArena->size, 0xDB2500u);
    EXPECT_EQ(g_MemArena->mode, 1);
    const auto* base = static_cast<const std::uint8_t*>(g_MemArena->base);
    auto at = [base](const void* p) { return static_cast<const std::uint8_t*>(p) - base; };
    EXPECT_EQ(at(g_AddrSrcPos), 0x000000);
    EXPECT_EQ(at(g_RomImage), 0x080000);
    EXPECT_EQ(at(g_RomPageUsed), 0x180000);
    EXPECT_EQ(at(g_RomWordAttr), 0x180100);
    EXPECT_EQ(at(g_ListingRecords), 0x1A0100);
    EXPECT_EQ(at(g_SymbolHeap), 0x5A0100);
    EXPECT_EQ(at(g_SymbolHeapLimit), 0xDA0100);
    EXPECT_EQ(at(g_KeywordHash), 0xDB0100);
    EXPECT_EQ(at(g_SymbolHash), 0xDB1100);
    EXPECT_EQ(at(g_ListCaptureRing), 0xDB2100);
    EXPECT_EQ(at(g_ListCaptureEnd), 0xDB24FF);
    // The last byte of the block is usable and starts as zero.
    EXPECT_EQ(base[0xDB24FF], 0);
}

TEST(Arena, ArenasListNewestFirstAndUnlinkWhenDestroyed)
{
    // The inner scope destroys the extra arena before the final check, which expects the old list
    // head back.
    CMemArena* before = g_ArenaList;
    {
        CMemArena extra(0, 0x10000);
        EXPECT_EQ(g_ArenaList, &extra);
        EXPECT_EQ(extra.next, before);
        ASSERT_NE(extra.base, nullptr);
        EXPECT_EQ(static_cast<std::uint8_t*>(extra.base)[0xFFFF], 0);
    }
    EXPECT_EQ(g_ArenaList, before);
}

TEST(SrcPosAt, AddressesBelowTheLimitReachTheirRecord)
{
    EXPECT_EQ(Asm_Src_Pos_At(0), &g_AddrSrcPos[0]);
    EXPECT_EQ(Asm_Src_Pos_At(0xFFFF), &g_AddrSrcPos[0xFFFF]);
}

TEST(SrcPosAt, AddressesAboveTheLimitGetAZeroRecordOutsideTheRegion)
{
    const SRC_POS* regionEnd = g_AddrSrcPos + 0x10000;
    for (std::uint32_t address : {0x10000u, 0x7FFFFu, 0xFFFFFFFFu}) {
        SRC_POS* pos = Asm_Src_Pos_At(address);
        EXPECT_TRUE(pos < g_AddrSrcPos || pos >= regionEnd) << address;
        EXPECT_TRUE(pos->IsEmpty()) << address;
        // Dirties the scratch record on purpose, so the next round's IsEmpty check fails unless
        // each call clears what it hands out.
        Asm_Addr_Record_Set(*pos, 3, 99);
    }
    // What an earlier caller wrote is never seen by the next one.
    EXPECT_TRUE(Asm_Src_Pos_At(0x10000)->IsEmpty());
}

// Callers may hold two records at a time, so the second call must neither reuse nor clear the
// first.
TEST(SrcPosAt, TwoScratchRecordsHeldAtOnceDoNotAlias)
{
    SRC_POS* first = Asm_Src_Pos_At(0x10000);
    Asm_Addr_Record_Set(*first, 1, 10);
    SRC_POS* second = Asm_Src_Pos_At(0x20000);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->IsEmpty());
    EXPECT_EQ(first->line, 10u);
    Asm_Addr_Record_Set(*second, 2, 20);
    EXPECT_EQ(first->line, 10u);
    EXPECT_EQ(first->file, 1);
}

TEST(SrcPosAt, ScratchRecordsOfAnotherThreadAreItsOwn)
{
    SRC_POS* mine = Asm_Src_Pos_At(0x10000);
    Asm_Addr_Record_Set(*mine, 1, 77);
    SRC_POS* theirs = nullptr;
    std::thread other([&theirs] {
        theirs = Asm_Src_Pos_At(0x10000);
        Asm_Addr_Record_Set(*theirs, 2, 88);
    });
    // Joining first guarantees that the other thread's write has happened. Afterwards its pointer
    // is only compared, not read, as a thread's own storage can end with it.
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(mine->line, 77u);
}

TEST(RomWord, WordsAreSixteenBitsWideAndBoundsAreChecked)
{
    // Index 0x80000 would be the first word past the image; this saved neighbour shows that the
    // stray write below did not land on the last real word.
    const std::uint16_t lastBefore = g_RomImage[0x7FFFF];
    *Asm_Rom_Word_Ptr(0x1234) = 0xFFFF;
    const auto word = Asm_Rom_Word(0x1234);
    static_assert(sizeof word == 2);
    // Widening would give 0xFFFFFFFF if the word were signed.
    EXPECT_EQ(static_cast<std::uint32_t>(word), 0xFFFFu);
    EXPECT_EQ(Asm_Rom_Word_Ptr(0x7FFFF), &g_RomImage[0x7FFFF]);

    std::uint16_t* outside = Asm_Rom_Word_Ptr(0x80000);
    EXPECT_TRUE(outside < g_RomImage || outside >= g_RomImage + 0x80000);
    EXPECT_EQ(*outside, 0);
    *outside = 0xBEEF;
    // Reads 0 although 0xBEEF was just written through the previous out-of-range pointer.
    EXPECT_EQ(*Asm_Rom_Word_Ptr(0xFFFFFFFFu), 0);
    EXPECT_EQ(Asm_Rom_Word(0x80000), 0);
    EXPECT_EQ(g_RomImage[0x7FFFF], lastBefore);
    // The image outlives this test, so the word goes back to zero for the others.
    g_RomImage[0x1234] = 0;
}

}  // namespace
