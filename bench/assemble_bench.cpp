// Assembler throughput: a generated source of 30,000 instruction lines with a label every 50
// lines and a comment on each, built with the listing and the error log on, as the command line
// builds it; prints the lines assembled per second. With "--write-pic FILE [LINES]" or
// "--write-native FILE [LINES]" it writes the program (of LINES instruction lines) in PIC or in
// native mnemonics instead, for the whole-process comparison of bench/whole_process.py.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include "asm/message_list.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "ide/settings.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace {

constexpr int kInstructionLines = 30000;
constexpr int kBlock = 50;   // one label every fifty instructions

// The instruction of line i in both notations: native and PIC.
struct Pair {
    const char* native;
    const char* pic;
};
constexpr Pair kMix[] = {
    {"MOV A,#12h", "movlw 0x12"},  {"ADD A,#1", "addlw 0x01"},  {"AND A,#0Fh", "andlw 0x0F"},
    {"OR A,#30h", "iorlw 0x30"},   {"XOR A,#55h", "xorlw 0x55"}, {"NOP", "nop"},
    {"SUB A,#2", "sublw 0x02"},
};

// The program: blocks of fifty instruction lines, the first carrying the block's label, the
// last jumping back to it; every line has a comment.
std::string makeSource(bool pic, int lines = kInstructionLines)
{
    std::string s;
    s.reserve(static_cast<std::size_t>(lines) * 40);
    // The reset jump over the words the chip keeps free, as every program of the chip has.
    if (pic)
        s += "; generated for the throughput comparison\n\tprocessor p18f8722\n\torg 0\n"
             "\tgoto L00000\n\torg 0x10\n";
    else
        s += "; generated for the throughput comparison\r\nCHIP KVX8V40\r\n\tJMP L00000\r\n"
             "\tORG 8\r\n";
    const char* eol = pic ? "\n" : "\r\n";
    char line[96];
    for (int i = 0; i < lines; ++i) {
        const int block = i / kBlock;
        const bool labelled = i % kBlock == 0;
        const char* text;
        char jump[32];
        if (i % kBlock == kBlock - 1) {
            std::snprintf(jump, sizeof jump, pic ? "goto L%05d" : "JMP L%05d", block);
            text = jump;
        } else {
            const Pair& p = kMix[static_cast<std::size_t>(i) % (sizeof kMix / sizeof kMix[0])];
            text = pic ? p.pic : p.native;
        }
        if (labelled)
            std::snprintf(line, sizeof line, "L%05d:\t%s\t; line %d of block %d%s", block, text,
                          i, block, eol);
        else
            std::snprintf(line, sizeof line, "\t%s\t; line %d of block %d%s", text, i, block,
                          eol);
        s += line;
    }
    if (pic)
        s += "\tend\n";
    return s;
}

std::string g_Folder;
std::string g_Source;
double g_BestRate = 0;
bool g_BuildFailed = false;

void prepare()
{
    char tmpl[] = "/tmp/kvx-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        std::exit(0);
    }
    g_Folder = tmpl;
    g_Source = g_Folder + "/BENCH.ASM";
    std::ofstream(g_Source, std::ios::binary) << makeSource(false);

    Ide_Find_Program_Folder();
    if (!Ide_Load_Settings())
        std::fprintf(stderr, "the chip database could not be loaded\n");
    g_CommandLineBuild = 1;
    g_InteractiveChipSelect = 0;
    g_ErrLogOption = 1;
    g_MainPath = g_Source;
}

void BM_AssembleWithListing(benchmark::State& state)
{
    for (auto _ : state) {
        g_WriteOutputs = 1;
        g_ListingWanted = 1;
        const auto start = std::chrono::steady_clock::now();
        Gen_Build(g_Source);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!g_LastBuildResult)
            g_BuildFailed = true;
        if (took.count() > 0)
            g_BestRate = std::max(g_BestRate, kInstructionLines / took.count());
    }
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(kInstructionLines) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_AssembleWithListing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) &&
        (std::strcmp(argv[1], "--write-pic") == 0 || std::strcmp(argv[1], "--write-native") == 0)) {
        const int lines = argc == 4 ? std::atoi(argv[3]) : kInstructionLines;
        const bool pic = std::strcmp(argv[1], "--write-pic") == 0;
        std::ofstream(argv[2], std::ios::binary) << makeSource(pic, lines > 0 ? lines : 1);
        return 0;
    }
    prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_BuildFailed) {
        std::printf("the generated source did not build; the first messages:\n");
        for (int i = 0; i < g_MessageList.GetCount() && i < 5; ++i)
            std::printf("  %s\n", g_MessageList.GetAt(i).text.c_str());
    }
    std::printf("kvxasm lines per second: %.0f\n", g_BestRate);
    for (const char* ext : {".ASM", ".ERR", ".LST", ".LS0", ".BIN", ".KVX", ".LOG"}) {
        const std::string f = g_Folder + "/BENCH" + ext;
        std::remove(f.c_str());
    }
    ::rmdir(g_Folder.c_str());
    return 0;
}
