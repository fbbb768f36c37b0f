// The breakpoint services: F9's toggle against a current and an out-of-date build, placement at
// connect with count triggers that stop a Go at every n-th pass, Remove All, the name list's
// compaction, and the breakpoints' round trip through the project file, malformed keys
// included.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/source_files.h"
#include "debugger/breakpoint_services.h"
#include "debugger/breakpoints.h"
#include "debugger/editor_breakpoints.h"
#include "ice/break_slots.h"
#include "ide/projects.h"
#include "platform/ini.h"
#include "services/shell_services.h"
#include "support/sim_program.h"
#include "support/temp_folder.h"

namespace {

// Entry i made in use by hand: file name index, line, enabled, hardware, type, count.
void makeEntry(int i, int name, int line, bool enabled, bool hardware, int type, int count)
{
    g_Breakpoints[i].words[0] = static_cast<std::uint32_t>(name) | static_cast<std::uint32_t>(line)
                                                                       << 12;
    // Bit 0 is enabled, bit 1 hardware, the type starts at bit 2 and the count fills the top byte,
    // so 256 is held as 0. The plain assignment also wipes the source-file index kept from bit 4
    // up, so a test that needs that index must OR it in after calling makeEntry.
    g_Breakpoints[i].words[2] = (enabled ? 1u : 0u) | (hardware ? 2u : 0u) |
                                static_cast<std::uint32_t>(type) << 2 |
                                (static_cast<std::uint32_t>(count) & 0xFF) << 24;
}

std::vector<int> linesInUse()
{
    std::vector<int> lines;
    for (int i = 0; i < kBreakpointCount; ++i)
        if (Dbg_Break_Line(i) != 0)
            lines.push_back(Dbg_Break_Line(i));
    return lines;
}

// Base of the tests here: empty breakpoint tables for each test, and every message box answered OK
// with its text kept in boxes, so that a test can demand a certain message or none.
class BreakpointServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetBreakpoints();
        kvx::resetBreakSlots();
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            boxes.emplace_back(text);
            return IDOK;
        };
        Ide_Install_Services(services);
        // The lambda captures nothing, so it stays valid after the fixture is gone, unlike the
        // message box service above, which holds this.
        Dbg_Install_Break_File_List_Io(
            [](int load, std::vector<std::string>& list, const char* section) {
                Ide_Project_List_Io(load, list, section);
            });
        savedChangeCount_ = g_ProjectChangeCount;
    }
    void TearDown() override
    {
        kvx::resetBreakpoints();
        kvx::resetBreakSlots();
        g_ProjectOpen = 0;
        g_MainPath.clear();
        g_ProjectFolder.clear();
        g_ProjectChangeCount = savedChangeCount_;
        // The installed services refer to this fixture's boxes and must be replaced before it is
        // destroyed.
        Ide_Install_Services(IDE_SERVICES{});
    }

    std::vector<std::string> boxes;
    int savedChangeCount_ = 1;
};

// ---- Toggle, placement and counts on an assembled loop ---------------------------------------

// The loop counts 20h up on every pass; line 3 is the NOP at address 1.
class PlacedBreakpoints : public BreakpointServices {
protected:
    void SetUp() override
    {
        BreakpointServices::SetUp();
        program.load(kvxtest::Core::Standard, "loop:\nINCMS 20h\nNOP\nNOP\nJMP loop");
        g_BuildFinished = 1;
        // The index and path are taken from the assembled position and checked in both directions,
        // since toggling goes by path while the source positions hold the index.
        fileIndex = Asm_Src_Pos_At(1)->file;
        path = kvx::sourceFilePath(fileIndex);
        ASSERT_EQ(Gen_Source_File_Index(path), fileIndex);
        kvxtest::openStoppedSession();
    }
    void TearDown() override
    {
        kvxtest::closeSession();
        g_BuildFinished = 0;
        // Attribute 3 is a plain code line and higher values are break marks. They live in the
        // source positions, outside the breakpoint table, so they are lowered here; values below 3
        // stay as they are.
        for (std::uint32_t a = 0; a < 8; ++a)
            if (Asm_Src_Pos_At(a)->attr > 3)
                Asm_Src_Pos_At(a)->attr = 3;
        BreakpointServices::TearDown();
    }
    // The counter's values at the stops of n Go runs.
    std::vector<int> goStops(int n)
    {
        std::vector<int> counts;
        for (int run = 0; run < n; ++run) {
            // INCMS runs before the NOP in each pass, so the counter read at the stop is the
            // number of arrivals. Each Go continues from the stop before it, and the stop request
            // must be cleared in between.
            Sim_Go(Dbg_Break_At);
            EXPECT_EQ(g_Pc, 1u) << "the run stops on the NOP";
            counts.push_back(g_SimRam[0x20] & 0xFF);
            g_StopRequest = 0;
        }
        return counts;
    }

    kvxtest::SimProgram program;
    int fileIndex = -1;
    std::string path;
};

TEST_F(PlacedBreakpoints, F9OnACurrentBuildPlacesTheBreakAtOnce)
{

    // A change count of 0 stands for a build that is still current; the tests that set 1 get the
    // out-of-date behaviour.
    g_ProjectChangeCount = 0;
    int number = 0;
    EXPECT_EQ(Dbg_Toggle_Breakpoint(path.c_str(), 3, &number, 0), 0);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(Asm_Src_Pos_At(1)->attr, kAttrBreakWord);
    EXPECT_EQ(Dbg_Breakpoint_Icon(number), 362) << "a software break on the simulator";
    EXPECT_EQ(goStops(2), (std::vector<int>{1, 2}));
    EXPECT_EQ(Dbg_Is_Break_Line(fileIndex, 3), -1);

    // The second toggle of the same line removes the breakpoint and answers 1, where setting it
    // answered 0.
    EXPECT_EQ(Dbg_Toggle_Breakpoint(path.c_str(), 3, &number, 0), 1);
    EXPECT_EQ(Asm_Src_Pos_At(1)->attr, kAttrCodeLine);
    EXPECT_EQ(Dbg_Is_Break_Line(fileIndex, 3), 0);

    // A refused line answers 3 and must leave no half-made entry in the table.
    int other = 0;
    EXPECT_EQ(Dbg_Toggle_Breakpoint(path.c_str(), 1, &other, 0), 3) << "a label has no code";
    EXPECT_TRUE(linesInUse().empty());
}

TEST_F(PlacedBreakpoints, OutOfDateBuildSetsWithoutPlacingUntilTheConnect)
{
    g_ProjectChangeCount = 1;
    int number = 0;
    EXPECT_EQ(Dbg_Toggle_Breakpoint(path.c_str(), 3, &number, 1), 0);
    EXPECT_EQ(Asm_Src_Pos_At(1)->attr, kAttrCodeLine);
    EXPECT_EQ(g_Breakpoints[0].words[1] >> 12, 0u) << "set in a modified document";
    // The change count is still 1 here: connecting places the break whatever the build's state,
    // where the toggle alone did not.
    Dbg_Revalidate_Breakpoints();
    EXPECT_EQ(Asm_Src_Pos_At(1)->attr, kAttrBreakWord);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlacedBreakpoints, CountTriggersStopAtEveryCountthPass)
{
    // One count trigger per case on the NOP at address 1; stops holds the counter's value at each
    // stop, and its size is the number of Go runs.
    struct Case {
        bool hardware;
        int count;   // as the entry holds it (0 for 256)
        std::vector<int> stops;
    };
    const Case cases[] = {
        {false, 3, {3, 6, 9}},
        {true, 2, {2, 4, 6}},   // no count slot without the emulator: a conditional slot
        {false, 5, {5, 10}},
    };
    for (const Case& c : cases) {
        kvx::resetBreakpoints();
        g_BreakFiles = {path};
        // Entry 4: its row must name it, not the entry the rows start with.
        makeEntry(4, 0, 3, true, c.hardware, 1, c.count);
        // The source index is stored by name position, not by breakpoint: name 0 has its index in
        // entry 0, although entry 0 is itself free and the breakpoint is entry 4.
        g_Breakpoints[0].words[2] |= static_cast<std::uint32_t>(fileIndex) << 4;   // name 0
        // With the counter back at 0, the next arrival reads 1 even when the run starts from the
        // NOP where the previous case stopped.
        g_SimRam[0x20] = 0;
        Dbg_Revalidate_Breakpoints();
        EXPECT_GE(Asm_Src_Pos_At(1)->attr, kAttrFirstCond) << "count " << c.count;
        EXPECT_EQ(Dbg_Break_Hardware(4), 0) << "the simulator counts in its rows";
        EXPECT_EQ(goStops(static_cast<int>(c.stops.size())), c.stops) << "count " << c.count;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlacedBreakpoints, ABreakOnALineWithoutCodeIsDisabledAtConnectAndKept)
{
    g_BreakFiles = {path};
    makeEntry(0, 0, 1, true, false, 0, 2);   // the label's line
    makeEntry(1, 0, 4, true, false, 0, 2);
    g_Breakpoints[0].words[2] |= static_cast<std::uint32_t>(fileIndex) << 4;
    Dbg_Revalidate_Breakpoints();
    EXPECT_EQ(Dbg_Break_Enabled(0), 0);
    EXPECT_EQ(Dbg_Break_Line(0), 1) << "disabled, not deleted";
    EXPECT_EQ(Dbg_Break_Enabled(1), 1);
    EXPECT_EQ(Asm_Src_Pos_At(2)->attr, kAttrBreakWord);
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "One or more breakpionts are not positioned on valid lines, now be "
                         "removed !!"});
}

TEST_F(PlacedBreakpoints, RemoveAllClearsTableNamesAndAttributes)
{
    g_ProjectChangeCount = 0;
    int a = 0, b = 0;
    ASSERT_EQ(Dbg_Toggle_Breakpoint(path.c_str(), 3, &a, 0), 0);
    ASSERT_EQ(Dbg_Toggle_Breakpoint(path.c_str(), 4, &b, 0), 0);
    Dbg_Remove_All_Breakpoints();
    EXPECT_TRUE(linesInUse().empty());
    EXPECT_TRUE(g_BreakFiles.empty());
    EXPECT_EQ(Asm_Src_Pos_At(1)->attr, kAttrCodeLine);
    EXPECT_EQ(Asm_Src_Pos_At(2)->attr, kAttrCodeLine);
}

// ---- The table alone ---------------------------------------------------------------------------

TEST_F(BreakpointServices, The256thBreakpointOrFileHasNoRoom)
{
    // With the build out of date, breakpoints can be set in files that are no part of the program.
    // One file per breakpoint fills the table and the name list together.
    g_ProjectChangeCount = 1;
    for (int i = 0; i < kBreakpointCount; ++i) {
        int n = 0;
        const std::string file = "/p/f" + std::to_string(i) + ".asm";
        ASSERT_EQ(Dbg_Toggle_Breakpoint(file.c_str(), 1, &n, 0), 0) << i;
    }
    int n = 0;
    EXPECT_EQ(Dbg_Toggle_Breakpoint("/p/f0.asm", 2, &n, 0), 2) << "no free entry";
    // With entry 0 freed, a 256th file still finds no name slot: every name is in use.
    n = 1;
    // The number passed is 1 for entry 0, since breakpoint numbers start at 1.
    ASSERT_EQ(Dbg_Toggle_Breakpoint("/p/f0.asm", 1, &n, 0), 1);
    n = 0;
    // Removing f0's only breakpoint left its name unused, so compaction frees one slot: 255 names
    // less one plus the new one is 255 again, with the new name last.
    EXPECT_EQ(Dbg_Toggle_Breakpoint("/p/new.asm", 1, &n, 0), 0) << "f0's name was dropped";
    EXPECT_EQ(g_BreakFiles.size(), 255u);
    EXPECT_EQ(g_BreakFiles.back(), "/p/new.asm");
}

TEST_F(BreakpointServices, CompactionKeepsTheNamesInUseInOrder)
{
    // Only b is unused. The order follows the list, not the entries: c moves from 2 to 1 although
    // entry 0 uses it, and a stays at 0.
    g_BreakFiles = {"/a.asm", "/b.asm", "/c.asm"};
    makeEntry(0, 2, 7, true, false, 0, 2);
    makeEntry(1, 0, 9, true, false, 0, 2);
    g_Breakpoints[2].words[2] |= 5u << 4;   // c's source-file index, at its position
    EXPECT_EQ(Dbg_Compact_Break_Files(), 2);
    EXPECT_EQ(g_BreakFiles, (std::vector<std::string>{"/a.asm", "/c.asm"}));
    EXPECT_EQ(Dbg_Break_Name_Index(0), 1);
    EXPECT_EQ(Dbg_Break_Name_Index(1), 0);
    EXPECT_EQ(Dbg_Break_File_Source_Index(1), 5) << "the source index moved with its name";
}

// ---- The project file --------------------------------------------------------------------------

class ProjectBreakpoints : public BreakpointServices {
protected:
    void SetUp() override
    {
        BreakpointServices::SetUp();
        // The folder ends in a slash because the names are appended to it directly. The project
        // file is not created here; each test writes its own.
        folder = temp.path().string() + "/";
        for (const char* name : {"a.asm", "b.asm", "c.asm"})
            std::ofstream(folder + name) << "NOP\r\n";
        g_ProjectFolder = folder;
        g_MainPath = folder + "p.prj";
        g_ProjectOpen = 1;
    }
    std::string text() const
    {
        // Binary mode keeps the CR LF pairs, so the text can be compared byte for byte with what
        // was written.
        std::ifstream in(g_MainPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeProject(const std::string& body) const
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the services read it.
        std::ofstream(g_MainPath, std::ios::binary) << body;
    }

    kvxtest::TempFolder temp{"breakprj"};
    std::string folder;
};

TEST_F(ProjectBreakpoints, SaveCompactsWritesAndEmptiesThenLoadGivesThemBack)
{
    writeProject("[INI]\r\nMAIN_FILE=a.asm\r\n[BREAKPOINT]\r\nITEM_9=stale\r\n");
    // b.asm has no breakpoint and is dropped on saving, so c.asm goes from index 2 to 1 in the
    // saved keys.
    g_BreakFiles = {folder + "a.asm", folder + "b.asm", folder + "c.asm"};
    makeEntry(0, 0, 4, true, false, 0, 2);
    makeEntry(3, 2, 12, false, true, 1, 0);   // a disabled hardware count trigger of 256
    makeEntry(5, 2, 30, true, false, 1, 3);
    Dbg_Load_Save_Breakpoints(0, g_MainPath);
    EXPECT_TRUE(linesInUse().empty()) << "a save empties the table";
    EXPECT_TRUE(g_BreakFiles.empty());
    EXPECT_EQ(kvx::iniGetSection(g_MainPath, "BREAKFILE"),
              (std::vector<std::string>{"ITEM_1=a.asm", "ITEM_2=c.asm"}));
    // A key holds name index, line, enabled, hardware, count and type, with -1 for a set flag.
    // Entries 0, 3 and 5 are renumbered 0 to 2, the count byte 0 is written as 256, and the stale
    // ITEM_9 is gone. Name indexes start at 0 although the BREAKFILE keys start at 1.
    EXPECT_EQ(kvx::iniGetSection(g_MainPath, "BREAKPOINT"),
              (std::vector<std::string>{"ITEM_0=0_4_-1_0_2_0", "ITEM_1=1_12_0_-1_256_1",
                                        "ITEM_2=1_30_-1_0_3_1"}));
    EXPECT_EQ(kvx::iniGetString(g_MainPath, "INI", "MAIN_FILE", ""), "a.asm");

    Dbg_Load_Save_Breakpoints(1, g_MainPath);
    EXPECT_EQ(g_BreakFiles, (std::vector<std::string>{folder + "a.asm", folder + "c.asm"}));
    EXPECT_EQ(linesInUse(), (std::vector<int>{4, 12, 30}));
    EXPECT_EQ(Dbg_Breakpoint_Count(g_Breakpoints[1]), 256);
    EXPECT_EQ(Dbg_Break_Hardware(1), 1);
    EXPECT_EQ(Dbg_Break_Enabled(1), 0);
    EXPECT_EQ((g_Breakpoints[1].words[2] >> 16) & 0xFF, 0xFFu) << "a loaded hardware slot";
    EXPECT_EQ(Dbg_Break_Type(2), 1);
    EXPECT_EQ(g_Breakpoints[2].words[1] >> 12, 30u) << "saved line";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProjectBreakpoints, MalformedKeysAreSkippedAndNothingElseIsLost)
{
    const std::string body =
        "[INI]\r\nMAIN_FILE=a.asm\r\n[BREAKFILE]\r\nITEM_1=a.asm\r\nITEM_2=b.asm\r\n"
        "[BREAKPOINT]\r\n"
        "ITEM_0=0_3_-1_0_2_0\r\n"
        "ITEM_1=0_4_-1_0_1_1\r\n"        // a count trigger of 1
        "ITEM_2=2_5_-1_0_2_0\r\n"        // a name index equal to the number of names
        "ITEM_3=1_0_-1_0_2_0\r\n"        // line 0
        "ITEM_4=1_6_-1_0_2\r\n"          // five numbers
        "ITEM_5=1_7_-1_0_2_2\r\n"        // type 2
        "ITEM_6=1_8_-1_0_257_1\r\n"      // a count above 256
        "ITEM_7=0_3_0_0_2_0\r\n"         // the same name and line again
        "ITEM_8=x_y\r\n"
        "ITEM_9=1_9_0_-1_5_1\r\n"
        "ITEM_11=1_10_-1_0_2_0\r\n"      // after the first missing key
        "[WATCH]\r\nVAR0=count\r\n";
    writeProject(body);
    Dbg_Load_Save_Breakpoints(1, g_MainPath);
    // Only ITEM_0 and ITEM_9 survive, packed into entries 0 and 1. A bad key is passed over, but a
    // missing one ends the reading: without ITEM_10, the well-formed ITEM_11 is not reached.
    EXPECT_EQ(linesInUse(), (std::vector<int>{3, 9}));
    EXPECT_EQ(Dbg_Break_Name_Index(1), 1);
    EXPECT_EQ(Dbg_Breakpoint_Count(g_Breakpoints[1]), 5);
    EXPECT_EQ(text(), body) << "a load writes nothing";
    EXPECT_EQ(g_BreakpointsChanged, 0);
}

TEST_F(ProjectBreakpoints, WithoutAProjectNothingIsStoredAndTheTableEmpties)
{
    writeProject("[INI]\r\nMAIN_FILE=a.asm\r\n");
    // With no project open, the save must leave the existing file untouched, yet it still empties
    // the table.
    g_ProjectOpen = 0;
    g_BreakFiles = {folder + "a.asm"};
    makeEntry(0, 0, 4, true, false, 0, 2);
    Dbg_Load_Save_Breakpoints(0, g_MainPath);
    EXPECT_EQ(text(), "[INI]\r\nMAIN_FILE=a.asm\r\n");
    EXPECT_TRUE(linesInUse().empty());
}

}  // namespace
