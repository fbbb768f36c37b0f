// Option dialogs of the database chips: the per-family code-option dialog and the
// simulation-options dialog that chip selection opens while chip dialogs are allowed. The option
// bits and the dialogs' data are kept here; the windows are installed by the front end (batch
// mode and tests run without them and answer Cancel).
#pragma once

#include <cstdint>

// The option bits of the database chips, kept for the whole run (0x09 at start): bit 0 watchdog
// stopped, 3 OTP standard, 4 low clock RC, 5 high clock RC, 7 speed below 400 kHz.
extern std::uint32_t g_EvOptionBits;

// Per-family dialog templates and the simulation-options template.
inline constexpr int kChipOptionTemplate1490 = 1490;   // high clock, low clock, watchdog
inline constexpr int kChipOptionTemplate1491 = 1491;   // high clock, OTP, watchdog, speed
inline constexpr int kChipOptionTemplate1492 = 1492;   // high clock, watchdog
inline constexpr int kChipOptionTemplate1493 = 1493;   // high clock, OTP, watchdog
inline constexpr int kSimOptionTemplate = 267;         // watchdog

// Runs the per-family dialog with the template; on OK the option bits hold the choices of the
// template's groups (the others 0) and become the code-option value. Returns the end code.
int Chip_Run_Chip_Option_Dialog(int templateId, int editable);

// Runs the simulation-options dialog; on OK only the watchdog bit changes. Returns the end code.
int Chip_Run_Sim_Option_Dialog();

namespace kvx {

// The radio pairs of the dialogs: the index of the checked button (0 first, 1 second), or -1
// for a pair the template does not have.
struct ChipOptionPairs {
    int highClock = -1;   // bit 5
    int lowClock = -1;    // bit 4
    int watchdog = -1;    // bit 0
    int otp = -1;         // bit 3
    int speed = -1;       // bit 7
};

// The pairs a template has, filled from the option bits.
ChipOptionPairs chipOptionPairs(int templateId, std::uint32_t bits);

// The modal window on the pairs: 1 on OK (the pairs then hold the choices), else the end code.
using ChipOptionWindow = int (*)(int templateId, ChipOptionPairs& pairs);
void installChipOptionWindow(ChipOptionWindow window);

// Restores the option bits to their start value (tests).
void resetChipOptionBits();

}  // namespace kvx
