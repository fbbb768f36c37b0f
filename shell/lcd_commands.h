// The main frame's LCD commands: the simulated LCD's show, hide and refresh modes, and the two
// pattern editors, with their update rules.
#pragma once

namespace kvx {

class CMainFrame;

// Binds 32851 (show or hide the simulated LCD), 33039 (leave the LCD display mode), 33042 and
// 33043 (refresh every 250 ms or at the emulator's stop), 32852 (the dot pattern editor) and
// 32933 (the picture pattern editor).
void bindLcdCommands(CMainFrame& frame);

}  // namespace kvx
