// The log engine of the debugger words: the dump and plot lines written into the main file's
// .LOG, the view refresh, and the save of the log as LOG00.DAT to LOG99.DAT.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "sim/sim_chip.h"

// The log file of the run, g_SimLogFile, is a simulator service (services/sim_services.h), shared
// with the source-embedded log commands.
// The path of the log that the engine opened.
inline constexpr std::string& g_SimLogPath = g_SimChip.logPath;
// PC of the last dump line (-1 at run start) and the values still to go on the current line of
// a one-argument dump (0 at run start).
inline constexpr std::int32_t& g_SimLogLastPc = g_SimChip.logLastPc;
inline constexpr int& g_SimLogColumn = g_SimChip.logColumn;
// The first plot of the run has happened.
inline constexpr int& g_SimPlotStarted = g_SimChip.plotStarted;
// Number of the next LOGnn.DAT (0-99).
inline constexpr int& g_SimLogDatIndex = g_SimChip.logDatIndex;

// Plot mode: how often each value (x << 4) + (y AND 0xF) occurred, and the points of the run.
inline constexpr int kSimPlotPointLimit = 2048;
inline constexpr auto& g_SimPlotCounts = g_SimChip.plotCounts;
inline constexpr int& g_SimPlotPoints = g_SimChip.plotPoints;

// What the log engine asks of the front end: the view refresh of the monitor word (sent, so
// the views have been redrawn when it returns), and the plot window with its points. The
// defaults do nothing.
struct SIM_LOG_HOST {
    std::function<void()> refreshViews;
    std::function<void()> preparePlot;
    std::function<void(int x, int y)> plotPoint;
};
void Sim_Install_Log_Host(const SIM_LOG_HOST& host);
// The host installed, for a window that sets its own members of it.
SIM_LOG_HOST Sim_Installed_Log_Host();

// Closes the run's log when open.
void Sim_Close_Log();

namespace kvx {

// The path of the main file's log: the main path with the extension ".LOG".
std::string simLogPathOf(const std::string& mainPath);

// Copies the file to target only when no file of that name exists; the copy appears whole or
// not at all. False when the source cannot be read or the target exists or cannot be written.
bool copyFileNoOverwrite(const std::string& source, const std::string& target);

// Restores the log engine's state (closing an open log).
void resetLogEngine();

}  // namespace kvx
