// Line markers: slot table, marked-line lists, re-marking after loads, saves and list changes.
#include "editor/markers.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "asm/message_list.h"
#include "debugger/editor_breakpoints.h"
#include "editor/document.h"
#include "platform/paths.h"
#include "res/thread_calls.h"

// Ties build messages, find results and breakpoints to editor lines through one table of 32-bit
// slots shared by all documents. A line's state holds a slot number, and the slot's four bytes
// hold, from the lowest, the build, breakpoint, first find pane and second find pane mark, each
// being a record's index plus one. Edit_Apply_Marks walks the records of a file and writes these
// bytes, so a mark stays with its line object while text above it changes. StoreMarkedLines goes
// the other way and writes the lines' present positions back into the records. A slot that becomes
// zero counts as free, so its line must give up the number before the slot is handed out again.
std::uint32_t g_LineMarkerSlots[kMarkerSlots] = {};
// Index where the next search for a free slot begins. It may equal kMarkerSlots, which
// Edit_Marker_Slot wraps to 0.
int g_NextMarkerSlot = 0;
// The current mark of the build list and the two find panes, in the form of a slot byte, index
// plus one; -1 equals no byte and so means none.
int g_CurrentMarks[3] = {-1, -1, -1};

//                                    kind  mask         shift
CMarkedLineList g_BuildMessageMarks(0, 0x000000FFu, 0);
CMarkedLineList g_FindPane1Marks(1, 0x00FF0000u, 16);
CMarkedLineList g_FindPane2Marks(2, 0xFF000000u, 24);
int g_FindResultPane = 1;

namespace {

std::function<void(const std::string&, int, int)> s_jump;

// Breakpoints use the second byte but have no CMarkedLineList: their records are reached through
// the Dbg_ calls.
constexpr std::uint32_t kBreakMask = 0x0000FF00u;
constexpr int kBreakShift = 8;

// Slot numbers in the line state start at 1 so that 0 can mean no slot; number 5 is table index 4.
std::uint32_t* slotOf(const EDIT_LINE* line)
{
    const std::uint32_t n = line->state & kLineSlotMask;
    return n == 0 ? nullptr : &g_LineMarkerSlots[n - 1];
}

// Returns the record index plus one, or 0 without a mark. With slot 0x00030200 the breakpoint byte
// is 2, which stands for record 1.
std::uint32_t slotByte(const EDIT_LINE* line, std::uint32_t mask, int shift)
{
    const std::uint32_t* slot = slotOf(line);
    return slot == nullptr ? 0 : (*slot & mask) >> shift;
}

// Lines whose slot has become zero drop their slot number, so that no slot serves two lines.
void dropEmptySlots(CEditLineList& lines)
{
    for (EDIT_LINE* line : lines) {
        const std::uint32_t* slot = slotOf(line);
        if (slot != nullptr && *slot == 0)
            line->state &= ~kLineSlotMask;
    }
}

// The table is shared, so after a mask has been cleared throughout it the lines of all open
// documents have to be checked.
void dropEmptySlotsEverywhere()
{
    Edit_For_Each_Document(nullptr, [](CMEditDoc* doc) {
        dropEmptySlots(doc->lines);
        return 0;
    });
}

EDIT_MARK_ITERATOR breakpointIterator()
{
    return [](const char* file, int& cursor, int& record) {
        return Dbg_Next_File_Breakpoint(file, &cursor, &record);
    };
}

CMarkedLineList& findList(int pane)
{
    return pane == 2 ? g_FindPane2Marks : g_FindPane1Marks;
}

}  // namespace

CMarkedLineList::CMarkedLineList(int kind, std::uint32_t mask, int shift)
    : m_kind(kind), m_mask(mask), m_shift(shift)
{
}

namespace {

// Folds ASCII letters alone; other bytes pass unchanged. The result is the key of nameIndexes, so
// lookups and insertions must both come through here.
std::string upperName(const std::string& name)
{
    std::string u = name;
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return u;
}

}  // namespace

int CMarkedLineList::nameIndex(const std::string& file) const
{
    const auto it = nameIndexes.find(upperName(file));
    return it == nameIndexes.end() ? -1 : it->second;
}

std::string CMarkedLineList::fileOf(int i) const
{
    const int f = entry(i).file;
    return f < 0 ? std::string() : names[static_cast<std::size_t>(f)];
}

int CMarkedLineList::Add(const char* file, int line)
{
    Entry e;
    e.line = line;
    // An entry starts as the owner of its own mark. Edit_Apply_Marks changes this index when an
    // earlier entry already marks the same line.
    e.markIndex = count();
    if (file != nullptr && *file != '\0') {
        // Entries for one file often come in a row, and comparing with the last one saves the map
        // lookup.
        if (!entries.empty() && entries.back().file >= 0 &&
            kvx::equalsNoCase(names[static_cast<std::size_t>(entries.back().file)], file)) {
            e.file = entries.back().file;
        } else {
            e.file = nameIndex(file);
            if (e.file < 0) {
                names.emplace_back(file);
                e.file = static_cast<int>(names.size()) - 1;
                nameIndexes.emplace(upperName(names.back()), e.file);
            }
        }
    }
    entries.push_back(e);
    return 1;
}

// Flag 1 empties the list and leaves the bytes in the slots alone; other values remove the marks
// from the lines and keep the entries.
void CMarkedLineList::Clear(int flag)
{
    if (flag == 1) {
        names.clear();
        nameIndexes.clear();
        entries.clear();
        iterFile = -1;
        return;
    }
    Edit_Clear_Marker_Kind(m_kind);
}

// With a file it returns that file's next line, sets record to the entry's index and moves cursor
// past it; 0 ends the walk. With a null file it returns no line but notes that entry record shares
// the mark of entry cursor.
int CMarkedLineList::NextForFile(const char* file, int& cursor, int& record)
{
    if (file == nullptr) {
        if (record >= 0 && record < count())
            entries[static_cast<std::size_t>(record)].markIndex = cursor;
        return 0;
    }
    // Cursor 0 starts a walk and looks the name up once. The result lives in the list, so two
    // walks for different files must not be interleaved on one list.
    if (cursor == 0) {
        iterFile = nameIndex(file);
        if (iterFile < 0)
            return 0;
    }
    for (int i = cursor; i < count(); ++i) {
        const Entry& e = entries[static_cast<std::size_t>(i)];
        if (e.file != iterFile || e.line == 0)
            continue;
        record = i;
        cursor = i + 1;
        return e.line;
    }
    cursor = count();
    return 0;
}

EDIT_MARK_ITERATOR CMarkedLineList::iterator()
{
    return [this](const char* file, int& cursor, int& record) {
        return NextForFile(file, cursor, record);
    };
}

// With how 1 the entry takes the given line; with 2 it is set to 0 and line is ignored. Other
// values change nothing.
void CMarkedLineList::SetEntryLine(int line, int index, int how)
{
    if (index < 0 || index >= count())
        return;
    Entry& e = entries[static_cast<std::size_t>(index)];
    if (how == 1)
        e.line = line;
    else if (how == 2)
        e.line = 0;
}

void CMarkedLineList::Goto(int n)
{
    if (n < 1 || n > count())
        return;
    const Entry& e = entries[static_cast<std::size_t>(n - 1)];
    if (e.line == 0)
        return;
    // The slot holds the owner's number, not n. If entries 3 and 7 lie on one line, its byte is 4,
    // and Goto(8) must make 4 current.
    Edit_Set_Current_Mark(m_kind, e.markIndex + 1);
    if (s_jump && e.file >= 0)
        s_jump(names[static_cast<std::size_t>(e.file)], e.line, m_kind);
}

// Entries are zeroed, not erased, because the slots refer to them by index.
void CMarkedLineList::ForgetFile(const std::string& file)
{
    const int f = nameIndex(file);
    if (f < 0)
        return;
    for (Entry& e : entries)
        if (e.file == f)
            e.line = 0;
}

void CMarkedLineList::RemapUnmarked(const std::string& file, const std::vector<int>& table)
{
    const int f = nameIndex(file);
    for (int i = kMaxMarkValue; f >= 0 && i < count(); ++i) {
        Entry& e = entries[static_cast<std::size_t>(i)];
        if (e.file != f || e.line <= 0)
            continue;
        e.line = e.line < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(e.line)]
                                                         : 0;
    }
}

// Returns the line's slot or claims a free one, looking at each slot at most once from
// g_NextMarkerSlot on. Null means the table is full. A newly claimed slot is still zero, so the
// caller must write a mark into it before another is claimed.
std::uint32_t* Edit_Marker_Slot(EDIT_LINE* line)
{
    if (std::uint32_t* slot = slotOf(line))
        return slot;
    int j = g_NextMarkerSlot >= kMarkerSlots ? 0 : g_NextMarkerSlot;
    for (int looked = 0; looked < kMarkerSlots; ++looked, j = (j + 1) % kMarkerSlots) {
        if (g_LineMarkerSlots[j] == 0) {
            g_NextMarkerSlot = j + 1;
            line->state = (line->state & ~kLineSlotMask) | static_cast<std::uint32_t>(j + 1);
            return &g_LineMarkerSlots[j];
        }
    }
    g_NextMarkerSlot = j;
    return nullptr;
}

// A nonzero value claims a slot if needed and replaces the masked byte alone: value 3 with shift
// 16 writes 0x00030000. Zero claims nothing, and the line gives up its slot once no other mark is
// left in it.
std::uint32_t* Edit_Set_Line_Marker(EDIT_LINE* line, std::uint32_t value, std::uint32_t mask,
                                    int shift)
{
    if (value != 0) {
        std::uint32_t* slot = Edit_Marker_Slot(line);
        if (slot != nullptr)
            *slot = (*slot & ~mask) | ((value << shift) & mask);
        return slot;
    }
    std::uint32_t* slot = slotOf(line);
    if (slot == nullptr)
        return nullptr;
    *slot &= ~mask;
    if (*slot == 0)
        line->state &= ~kLineSlotMask;
    return slot;
}

// Kinds 0 to 2 tell whether the line holds the current mark of that kind, not merely a mark; kind
// 3 gives the breakpoint byte. Other kinds combine them, with the current flags in bits 0 to 2 and
// the byte above: breakpoint byte 2 on the current line of the first find pane gives 2 + 16 = 18.
int Edit_Line_Marker(const EDIT_LINE* line, int kind)
{
    const std::uint32_t* slot = slotOf(line);
    if (slot == nullptr)
        return 0;
    const int build = static_cast<int>(*slot & 0xFF);
    const int find1 = static_cast<int>((*slot >> 16) & 0xFF);
    const int find2 = static_cast<int>((*slot >> 24) & 0xFF);
    const int breakByte = static_cast<int>((*slot >> 8) & 0xFF);
    const bool current[3] = {build != 0 && build == g_CurrentMarks[0],
                             find1 != 0 && find1 == g_CurrentMarks[1],
                             find2 != 0 && find2 == g_CurrentMarks[2]};
    if (kind >= 0 && kind <= 2)
        return current[kind] ? 1 : 0;
    if (kind == 3)
        return breakByte;
    return (current[0] ? 1 : 0) | (current[1] ? 2 : 0) | (current[2] ? 4 : 0) | breakByte << 3;
}

void Edit_Reset_Current_Marks()
{
    g_CurrentMarks[0] = g_CurrentMarks[1] = g_CurrentMarks[2] = -1;
}

void Edit_Set_Current_Mark(int kind, int value)
{
    if (kind >= 0 && kind <= 2)
        g_CurrentMarks[kind] = value;
}

void Edit_Clear_Marker_Kind(int kind)
{
    static constexpr std::uint32_t kMasks[4] = {0x000000FFu, 0x00FF0000u, 0xFF000000u,
                                                kBreakMask};
    if (kind < 0 || kind > 3)
        return;
    // Clearing one of these three kinds resets the current marks of all three; clearing
    // breakpoints leaves them.
    if (kind <= 2)
        Edit_Reset_Current_Marks();
    for (std::uint32_t& slot : g_LineMarkerSlots)
        slot &= ~kMasks[kind];
    dropEmptySlotsEverywhere();
}

void Edit_Apply_Marks(const std::string& path, CEditLineList& lines,
                      const EDIT_MARK_ITERATOR& iterator, const EDIT_MARK_NOT_FOUND& notFound,
                      std::uint32_t mask, int shift)
{
    int cursor = 0;
    for (;;) {
        int record = -1;
        const int line = iterator(path.c_str(), cursor, record);
        if (line == 0)
            break;
        // The iterator has already moved its cursor, so skipping a record cannot repeat it.
        if (line < 0)
            continue;
        if (line > lines.size()) {
            if (notFound)
                notFound(record);
            continue;
        }
        if (record + 1 > kMaxMarkValue)
            continue;
        EDIT_LINE* target = lines.at(line - 1);
        const std::uint32_t byte = slotByte(target, mask, shift);
        // The first record on a line owns the mark. A later one is told the owner's index through
        // the null-file call, with a separate variable so that the walk's own cursor is untouched.
        if (byte != 0) {
            int shared = static_cast<int>(byte) - 1;
            iterator(nullptr, shared, record);
            continue;
        }
        Edit_Set_Line_Marker(target, static_cast<std::uint32_t>(record + 1), mask, shift);
    }
}

void Edit_Apply_Marks(CMEditDoc* doc, const EDIT_MARK_ITERATOR& iterator, std::uint32_t mask,
                      int shift)
{
    // Old bytes must go first, or the new records would be taken as sharing marks that are out of
    // date. No handler is passed below, so records past the end of the text keep their lines.
    for (EDIT_LINE* line : doc->lines)
        Edit_Set_Line_Marker(line, 0, mask, shift);
    Edit_Apply_Marks(doc->path(), doc->lines, iterator, {}, mask, shift);
}

void Edit_Apply_Build_Marks(CMEditDoc* doc)
{
    Edit_Apply_Marks(doc, g_BuildMessageMarks.iterator(), 0xFF, 0);
    doc->repaintViews();
}

void Edit_Apply_Find1_Marks(CMEditDoc* doc)
{
    Edit_Apply_Marks(doc, g_FindPane1Marks.iterator(), 0xFF0000u, 16);
    doc->repaintViews();
}

void Edit_Apply_Find2_Marks(CMEditDoc* doc)
{
    Edit_Apply_Marks(doc, g_FindPane2Marks.iterator(), 0xFF000000u, 24);
    doc->repaintViews();
}

void Edit_Apply_Breakpoint_Marks(CMEditDoc* doc)
{
    Edit_Apply_Marks(doc, breakpointIterator(), kBreakMask, kBreakShift);
    doc->repaintViews();
}

void Edit_Store_Breakpoint_Lines(CMEditDoc* doc)
{
    // Cleared first because a breakpoint whose line was deleted has no mark left to report it; the
    // loop then restores those still found.
    Dbg_Clear_File_Break_Lines(doc->path().c_str());
    for (int i = 0; i < doc->lines.size(); ++i) {
        const std::uint32_t b = slotByte(doc->lines.at(i), kBreakMask, kBreakShift);
        if (b != 0)
            Dbg_Move_Break_Line(static_cast<int>(b) - 1, i + 1, 0);
    }
}

// Messages without a file are not stored, so positions in this list can fall behind those in the
// message list.
int Edit_Add_Build_Message(const char* file, int line)
{
    if (file == nullptr || *file == '\0')
        return 1;
    return g_BuildMessageMarks.Add(file, line);
}

int Edit_Add_Find_Result(const char* file, int line)
{
    if (file == nullptr || *file == '\0')
        return 1;
    return findList(g_FindResultPane == 1 ? 1 : 2).Add(file, line);
}

void Edit_Select_Find_List(int pane)
{
    // Pane 1 or 2 empties that list and directs new results to it, while old marks stay on the
    // lines. Other values, used once results are in, replace the marks of the selected pane in all
    // open documents.
    if (pane == 1 || pane == 2) {
        findList(pane).Clear(1);
        g_FindResultPane = pane;
        return;
    }
    CMarkedLineList& list = findList(g_FindResultPane);
    list.Clear(0);
    Edit_For_Each_Document(nullptr, [&list](CMEditDoc* doc) {
        if (&list == &g_FindPane1Marks)
            Edit_Apply_Find1_Marks(doc);
        else
            Edit_Apply_Find2_Marks(doc);
        return 0;
    });
}

// Converts a message number to an entry number by counting messages with a file. If messages 1 and
// 3 have one and 2 has none, message 3 gives 2 and message 2 gives 0.
int Edit_Build_Mark_Of_Message(int n)
{
    if (n < 1 || n > g_MessageList.GetCount() || g_MessageList.GetAt(n - 1).file.empty())
        return 0;
    int mark = 0;
    for (int i = 0; i < n; ++i)
        if (!g_MessageList.GetAt(i).file.empty())
            ++mark;
    return mark;
}

void Edit_Goto_Build_Message(int n)
{
    g_BuildMessageMarks.Goto(n);
}

void Edit_Forget_File_Marks(const std::string& path)
{
    g_BuildMessageMarks.ForgetFile(path);
    g_FindPane1Marks.ForgetFile(path);
    g_FindPane2Marks.ForgetFile(path);
}

void CMEditDoc::ApplyMarks(const std::string& path)
{
    // Existing bytes are not cleared here, so the lines should carry no marks yet. Records beyond
    // the last line are reported through the handlers, which for the lists sets the entry's line
    // to 0.
    Edit_Apply_Marks(path, lines, breakpointIterator(),
                     [](int index) { Dbg_Move_Break_Line(index, 0, 2); }, kBreakMask,
                     kBreakShift);
    for (CMarkedLineList* list : {&g_BuildMessageMarks, &g_FindPane1Marks, &g_FindPane2Marks}) {
        Edit_Apply_Marks(path, lines, list->iterator(),
                         [list](int index) { list->SetEntryLine(0, index, 2); }, list->mask(),
                         list->shift());
    }
}

void CMEditDoc::StoreMarkedLines(const std::string& path)
{
    // Maps a line's stored number to its present position, with 0 for lines that are gone. A line
    // numbered 12 that now stands at index 14 gives table[12] = 15.
    std::vector<int> table(static_cast<std::size_t>(std::max(lineBound, lines.size() + 1)), 0);
    for (int a = 0; a < lines.size(); ++a) {
        const int k = lines.at(a)->number;
        if (k > 0 && k < static_cast<int>(table.size()))
            table[static_cast<std::size_t>(k)] = a + 1;
    }
    // Entries that never got a mark follow through the line numbers; the others through
    // their marks below.
    CMarkedLineList* lists[] = {&g_BuildMessageMarks, &g_FindPane1Marks, &g_FindPane2Marks};
    std::vector<std::vector<int>> unmarked;
    for (CMarkedLineList* list : lists) {
        list->RemapUnmarked(path, table);
        std::vector<int> keep;
        // The remapped lines are set aside because Edit_Forget_File_Marks below zeroes the file's
        // entries, these included.
        for (int i = kMaxMarkValue; i < list->count(); ++i)
            keep.push_back(list->entry(i).line);
        unmarked.push_back(std::move(keep));
    }
    Dbg_Clear_File_Break_Lines(path.c_str());
    Edit_Forget_File_Marks(path);
    for (std::size_t k = 0; k < unmarked.size(); ++k)
        for (std::size_t j = 0; j < unmarked[k].size(); ++j)
            lists[k]->SetEntryLine(unmarked[k][j], kMaxMarkValue + static_cast<int>(j), 1);
    for (int i = 0; i < lines.size(); ++i) {
        const std::uint32_t* slot = slotOf(lines.at(i));
        if (slot == nullptr)
            continue;
        const int line = i + 1;
        if (const std::uint32_t b = (*slot >> 8) & 0xFF)
            Dbg_Move_Break_Line(static_cast<int>(b) - 1, line, 1);
        if (const std::uint32_t b = *slot & 0xFF)
            g_BuildMessageMarks.SetEntryLine(line, static_cast<int>(b) - 1, 1);
        if (const std::uint32_t b = (*slot >> 16) & 0xFF)
            g_FindPane1Marks.SetEntryLine(line, static_cast<int>(b) - 1, 1);
        if (const std::uint32_t b = (*slot >> 24) & 0xFF)
            g_FindPane2Marks.SetEntryLine(line, static_cast<int>(b) - 1, 1);
    }
    if (g_SaveUpdatesProject && isProjectFile())
        Dbg_Remap_Source_Lines(projectFileIndex, table.data(), lineBound);
}

// Takes the marks off a document's lines and frees their slots. The three lists are not touched,
// so line positions that matter have to be stored beforehand.
void CMEditDoc::ReleaseMarks(const std::string& path)
{
    Dbg_Clear_File_Break_Lines(path.c_str());
    for (EDIT_LINE* line : lines) {
        const std::uint32_t b = slotByte(line, kBreakMask, kBreakShift);
        if (b != 0)
            Dbg_Move_Break_Line(static_cast<int>(b) - 1, 0, 3);
        // No line points to the slot any more: free it for the next marks.
        if (std::uint32_t* slot = slotOf(line))
            *slot = 0;
        // Keeps the bookmark and lexer bits; the slot number goes with the rest, as the slot may
        // now be given to another line.
        line->state &= kLineBookmark | kLineLexerBits;
    }
}

namespace kvx {

void setMarkedLineJump(std::function<void(const std::string&, int, int)> jump)
{
    s_jump = std::move(jump);
}

void resetBuildMarks(int empty)
{
    if (empty == 1) {
        g_BuildMessageMarks.Clear(1);
        return;
    }
    // Also resets the current marks, which applying the build marks again would not do.
    Edit_Clear_Marker_Kind(0);
    Edit_For_Each_Document(nullptr, [](CMEditDoc* doc) {
        Edit_Apply_Build_Marks(doc);
        return 0;
    });
}

// Line states are not touched, so no open line should still hold a slot number when this runs, or
// it would share the slot with the next line marked.
void resetLineMarkers()
{
    for (std::uint32_t& slot : g_LineMarkerSlots)
        slot = 0;
    g_NextMarkerSlot = 0;
    Edit_Reset_Current_Marks();
    g_BuildMessageMarks.Clear(1);
    g_FindPane1Marks.Clear(1);
    g_FindPane2Marks.Clear(1);
    g_FindResultPane = 1;
}

}  // namespace kvx

namespace kvx {

void markBreakpointLines(const char* path)
{
    const std::string file = path != nullptr ? path : "";
    // The name is captured by value because the queued call can run after the caller's buffer is
    // gone.
    auto mark = [file] {
        if (file.empty())
            Edit_Clear_Marker_Kind(3);
        Edit_For_Each_Document(file.empty() ? nullptr : file.c_str(), [](CMEditDoc* doc) {
            Edit_Apply_Breakpoint_Marks(doc);
            return 0;
        });
    };
    // Without an application object there is nothing to queue the call on, so the marks are
    // applied at once.
    if (onUiThread() || QCoreApplication::instance() == nullptr) {
        mark();
        return;
    }
    // A worker does not wait for the documents: the marks follow once the user-interface thread
    // comes to them (the table they read holds atomic words).
    QMetaObject::invokeMethod(QCoreApplication::instance(), mark, Qt::QueuedConnection);
}

void storeAllBreakpointLines()
{
    Edit_For_Each_Document(nullptr, [](CMEditDoc* doc) {
        Edit_Store_Breakpoint_Lines(doc);
        return 0;
    });
}

}  // namespace kvx
