// Call-tree and stack report: the walk of the finished program from its reset and interrupt
// addresses.
#pragma once

// [WARNING] CALL_CHECK of the settings: 0 "Enable", 1 "Disable" (the default), 2 "Once". Only 0
// lets the build write the call-tree report.
extern int g_CallCheck;

// Writes the call-tree and stack report of the program just assembled.
void Gen_Call_Tree_Report();
