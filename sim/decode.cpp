// The parts of the executors' common steps that only some instructions reach.
#include "sim/decode.h"

namespace kvx::sim {

void writeTailRegister(int writeBack)
{
    if (writeBack == kWriteBackPc) {
        std::uint32_t pc = (static_cast<std::uint32_t>(*g_RegPch) << 8) | *g_RegPcl;
        if (g_CoreIsWide) pc |= static_cast<std::uint32_t>(*g_RegPchh & 3) << 16;
        g_Pc = pc & g_PcMask;
        tick2();
        return;
    }
    Sim_Notify_Register_Write(writeBack);
    if (writeBack == 0xCA) tick();
    next();
}

}  // namespace kvx::sim
