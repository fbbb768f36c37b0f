// The debugger's update of the Run window after a reset or a run, and the show of a run that
// lasts.
#pragma once

// After a reset or a run: the Run window is hidden unless it shows the simulated LCD, which is
// then shown (without activating it) when it is hidden.
void Dbg_Update_Run_Dialog();
