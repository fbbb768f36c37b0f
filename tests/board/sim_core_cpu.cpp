// The board model's CPU through the simulator's executors.
#include "board/sim_core_cpu.h"

#include <algorithm>
#include <array>

#include "asm/arena.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/errors.h"
#include "sim/execute.h"
#include "sim/run_record.h"
#include "sim/services.h"
#include "sim/timers.h"

namespace kvx::board {

namespace {

// The simulator globals one instruction touches, saved around the board's instruction.
struct SimGlobals {
    std::array<std::int32_t, kSimRamCells> ram{};
    std::uint32_t pc = 0;
    int acc = 0;
    int bankBase = 0;
    int romPageBase = 0;
    std::uint16_t romWord = 0;
    std::uint32_t cycles = 0;
    int stopRequest = 0;
    int errorCode = 0;
    std::uint32_t pcAtStep = 0;

    void save(std::uint32_t at)
    {
        std::copy_n(g_SimRam, kSimRamCells, ram.begin());
        pc = g_Pc;
        acc = g_SimAcc;
        bankBase = g_SimBankBase;
        romPageBase = g_SimRomPageBase;
        romWord = g_RomImage[at & 0x7FFFF];
        cycles = g_SimCycles;
        stopRequest = g_StopRequest;
        errorCode = g_SimErrorCode;
        pcAtStep = g_PcAtStep;
    }
    void restore(std::uint32_t at) const
    {
        std::copy_n(ram.begin(), kSimRamCells, g_SimRam);
        g_Pc = pc;
        g_SimAcc = acc;
        g_SimBankBase = bankBase;
        g_SimRomPageBase = romPageBase;
        g_RomImage[at & 0x7FFFF] = romWord;
        g_SimCycles = cycles;
        g_StopRequest = stopRequest;
        g_SimErrorCode = errorCode;
        g_PcAtStep = pcAtStep;
    }
};

SimGlobals g_host;

// The E.V. chip's program-memory registers (operation, address, source, count), absent from the
// simulator's table.
constexpr int kFirstEvOnlyRegister = 0xBA;
constexpr int kLastEvOnlyRegister = 0xBD;

}  // namespace

int SimCoreCpu::execute(ChipState& chip, ChipBus& bus, std::uint16_t word, bool injected)
{
    if (injected) {
        executeInjectionWord(chip, bus, word);
        return 1;
    }
    const std::uint32_t at = chip.pc & 0x7FFFF;
    g_host.save(at);
    for (int a = 0; a < kSimRamCells; ++a)
        g_SimRam[a] = chip.ram[std::size_t(a)];
    g_SimRam[0xCE] = int(chip.pc & 0xFF);
    g_SimRam[0xCF] = int((chip.pc >> 8) & 0xFF);
    g_Pc = at;
    g_PcAtStep = at;
    g_SimAcc = chip.acc;
    g_SimBankBase = (chip.ram[0x87] & 0xFF) << 8;
    g_SimRomPageBase = ((chip.ram[0x86] >> 4) & 0x0F) << 10;
    g_RomImage[at] = word;
    g_SimCycles = 0;
    g_StopRequest = 0;
    g_SimErrorCode = -1;
    g_SimOperandAddr = -1;
    Sim_Execute_One();
    // The operand the executor decoded: a write when its cell changed, else a read.
    const int operand = g_SimOperandAddr;
    const bool wrote = operand >= 0 && operand < kSimRamCells &&
                       std::uint8_t(g_SimRam[operand]) != chip.ram[std::size_t(operand)];
    // The E.V. chip holds the program-memory registers that the simulator's register table
    // leaves out: a word that reaches one through the dummy cell writes the chip's own cell
    // (a non-zero value: the dummy reads 0), and the missing-register warning does not apply.
    const bool evOnly = operand >= kFirstEvOnlyRegister && operand <= kLastEvOnlyRegister &&
                        g_OperandCell == &g_SimDummyCell;
    const std::uint8_t evOnlyValue = std::uint8_t(g_SimDummyCell);
    // A stop code means the word did not complete as the chip would run on: an error, or a
    // warning such as the wide core's stack events.
    const bool failed = g_SimErrorCode >= 0 && !(evOnly && g_SimErrorCode == kSimRamNoAccess);
    chip.fault = failed ? g_SimErrorCode : -1;
    const int spent = int(g_SimCycles);
    for (int a = 0; a < kSimRamCells; ++a)
        chip.ram[std::size_t(a)] = std::uint8_t(g_SimRam[a]);
    chip.pc = g_Pc;
    chip.acc = std::uint8_t(g_SimAcc);
    g_host.restore(at);
    if (evOnly && evOnlyValue != 0)
        bus.write(std::uint32_t(operand), evOnlyValue);
    else if (operand >= 0)
        bus.noteAccess(std::uint32_t(operand), wrote);
    if (failed)
        return -1;
    return spent > 0 ? spent : 1;
}

void SimCoreCpu::chipReset()
{
    g_WdtCount = 0;
}

}  // namespace kvx::board
