// Line markers: the shared slot table by which build messages, breakpoints and the two find
// lists mark lines of open documents, and the marked-line lists that follow the lines through
// edits, saves and reloads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/edit_line.h"

class CMEditDoc;

inline constexpr int kMarkerSlots = 1020;
// The largest mark a slot byte holds; list entries beyond it are kept but mark no line.
inline constexpr int kMaxMarkValue = 255;

extern std::uint32_t g_LineMarkerSlots[kMarkerSlots];
extern int g_NextMarkerSlot;
extern int g_CurrentMarks[3];

// The iterator protocol over one kind of marked lines: file and cursor (0 to begin), the found
// entry's index stored in record; returns its line (1-based), 0 at the end, -1 for no line.
// Called with file null: the entry named by record shares the mark index given in cursor.
using EDIT_MARK_ITERATOR = std::function<int(const char* file, int& cursor, int& record)>;
// Told the index of an entry whose line lies beyond the document's end.
using EDIT_MARK_NOT_FOUND = std::function<void(int index)>;

// A list of (file, line) entries of one kind.
class CMarkedLineList {
public:
    CMarkedLineList(int kind, std::uint32_t mask, int shift);

    struct Entry {
        int file = -1;     // index into the list's names; -1 none
        int line = 0;      // 1-based; 0 dead; -1 no line
        int markIndex = 0; // own index, or the index of the first entry marking the same line
    };

    // Appends an entry; an empty file name gives an entry without file. Returns 1.
    int Add(const char* file, int line);
    // flag 1 empties the list, 0 only clears its byte in every slot.
    void Clear(int flag);
    int NextForFile(const char* file, int& cursor, int& record);
    void SetEntryLine(int line, int index, int how);
    void Goto(int n);
    void ForgetFile(const std::string& file);
    // Entries of the file that never got a mark (index at or beyond the largest mark) follow a
    // save through the old-number table: table[old line] = new line, 0 for a deleted line.
    void RemapUnmarked(const std::string& file, const std::vector<int>& table);

    int count() const { return static_cast<int>(entries.size()); }
    const Entry& entry(int i) const { return entries[static_cast<std::size_t>(i)]; }
    std::string fileOf(int i) const;
    int kind() const { return m_kind; }
    std::uint32_t mask() const { return m_mask; }
    int shift() const { return m_shift; }
    EDIT_MARK_ITERATOR iterator();

private:
    int nameIndex(const std::string& file) const;

    std::vector<std::string> names;
    std::unordered_map<std::string, int> nameIndexes;   // upper-cased name -> index
    std::vector<Entry> entries;
    int m_kind;
    std::uint32_t m_mask;
    int m_shift;
    int iterFile = -1;
};

extern CMarkedLineList g_BuildMessageMarks;
extern CMarkedLineList g_FindPane1Marks;
extern CMarkedLineList g_FindPane2Marks;
extern int g_FindResultPane;

std::uint32_t* Edit_Marker_Slot(EDIT_LINE* line);
std::uint32_t* Edit_Set_Line_Marker(EDIT_LINE* line, std::uint32_t value, std::uint32_t mask,
                                    int shift);
int Edit_Line_Marker(const EDIT_LINE* line, int kind);
void Edit_Reset_Current_Marks();
void Edit_Set_Current_Mark(int kind, int value);
void Edit_Clear_Marker_Kind(int kind);

void Edit_Apply_Marks(const std::string& path, CEditLineList& lines,
                      const EDIT_MARK_ITERATOR& iterator, const EDIT_MARK_NOT_FOUND& notFound,
                      std::uint32_t mask, int shift);
void Edit_Apply_Marks(CMEditDoc* doc, const EDIT_MARK_ITERATOR& iterator, std::uint32_t mask,
                      int shift);
void Edit_Apply_Build_Marks(CMEditDoc* doc);
void Edit_Apply_Find1_Marks(CMEditDoc* doc);
void Edit_Apply_Find2_Marks(CMEditDoc* doc);
void Edit_Apply_Breakpoint_Marks(CMEditDoc* doc);
void Edit_Store_Breakpoint_Lines(CMEditDoc* doc);

int Edit_Add_Build_Message(const char* file, int line);
int Edit_Add_Find_Result(const char* file, int line);
void Edit_Select_Find_List(int pane);
void Edit_Goto_Build_Message(int n);
// The number (from 1) of the build mark of message n (from 1) of the assembler's message list,
// 0 when that message has no file. The mark list holds entries only for messages with a file,
// so a message without one (such as the build's first line) shifts the numbers after it.
int Edit_Build_Mark_Of_Message(int n);
void Edit_Forget_File_Marks(const std::string& path);

namespace kvx {
// Opens or activates the file and puts its view's caret on the marked line (installed by the
// view layer; without it Goto only sets the current mark).
void setMarkedLineJump(std::function<void(const std::string& file, int line, int kind)> jump);
// Clears the breakpoint marks of the documents of the file (null: of every document, and the
// breakpoint byte of every slot) and marks them again from the debugger's table. Called from a
// worker (the connect's revalidation), it is queued to the user-interface thread.
void markBreakpointLines(const char* path);
// Every open document writes its marked breakpoint lines into the debugger's table.
void storeAllBreakpointLines();
// Empties the slots, the lists and the current marks.
void resetLineMarkers();
// The build driver's mark reset: 1 empties the build-message list; 0 clears the build marks
// and re-marks every open document from the list.
void resetBuildMarks(int empty);
}  // namespace kvx
