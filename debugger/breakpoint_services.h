// The source breakpoints: set and removed with F9, placed on the target at every connect and
// when the build is current, kept on their lines while the user edits, stored in the project
// file, and edited in the Breakpoints dialog (debugger/breakpoint_dialog.h). The table itself is
// the session's (debugger/breakpoints.h); the editor's calls are in
// debugger/editor_breakpoints.h.
#pragma once

#include <string>
#include <vector>

// The fields of an entry.
int Dbg_Break_Line(int index);        // 0 when the entry is free
int Dbg_Break_Name_Index(int index);  // position of its file in g_BreakFiles
int Dbg_Break_Enabled(int index);
int Dbg_Break_Hardware(int index);
int Dbg_Break_Type(int index);        // 0 single, 1 count trigger
// The build's source-file index of the k-th name of g_BreakFiles (-1 when unknown).
int Dbg_Break_File_Source_Index(int position);
// The full path an entry names; empty when it names none.
std::string Dbg_Break_File(int index);
// Field changes of the dialog (no placement: the caller places and removes).
void Dbg_Set_Break_Enabled(int index, bool on);
void Dbg_Set_Break_Hardware(int index, bool on);
void Dbg_Set_Break_Type(int index, int type);
void Dbg_Set_Break_Count(int index, int count);   // 2 to 256
// The entry freed (line 0; its name stays in the list).
void Dbg_Free_Breakpoint(int index);
// A placed software count trigger starts counting again.
void Dbg_Restart_Break_Row(int index);
// The build is current (the project change count is 0): breakpoints are placed when changed.
bool Dbg_Build_Current();

// At every connect: every breakpoint attribute in the code range reset, then every enabled
// breakpoint placed; one that cannot be placed is disabled, with a message.
void Dbg_Revalidate_Breakpoints();
// Places or removes the placement of entry i; placing returns whether it worked.
bool Dbg_Place_Breakpoint(int i);
void Dbg_Unplace_Breakpoint(int i);
// Command 32931 and the dialog's Remove All: every placement removed, the table emptied.
void Dbg_Remove_All_Breakpoints();
// Empties the table and the name list and re-marks the editor's lines.
void Dbg_Clear_Breakpoints();
// Drops the names no entry uses; returns the number of names left.
int Dbg_Compact_Break_Files();
// Re-marks the breakpoint lines of the documents of entry i's file, or of every document (-1).
void Dbg_Mark_Breakpoint_Lines(int i);

// -1 when an enabled breakpoint stands on the source line, else 0.
int Dbg_Is_Break_Line(int fileIndex, int line);
// The first program address of the line in the code range, -1 when none.
int Dbg_Find_Line_Address(int fileIndex, int line);
// Writes the attribute into every address of the line (and, on the emulator, the break word or
// the assembled word); whether any address matched.
int Dbg_Set_Line_Break_Attr(int fileIndex, int line, int attr);

// Loads (1) or saves (0) the breakpoints with the open project's file; a save then empties the
// table, also without a project.
void Dbg_Load_Save_Breakpoints(int load, const std::string& settingsFile);
// The project's file-list reader and writer (the list format of its LINK section), installed by
// the project code; the breakpoints' file names are stored with it.
void Dbg_Install_Break_File_List_Io(void (*io)(int load, std::vector<std::string>& list,
                                               const char* section));
