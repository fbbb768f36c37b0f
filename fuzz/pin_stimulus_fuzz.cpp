// Pin stimulus files (MAIN.PIN beside the main source): compiled as a debug session loads them,
// applied as a reset applies them, then driven by key presses and port writes as a run drives
// them, on a chip of the standard core with eight input pins on every port.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "fuzz/harness.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/pin_stimulus.h"
#include "sim/run_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    g_CoreIsWide = 0;
    for (int port = 0; port < 8; ++port) {
        g_PortPins[port] = 8;
        g_PortPinMasks[port] = 0xFF;
    }
    std::fill_n(g_SimRam, kSimRamCells, 0);
    for (int port = 0; port < 8; ++port)
        g_SimRam[0xD0 + port] = 0xFF;
    Sim_Init_Aliases();
    g_DebugState = kDbgStopped;
    g_SimRunCounter = 1;   // a run is active, so that keys reach the stimulus
    const std::string folder = kvxfuzz::freshWorkFolder();
    kvxfuzz::writeFile(folder + "MAIN.PIN", kvxfuzz::bytesOf(data, size));
    Sim_Load_Pin_File(folder + "MAIN.ASM");
    Sim_Stim_Reapply();
    // The keys a stimulus names most, pressed and released, with and without the modifiers.
    for (const int key : {int{'A'}, int{'B'}, int{'1'}, 32, 13}) {
        for (const unsigned modifiers : {0u, kKeyShift, kKeyControl}) {
            if (Sim_Queue_Key_Event(key, 0, modifiers) == 1 && Sim_Key_Event_Pending())
                Sim_Consume_Key_Event();
            if (Sim_Queue_Key_Event(key, kKeyFlagUp | kKeyFlagWasDown, modifiers) == 1 &&
                Sim_Key_Event_Pending())
                Sim_Consume_Key_Event();
        }
    }
    for (int port = 0; port < 8; ++port) {
        g_SimRam[0xD0 + port] = port * 37;
        Sim_Pin_Write_Hook(port, 0xFF);
    }
    Sim_Apply_Held_Keys();
    Sim_Stim_Reapply();
    for (int pin = 0; pin < 64; ++pin)
        (void)Sim_Get_Pin_Kind(pin);
    kvx::resetPinStimulus();
    g_SimRunCounter = 0;
    g_DebugState = 0;
    return 0;
}
