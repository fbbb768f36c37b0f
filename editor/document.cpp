// The editor document: load, save, the undo ring's bookkeeping, the change counters and the
// disk-change check.
#include "editor/document.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "codegen/source_files.h"
#include "editor/protected_source.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/shell_services.h"

// Keeps a source file in memory as a list of lines and moves it to and from disk. A document
// enters a shared list when it is constructed, and walks over the open files go through that list.
// Loading runs from OnOpenDocument through readFile, which replaces the lines and restarts the
// undo ring; saving runs from DoFileSave or DoSave through OnSaveDocument. UpdateModified sets the
// modified flag and the title, and undoCurrent against undoSaved decides whether an edit or an
// undo calls it. Whoever stores an undo step fills its texts first and then calls AdvanceUndo.
int g_DiskCheckDepth = 0;

namespace {

std::vector<CMEditDoc*>& openDocuments()
{
    static std::vector<CMEditDoc*> docs;
    return docs;
}

std::string formatPath(const char* format, const std::string& path)
{
    std::string text = format;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, path);
    return text;
}

// Writes the file whole or not at all; the text of the message that says why it could not be
// written, empty when it was.
std::string writeFileAtomically(const std::string& path, const std::string& bytes)
{
    const kvx::ReplaceResult result = kvx::replaceFile(path, bytes);
    if (result == kvx::ReplaceResult::Replaced)
        return {};
    // errno is read before another call can change it, since building the message strings may
    // allocate.
    const int reason = errno;
    if (reason == ENOSPC || reason == EDQUOT)
        return "The file cannot be written: the disk is full. You must free some room or save to "
               "a different disk.";
    if (result == kvx::ReplaceResult::WriteFailed)
        return std::string("The file cannot be written: ") + std::strerror(reason) +
               ". You must save to a different filename.";
    return "The file be opened by other process. You must save to a different filename.";
}

void collectLine(const char* text, std::size_t length, void* context)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(text, length);
}

std::string fileNamePart(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::int64_t Edit_File_Time(const std::string& path)
{
    const std::optional<std::int64_t> time = path.empty() ? std::nullopt : kvx::modifiedTime(path);
    return time ? *time / 1000000 : -1;
}

// The ring gets its full 1024 records at once, so undoCurrent is a valid index from the start and
// records keep their address as steps are added.
CMEditDoc::CMEditDoc() : undoRing(kUndoCapacity)
{
    openDocuments().push_back(this);
}

CMEditDoc::~CMEditDoc()
{
    auto& docs = openDocuments();
    docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
}

void CMEditDoc::addListener(CEditDocListener* l)
{
    m_listeners.push_back(l);
}

void CMEditDoc::removeListener(CEditDocListener* l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

void CMEditDoc::repaintViews()
{
    for (CEditDocListener* l : m_listeners)
        l->documentRepaint();
}

bool CMEditDoc::OnNewDocument()
{
    lines.clear();
    tabWidth = 8;
    lineBound = 0;
    projectFileIndex = -1;
    lines.append();
    return true;
}

// Takes over the file and closes it on success and failure alike. The lines stay untouched until
// the whole text has been read, so a failed load leaves the old text; protectionKey does change on
// the way, and OnOpenDocument puts it back.
bool CMEditDoc::readFile(std::FILE* file, const std::string& path)
{
    protectionKey = 0;
    kvx::ScrKeyBlock keyBlock{};
    bool scrambled = false;
    kvx::ScrHeader header;
    if (kvx::isScrPath(path) && kvx::readScrHeader(file, header)) {
        std::uint32_t key = header.key();
        // A key of 0 is refused further down, and kScrOpenKey opens without a question. A
        // cancelled box or a wrong password sets the key to 0 and so ends in the same refusal.
        if (key != 0 && key != kvx::kScrOpenKey) {
            std::string answer;
            if (Ide_Input_Box("Input your passwords", answer, 0, 0) == 0 ||
                Edit_Password_Hash(answer) != key)
                key = 0;
        }
        if (key == 0) {
            std::fclose(file);
            Ide_Message_Box(formatPath("Can't open the security file '%s'", path),
                            MB_ICONQUESTION);
            return false;
        }
        keyBlock = kvx::scrKeyBlock(header, key);
        scrambled = true;
        protectionKey = key;
    }
    std::vector<std::string> text;
    // The key block is applied from kScrHeaderSize on, the same offset that OnSaveDocument passes
    // to scrambleBytes; the two must agree or the text would not come back.
    const bool complete = Edit_Split_Lines(file, scrambled ? keyBlock.data() : nullptr,
                                           kvx::kScrHeaderSize, collectLine, &text);
    std::fclose(file);
    if (!complete) {
        Ide_Message_Box(formatPath("Can't open the file %s", path), MB_ICONQUESTION);
        return false;
    }
    fileTime = Edit_File_Time(path);
    tabWidth = 8;
    if (!lines.empty()) {
        ReleaseMarks(path);
        if (!m_listeners.empty())
            m_listeners.front()->documentNotify(-11);
        else
            UpdateModified(7);
    } else {
        UpdateModified(5);
    }
    // Stored steps hold lines and columns of the old text, so the ring starts over empty, with the
    // saved point at its start.
    undoOldest = undoNewest = undoCurrent = undoSaved = 0;
    int reuse = 0;
    for (std::string& t : text) {
        if (reuse < lines.size())
            lines.at(reuse)->text = std::move(t);
        else
            lines.append(std::move(t));
        ++reuse;
    }
    lines.removeFrom(reuse);
    if (lines.empty())
        lines.append();
    std::uint32_t state = 0;
    for (EDIT_LINE* line : lines) {
        line->state = state;
        line->width = Edit_Line_Width_And_State(line->text, state, tabWidth);
    }
    return true;
}

bool CMEditDoc::OnOpenDocument(const std::string& path)
{
    const std::string full = kvx::resolvePath(path);
    // Only a regular file opens: a folder or a FIFO gets the open message at once.
    std::FILE* file = kvx::openRegularFile(full);
    if (file == nullptr) {
        Ide_Message_Box(formatPath("Can't open the file %s", path), MB_ICONQUESTION);
        return false;
    }
    const std::uint32_t oldKey = protectionKey;
    const bool reload = !lines.empty();
    if (!readFile(file, path)) {
        protectionKey = oldKey;
        return false;
    }
    if (m_path.empty())
        m_path = path;
    projectFileIndex = Gen_Source_File_Index(path);
    Renumber();
    ApplyMarks(path);
    if (reload) {
        for (CEditDocListener* l : m_listeners)
            l->documentReloaded();
    }
    UpdateModified(0);
    return true;
}

std::string CMEditDoc::fileBytes() const
{
    std::size_t total = 0;
    for (const EDIT_LINE* line : lines)
        total += line->text.size() + 2;
    std::string bytes;
    bytes.reserve(total);
    for (int i = 0; i < lines.size(); ++i) {
        const EDIT_LINE* line = lines.at(i);
        bytes += line->text;
        // The last line gets no break unless it is empty: lines A and B give A CR LF B, while a
        // lone empty line gives CR LF.
        if (i + 1 < lines.size() || line->text.empty())
            bytes += "\r\n";
    }
    return bytes;
}

bool CMEditDoc::askNewPassword()
{
    for (;;) {
        std::string first;
        if (Ide_Input_Box("Input new passwords", first, 0, 0) == 0)
            return false;
        std::string second;
        if (Ide_Input_Box("Input again", second, 0, 0) == 0)
            return false;
        if (kvx::equalsNoCase(first, second)) {
            protectionKey = Edit_Password_Hash(first);
            return true;
        }
        Ide_Message_Box("The passwords is not equal", MB_ICONWARNING);
    }
}

bool CMEditDoc::OnSaveDocument(const std::string& path)
{
    std::string bytes = fileBytes();
    if (kvx::isScrPath(path)) {
        if (protectionKey == 0 && !askNewPassword()) {
            // Without a password the text would lie open under a protected file's name: say so
            // and let the user keep the file as it is.
            const std::string question =
                path + "\n\nNo password was given. Save the file as plain text ?";
            if (Ide_Message_Box(question, MB_YESNO | MB_ICONWARNING) != IDYES)
                return false;
        }
        if (protectionKey != 0) {
            const std::uint32_t seed = scrSeedOverride != 0
                                           ? scrSeedOverride
                                           : static_cast<std::uint32_t>(std::time(nullptr));
            kvx::ScrHeader header;
            std::string out = kvx::makeScrHeader(protectionKey, seed, &header);
            // makeScrHeader fills header and the key block is made from it, so this order is
            // fixed. The text is scrambled before the header goes in front, which leaves the
            // header as it was made.
            const kvx::ScrKeyBlock block = kvx::scrKeyBlock(header, protectionKey);
            kvx::scrambleBytes(block.data(), kvx::kScrHeaderSize,
                               reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
            bytes = out + bytes;
        }
    } else {
        protectionKey = 0;
    }
    if (const std::string why = writeFileAtomically(kvx::resolvePath(path), bytes); !why.empty()) {
        Ide_Message_Box(path + "\n\n" + why, MB_ICONWARNING);
        return false;
    }
    // The index has to be fresh before UpdateModified, which picks its counting by whether the
    // file belongs to the project.
    if (g_SaveUpdatesProject)
        projectFileIndex = Gen_Source_File_Index(path);
    UpdateModified(projectFileIndex == -1 ? 4 : 3);
    // m_path still holds the old name here, because DoSave changes it after this returns; that is
    // how a save under a new name is noticed and the old name's marks are released.
    if (!kvx::equalsNoCase(path, m_path)) {
        ReleaseMarks(m_path);
        ApplyMarks(path);
        repaintViews();
    } else {
        StoreMarkedLines(path);
    }
    // Makes the present step the saved point: the next edit or undo from here sets the modified
    // flag.
    undoSaved = undoCurrent;
    Renumber();
    fileTime = Edit_File_Time(kvx::resolvePath(path));
    return true;
}

bool CMEditDoc::DoSave(const std::string& path)
{
    std::string target = path;
    if (target.empty() && Ide_Prompt_File_Name(162, target, 0) == 0)
        return false;
    if (!OnSaveDocument(target))
        return false;
    m_path = target;
    UpdateModified(0);
    return true;
}

bool CMEditDoc::DoFileSave()
{
    std::string candidate = m_path;
    // Round 0 explains and can be cancelled; later rounds answer a newly chosen name that is
    // read-only too. An empty, new or writable name leaves the loop through DoSave, which asks for
    // a name itself when it gets none.
    for (int round = 0;; ++round) {
        const std::string full = kvx::resolvePath(candidate);
        if (candidate.empty() || !kvx::pathExists(full) || kvx::isWritable(full))
            return DoSave(candidate);
        if (round == 0) {
            const std::string text = candidate +
                "\n\nThe file is read-only. You must save to a different filename.";
            if (Ide_Message_Box(text, MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL)
                return false;
        } else {
            Ide_Message_Box(candidate + "\nThe file exists and is read-only.\nPlease use a "
                                        "different name.",
                            MB_ICONWARNING);
        }
        if (Ide_Prompt_File_Name(162, candidate, 0) == 0)
            return false;
    }
}

void CMEditDoc::SetTitle(const std::string& title)
{
    defaultTitle = title;
    UpdateModified(0);
}

void CMEditDoc::OnCloseDocument()
{
    ReleaseMarks(m_path);
    UpdateModified(6);
}

void CMEditDoc::Renumber()
{
    int n = 0;
    for (EDIT_LINE* line : lines)
        line->number = ++n;
    lineBound = n + 1;
}

// Kind 0 refreshes just the title. 1 is an edit away from the saved point, 2 the way back by undo
// or redo, 3 and 4 a save inside and outside the project, 5 a first load, 6 closing and 7 a
// reload. In a project file the first edit adds 2 to g_ProjectChangeCount and undoing it takes
// back 1, so the pair leaves the count 1 higher, while an edit followed by a save leaves it 2
// higher.
void CMEditDoc::UpdateModified(int kind)
{
    const bool project = isProjectFile();
    switch (kind) {
    case 1:
        g_ProjectChangeCount += project ? 2 : 1;
        m_modified = true;
        break;
    case 2:
        if (project)
            --g_ProjectChangeCount;
        m_modified = false;
        Renumber();
        break;
    case 3:
    case 7:
        if (project)
            g_ProjectOutOfDate = 1;
        if (m_modified) {
            m_modified = false;
        } else if (project) {
            ++g_ProjectChangeCount;
            ++g_SavedChangeCount;
        }
        break;
    case 4:
        if (m_modified && project)
            --g_ProjectChangeCount;
        m_modified = false;
        break;
    case 5:
        m_modified = false;
        break;
    case 6:
        if (m_modified && project)
            --g_ProjectChangeCount;
        return;
    default:
        break;
    }
    m_title = m_path.empty() ? defaultTitle : fileNamePart(m_path);
    if (m_modified)
        m_title += " *";
    for (CEditDocListener* l : m_listeners)
        l->documentTitle();
}

void CMEditDoc::AdvanceUndo(int kind, int caretColumn, int caretLine)
{
    if (g_ProjectOutOfDate == 0 && isProjectFile())
        g_ProjectOutOfDate = 1;
    UNDO_RECORD& r = undoRing[static_cast<std::size_t>(undoCurrent)];
    r.kind = kind;
    r.caretColumn = caretColumn;
    r.caretLine = caretLine;
    if (kind != kUndoMove && kind != kUndoReplaceAll)
        r.positions.clear();
    if (kind != kUndoReplaceAll)
        r.replaced.clear();
    // Tested before undoCurrent moves, since the question is whether this edit leaves the saved
    // point.
    if (undoCurrent == undoSaved)
        UpdateModified(1);
    undoCurrent = (undoCurrent + 1) % undoCapacity;
    // With the saved point at 5 and an undo back to 4, a new edit fills record 4 and arrives at 5
    // with a different text. The saved text can no longer be reached, so -1 makes the comparison
    // fail until the next save.
    if (undoCurrent == undoSaved)
        undoSaved = -1;
    undoNewest = undoCurrent;
    // A full ring gives up its oldest step: with undoOldest 0 and undoCurrent going from 1023 to
    // 0, undoOldest becomes 1. At most 1023 steps are kept, since equal indexes mean an empty
    // ring.
    if (undoOldest == undoNewest)
        undoOldest = (undoOldest + 1) % undoCapacity;
}

int Edit_For_Each_Document(const char* path, const std::function<int(CMEditDoc*)>& fn)
{
    // A copy is walked, so documents opened by fn do not disturb the loop. fn must not destroy a
    // document that is still to come, as the copy would keep its pointer.
    const std::vector<CMEditDoc*> docs = openDocuments();
    for (CMEditDoc* doc : docs) {
        if (path == nullptr || *path == '\0') {
            fn(doc);
            continue;
        }
        if (kvx::equalsNoCase(doc->path(), path))
            return fn(doc);
    }
    return 0;
}

void Edit_Save_All_Modified()
{
    Edit_For_Each_Document(nullptr, [](CMEditDoc* doc) {
        if (doc->isModified())
            doc->DoSave(doc->path());
        return 0;
    });
}

void Edit_Refresh_Project_Indexes()
{
    Edit_For_Each_Document(nullptr, [](CMEditDoc* doc) {
        doc->projectFileIndex = Gen_Source_File_Index(doc->path());
        return 0;
    });
}

namespace {

void checkOneDocument(CMEditDoc* doc)
{
    const std::string full = kvx::resolvePath(doc->path());
    const std::int64_t time = Edit_File_Time(full);
    if (doc->path().empty() || time == -1 || time == doc->fileTime)
        return;
    if (doc->isModified()) {
        // A refused reload is remembered by its file time, so the question returns once the file
        // changes again.
        if (time == doc->declinedTime)
            return;
        const std::string question =
            doc->path() + "\n\nThis file has been modified outside of the source editor,\nDo you "
                          "want to reload it and lose the changes made\nin the source editor ?";
        if (Ide_Message_Box(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            doc->declinedTime = time;
            return;
        }
    } else {
        Ide_Message_Box(doc->path() + "\n\nThis file has been modified outside of the source "
                                      "editor, Now will be reload.",
                        MB_ICONINFORMATION);
    }
    doc->OnOpenDocument(doc->path());
}

}  // namespace

// If this is entered again while a message box is open, the inner call just raises the depth and
// returns. The outer one then finds 2, sets the depth back to 1 and walks once more; several inner
// calls still cost one extra walk.
void Edit_Check_Disk_Changes()
{
    if (g_DiskCheckDepth++ != 0)
        return;
    for (;;) {
        Edit_For_Each_Document(nullptr, [](CMEditDoc* doc) {
            checkOneDocument(doc);
            return 0;
        });
        const int depth = g_DiskCheckDepth--;
        if (depth <= 1)
            break;
        g_DiskCheckDepth = 1;
    }
}

namespace kvx {

void resetEditorDocuments()
{
    g_ProjectChangeCount = 1;
    g_SavedChangeCount = 0;
    g_ProjectOutOfDate = 1;
    g_SaveUpdatesProject = 1;
    g_DiskCheckDepth = 0;
}

}  // namespace kvx
