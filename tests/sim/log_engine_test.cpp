// The log engine of the debugger words: dump lines, plot points and their limit, the view
// refresh, and the save as LOGnn.DAT that never loses the log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/debug_commands.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "sim/log_engine.h"
#include "sim/services.h"
#include "sim/trace.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps each CR LF as it stands in the file, so the tests can compare line ends. A
// file that cannot be opened reads as an empty string instead of failing here.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything after the date header the log starts with.
std::string body(const std::string& log)
{
    // The header ends at the first CR LF after the first tab. Without a tab the inner find gives
    // npos, the outer one then finds nothing either, and the whole text comes back unchanged.
    const std::size_t header = log.find("\r\n", log.find('\t'));
    return header == std::string::npos ? log : log.substr(header + 2);
}

// Each test runs with a main file path inside its own temporary folder, so the engine writes
// MAIN.LOG and the LOGnn.DAT files there. Tests call logAt to run one log word and read the text
// back once the log is closed, by Sim_Close_Log, by the plot limit or by a save. The engine's
// state is global, so it is reset both before and after each test.
class LogEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetLogEngine();
        kvx::resetSimTrace();
        g_StopRequest = 0;
        // With a count of 2 the dump prefixes values with their IP address; tests that want bare
        // values set 1.
        g_LogStatementCount = 2;
        savedMain_ = g_MainPath;
        g_MainPath = (folder_ / "MAIN.ASM").string();
        // Cell 0x40 + i logs as the low byte of i * 3: 0x41 holds 0x103 and logs 03, 0x45 holds
        // 0x10F and logs 0F.
        for (int i = 0; i < 0x20; ++i)
            g_SimRam[0x40 + i] = 0x100 + i * 3;   // only the low byte is logged
    }
    void TearDown() override
    {
        kvx::resetLogEngine();
        g_MainPath = savedMain_;
        g_StopRequest = 0;
        g_LogStatementCount = 0;
    }

    // Argument words at 0x100 naming the data addresses; the word runs at pc.
    static void logAt(int mode, std::uint32_t pc, const std::vector<std::uint16_t>& addresses)
    {
        // The end address passed on is one past the last argument word, so an empty list gives
        // 0x100 for both ends, as the save calls do.
        for (std::size_t i = 0; i < addresses.size(); ++i)
            g_RomImage[0x100 + i] = addresses[i];
        g_Pc = pc;
        Sim_Write_Log(mode, 0x100, 0x100 + static_cast<std::uint32_t>(addresses.size()));
    }

    std::string log() const { return body(readFile(folder_ / "MAIN.LOG")); }

    // Must stay declared before folder_, which is initialised from its path.
    kvxtest::TempFolder temp_{"log"};
    fs::path folder_ = temp_.path();
    std::string savedMain_;
};

TEST_F(LogEngine, DumpOfSeveralValuesNamesEachStatementOnce)
{
    logAt(3, 0x10, {0x40, 0x41, 0x42});
    // The same pc as the call before continues that statement: a new line indented by 11 spaces,
    // the width of "IP:00010   ". The next call has another pc and so gets a blank line and its
    // own IP.
    logAt(3, 0x10, {0x43, 0x44});
    logAt(3, 0x2345, {0x45, 0x46});
    Sim_Close_Log();
    EXPECT_EQ(log(),
              "\r\n\r\nIP:00010   00, 03, 06"
              "\r\n           09, 0C"
              "\r\n\r\nIP:02345   0F, 12");
}

TEST_F(LogEngine, DumpWithOneLogStatementWritesValuesOnly)
{
    // The pc changes between the two calls, yet no IP is written, since a single log statement
    // needs no name.
    g_LogStatementCount = 1;
    logAt(3, 0x10, {0x40, 0x41});
    logAt(3, 0x20, {0x42, 0x43});
    Sim_Close_Log();
    EXPECT_EQ(log(), "\r\n00, 03\r\n06, 09");
}

TEST_F(LogEngine, DumpOfOneValueWritesSixteenToALine)
{
    g_LogStatementCount = 1;
    // The addresses cycle through four cells, so the 17th value (i = 16, 16 % 4 = 0) is 00 again
    // and opens the second line.
    for (int i = 0; i < 17; ++i)
        logAt(3, 0x10, {static_cast<std::uint16_t>(0x40 + (i % 4))});
    Sim_Close_Log();
    EXPECT_EQ(log(), "\r\n00, 03, 06, 09, 00, 03, 06, 09, 00, 03, 06, 09, 00, 03, 06, 09\r\n00");
}

TEST_F(LogEngine, ArgumentAddressesGoIntoTheOperandHistory)
{
    logAt(3, 0x10, {0x40, 0x3FFF});
    EXPECT_EQ(g_OperandHistory.position, 2);
    EXPECT_EQ(g_OperandHistory.entries[0], 0x40u);
    EXPECT_EQ(g_OperandHistory.entries[1], 0x3FFFu);
}

TEST_F(LogEngine, AddressOutsideTheDataSpaceLogsZero)
{
    // The first 00 is the low byte of 0x100 in cell 0x40; the second stands for the address that
    // has no cell.
    logAt(3, 0x10, {0x40, 0xFFFF});
    Sim_Close_Log();
    EXPECT_EQ(log(), "\r\n\r\nIP:00010   00, 00");
}

TEST_F(LogEngine, PlotCountsItsPointsAndStopsAtThe2048th)
{
    int prepared = 0;
    std::vector<std::pair<int, int>> points;
    SIM_LOG_HOST host;
    host.preparePlot = [&] { ++prepared; };
    host.plotPoint = [&](int x, int y) { points.emplace_back(x, y); };
    Sim_Install_Log_Host(host);
    logAt(1, 0x10, {0x41, 0x45});   // x = 3, y = 0x0F
    // A point is counted under x * 16 + y: 3 and 0x0F give 0x3F, and the log line is 03F.
    EXPECT_EQ(g_SimPlotCounts[0x3F], 1u);
    // Together with the first point this makes one less than the limit, so the run must still be
    // going and the log open.
    for (int i = 1; i < kSimPlotPointLimit - 1; ++i)
        logAt(1, 0x10, {0x41, 0x42});
    EXPECT_EQ(g_StopRequest.load(), 0);
    EXPECT_NE(g_SimLogFile, nullptr);
    // The point that reaches the limit is still plotted and logged, then requests the stop and
    // closes the log, which is why the text can be read below without Sim_Close_Log.
    logAt(1, 0x10, {0x41, 0x42});
    EXPECT_EQ(g_StopRequest.load(), 1);
    EXPECT_EQ(g_SimLogFile, nullptr);
    EXPECT_EQ(prepared, 1);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(kSimPlotPointLimit));
    EXPECT_EQ(points[0], std::make_pair(3, 0x0F));
    EXPECT_EQ(g_SimPlotCounts[0x36], static_cast<std::uint32_t>(kSimPlotPointLimit - 1));
    const std::string text = log();
    EXPECT_EQ(text.substr(0, 10), "03F\r\n036\r\n");
    // Every line is three hex digits and CR LF, 5 bytes.
    EXPECT_EQ(text.size(), 5u * kSimPlotPointLimit);
}

TEST_F(LogEngine, MonitorWordRefreshesTheViews)
{
    int refreshed = 0;
    SIM_LOG_HOST host;
    host.refreshViews = [&] { ++refreshed; };
    Sim_Install_Log_Host(host);
    logAt(2, 0x10, {0x40});
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(g_SimLogFile, nullptr);
}

TEST_F(LogEngine, SaveKeepsTheLogAsTheNextDatFile)
{
    logAt(3, 0x10, {0x40, 0x41});
    // Mode 5 saves: it takes no addresses, closes the log itself and moves it to the current
    // number, then advances the index.
    logAt(5, 0x20, {});
    EXPECT_EQ(g_SimLogFile, nullptr);
    EXPECT_FALSE(fs::exists(folder_ / "MAIN.LOG"));
    EXPECT_EQ(body(readFile(folder_ / "LOG00.DAT")), "\r\n\r\nIP:00010   00, 03");
    EXPECT_EQ(g_SimLogDatIndex, 1);
}

TEST_F(LogEngine, SaveOntoATakenNumberKeepsTheLogAndTheOldFile)
{
    // The unnamed stream closes at the end of the statement, so the old file is complete on disk
    // before the save meets it.
    std::ofstream(folder_ / "LOG00.DAT") << "older run";
    logAt(3, 0x10, {0x40, 0x41});
    logAt(5, 0x20, {});
    EXPECT_EQ(readFile(folder_ / "LOG00.DAT"), "older run");
    EXPECT_EQ(log(), "\r\n\r\nIP:00010   00, 03");
    // The number advances even though the save did not happen, so the next attempt tries
    // LOG01.DAT.
    EXPECT_EQ(g_SimLogDatIndex, 1);
    // The next save takes the next number and carries the kept lines with it.
    logAt(3, 0x30, {0x42, 0x43});
    logAt(5, 0x20, {});
    const std::string saved = readFile(folder_ / "LOG01.DAT");
    EXPECT_NE(saved.find("IP:00010   00, 03"), std::string::npos);
    EXPECT_NE(saved.find("IP:00030   06, 09"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder_ / "MAIN.LOG"));
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename().string().find(".DAT."), std::string::npos)
            << "temporary file left: " << entry.path();
}

TEST_F(LogEngine, WithoutAMainFileNothingIsWritten)
{
    g_MainPath.clear();
    const fs::path cwd = fs::current_path();
    // Working inside the empty folder makes a file created under a relative name show up in the
    // final check.
    fs::current_path(folder_);
    logAt(3, 0x10, {0x40, 0x41});
    EXPECT_EQ(g_SimLogFile, nullptr);
    logAt(5, 0x20, {});
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(LogEngine, Log99IsFollowedByLog00)
{
    // Two-digit numbers end at 99; the first save uses it and wraps the index to 0.
    g_SimLogDatIndex = 99;
    logAt(3, 0x10, {0x40, 0x41});
    logAt(5, 0x20, {});
    EXPECT_TRUE(fs::exists(folder_ / "LOG99.DAT"));
    EXPECT_EQ(g_SimLogDatIndex, 0);
    logAt(3, 0x10, {0x40, 0x41});
    logAt(5, 0x20, {});
    EXPECT_TRUE(fs::exists(folder_ / "LOG00.DAT"));
}

}  // namespace
