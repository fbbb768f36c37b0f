// The E.V.-board connect: FPGA configuration, EPP test, power and LCD mode, the chip bitstream of
// the command-mode design, reset, run state, board identification and chip set-up.
#pragma once

extern int g_EppState;        // 0 not tested, 1 EPP works, -1 none
extern int g_EvControl;       // the host copy of the E.V. control byte
extern int g_SwBreaksAllowed;
extern int g_EvAltBreak;
extern int g_EvSingleBreak;
extern int g_EvHasRegBreak;
extern int g_EvStopPending;

int Ice_Ev_Connect();
int Ice_Ev_Connect_Board();
int Ice_Detect_Epp();
int Ice_Ev_Set_Lcd_Mode();
int Ice_Ev_Check_Run_State();
int Ice_Ev_Identify_Board();
int Ice_Ev_Check_Board();

namespace kvx {
// The power check of the E.V. board and the ICE-version reconciliation (behind the services of
// the same names).
int evPowerCheck(int fromMenu);
int evCheckIceVersion(int newer);
void evApplySwBreakMode();
void resetEvConnect();
}  // namespace kvx
