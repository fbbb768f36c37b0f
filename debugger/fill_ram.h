// Fill RAM: a range of the target's data memory set to one byte, loaded from a raw file or saved
// into one, through the session's target so that it works alike on the simulator and the
// emulator. The dialog is the windows' (debugger/ui/fill_ram_dlg.h); the command's steps, its
// checks and its messages are here.
#pragma once

#include <functional>
#include <string>

// The settings, kept for the program run and shown again each time.
struct FILL_RAM_SETTINGS {
    int start = 0;
    int length = 1;
    int data = 0;
    std::string file;
    int mode = 0;   // of the last confirmation: 0 fill with the byte, 1 from the file, 2 save
};
extern FILL_RAM_SETTINGS g_FillRam;

// What the dialog shows and the user confirmed: the three texts, the mode of the button that
// ended it and, for modes 1 and 2, the file chosen.
struct FILL_RAM_REQUEST {
    std::string start;
    std::string length;
    std::string data;
    int mode = 0;
    std::string file;
};
// Runs the dialog on the request (its texts filled in); false when the user cancelled.
using FillRamDialog = std::function<bool(FILL_RAM_REQUEST&)>;

// The command: opens the dialog until its values are good or the user cancels. A start that
// does not read or lies outside the RAM, a length or data byte that does not read, and a data
// value above 0xFF reopen it silently; a zero length and a range past the RAM give their
// messages first. Returns true when memory was filled or saved (the caller then refreshes the
// views). The system registers (0x80 to 0xFF) are never written: a fill across them leaves
// them as they are, so that no register's write action runs.
bool Dbg_Fill_Ram(const FillRamDialog& dialog);

namespace kvx {
// The settings as at start-up (tests).
void resetFillRam();
}  // namespace kvx
