// Go with the Run window and the simulated LCD's refresh running, against Go alone: the
// simulator's counting loop (bench/sim_bench.cpp's) at the free-running ceiling of the
// benchmarks (1,000 M instruction cycles per second), once on its own and once with the Run
// window shown as a 100 x 32 dot LCD at zoom 3, redrawn by the display thread every 50 ms from
// the frames the run worker hands it, and the window's status text rewritten every second.
// Prints both rates (medians) and their ratio; never fails.
//
//   run_window_bench FILE     FILE: the loop's source (sim_bench --write-source FILE 2)
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "debugger/breakpoints.h"
#include "debugger/session.h"
#include "ide/command_line.h"
#include "services/debugger_services.h"
#include "services/sim_services.h"
#include "sim/lcd_display.h"
#include "sim/lcd_pattern.h"
#include "sim/pacing.h"
#include "sim/run_loops.h"
#include "sim/run_record.h"
#include "sim/ui/run_dlg.h"

namespace {

constexpr int kRuns = 5;
constexpr int kCeiling = 1'000'000'000;

// One Go over the loop from its reset; cycles per second. The user-interface thread keeps its
// event loop running meanwhile.
double goOnce()
{
    Dbg_Connect();
    std::atomic<bool> done{false};
    const std::uint32_t before = g_SimCycles;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&done] {
        Sim_Go(Dbg_Break_At);
        done = true;
    });
    while (!done) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (g_SimCycles - before) / took;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A dot pattern with one dot for every cell of the standard core's 64 SEGs and 16 COMs.
void makePattern()
{
    g_LcdInfo = LCD_INFO{};
    g_LcdInfo.X = 100;
    g_LcdInfo.Y = 32;
    g_LcdInfo.SimulationSize = 3;
    g_LcdInfo.cells.assign(g_LcdInfo.cellCount(), {});
    for (int seg = 0; seg < 64; ++seg)
        for (int com = 0; com < 16; ++com)
            g_LcdInfo.cells[g_LcdInfo.cellIndex(seg, com)] = {Lcd_Dot(seg % 100, com + seg / 50)};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: run_window_bench FILE\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (kvx::commandLineRunBuild({"-r", argv[1]}) != 0)
        return 1;
    g_HighClockHz = kCeiling;
    g_SimulateAllowed = 1;
    kvx::startPacingClock();

    std::vector<double> alone;
    for (int i = 0; i < kRuns; ++i)
        alone.push_back(goOnce());

    Sim_Create_Run_Dialog(nullptr);
    kvx::CRunDlg* dlg = kvx::runDialog();
    makePattern();
    dlg->layoutDisplay(kvx::lcdRenderPatternOfDots());
    dlg->showWithoutActivating();
    Sim_Start_Engine_Threads();
    // The program's LCD writes, as a program that drives its LCD makes them.
    std::atomic<bool> stop{false};
    std::thread writer([&stop] {
        while (!stop) {
            kvx::wakeLcdDisplay(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<double> shown;
    for (int i = 0; i < kRuns; ++i)
        shown.push_back(goOnce());
    stop = true;
    writer.join();
    Sim_Stop_Threads();
    Sim_Destroy_Run_Dialog();

    const double free = median(alone);
    const double withWindow = median(shown);
    std::printf("Go alone:                       %.1f M cycles per second (median of %d)\n",
                free / 1e6, kRuns);
    std::printf("Go with the Run window and LCD: %.1f M cycles per second (median of %d)\n",
                withWindow / 1e6, kRuns);
    std::printf("ratio: %.1f%% of the free-running speed (goal: at least 90%%: %s)\n",
                withWindow / free * 100, withWindow >= 0.9 * free ? "met" : "missed");
    if (free >= kCeiling * 0.98)
        std::printf("both runs reached the pacing ceiling of %d M cycles per second\n",
                    kCeiling / 1'000'000);
    return 0;
}
