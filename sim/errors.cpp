// The simulator's errors and warnings: the stop they cause and their texts.
#include "sim/errors.h"

#include <iterator>


namespace {

// Texts by code; the raising side of each is the instruction, register or tick that finds it.
constexpr const char* kSimErrorTexts[] = {
    "Stack Over Range !!!",                         // 0  push fails; STKP break event
    "Stack Under Range !!!",                        // 1  pop from an empty stack; STKP event
    "Interrupt happen, Stack Over Range !!!",       // 2  interrupt entry push fails
    "The IP of RETx does not exist !!!",            // 3
    "IP Over 16K Range !!!",                        // 4  IP16K break event
    "IP jump over range !!!",                       // 5
    "The ram can not be accessed !!!",              // 6  MOVR break event
    "The ram can not be writted !!!",               // 7  write to a read-only register
    "The command access to undefined ROM !!!",      // 8  MOVC break event
    "The code can't be decoded !!!",                // 9  no executor for the word
    "Watch dog overflow !!!",                       // 10 watchdog
    "Clock can't stop, because port wake up !!!",   // 11 sleep refused
    "CPU be set at reserved status !!!",            // 12 OSCM CPU mode 3
};

constexpr const char* kUnknownErrorText = "Unknow Error happen in Simulate !!!";
constexpr const char* kNoCodeText = "No Code Here, please check PFLAG state !!!";

}  // namespace

std::string Sim_Error_Text()
{
    if (g_SimErrorFlag == 0 && g_SimWarningFlag == 0)
        return kNoCodeText;
    return kvx::simErrorText(g_SimErrorCode);
}

namespace kvx {

const char* simErrorText(int code)
{
    if (code < 0 || code >= static_cast<int>(std::size(kSimErrorTexts)))
        return kUnknownErrorText;
    return kSimErrorTexts[code];
}

}  // namespace kvx
