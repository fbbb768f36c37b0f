// The simulator's errors and warnings: the stop flags a run leaves and the text of each code.
#pragma once

#include <cstdint>
#include <string>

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

// The last stop was an error (the PC of the failed instruction is put back), or a warning.
extern int g_SimErrorFlag;
extern int g_SimWarningFlag;

// A word of the Run window's record: bit 16 set by an error stop (the editor marks the PC line
// with it).
extern std::uint32_t g_RunStopFlags;
inline constexpr std::uint32_t kRunStopError = 0x10000;

// Records the code as a warning and sets the stop request; the run stops after the current
// instruction. Returns the code.
int Sim_Warning_Stop(int code);

// The text the user sees for the last stop: by g_SimErrorCode when an error or warning stopped
// the run, else "No Code Here, please check PFLAG state !!!" (the run left the program).
std::string Sim_Error_Text();

namespace kvx {

// The text of one error or warning code; codes without a text of their own give
// "Unknow Error happen in Simulate !!!".
const char* simErrorText(int code);

// Clears the error and warning flags, the code and the Run window's stop flags.
void resetSimErrors();

}  // namespace kvx
