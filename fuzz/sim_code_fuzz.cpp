// The simulator running arbitrary code words: the first byte of the input chooses the core (the
// standard, the PIC-style and the wide core's test chip, selected by the CHIP statement of a
// one-line source that is built), the rest is the program image, little-endian words from
// address 0. The chip is reset and runs up to a few thousand steps, interrupts included, as the
// run loops step it, stopping early where a run would stop on a simulator error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "driver/build_driver.h"
#include "fuzz/harness.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "sim/chip_state.h"
#include "sim/execute.h"
#include "sim/run_record.h"
#include "sim/timers.h"
#include "sim/trace.h"

namespace {

constexpr int kSteps = 4000;
constexpr std::size_t kMaxWords = 0x4000;   // the test chips' 16K words

const char* const kChips[] = {"KVXTD16K", "KVXTPIC, PIC", "KVXTW16K"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    kvxfuzz::resetEngines();
    g_WriteOutputs = 0;
    g_ListingWanted = 0;
    const std::string folder = kvxfuzz::freshWorkFolder();
    g_MainPath = kvxfuzz::writeFile(folder + "MAIN.ASM",
                                    std::string(" CHIP ") + kChips[data[0] % 3] + "\r\n");
    Gen_Build(g_MainPath);
    kvxfuzz::showMessages("chip");
    g_MainPath.clear();
    const std::string chip = kChips[data[0] % 3];
    if (chip.compare(0, g_ChipName.size(), g_ChipName) != 0 || g_ChipName.empty())
        __builtin_trap();   // the test chips always select
    const std::size_t words = std::min((size - 1) / 2, kMaxWords);
    for (std::size_t i = 0; i < words; ++i)
        g_RomImage[i] = static_cast<std::uint16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);

    g_HighClockHz = 895000;
    g_LowClockHz = 8192;
    std::fill_n(g_SimRam, kSimRamCells, 0);
    Sim_Install_Chip();
    kvx::resetSimTimers();
    g_SimCycles = 0;
    g_SimResetHook();
    Sim_Clear_Trace();
    g_StopRequest = 0;
    g_SimErrorCode = -1;
    g_SimErrorFlag = 0;
    g_SimWarningFlag = 0;
    for (int i = 0; i < kSteps && g_SimErrorFlag == 0 && g_StopRequest == 0; ++i) {
        g_PcAtStep = g_Pc;
        if (g_SimIrqPendingHook()) {
            g_SimEnterIrqHook();
            continue;
        }
        Sim_Execute_One();
    }
    g_StopRequest = 0;
    return 0;
}
