// Shared set-up of the board tests: a bench with one printer port at 0x378, an E.V. board of a
// chosen model row wired to it, the bench installed, and a host driving it.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "board/ev_board.h"
#include "board/host_ops.h"
#include "board/port_model.h"
#include "ice/hardware_values.h"

namespace kvx::board {

struct EvRig {
    explicit EvRig(EvBoardConfig config)
        : board(std::make_unique<EvBoard>(config)), host(PortBench::portAccess())
    {
        bench.addPort(0x378).attach(board.get());
        bench.install();
    }
    PortBench bench;
    std::unique_ptr<EvBoard> board;
    Host host;

    // Leaves program-RAM access (and any read-out) the way each design does it.
    void closeAccess()
    {
        if (board->commandMode()) {
            host.command(5, hw::kEvUnlockBytes[0], hw::kEvUnlockBytes[1], hw::kEvUnlockBytes[2]);
            return;
        }
        for (int round = 0; round < 3; ++round) {
            host.outData(0);
            host.outControl(5);
            for (int i = 0; i < 6; ++i) {
                host.outData(0);
                host.outData(0x40);
            }
            host.outData(0x80);
            host.outControl(7);
            host.outControl(6);
            host.outControl(4);
        }
    }
    // The identification word a configured ICE FPGA answers with.
    std::uint32_t fpgaId()
    {
        host.outControl(4);
        closeAccess();
        host.outData(0);
        host.outControl(5);
        host.outControl(7);
        const std::uint32_t id = host.nibbles(4);
        host.outControl(6);
        host.outControl(4);
        return id;
    }
};

// A board whose FPGAs hold their designs and whose chip has come out of reset.
inline EvBoardConfig readyBoard(int row = 1)
{
    EvBoardConfig c;
    c.modelRow = row;
    c.iceFpgaConfigured = true;
    c.evFpgaConfigured = true;
    return c;
}

}  // namespace kvx::board
