// Keyword hash, families, installation into the hash and into the simulator's opcode table, and
// the editor's list of directive names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/keywords.h"
#include "asm/symbols.h"
#include "services/debugger_services.h"
#include "services/editor_services.h"
#include "services/sim_services.h"

namespace {

// One name and the bucket it must land in. The fold XORs the name two bytes at a time, first byte
// low. The bucket then takes the low five bits of the high byte, shifted left by five, and the low
// five bits of the low byte: "MOV" folds to 0x4F1B, 0x4F gives 0x0F << 5 = 0x1E0, 0x1B stays 0x1B,
// together 0x1FB.
struct HashCase {
    const char* name;
    int bucket;
};

// Buckets worked out by hand from the pair-wise XOR fold.
const HashCase kHashCases[] = {
    {"A", 0x001},      // 'A' paired with NUL
    {"MOV", 0x1FB},    // 0x4F4D ^ 0x0056 = 0x4F1B
    {"mov", 0x1FB},    // letter case never reaches the bucket
    {"Mov", 0x1FB},
    {"EQU", 0x230},    // 0x5145 ^ 0x0055 = 0x5110
    {"ORG", 0x248},    // 0x524F ^ 0x0047 = 0x5208
    {"CHIP", 0x30A},   // even length ends on a full pair: 0x4843 ^ 0x5049 = 0x180A
    {"ab", 0x041},     // 0x6261
    {".code", 0x0E4},  // 0x632E ^ 0x646F ^ 0x0065 = 0x0724
};

// The plain TEST cases below use the same suite name without this fixture. That works because
// googletest registers the parameterised ones as Names/NameHash.
class NameHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(NameHash, BucketMatchesTheFold)
{
    EXPECT_EQ(Asm_Name_Hash(GetParam().name), GetParam().bucket);
}

INSTANTIATE_TEST_SUITE_P(Names, NameHash, ::testing::ValuesIn(kHashCases));

TEST(NameHash, HighBitsOfEveryByteStayOutOfTheBucket)
{
    // Bytes of 128 and above (as in double-byte names) still give a bucket below 1024.
    const char name[] = {'\xB0', '\xA1', '\xFF', 0};
    // By the same fold these bytes give 0xA1B0 ^ 0x00FF = 0xA14F, hence bucket 0x02F.
    const int bucket = Asm_Name_Hash(name);
    EXPECT_GE(bucket, 0);
    EXPECT_LT(bucket, 1024);
}

TEST(NameHash, EmptyNameReadsNothingBehindItsEnd)
{
    // Pairing the NUL with the bytes behind it would give 0x5A00 here, bucket 0x340.
    const char text[] = {0, 'Z', 'Z', 0};
    EXPECT_EQ(Asm_Name_Hash(text), 0);
}

// Raised by both selectors and cleared in SetUp, so a test reads the number of selector runs it
// caused itself.
int g_SelectorCalls = 0;
int g_ExecHits[4] = {};
// The tests tell executors apart by address. Each one counts in its own slot, which also keeps the
// bodies different for linkers that fold identical functions.
void exec0() { ++g_ExecHits[0]; }
void exec1() { ++g_ExecHits[1]; }
void exec2() { ++g_ExecHits[2]; }
void exec3() { ++g_ExecHits[3]; }
void countingSelector() { ++g_SelectorCalls; }
// Stands for a selector that ends the debug session while a family chain is being installed.
void closingSelector()
{
    ++g_SelectorCalls;
    g_DebugSession = 0;
}

// The zero ends the list, so opcode 0 cannot be listed. The high byte of each entry is the index
// into g_SimOpTable.
const std::uint16_t kListOpcodes[] = {0x1E00, 0x1F00, 0x2D00, 0};
// Runs parallel to kListOpcodes, entry by entry, and has no terminator of its own: 0x1E00 belongs
// to exec1, 0x2D00 to exec3. A new opcode needs its executor at the same position.
const SIM_EXECUTOR kListExecs[] = {exec1, exec2, exec3};
std::uint32_t g_SizeVariable = 0;

// Families 20 to 23 are unused by the static tables; the tests build their own there.
constexpr int kTestFamily = 20;
// Family 21 names 22 as its successor, so installing 21 alone must bring in both.
constexpr int kChainFirst = 21;
constexpr int kChainSecond = 22;
// Has a selector but no rows and continues at kChainFirst, so the selector count alone shows how
// far the chain was followed.
constexpr int kClosingFamily = 23;

// SetUp calls this before each Keywords test, but the static flag lets the families be made only
// once per process.
void buildTestFamilies()
{
    static bool built = false;
    if (built) {
        return;
    }
    built = true;
    kvx::buildKeywordTables();
    // A header opens a family, and the entries that follow belong to it until the next header. The
    // second argument is the family to install afterwards, with -1 for none.
    Gen_Keyword_Table_Header(kTestFamily, -1, "TESTFAM", countingSelector);
    // Form 1 takes the opcode from the value: 0x1234 >> 8 = 0x12 is the one entry exec0 must fill.
    KEYWORD_ENTRY* one = Gen_Keyword_Entry_Init(5, "TONE", 0x1234, nullptr);
    one->exec = exec0;
    one->form = 1;
    KEYWORD_ENTRY* list = Gen_Keyword_Entry_Init(5, "TLIST", 0, nullptr);
    list->opcodes = kListOpcodes;
    list->execList = kListExecs;
    list->form = 2;
    KEYWORD_ENTRY* none = Gen_Keyword_Entry_Init(5, "TNONE", 0x4000, nullptr);
    none->exec = exec0;  // form 0: never written
    // The row's value 0 is only a placeholder. On installation it is replaced by what the source
    // pointer finds in g_SizeVariable.
    KEYWORD_ENTRY* size = Gen_Keyword_Entry_Init(66, "TSIZE", 0, nullptr);
    size->source = &g_SizeVariable;
    Gen_Keyword_Table_Header(-1, -1, "-1", nullptr);

    // This header needs no end marker before the next one, since the header of TCHAIN2 closes
    // TCHAIN1.
    Gen_Keyword_Table_Header(kChainFirst, kChainSecond, "TCHAIN1", countingSelector);
    Gen_Keyword_Entry_Init(7, "TCHAINA", 1, nullptr);
    Gen_Keyword_Table_Header(kChainSecond, -1, "TCHAIN2", countingSelector);
    Gen_Keyword_Entry_Init(7, "TCHAINB", 1, nullptr);
    Gen_Keyword_Table_Header(-1, -1, "-1", nullptr);

    Gen_Keyword_Table_Header(kClosingFamily, kChainFirst, "TCLOSE", closingSelector);
    Gen_Keyword_Table_Header(-1, -1, "-1", nullptr);
}

// Gives each test an empty keyword hash, fresh simulator services and no debug session. The
// keyword rows themselves outlive the tests; only the hash that leads to them is emptied.
class Keywords : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        buildTestFamilies();
        kvx::clearKeywordHash();
        // The executor tests count the entries that differ from the default executor, so those of
        // an earlier test must not carry over.
        kvx::resetSimServices();
        g_DebugConnected = 0;
        g_DebugSession = 0;
        g_StopRequest = 0;
        g_SelectorCalls = 0;
        std::memset(g_ExecHits, 0, sizeof g_ExecHits);
    }
    // Clears the session flags and the hash again, because they are globals that other suites in
    // the same program would otherwise inherit.
    void TearDown() override
    {
        g_DebugConnected = 0;
        g_DebugSession = 0;
        kvx::clearKeywordHash();
    }

    // Counts by following each bucket's chain, so a row hidden behind a later one of the same name
    // is counted as long as it is still linked.
    static int hashedRows()
    {
        int n = 0;
        for (std::uint32_t i = 0; i < kvx::kHashBucketCount; ++i) {
            // Row number 0 ends a chain. It can never mean a real row, since keywordRow(0) is
            // null.
            for (std::uint32_t r = g_KeywordHash[i]; r != 0; r = kvx::keywordRow(r)->chain) {
                ++n;
            }
        }
        return n;
    }
};

TEST_F(Keywords, LookupIgnoresLetterCase)
{
    kvx::installPassTables();
    for (const char* name : {"org", "ORG", "Org", "oRg"}) {
        const KEYWORD_ENTRY* row = kvx::findKeyword(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_STREQ(row->name, "ORG");
        EXPECT_EQ(row->kind, 7);
        EXPECT_EQ(row->value, 1u);
        EXPECT_NE(row->handler, nullptr);
    }
    EXPECT_STREQ(kvx::findKeyword(".code_option")->name, ".Code_Option");
    EXPECT_EQ(kvx::findKeyword("NOSUCHWORD"), nullptr);
}

// The value tells apart rows that share a kind: IF and ELSE are both kind 7, but carry 2 and 4.
struct RowCase {
    const char* name;
    int kind;
    std::uint32_t value;
};

// A sample of rows of each family and kind, as the pass installs them.
const RowCase kPassRows[] = {
    {"EQU", 6, 0},      {"MACRO", 6, 0},    {"TEXTEQU", 6, 2},  {"SIZESTR", 6, 1},
    {"INCLUDE", 7, 1},  {"IF", 7, 2},       {"ELSEIFDIFI", 7, 3}, {"ELSE", 7, 4},
    {"ENDIF", 7, 5},    {".ERRNZ", 7, 1},   {"DW", 8, 0},       {"INCLUDEBIN", 8, 0},
    {"@@", 12, 0},      {"@B", 17, 0},      {"@F", 17, 1},      {"@INT", 18, 0},
    {"@DEFINED", 18, 7}, {"@FILESIZE", 18, 4}, {"@SET_GLOBAL_INT", 18, 6},
    {".SAVE_TO_DATA", 7, 1}, {"LOCAL", 7, 1},
};

// Keywords already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class PassRows : public Keywords, public ::testing::WithParamInterface<RowCase> {};

TEST_P(PassRows, RowHasItsKindAndValue)
{
    kvx::installPassTables();
    const KEYWORD_ENTRY* row = kvx::findKeyword(GetParam().name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GetParam().kind);
    EXPECT_EQ(row->value, GetParam().value);
    EXPECT_EQ(row->form, 0u);
    EXPECT_EQ(row->exec, nullptr);
    // Every statement row can be dispatched; operator and anonymous-reference rows have no
    // routine.
    const bool statement = row->kind >= 5 && row->kind <= 12;
    // Comparing both sides checks two rules at once: a statement row without a routine fails, and
    // so does an operator row that has one.
    EXPECT_EQ(row->handler != nullptr, statement);
}

INSTANTIATE_TEST_SUITE_P(Sample, PassRows, ::testing::ValuesIn(kPassRows));

TEST_F(Keywords, FamilyTableHoldsTheStaticFamilies)
{
    kvx::buildKeywordTables();
    const std::pair<int, const char*> families[] = {
        {0, "ALLCPU"},  {1, "INITCPU"},   {2, "INITCPU2"}, {3, "DIFFCPU"},
        {4, "HICPU"},   {37, "KVX8BASE"}, {38, "KVX82X"},  {39, "PIC2KVX"},
    };
    // The header of a family is a row too, of kind 13, with the family number as its value and the
    // selector in exec.
    for (const auto& [number, name] : families) {
        ASSERT_NE(g_FamilyTables[number], nullptr) << number;
        EXPECT_STREQ(g_FamilyTables[number]->name, name);
        EXPECT_EQ(g_FamilyTables[number]->kind, 13);
        EXPECT_EQ(g_FamilyTables[number]->value, static_cast<std::uint32_t>(number));
    }
    EXPECT_EQ(g_FamilyTables[37]->exec, Sim_Select_Core_Base);
    EXPECT_EQ(g_FamilyTables[38]->exec, Sim_Select_Core_Wide);
    EXPECT_EQ(g_FamilyTables[39]->exec, Sim_Select_Core_Pic);
    EXPECT_EQ(g_FamilyTables[0]->exec, nullptr);
}

TEST_F(Keywords, PassInstallsExactlyTheFourDirectiveTables)
{
    kvx::installPassTables();
    // The counts are those of INITCPU, ALLCPU and DIFFCPU, 112 rows in all. A row added to one of
    // these tables changes this sum and the record positions checked in
    // AllDirectiveNamesFillTheRecordsFromTheEnd.
    EXPECT_EQ(hashedRows(), 63 + 14 + 35);
    // Converted-file words live in a family above the table and are never installed.
    EXPECT_EQ(kvx::findKeyword("`IF"), nullptr);
    // Nor is any instruction before a chip is chosen.
    EXPECT_EQ(kvx::findKeyword("MOV"), nullptr);
}

// KVX82X has a selector although it has no rows, so this also shows that an Assembler install puts
// nothing into the hash on a selector's account.
TEST_F(Keywords, EmptyFamiliesInsertNothing)
{
    Asm_Install_Family(kFamilyInitCpu2, KeywordInstall::Assembler);
    Asm_Install_Family(kFamilyHiCpu, KeywordInstall::Assembler);
    Asm_Install_Family(kFamilyKvx82x, KeywordInstall::Assembler);
    EXPECT_EQ(hashedRows(), 0);
}

// The value -1 matters most here, because it is also what ends a family chain.
TEST_F(Keywords, FamilyNumbersOutsideTheTableInstallNothing)
{
    Asm_Install_Family(kFamilyConverFile, KeywordInstall::Assembler);
    Asm_Install_Family(-1, KeywordInstall::Assembler);
    Asm_Install_Family(1000, KeywordInstall::Assembler);
    EXPECT_EQ(hashedRows(), 0);
}

TEST_F(Keywords, InstructionFamilyGivesTheMnemonicsWithoutRegardToCase)
{
    Asm_Install_Family(kFamilyKvx8Base, KeywordInstall::Assembler);
    const KEYWORD_ENTRY* row = kvx::findKeyword("mov");
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, "MOV");
    EXPECT_EQ(row->kind, 5);
    EXPECT_EQ(kvx::findKeyword("a")->kind, 29);
}

TEST_F(Keywords, LaterInsertionHidesEarlierRowOfTheSameName)
{
    Asm_Install_Family(kFamilyKvx8Base, KeywordInstall::Assembler);
    const KEYWORD_ENTRY* baseA = kvx::findKeyword("A");
    Asm_Install_Family(kFamilyPic2Kvx, KeywordInstall::Assembler);
    const KEYWORD_ENTRY* picA = kvx::findKeyword("A");
    ASSERT_NE(baseA, nullptr);
    ASSERT_NE(picA, nullptr);
    EXPECT_NE(baseA, picA);
    // Being a different row is not enough: the higher row number shows that the lookup now gives
    // the one built later.
    EXPECT_GT(kvx::keywordRowNumber(picA), kvx::keywordRowNumber(baseA));
}

// Two rounds with different values show that the variable is read at each installation and not
// once when the table is built.
TEST_F(Keywords, SizeSymbolTakesItsValueWhenInstalled)
{
    g_SizeVariable = 1234;
    Asm_Install_Family(kTestFamily, KeywordInstall::Assembler);
    EXPECT_EQ(kvx::findKeyword("tsize")->value, 1234u);
    kvx::clearKeywordHash();
    g_SizeVariable = 99;
    Asm_Install_Family(kTestFamily, KeywordInstall::Assembler);
    EXPECT_EQ(kvx::findKeyword("TSIZE")->value, 99u);
}

TEST_F(Keywords, FamilyChainInstallsEveryFamilyBehindTheFirst)
{
    Asm_Install_Family(kChainFirst, KeywordInstall::Assembler);
    EXPECT_NE(kvx::findKeyword("TCHAINA"), nullptr);
    EXPECT_NE(kvx::findKeyword("TCHAINB"), nullptr);
    EXPECT_EQ(g_SelectorCalls, 0);  // selectors run only when the executors are installed
}

// A build while a debug session is connected (a rebuild the running program asked for) still
// fills the hash: the caller says where the rows go, the session's state does not.
TEST_F(Keywords, AssemblerInstallFillsTheHashWhileASessionIsConnected)
{
    g_DebugConnected = 1;
    g_DebugSession = 1;
    Asm_Install_Family(kFamilyKvx8Base, KeywordInstall::Assembler);
    EXPECT_NE(kvx::findKeyword("MOV"), nullptr);
    // ASSERT leaves the test at the first wrong entry instead of repeating the message for the
    // rest of the table.
    for (SIM_EXECUTOR e : g_SimOpTable) {
        ASSERT_EQ(e, Sim_Default_Executor);
    }
}

TEST_F(Keywords, ExecutorInstallFillsTheOpcodeTableByFormCode)
{
    // The walk along a chain depends on this flag, as SelectorThatClosesTheSessionStopsTheChain
    // shows, so executor tests have to set it first.
    g_DebugSession = 1;
    Asm_Install_Family(kTestFamily, KeywordInstall::Executors);
    EXPECT_EQ(g_SimOpTable[0x12], exec0);  // form 1: value >> 8
    EXPECT_EQ(g_SimOpTable[0x1E], exec1);  // form 2: each listed opcode
    EXPECT_EQ(g_SimOpTable[0x1F], exec2);
    EXPECT_EQ(g_SimOpTable[0x2D], exec3);
    EXPECT_EQ(g_SimOpTable[0x40], Sim_Default_Executor);  // form 0: nothing written
    int written = 0;
    for (SIM_EXECUTOR e : g_SimOpTable) {
        written += e != Sim_Default_Executor;
    }
    // One entry comes from TONE and three from TLIST; TNONE and TSIZE must add none.
    EXPECT_EQ(written, 4);
    EXPECT_EQ(g_SelectorCalls, 1);
    // The hash is left alone.
    EXPECT_EQ(kvx::findKeyword("TONE"), nullptr);
    EXPECT_EQ(hashedRows(), 0);
}

TEST_F(Keywords, SelectorThatClosesTheSessionStopsTheChain)
{
    g_DebugSession = 1;
    Asm_Install_Family(kClosingFamily, KeywordInstall::Executors);
    EXPECT_EQ(g_SelectorCalls, 1);  // TCHAIN1 and TCHAIN2 were never reached
}

// Entries are called straight through the table, as the next test does, so an opcode without an
// instruction needs the default executor and not a null pointer.
TEST_F(Keywords, ExecutorInstallOfTheBaseFamilyLeavesNoEntryEmpty)
{
    g_DebugSession = 1;
    Asm_Install_Family(kFamilyKvx8Base, KeywordInstall::Executors);
    for (SIM_EXECUTOR e : g_SimOpTable) {
        ASSERT_NE(e, nullptr);
    }
    EXPECT_EQ(hashedRows(), 0);
}

TEST_F(Keywords, DefaultExecutorStopsWithSimulatorError9)
{
    // SetUp has just cleared g_StopRequest, so the 1 expected below comes from this call.
    g_SimOpTable[0x55]();
    EXPECT_EQ(g_SimErrorCode, 9);
    EXPECT_EQ(g_StopRequest.load(), 1);
}

class CollectNames : public Keywords {
protected:
    // The vector value-initialises its records, which is why a null name can stand for a record
    // that was never filled.
    std::vector<EDIT_KEYWORD> records = std::vector<EDIT_KEYWORD>(kEditKeywordRecords);
};

TEST_F(CollectNames, AllDirectiveNamesFillTheRecordsFromTheEnd)
{
    // Goes in as the number of free records and comes back as what is left. It also marks the
    // place: the first name goes to index 191, and after 112 names the count of 80 is the index of
    // the last record filled.
    int free = kEditKeywordRecords;
    Asm_Collect_Keyword_Names(records.data(), &free);
    EXPECT_EQ(free, 192 - 112);
    EXPECT_STREQ(records[191].name, "MACRO");           // first INITCPU row
    EXPECT_STREQ(records[191 - 62].name, "LOCAL");      // last INITCPU row
    EXPECT_STREQ(records[191 - 63].name, "INCLUDE");    // first ALLCPU row
    EXPECT_STREQ(records[191 - 77].name, ".ASSEMBLY");  // first DIFFCPU row
    EXPECT_STREQ(records[80].name, ".SAVE_TO_DATA");
    EXPECT_EQ(records[79].name, nullptr);
}

TEST_F(CollectNames, StopsWhenTheFreeCountRunsOut)
{
    int free = 0;
    Asm_Collect_Keyword_Names(records.data(), &free);
    EXPECT_EQ(free, 0);
    for (const EDIT_KEYWORD& r : records) {
        EXPECT_EQ(r.name, nullptr);
    }
    // With room for three, the first three names take indexes 2, 1 and 0, and the rest are dropped
    // without touching records[3].
    free = 3;
    Asm_Collect_Keyword_Names(records.data(), &free);
    EXPECT_EQ(free, 0);
    EXPECT_STREQ(records[2].name, "MACRO");
    EXPECT_STREQ(records[1].name, "EXPAND");
    EXPECT_STREQ(records[0].name, "PURGE");
    EXPECT_EQ(records[3].name, nullptr);
}

// Row numbers run from 1 to g_KeywordRowCount, which leaves 0 free to mean no row. Numbers on
// either side of that range must give null.
TEST(KeywordRows, RowNumbersRoundTrip)
{
    kvx::buildKeywordTables();
    ASSERT_GT(g_KeywordRowCount, 0);
    EXPECT_EQ(kvx::keywordRow(0), nullptr);
    EXPECT_EQ(kvx::keywordRow(static_cast<std::uint32_t>(g_KeywordRowCount) + 1), nullptr);
    KEYWORD_ENTRY* row = &g_KeywordRows[5];
    EXPECT_EQ(kvx::keywordRow(kvx::keywordRowNumber(row)), row);
    EXPECT_TRUE(kvx::isKeywordRow(row));
    // An entry head that lies outside g_KeywordRows must be refused, because callers cast to
    // KEYWORD_ENTRY on the strength of this answer.
    ENTRY_HEAD outside;
    EXPECT_FALSE(kvx::isKeywordRow(&outside));
}

}  // namespace
