// What the project and build commands use of the debugger: the session flags cleared, the
// session ended with the build marked out of date, the breakpoints' file indexes after a build,
// the per-project debug settings, and the debugger's integer parser.
#pragma once

// Clears the session flags: emulator active, session open, target set up, debug bars shown.
void Dbg_Clear_Session_Flags();
// Ends any session and marks the build out of date: the project out of date, its change count
// raised by one, the build-finished flag and the last build result cleared.
void Dbg_End_Session_Invalidate_Build();
// At the end of every build: the project change count becomes 0 after a successful build and 1
// after a failed one, the count of saved changes 0; the breakpoints' file names take the new
// build's source-file indexes (debugger/breakpoint_services.cpp).
void Dbg_Refresh_Break_File_Indexes(int buildSucceeded);
// Loads (1) or saves (0) the per-project debug settings: in the open project file, else in
// KVXASM.IN2. A load with a project open first takes the project folder from the project file.
// The project's file lists come last.
void Dbg_Load_Save_Debug_Settings(int load);
// The project's share of that load and save (its file lists), installed by the project code.
void Dbg_Install_Project_Lists_Io(void (*io)(int load));

// Reads the text as one integer into value (0 first): blanks around it, a leading '-', "0x" for
// hexadecimal in any mode; hexadecimal digits without "0x" only with hex set. 1 when the whole
// text is one number, else 0.
int Dbg_Parse_Int(const char* text, int* value, int hex);
