// Speed of the source editor: opening a 400,000-line source to its first painted view, a
// keystroke in that file to its repainted line (median and worst of 1,000), and Find in Files
// over a generated tree in the IDE's worker (bench/ui/find_bench.cpp is the same search as a
// whole process without windows).
//
//   editor_bench                      the open and keystroke figures
//   editor_bench --make-tree DIR N    writes N generated sources under DIR
//   editor_bench --find DIR TEXT      searches DIR and its subfolders in the IDE's worker, its
//                                     hits listed on the find page; prints the hit count and
//                                     the milliseconds from the command to the last page line
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/asm_view.h"
#include "editor/find.h"
#include "editor/find_in_files.h"
#include "sim/editor_keys.h"

namespace {

std::string sourceLine(int i)
{
    switch (i % 5) {
    case 0: return "label_" + std::to_string(i) + ":";
    case 1: return "        MOV     A,#0" + std::to_string(i % 90 + 10) + "h     ; load the count";
    case 2: return "        B0MOV   COUNT_" + std::to_string(i % 97) + ",A";
    case 3: return "VALUE_" + std::to_string(i) + "  EQU  0x" + std::to_string(i % 9000 + 1000);
    default: return "        DW      123, 0FFH, \"text\"   // data words";
    }
}

void writeSource(const std::string& path, int lines)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < lines; ++i)
        out << sourceLine(i) << "\r\n";
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int kLines = 400000;

int openAndType()
{
    const std::string folder = std::filesystem::temp_directory_path() / "kvx_editor_bench";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/big.asm";
    writeSource(path, kLines);
    std::vector<double> opens;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        CMEditDoc doc;
        doc.OnOpenDocument(path);
        CAsmView view(&doc);
        view.resize(900, 700);
        view.show();
        QApplication::processEvents();   // exposed and painted
        opens.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("open 400,000 lines to first paint: median %.1f ms (goal below 200 ms)\n",
                median(opens));

    CMEditDoc doc;
    doc.OnOpenDocument(path);
    CAsmView view(&doc);
    view.resize(900, 700);
    view.show();
    view.setFocus();
    view.GotoLine(kLines / 2);
    QApplication::processEvents();
    std::vector<double> keys;
    for (int i = 0; i < 1000; ++i) {
        const QString text(QChar('a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, text);
        QElapsedTimer t;
        t.start();
        QApplication::sendEvent(&view, &press);
        view.viewport()->repaint();
        keys.push_back(t.nsecsElapsed() / 1e6);
    }
    const double worst = *std::max_element(keys.begin(), keys.end());
    if (doc.lines[kLines / 2 - 1]->text.size() < 1000)
        std::printf("keystrokes did not reach the document\n");
    std::printf("keystroke to repainted line (1,000 keys): median %.3f ms, worst %.3f ms "
                "(goal below 16 ms)\n",
                median(keys), worst);
    std::filesystem::remove_all(folder);
    return 0;
}

int makeTree(const std::string& dir, int files)
{
    for (int f = 0; f < files; ++f) {
        const std::string sub = dir + "/part" + std::to_string(f % 20);
        std::filesystem::create_directories(sub);
        writeSource(sub + "/src" + std::to_string(f) + ".asm", 300 + f % 200);
    }
    return 0;
}

int findInFiles(const std::string& dir, const std::string& text)
{
    g_FolderHistory.entries = {dir};
    g_TypeHistory.entries = {"*.*"};
    g_AddFolderHistory.entries.clear();
    QElapsedTimer t;
    t.start();
    Edit_Start_Find_In_Files(kFindSubfolders | kFindMatchCase, text);
    // The user-interface thread runs its event loop, as in the program, until the worker ends.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (g_FindInFilesDone.isSet())
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    Edit_Cancel_Find_In_Files();
    QApplication::processEvents();
    std::printf("%d %.1f\n", g_FindInFilesState.hitCount, t.nsecsElapsed() / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--make-tree")
        return makeTree(args[1], std::atoi(args[2].c_str()));
    if (args.size() == 3 && args[0] == "--find")
        return findInFiles(args[1], args[2]);
    return openAndType();
}
