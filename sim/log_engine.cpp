// The log engine of the debugger words (plot, view refresh, dump, save).
#include "sim/log_engine.h"

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <vector>

#include "asm/arena.h"
#include "asm/debug_commands.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "sim/services.h"
#include "sim/trace.h"


namespace {

// Modes of the debugger words: 0x0013 plot, 0x0011 view refresh, 0x0012 dump, 0x0014 save.
constexpr int kModePlot = 1;
constexpr int kModeMonitor = 2;
constexpr int kModeDump = 3;
constexpr int kModeSave = 5;
constexpr int kLogDatCount = 100;
constexpr std::uint32_t kDataCells = 0x4000;
// Values a one-argument dump writes on one line after its first.
constexpr int kDumpLineRest = 15;

SIM_LOG_HOST g_LogHost;

std::string format(const char* pattern, std::uint32_t a, std::uint32_t b = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

// The values of the argument words from first up to end, each address noted in the operand
// history and, with the emulator attached, read from the target first.
std::vector<std::uint32_t> argumentValues(std::uint32_t first, std::uint32_t end)
{
    std::vector<std::uint32_t> values;
    for (std::uint32_t at = first; at < end && at < static_cast<std::uint32_t>(kvx::kRomWordCount);
         ++at) {
        const std::uint32_t address = Asm_Rom_Word(at);
        Sim_Push_Operand_History(address);
        std::uint32_t value = 0;
        if (address < kDataCells) {
            // A read the link could not make has already ended the session (with its
            // message); the cell keeps the last value read instead of a made-up one.
            if (g_IceActive != 0) {
                const int byte = Ice_Read_Data_Byte(address);
                if (byte >= 0)
                    g_SimRam[address] = byte & 0xFF;
            }
            value = static_cast<std::uint32_t>(g_SimRam[address]) & 0xFF;
        }
        values.push_back(value);
    }
    return values;
}

void write(const std::string& text)
{
    kvx::writeLogText(g_SimLogFile, text);
}

// Opens the main file's log for appending with the date header, unless a log is open.
void openLog()
{
    // Without a main file there is nowhere beside it for the log.
    if (g_SimLogFile != nullptr || g_MainPath.empty())
        return;
    g_SimLogPath = kvx::simLogPathOf(g_MainPath);
    g_SimLogFile = kvx::openLogFile(g_SimLogPath, true);
    write("\n\n\n\t" + kvx::dateTimeText() + "\n");
}

void plot(const std::vector<std::uint32_t>& values)
{
    const std::uint32_t x = values.empty() ? 0 : values[0];
    const std::uint32_t y = values.size() < 2 ? 0 : values[1];
    if (g_SimPlotStarted == 0) {
        g_SimPlotStarted = 1;
        if (g_LogHost.preparePlot)
            g_LogHost.preparePlot();
        if (g_LogHost.plotPoint)
            g_LogHost.plotPoint(static_cast<int>(x), static_cast<int>(y));
        openLog();
        std::fill(std::begin(g_SimPlotCounts), std::end(g_SimPlotCounts), 0u);
        g_SimPlotPoints = 0;
    } else if (g_LogHost.plotPoint) {
        g_LogHost.plotPoint(static_cast<int>(x), static_cast<int>(y));
    }
    const std::uint32_t v = ((x << 4) + (y & 0xF)) % kSimPlotValues;
    ++g_SimPlotCounts[v];
    write(format("%03X\n", v));
    if (++g_SimPlotPoints >= kSimPlotPointLimit) {
        Sim_Close_Log();
        g_StopRequest = 1;
    }
}

// The start of a dump line: the value alone when the program has one .LOG statement, else
// under the PC of the statement, which is named once for a run of lines from one statement.
std::string dumpLineStart(std::uint32_t value)
{
    if (g_LogStatementCount == 1)
        return format("\n%02X", value);
    if (static_cast<std::int32_t>(g_Pc) == g_SimLogLastPc)
        return format("\n           %02X", value);
    g_SimLogLastPc = static_cast<std::int32_t>(g_Pc);
    return format("\n\nIP:%05X   %02X", g_Pc, value);
}

void dump(const std::vector<std::uint32_t>& values)
{
    openLog();
    if (values.empty())
        return;
    if (values.size() > 1) {
        std::string line = dumpLineStart(values[0]);
        for (std::size_t i = 1; i < values.size(); ++i)
            line += format(", %02X", values[i]);
        write(line);
        return;
    }
    if (g_SimLogColumn > 0) {
        --g_SimLogColumn;
        write(format(", %02X", values[0]));
        return;
    }
    g_SimLogColumn = kDumpLineRest;
    write(dumpLineStart(values[0]));
}

// Keeps the log as the next LOGnn.DAT beside the main file. The log is removed only once its
// copy exists, so a failed copy (the number taken, the folder not writable) loses nothing.
void save()
{
    Sim_Close_Log();
    if (g_MainPath.empty())
        return;
    const std::string log = g_SimLogPath.empty() ? kvx::simLogPathOf(g_MainPath) : g_SimLogPath;
    std::string folder;
    Ide_Folder_Of(g_MainPath, folder);
    char name[16];
    std::snprintf(name, sizeof name, "LOG%02d.DAT", g_SimLogDatIndex % kLogDatCount);
    if (kvx::copyFileNoOverwrite(log, kvx::joinPath(folder, name)))
        std::remove(log.c_str());
    g_SimLogDatIndex = (g_SimLogDatIndex + 1) % kLogDatCount;
}

}  // namespace

void Sim_Install_Log_Host(const SIM_LOG_HOST& host)
{
    g_LogHost = host;
}

SIM_LOG_HOST Sim_Installed_Log_Host()
{
    return g_LogHost;
}

void Sim_Close_Log()
{
    if (g_SimLogFile != nullptr)
        std::fclose(g_SimLogFile);
    g_SimLogFile = nullptr;
}

void Sim_Write_Log(int mode, std::uint32_t first, std::uint32_t end)
{
    const std::vector<std::uint32_t> values = argumentValues(first, end);
    switch (mode) {
    case kModePlot:
        plot(values);
        break;
    case kModeMonitor:
        if (g_LogHost.refreshViews)
            g_LogHost.refreshViews();
        break;
    case kModeDump:
        dump(values);
        break;
    case kModeSave:
        save();
        break;
    default:
        break;
    }
}

namespace kvx {

std::string simLogPathOf(const std::string& mainPath)
{
    return Ide_Path_Change_Ext(mainPath, ".LOG");
}

bool copyFileNoOverwrite(const std::string& source, const std::string& target)
{
    // Only a regular file is copied: a folder, a FIFO or a device in its place is refused
    // at once (a device such as /dev/full would be read without end).
    const std::optional<std::string> bytes = kvx::readWholeFile(source);
    if (!bytes)
        return false;
    // No partial file and no overwrite.
    return kvx::createNewFile(target, *bytes);
}

void resetLogEngine()
{
    Sim_Close_Log();
    g_SimLogPath.clear();
    g_SimLogLastPc = -1;
    g_SimLogColumn = 0;
    g_SimPlotStarted = 0;
    g_SimLogDatIndex = 0;
    std::fill(std::begin(g_SimPlotCounts), std::end(g_SimPlotCounts), 0u);
    g_SimPlotPoints = 0;
    g_LogHost = SIM_LOG_HOST{};
}

}  // namespace kvx
