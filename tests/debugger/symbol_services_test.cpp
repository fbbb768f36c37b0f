// The debugger's symbol services over a real build: the data tip of each kind of symbol with
// its index and bit suffixes, the definition of the tip's symbol, watch texts as references,
// the watch slots of Add to Watch and the symbol enumeration of the searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "asm/arena.h"
#include "codegen/source_files.h"
#include "debugger/memory_access.h"
#include "debugger/session.h"
#include "debugger/symbol_services.h"
#include "debugger/watch_slots.h"
#include "services/debugger_services.h"
#include "services/sim_services.h"
#include "sim/sim_chip.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace {

// RAM: buf (4 bytes) at 0, one at 4, pair (2 bytes) at 5; a bit of one; a code label, an EQU
// constant and a PROC-free program. Line numbers are those of the text below.
constexpr const char* kSource =
    "CHIP KVX8A01\r\n"          // 1
    ".DATA\r\n"                 // 2
    "buf DS 4\r\n"              // 3
    "one DS 1\r\n"              // 4
    "pair DS 2\r\n"             // 5
    ".CODE\r\n"                 // 6
    "LIMIT EQU 5\r\n"           // 7
    "FLAG EQU 4.3\r\n"          // 8
    " JMP start\r\n"            // 9
    " ORG 8\r\n"                // 10
    "start:\r\n"                // 11
    " MOV A,#LIMIT\r\n"         // 12
    " JMP start\r\n";           // 13

class SymbolServices : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests()); }

    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        kvx::resetDebuggerServices();
        kvx::resetSymbolServices();
        Dbg_Clear_Watch_Slots();
        path_ = (folder_.path() / "MAIN.ASM").string();
        std::ofstream(path_, std::ios::binary) << kSource;
        g_MainPath = path_;
        ASSERT_EQ(kvx::buildFromCommandLine(), 0);
        // Values the tips read from the simulated chip.
        g_SimRam[0] = 0x11;
        g_SimRam[2] = 0x33;
        g_SimRam[4] = 0x08;   // bit 3 set
        g_SimRam[5] = 0xA5;
        g_SimAcc = 0x42;
    }
    void TearDown() override { g_SimAcc = 0; }

    std::string tip(const std::string& word, int line = 11) const
    {
        return Dbg_Symbol_Tip_Text(word, path_, line);
    }

    kvxtest::TempFolder folder_{"symbols"};
    std::string path_;
};

struct TipCase {
    const char* word;
    const char* tip;
    bool named;   // the tip leaves a symbol for Go to Definition and Add to Watch
};

TEST_F(SymbolServices, TipsByKindAndSuffix)
{
    const TipCase cases[] = {
        {"one", "RAM one (0004) => 00000008", true},
        {"buf", "RAM buf[4] (offset 0x0)", true},
        {"buf[2]", "RAM buf[2] (0002) => 00000033", true},
        {"buf[0x2]", "RAM buf[2] (0002) => 00000033", true},
        // An index not below the count, or a malformed one, shows the whole array.
        {"buf[4]", "RAM buf[4] (offset 0x0)", true},
        {"buf[x]", "RAM buf[4] (offset 0x0)", true},
        {"buf[2].4", "RAM BIT : buf[2] (0002).4 => 1", true},
        // A bit after an array without an index is the array form.
        {"buf.4", "RAM buf[4] (offset 0x0)", true},
        {"one.3", "RAM BIT : one (0004).3 => 1", true},
        {"one.2", "RAM BIT : one (0004).2 => 0", true},
        // Bit 8 and up is no bit: the plain value.
        {"one.9", "RAM one (0004) => 00000008", true},
        // A bit named by an EQU constant.
        {"one.LIMIT", "RAM BIT : one (0004).5 => 0", true},
        // An index after a variable of one element is ignored.
        {"one[3]", "RAM one (0004) => 00000008", true},
        {"pair[1]", "RAM pair[1] (0006) => 00000000", true},
        {"FLAG", "RAM BIT : [FLAG] => 1, adr = 04, bit = 3", true},
        {"start", "LABEL : start => 000008", false},
        {"LIMIT", "EQU : LIMIT => 0005", false},
        {"START", "LABEL : START => 000008", false},
        {"undefined_name", "", false},
        {"#5", "", false},
        {"MOV", "", false},
        // The accumulator and the chip's bits come from the chip's own names.
        {"A", "REG : [A] => 00000042", false},
        {"FC", "RAM BIT : [FC] => 0, adr = 86, bit = 2", true},
    };
    for (const TipCase& c : cases) {
        EXPECT_EQ(tip(c.word), c.tip) << c.word;
        EXPECT_EQ(!g_TipSymbolName.empty(), c.named) << c.word;
    }
}

TEST_F(SymbolServices, TipsNeedAFinishedBuildAndNoBuildRunning)
{
    g_BuildRunning = 1;
    EXPECT_EQ(tip("one"), "");
    g_BuildRunning = 0;
    g_BuildFinished = 0;
    EXPECT_EQ(tip("one"), "");
    g_BuildFinished = 1;
    EXPECT_EQ(tip("one"), "RAM one (0004) => 00000008");
}

TEST_F(SymbolServices, TipOutsideASessionRecordsTheEditorPosition)
{
    tip("one", 6);
    EXPECT_EQ(g_TipFileIndex, Gen_Source_File_Index(path_));
    EXPECT_GE(g_TipFileIndex, 0);
    EXPECT_EQ(g_TipLine, 7);
    g_DebugConnected = 1;
    tip("one", 9);
    EXPECT_EQ(g_TipLine, 7);
}

TEST_F(SymbolServices, DefinitionOfTheTipSymbol)
{
    const std::uint32_t file = static_cast<std::uint32_t>(Gen_Source_File_Index(path_)) << 20;
    tip("buf[1]");
    EXPECT_EQ(Dbg_Tip_Symbol_Definition(), file | 3);
    tip("FLAG");
    EXPECT_EQ(Dbg_Tip_Symbol_Definition(), file | 8);
    // Labels and constants leave no symbol.
    tip("start");
    EXPECT_EQ(Dbg_Tip_Symbol_Definition(), 0u);
    tip("LIMIT");
    EXPECT_EQ(Dbg_Tip_Symbol_Definition(), 0u);
}

struct RefCase {
    const char* text;
    MEM_REF ref;
};

TEST_F(SymbolServices, WatchTextsAsReferences)
{
    const RefCase cases[] = {
        {"one", 4},
        {"buf+2", 2},
        {"buf+0x3", 3},
        {"buf+10h", 0x10},
        {"buf+10", 10},
        {"buf+0x", kMemRefNone},
        {"buf+", kMemRefNone},
        {"+2", kMemRefNone},
        {"FLAG", 0x40000000u | (3u << 16) | 4},
        {"LIMIT", 5},
        {"start", kMemRefNone},
        {"nothing", kMemRefNone},
    };
    for (const RefCase& c : cases)
        EXPECT_EQ(Dbg_Watch_Name_Ref(c.text), c.ref) << c.text;
}

TEST_F(SymbolServices, AddToWatchFillsTheFirstFreeSlotOnce)
{
    EXPECT_EQ(kvx::addWatchName("one"), 0);
    EXPECT_EQ(kvx::addWatchName("buf"), 1);
    EXPECT_EQ(kvx::addWatchName("ONE"), 0);
    EXPECT_EQ(kvx::addWatchName("nothing"), 2);
    EXPECT_EQ(g_WatchRefs[0], 4u);
    EXPECT_EQ(g_WatchRefs[2], kMemRefNone);
    EXPECT_EQ(kvx::watchSlotsText(), "0: one = 00000008\n1: buf = 00000011\n2: nothing = ");
    for (int i = 3; i < kWatchSlots; ++i)
        EXPECT_EQ(kvx::addWatchName("w" + std::to_string(i)), i);
    EXPECT_EQ(kvx::addWatchName("more"), -1);
    EXPECT_EQ(kvx::addWatchName(""), -1);
}

std::set<std::string> searchNames(int mode)
{
    std::string a, b;
    Dbg_Symbol_Search_Begin(&mode, &a, &b);
    std::set<std::string> names;
    while (const char* name = Dbg_Symbol_Search_Next())
        names.insert(name);
    return names;
}

TEST_F(SymbolServices, SearchListsLabelsOrRamSymbolsByOption)
{
    EXPECT_EQ(searchNames(0), (std::set<std::string>{"start"}));
    EXPECT_EQ(searchNames(0x10000), (std::set<std::string>{"buf", "one", "pair"}));
    g_SymbolSearchOptions = 2;
    EXPECT_EQ(searchNames(0x10000), (std::set<std::string>{"buf", "one", "pair", "FLAG"}));
    g_SymbolSearchOptions = 1;
    const std::set<std::string> withEqu = searchNames(0x10000);
    EXPECT_TRUE(withEqu.count("LIMIT")) << "EQU access lists the constants";
    // A second fill after the end lists everything again.
    EXPECT_EQ(searchNames(0x10000), withEqu);
    int mode = 0x10005;
    std::string a, b;
    Dbg_Symbol_Search_Begin(&mode, &a, &b);
    EXPECT_EQ(a, "EQU access");
    EXPECT_EQ(b, "BIT access");
    Dbg_Symbol_Search_Apply("buf+1");
    EXPECT_EQ(g_WatchNames[5], "buf+1");
    EXPECT_EQ(g_WatchRefs[5], 1u);
}

SRC_POS g_shown{};
void recordShown(const SRC_POS& pos)
{
    g_shown = pos;
}

TEST_F(SymbolServices, LabelSearchShowsTheLineAboveTheFirstWord)
{
    kvx::installSymbolSearchShow(recordShown);
    int mode = 0;
    std::string a, b;
    Dbg_Symbol_Search_Begin(&mode, &a, &b);
    EXPECT_EQ(a, "");
    g_shown = SRC_POS{};
    Dbg_Symbol_Search_Apply("start");
    EXPECT_EQ(g_shown.line, 11u);   // the word of line 12
    g_shown = SRC_POS{};
    Dbg_Symbol_Search_Apply("nothing");
    EXPECT_EQ(g_shown.line, 0u);
    kvx::installSymbolSearchShow(nullptr);
}

struct FormatCase {
    std::int32_t value;
    int status;
    const char* text;
};

TEST(MemoryAccess, ValuesAreFormattedByTheirWidth)
{
    const FormatCase cases[] = {
        {0x5, 0x10001, "5"},       {0x1F, 0x10001, "F"},    {0x3, 0x20001, "03"},
        {0xABC, 0x30001, "ABC"},   {0x1234, 0x100001, "00001234"},
        {0xAB, 0x80001, "000000AB"}, {7, 1, ""},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Dbg_Format_Sized_Value(c.value, c.status), c.text) << c.value;
}

TEST_F(SymbolServices, ReferencesReadTheSimulatedChip)
{
    int status = 0;
    g_Pc = 0x1234;
    EXPECT_EQ(Dbg_Read_Ref(0xCE, &status), 0x34);
    EXPECT_EQ(Dbg_Read_Ref(0xCF, &status), 0x12);
    // The values were set after the last run began: they count as changed.
    EXPECT_EQ(Dbg_Read_Ref(5, &status), 0xA5);
    EXPECT_EQ(status, 0x80002);
    // A two-bit field of 0xA5 from bit 1: 0b10.
    EXPECT_EQ(Dbg_Read_Ref(0x40000000u | (1u << 20) | (1u << 16) | 5, &status), 2);
    EXPECT_EQ(status, 0x20002);
    Dbg_Snapshot_Ram(kvx::debugSession().target());
    EXPECT_EQ(Dbg_Read_Ref(5, &status), 0xA5);
    EXPECT_EQ(status, 0x80001);
    g_SimAcc = 0x42;
    EXPECT_EQ(Dbg_Read_Ref(kMemRefAccumulator, &status), 0x42);
    status = 77;
    EXPECT_EQ(Dbg_Read_Ref(0xC0000000u, &status), -1);
    EXPECT_EQ(status, 77);
    EXPECT_EQ(Dbg_Read_Ref(0x7FF0, &status), 0);   // beyond the image
    EXPECT_EQ(status, 1);
    g_Pc = 0;
}

}  // namespace
