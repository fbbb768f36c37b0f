// The simulator's errors and warnings: the text of each code (the stop itself and the flags it
// leaves are simulator services, services/sim_services.h).
#pragma once

#include <cstdint>
#include <string>

#include "services/sim_services.h"

// Codes of the simulator's errors and warnings (g_SimErrorCode).
enum SimErrorCode : int {
    kSimStackOver = 0,
    kSimStackUnder = 1,
    kSimIrqStackOver = 2,
    kSimRetNoIp = 3,
    kSimIpOver16k = 4,
    kSimIpJumpOver = 5,
    kSimRamNoAccess = 6,
    kSimRamNoWrite = 7,
    kSimMovcUndefined = 8,
    kSimNoDecode = 9,
    kSimWatchdog = 10,
    kSimClockNoStop = 11,
    kSimCpuReserved = 12,
};

// The text the user sees for the last stop: by g_SimErrorCode when an error or warning stopped
// the run, else "No Code Here, please check PFLAG state !!!" (the run left the program).
std::string Sim_Error_Text();

namespace kvx {

// The text of one error or warning code; codes without a text of their own give
// "Unknow Error happen in Simulate !!!".
const char* simErrorText(int code);

}  // namespace kvx
