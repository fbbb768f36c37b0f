// The LCD commands of the main frame that belong to the simulator: the two pattern editor
// commands, and the hooks through which the commands reach the Run window's simulated LCD and
// the editor's dialog, which the windows install.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "sim/lcd_editor.h"
#include "sim/lcd_pattern.h"

// One run of the pattern editor's dialog: a copy of the pattern it edits, which the command
// takes back on OK.
struct LcdEditSession {
    bool picture = false;
    std::string patternPath;   // the name the pattern was opened or proposed under
    LCD_INFO dots;             // dot mode: the header and (after OK) the cells
    LcdDotWork work;           // dot mode: the work area
    BMP_INFO pictures;         // picture mode: the pattern
};

namespace kvx {

struct LcdHooks {
    // The editor's dialog on a session: IDOK or IDCANCEL. Without it the command changes nothing.
    std::function<int(LcdEditSession& session)> runEditor;
    // The Run window (Lcd_Toggle_Display, Lcd_Refresh_Display, Lcd_Reset_Display,
    // Sim_Is_Run_Dialog_Visible and its LCD zoom). Without it nothing is shown; leaving the
    // display mode still forgets the pattern and the zoom reads 0.
    std::function<void()> toggleDisplay;
    std::function<void()> refreshDisplay;
    std::function<void()> resetDisplay;
    std::function<bool()> runWindowVisible;
    std::function<int()> lcdZoom;
};

LcdHooks& lcdHooks();

}  // namespace kvx

// The selected chip has LCD RAM (g_ChipHasLcd).
bool Lcd_Chip_Has_Lcd();
// The Run window's entries through the hooks.
void Lcd_Toggle_Display();
void Lcd_Refresh_Display();
void Lcd_Reset_Display();
bool Sim_Is_Run_Dialog_Visible();
int Lcd_Display_Zoom();

// "Edit the LCD pane": a dot pattern opened or made new, edited and saved as .LCD.
void Lcd_Edit_Pane_File();
// "Edit the BMP / BMS plane": a picture pattern from a .LCD file or imported from a monochrome
// .BMP, edited and saved as .LCD.
void Lcd_Edit_Bitmap_File();
