// The built-in CPU of the board model: the injected words and the default stack and call tests.
#include "board/board_cpu.h"

namespace kvx::board {

int BoardCpu::stackLevel(ChipState&, ChipBus& bus)
{
    const int level = bus.read(0xDF) & 0x0F;
    return level == 0x0F ? 0 : level;
}

bool BoardCpu::isCall(std::uint16_t word) const
{
    return word >= 0xC000 || (word >> 8) == 0x3C || (word >> 8) == 0x3D;
}

bool BoardCpu::isReturn(std::uint16_t word) const
{
    return (word & 0xFE00) == 0x0E00 || (word >> 8) == 0x3F;
}

bool executeInjectionWord(ChipState& chip, ChipBus& bus, std::uint16_t word)
{
    const std::uint8_t low = word & 0xFF;
    const std::uint32_t banked = (std::uint32_t(bus.read(0x87)) << 8) | low;
    switch (word >> 8) {
    case 0x01: bus.setMaskSlot(low, chip.acc); return true;   // 0000 0001 nnnn nnnn
    case 0x2D: chip.acc = low; return true;                   // MOV A,#v
    case 0x2E: chip.acc = bus.read(low); return true;         // bank-0 register to A
    case 0x2F: bus.write(low, chip.acc); return true;         // A to bank-0 register
    case 0x1E: chip.acc = bus.read(banked); return true;      // banked RAM to A
    case 0x1F: bus.write(banked, chip.acc); return true;      // A to banked RAM
    case 0x36: bus.write(0x86, low); return true;             // set register 0x86
    case 0x37: bus.write(0x87, low); return true;             // set the bank register
    default: return false;
    }
}

int InjectionCpu::execute(ChipState& chip, ChipBus& bus, std::uint16_t word, bool injected)
{
    if (!injected)
        ++chip.pc;
    executeInjectionWord(chip, bus, word);
    return 1;
}

}  // namespace kvx::board
