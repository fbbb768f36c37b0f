// The register and RAM breakpoint of the E.V.-board emulator: the one watched data location
// with its two-term condition, kept with the per-project settings. Without the emulator's link
// it keeps its defaults: a disabled breakpoint at RAM address 0, read or write, whose condition
// is always true.
#pragma once

// All fields 32-bit integers, as the project file stores them.
struct RAM_BREAK {
    int enabled = 0;
    int access = 2;     // 0 read, 1 write, 2 read or write
    int space = 0;      // 0 RAM, 1 I/O, 2 ROM
    int address = 0;
    int mask1 = 0xFF;
    int op1 = 1;        // index in the operator list (">=")
    int value1 = 0;
    int join = 3;       // index in the join list ("THEN")
    int mask2 = 0xFF;
    int op2 = 1;
    int value2 = 0;
};

extern RAM_BREAK g_RamBreak;
// The dialog changed the setting since it was last loaded.
extern int g_RamBreakChanged;

// Loads (1) or saves (0) the setting with the per-project settings. Until the emulator's link
// exists a load gives the defaults and a save writes nothing.
void Dbg_Load_Save_Ram_Break(int load, const char* settingsFile);
