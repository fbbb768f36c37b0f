// Option dialogs of the database chips: the per-family code-option dialog and the
// simulation-options dialog that chip selection opens while chip dialogs are allowed.
#pragma once

// Runs the per-family code-option dialog with the given template; returns its end code
// (1 OK, 2 Cancel).
int Chip_Run_Chip_Option_Dialog(int templateId, int editable);

// Runs the simulation-options dialog; returns its end code (1 OK, 2 Cancel).
int Chip_Run_Sim_Option_Dialog();
