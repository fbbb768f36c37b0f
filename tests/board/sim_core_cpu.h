// The board model's CPU through the simulator's executors: program words run by the executors
// of the selected chip (installed with Sim_Install_Chip) on the board's own chip state.
#pragma once

#include "board/board_cpu.h"

namespace kvx::board {

// Each program word borrows the simulator's globals for one instruction: the board's state is
// put in, the word's executor runs, the state is taken back and the globals get their old values
// again, so that the host side of a test (which uses the same globals) sees nothing of it. The
// injected words keep the board's own injection path. An executor that stops with an error or a
// warning is reported to the board as a failing word, with the simulator's code in chip.fault.
// The simulator's time (timers and watchdog) is the board chip's own while it runs: the host
// side of a board test runs no simulated time of its own.
class SimCoreCpu : public BoardCpu {
public:
    int execute(ChipState& chip, ChipBus& bus, std::uint16_t word, bool injected) override;
    // The watchdog's count starts again, as the chip's reset restarts it.
    void chipReset() override;
};

}  // namespace kvx::board
