// Code-option dialog: the option rows of a described chip, edited by the user after the
// code-option rules ran.
#pragma once

// Runs the dialog (editable: the values may be changed); returns its end code (1 OK, 2 Cancel).
int Chip_Run_Code_Option_Dialog(int editable);
