// The code-option block writer: rewrites the main source's .Code_Option lines after the
// code-option pass and inserts the missing ones, through the editor's documents; and the
// on-disk document writer that batch mode and tests put behind the same services.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asm/build_directives.h"
#include "codegen/code_options.h"
#include "codegen/source_files.h"
#include "platform/file_io.h"
#include "services/editor_services.h"
#include "services/shell_services.h"

namespace {

struct OptionSets {
    std::uint64_t missing = 0;
    std::uint64_t changed = 0;
    std::uint32_t virtualMissing = 0;
    std::uint32_t virtualChanged = 0;
};

// The option bits covered by the field at n (none when no field starts there).
std::uint64_t fieldBits(int n)
{
    const CODE_OPTION_FIELD& f = g_CodeOptionFields[n];
    if (f.empty()) return 0;
    const int max = Chip_Option_Max_Value(f);
    return Chip_Shift_Option_Value(static_cast<std::uint64_t>(max), n);
}

bool fieldStillSet(int n)
{
    return (fieldBits(n) & g_CodeOptionSetMask) != 0;
}

bool virtualStillSet(int i)
{
    return i < kVirtualOptionSlots && (g_VirtualSetMask & (1u << i)) != 0;
}

bool before(const SRC_POS& a, const SRC_POS& b)
{
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
}

}  // namespace

int Chip_Next_Option_Statement(int maxFile)
{
    int best = -1;
    auto consider = [&best, maxFile](int index) {
        const SRC_POS& p = g_OptionStatementPos[index];
        if (p.file > maxFile) return;
        if (best < 0 || before(p, g_OptionStatementPos[best])) best = index;
    };
    for (int n = 0; n < kOptionFieldSlots; ++n) {
        if (fieldStillSet(n)) consider(n);
    }
    for (int i = 0; i < g_VirtualOptionCount; ++i) {
        if (virtualStillSet(i)) consider(64 + i);
    }
    return best;
}

namespace {

// The file of a position, opened in the editor; null when it cannot be opened.
EDIT_VIEW openFileOf(const SRC_POS& pos)
{
    const std::string& path = kvx::sourceFilePath(pos.file);
    if (path.empty()) return nullptr;
    return static_cast<EDIT_VIEW>(Ide_Open_Asm_View(path));
}

void putLine(EDIT_VIEW view, int line, const std::string& text, int mode)
{
    Edit_Put_Text_At_Line(view, line, text.c_str(), mode);
}

// Replaces the statement line of one set option when it has alternative names or changed.
void rewriteStatement(EDIT_VIEW view, int index, const OptionSets& sets)
{
    const int line = static_cast<int>(g_OptionStatementPos[index].line);
    if (index < 64) {
        const std::uint64_t bits = fieldBits(index);
        g_CodeOptionSetMask &= ~bits;
        if (g_OptionAltNames[index] != kNoOptionList || (bits & sets.changed) != 0) {
            putLine(view, line, Chip_Format_Option_Line(index, Chip_Option_Current_Value(index)),
                    1);
        }
        return;
    }
    const int i = index - 64;
    g_VirtualSetMask &= ~(1u << i);
    if (g_OptionAltNames[index] != kNoOptionList || (sets.virtualChanged & (1u << i)) != 0) {
        putLine(view, line, Chip_Format_Option_Line(index, g_VirtualValues[i]), 1);
    }
}

// Inserts the missing options after line L; each insertion goes before line L + 1, so the
// lines end up in the reverse order of insertion.
void insertMissing(EDIT_VIEW view, int line, OptionSets& sets)
{
    if (sets.missing == 0 && sets.virtualMissing == 0) return;
    const bool noBlock = g_CodeOptionBlockStart.line == 0;
    const int at = line + 1;
    if (noBlock || g_CodeOptionBlockEnd == 0) putLine(view, at, "//}}TARVO_CODE_OPTION", 0);
    for (int n = 0; n < kOptionFieldSlots; ++n) {
        const std::uint64_t bits = fieldBits(n);
        if ((bits & sets.missing) == 0) continue;
        putLine(view, at, Chip_Format_Option_Line(n, Chip_Option_Current_Value(n)), 0);
        sets.missing &= ~bits;
    }
    sets.missing = 0;
    for (int i = 0; i < g_VirtualOptionCount; ++i) {
        if ((sets.virtualMissing & (1u << i)) == 0) continue;
        putLine(view, at, Chip_Format_Option_Line(64 + i, g_VirtualValues[i]), 0);
    }
    sets.virtualMissing = 0;
    if (noBlock) putLine(view, at, "//{{TARVO_CODE_OPTION", 0);
}

}  // namespace

int Chip_Write_Code_Option_Block(std::uint32_t missingLow, std::uint32_t missingHigh,
                                 std::uint32_t changedLow, std::uint32_t changedHigh)
{
    OptionSets sets;
    sets.missing = (static_cast<std::uint64_t>(missingHigh) << 32) | missingLow;
    sets.changed = (static_cast<std::uint64_t>(changedHigh) << 32) | changedLow;
    for (int i = 0; i < g_VirtualOptionCount; ++i) {
        if (virtualStillSet(i)) {
            if (g_VirtualValues[i] != g_VirtualValuesGiven[i]) sets.virtualChanged |= 1u << i;
        } else {
            sets.virtualMissing |= 1u << i;
        }
    }
    // Only bits of a field can be written as a statement; a missing bit outside every field
    // would otherwise give an empty block.
    std::uint64_t fields = 0;
    for (int n = 0; n < kOptionFieldSlots; ++n) fields |= fieldBits(n);
    sets.changed &= g_CodeOptionSetMask;
    sets.missing &= fields & ~(g_RuleFixedBits | g_RuleHiddenBits);
    sets.virtualMissing &= ~(g_RuleFixedVirtual | g_RuleHiddenVirtual);
    if (sets.changed == 0 && sets.missing == 0 && sets.virtualChanged == 0 &&
        sets.virtualMissing == 0) {
        return 0;
    }
    g_BuildFinished = 1;

    if (g_VirtualSetMask == 0 && g_CodeOptionSetMask == 0) {
        const SRC_POS at = g_CodeOptionBlockStart.line != 0 ? g_CodeOptionBlockStart
                                                             : g_ChipStatementPos;
        EDIT_VIEW view = openFileOf(at);
        if (view == nullptr) return 1;
        insertMissing(view, static_cast<int>(at.line), sets);
        kvx::editSaveDocument(view);
        return 1;
    }
    while (g_VirtualSetMask != 0 || g_CodeOptionSetMask != 0) {
        int e = Chip_Next_Option_Statement(0x7FFF);
        if (e < 0) break;   // set bits without a field: nothing left to write
        const int file = g_OptionStatementPos[e].file;
        EDIT_VIEW view = openFileOf(g_OptionStatementPos[e]);
        if (view == nullptr) return 1;
        int line = 0;
        while (e >= 0) {
            line = static_cast<int>(g_OptionStatementPos[e].line);
            rewriteStatement(view, e, sets);
            e = Chip_Next_Option_Statement(file);
        }
        insertMissing(view, line, sets);
        kvx::editSaveDocument(view);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// On-disk documents

namespace {

// A source file held as lines while the block writer edits it. Lines are split where the
// assembler ends them (LF, CR LF or a lone CR), so that line numbers agree with the positions
// the build recorded, and every line keeps its own line end. A new line takes the line end of
// the line it follows (the file's first line end when it is the first line, CR LF in a file
// without any).
struct DiskDocument {
    std::string path;
    std::vector<std::string> lines;
    std::vector<std::string> ends;   // the line end after each line; empty for a last line
    std::string eol = "\r\n";
};

std::map<std::string, std::unique_ptr<DiskDocument>>& documents()
{
    static std::map<std::string, std::unique_ptr<DiskDocument>> docs;
    return docs;
}

DiskDocument* findDocument(EDIT_VIEW view)
{
    for (auto& [path, doc] : documents()) {
        if (doc.get() == view) return doc.get();
    }
    return nullptr;
}

std::unique_ptr<DiskDocument> readDocument(const std::string& path)
{
    const std::optional<std::string> bytes = kvx::readWholeFile(path);
    if (!bytes) return nullptr;
    const std::string& text = *bytes;
    auto doc = std::make_unique<DiskDocument>();
    doc->path = path;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::size_t next = end;
        if (end < text.size()) {
            next = end + 1;
            if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        }
        doc->lines.push_back(text.substr(start, end - start));
        doc->ends.push_back(text.substr(end, next - end));
        start = next;
    }
    for (const std::string& end : doc->ends) {
        if (!end.empty()) {
            doc->eol = end;
            break;
        }
    }
    return doc;
}

CAsmView* openDiskView(const std::string& path)
{
    // Every opening reads the file again, so a document never outlives a later change on disk.
    std::unique_ptr<DiskDocument> doc = readDocument(path);
    if (doc == nullptr) {
        Ide_Message_Box("Can't view the select file !!", MB_ICONQUESTION);
        return nullptr;
    }
    DiskDocument* raw = doc.get();
    documents()[path] = std::move(doc);
    return reinterpret_cast<CAsmView*>(raw);
}

void putDiskLine(EDIT_VIEW view, int line, const char* text, int mode)
{
    DiskDocument* doc = findDocument(view);
    if (doc == nullptr || line < 1 || text == nullptr) return;
    const std::size_t at = static_cast<std::size_t>(line - 1);
    if (mode != 0) {
        if (at < doc->lines.size()) doc->lines[at] = text;
        return;
    }
    // An insertion goes before the line (after the last one for a line past the end), so lines
    // inserted one after another at one place keep their order among the file's own.
    const std::size_t index = std::min(at, doc->lines.size());
    std::string end = doc->eol;
    if (index > 0) {
        std::string& before = doc->ends[index - 1];
        if (before.empty()) {
            // The new line follows a last line without a line end: that line gets one and the
            // new line ends the file the same way.
            before = doc->eol;
            end.clear();
        } else {
            end = before;
        }
    }
    const auto offset = static_cast<std::ptrdiff_t>(index);
    doc->lines.insert(doc->lines.begin() + offset, text);
    doc->ends.insert(doc->ends.begin() + offset, end);
}

bool saveDiskDocument(EDIT_VIEW view)
{
    DiskDocument* doc = findDocument(view);
    if (doc == nullptr) return false;
    std::string text;
    for (std::size_t i = 0; i < doc->lines.size(); ++i) text += doc->lines[i] + doc->ends[i];
    // Written whole beside the file first, so a failed write leaves the old source as it was.
    return kvx::replaceFileBytes(doc->path, text);
}

}  // namespace

namespace kvx {

void installDiskSourceWriter()
{
    IDE_SERVICES services;
    services.openAsmView = openDiskView;
    Ide_Install_Services(services);
    EditServiceHooks hooks;
    hooks.putTextAtLine = putDiskLine;
    hooks.saveDocument = saveDiskDocument;
    installEditServices(hooks);
}

}  // namespace kvx
