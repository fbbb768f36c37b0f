// The editor document CMEditDoc: the lines of one source file, the undo ring that all its views
// share, loading and saving (plain or protected), the project change counters, reloading after
// a change on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/edit_line.h"
#include "services/shell_services.h"

// One step of the undo ring.
struct UNDO_RECORD {
    int kind = 0;                        // 1-12, see the undo kinds below
    std::vector<unsigned> positions;     // (column, line) pairs of kinds 11 and 12
    int caretColumn = 0;
    int caretLine = 0;
    std::string text1;
    std::string text2;
    // Replace all: the bytes each replacement removed (the first at the caret, then one per
    // position pair), so that undo gives back matches that differed in letter case.
    std::vector<std::string> replaced;
};

// Undo kinds.
enum : int {
    kUndoType = 1,        // ordinary characters
    kUndoSpaces = 2,
    kUndoTabs = 3,
    kUndoWord = 4,
    kUndoDoubleByte = 5,
    kUndoSplit = 6,
    kUndoJoin = 7,
    kUndoDelete = 8,      // characters within a line
    kUndoDeleteBlock = 9, // a selection
    kUndoReplace = 10,    // paste, typing over a selection, text put at a line, one replacement
    kUndoMove = 11,       // drag and drop within the view
    kUndoReplaceAll = 12,
};

inline constexpr int kUndoCapacity = 1024;

// The project-wide change counters (g_ProjectChangeCount, g_SavedChangeCount,
// g_ProjectOutOfDate, g_SaveUpdatesProject) are kept with the build commands' state in
// shell/services.h, which the build and the debugger read without the editor.
extern int g_DiskCheckDepth;

class CMEditDoc;

// What a document tells its views.
class CEditDocListener {
public:
    virtual ~CEditDocListener() = default;
    // The document was reloaded from disk: caret, selection and scroll back to the start.
    virtual void documentReloaded() {}
    // The lines changed or the marks did: repaint.
    virtual void documentRepaint() {}
    // IDE_NOTIFY to the view; -11: the document was reloaded.
    virtual void documentNotify(int code) { (void)code; }
    // The title or the modified flag changed.
    virtual void documentTitle() {}
};

class CMEditDoc {
public:
    CMEditDoc();
    virtual ~CMEditDoc();
    CMEditDoc(const CMEditDoc&) = delete;
    CMEditDoc& operator=(const CMEditDoc&) = delete;

    // One empty line, tab width 8, project file index -1.
    bool OnNewDocument();
    // Loads or reloads the file; false after a message (the document keeps its old text).
    bool OnOpenDocument(const std::string& path);
    // Writes the file; false after a message.
    bool OnSaveDocument(const std::string& path);
    // Save under the own path with the read-only check; false when not saved.
    bool DoFileSave();
    void SetTitle(const std::string& title);
    void OnCloseDocument();
    void Renumber();
    void UpdateModified(int kind);
    // Stores the record at undo current (its texts already filled) and advances the ring.
    void AdvanceUndo(int kind, int caretColumn, int caretLine);

    // The framework's part: path, title, modified flag, views.
    const std::string& path() const { return m_path; }
    void setPath(const std::string& path) { m_path = path; }
    const std::string& title() const { return m_title; }
    bool isModified() const { return m_modified; }
    bool isProjectFile() const { return projectFileIndex != -1; }
    void addListener(CEditDocListener* l);
    void removeListener(CEditDocListener* l);
    const std::vector<CEditDocListener*>& listeners() const { return m_listeners; }
    void repaintViews();
    // Saves through the framework's DoSave (a name asked for an untitled document).
    bool DoSave(const std::string& path);

    // Release, apply and store the marks of the file (line markers).
    void ReleaseMarks(const std::string& path);
    void ApplyMarks(const std::string& path);
    void StoreMarkedLines(const std::string& path);

    CEditLineList lines;
    int tabWidth = 0;
    std::uint32_t protectionKey = 0;
    int projectFileIndex = -1;
    int lineBound = 0;
    int undoCapacity = kUndoCapacity;
    int undoOldest = 0, undoNewest = 0, undoCurrent = 0, undoSaved = 0;
    std::vector<UNDO_RECORD> undoRing;
    std::string defaultTitle;
    std::int64_t fileTime = -1;
    std::int64_t declinedTime = -1;
    // The random words of a protected save are seeded with this when non-zero (tests), else
    // with the time of the save.
    std::uint32_t scrSeedOverride = 0;

private:
    bool readFile(std::FILE* file, const std::string& path);
    bool askNewPassword();
    std::string fileBytes() const;

    std::string m_path;
    std::string m_title;
    bool m_modified = false;
    std::vector<CEditDocListener*> m_listeners;
};

// Modification time of a file in seconds, -1 when its status cannot be read.
std::int64_t Edit_File_Time(const std::string& path);

// Walks every open document: with path empty calls fn for each (returns 0), else only for the
// first whose path equals path without regard to letter case (returns fn's result, 0 when none).
int Edit_For_Each_Document(const char* path, const std::function<int(CMEditDoc*)>& fn);
void Edit_Save_All_Modified();
void Edit_Refresh_Project_Indexes();
void Edit_Check_Disk_Changes();

namespace kvx {
// Restores the counters and the document registry's bookkeeping to their start values.
void resetEditorDocuments();
}  // namespace kvx
