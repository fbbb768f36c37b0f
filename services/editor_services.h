// What the assembler and the code generator use of the source editor: the keyword record of
// the syntax colouring and the build-mark, line-edit and save services as installable hooks.
// The editor installs its implementations; batch mode and tests leave the defaults or install
// recorders.
#pragma once


// The editor's keyword record for syntax colouring. The assembler writes only the name, which
// points into its static keyword tables and stays valid for the whole process.
struct EDIT_KEYWORD {
    const char* name = nullptr;
    int length = 0;   // the editor's own fields, never written by the assembler
    int colour = 0;
    int hash = 0;
};

// Number of records the editor hands to Asm_Collect_Keyword_Names at start-up.
inline constexpr int kEditKeywordRecords = 192;

// An open document's view, as the editor identifies it to the code-option writer.
using EDIT_VIEW = void*;

// With 1 empties the build-message mark list; with 0 applies the list to every open document,
// clearing the old marks first.
void Edit_Reset_Build_Marks(int empty);

// Puts the caret at column 0 of the line (counted from 1) of the view's document; mode 0
// inserts the text and a line break before that line, mode 1 replaces that line's text; one
// undo step.
void Edit_Put_Text_At_Line(EDIT_VIEW view, int line, const char* text, int mode);

// Clears the breakpoint marks and marks the breakpoint lines again from the debugger's table:
// of the open documents of the file, or of every open document when path is null.
void Edit_Mark_Breakpoint_Lines(const char* path);
// Every open document writes the lines of its breakpoint marks into the debugger's table (its
// lines as the document shows them now).
void Edit_Store_All_Breakpoint_Lines();

namespace kvx {

// Appends one marked line (file, line counted from 1) to the build-message mark list.
void editAddBuildMark(const char* file, int line);

// Saves the view's document under its own path. Returns true on success.
bool editSaveDocument(EDIT_VIEW view);

// The hooks behind the editor services. Empty hooks make the services do nothing (the build
// marks and saves of batch mode; a save then reports failure).
struct EditServiceHooks {
    void (*resetBuildMarks)(int empty) = nullptr;
    void (*addBuildMark)(const char* file, int line) = nullptr;
    void (*putTextAtLine)(EDIT_VIEW view, int line, const char* text, int mode) = nullptr;
    bool (*saveDocument)(EDIT_VIEW view) = nullptr;
    void (*markBreakpointLines)(const char* path) = nullptr;
    void (*storeBreakpointLines)() = nullptr;
};

// Installs the editor's implementations (or a test's recorders); a default-constructed record
// removes them.
void installEditServices(const EditServiceHooks& hooks);

}  // namespace kvx
