// Find and replace: matching, the engine of one request, Mark All, the search histories.
#include "editor/find.h"

#include <vector>

#include "platform/codepage.h"
#include "platform/ini.h"

//                                   section         maximum
SEARCH_HISTORY g_FindHistory("EDIT_FIND", 20);
SEARCH_HISTORY g_ReplaceHistory("EDIT_REPLACE", 20);
SEARCH_HISTORY g_FolderHistory("EDIT_FOLDER", 10);
SEARCH_HISTORY g_TypeHistory("EDIT_TYPE", 10);
SEARCH_HISTORY g_AddFolderHistory("ADD_FOLDER", 10);

int g_FindMatchCase = 0;
int g_FindWholeWord = 0;
int g_FindDown = 1;

namespace {

// The histories are globals that register from their constructors. A static inside the function is
// built on the first call, so the list exists before the first history adds itself, whatever the
// order of initialization.
std::vector<SEARCH_HISTORY*>& registeredHistories()
{
    static std::vector<SEARCH_HISTORY*> all;
    return all;
}

// Folds ASCII letters alone, 'a' (97) to 'A' (65); bytes from 0x80 up pass unchanged, so halves of
// double-byte characters are not altered.
unsigned char fold(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

bool sameText(std::string_view a, std::string_view b, bool matchCase)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y && (matchCase || fold(x) != fold(y)))
            return false;
    }
    return true;
}

// An index past the end counts as no word character, which makes the end of the line a word
// boundary.
bool wordChar(std::string_view t, std::size_t i)
{
    return i < t.size() && kvx::isEditWordChar(static_cast<unsigned char>(t[i]));
}

// Character starts of a line, so that no match begins on a trail byte.
std::vector<std::size_t> starts(std::string_view t)
{
    std::vector<std::size_t> s;
    for (std::size_t i = 0; i < t.size();) {
        s.push_back(i);
        // A lead byte that ends the line has no trail byte and counts as a character of its own.
        i += (kvx::isLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) ? 2 : 1;
    }
    return s;
}

}  // namespace

SEARCH_HISTORY::SEARCH_HISTORY(const char* name, int max) : maximum(max), section(name)
{
    // Only the first ten histories are registered; one beyond that would still collect entries but
    // be neither read from nor written to the settings.
    if (registeredHistories().size() < 10)
        registeredHistories().push_back(this);
}

void SEARCH_HISTORY::Add(const std::string& text)
{
    if (text.empty())
        return;
    // Removing an equal entry first moves a repeated text to the front instead of listing it
    // twice.
    entries.remove(text);
    entries.push_front(text);
    while (static_cast<int>(entries.size()) > maximum)
        entries.pop_back();
}

void Edit_Read_Search_Histories(const std::string& settingsPath)
{
    for (SEARCH_HISTORY* h : registeredHistories()) {
        h->entries.clear();
        for (int i = 1; i <= h->maximum; ++i) {
            const std::string value =
                kvx::iniGetString(settingsPath, h->section, "STR_" + std::to_string(i), "", 260);
            // The first empty value ends the list, which is why writing numbers the keys from 1
            // without gaps.
            if (value.empty())
                break;
            h->entries.push_back(value);
        }
    }
}

void Edit_Write_Search_Histories(const std::string& settingsPath)
{
    for (SEARCH_HISTORY* h : registeredHistories()) {
        std::vector<std::string> lines;
        int i = 0;
        for (const std::string& e : h->entries)
            lines.push_back("STR_" + std::to_string(++i) + "=" + e);
        // The old section goes even when nothing is written after it; otherwise an emptied history
        // would come back at the next read.
        kvx::iniDeleteSection(settingsPath, h->section);
        if (!lines.empty())
            kvx::iniWriteSection(settingsPath, h->section, lines);
    }
}

namespace kvx {

bool findMatchAt(std::string_view line, std::size_t pos, std::string_view text,
                 std::uint32_t flags)
{
    if (text.empty() || pos + text.size() > line.size())
        return false;
    if (!sameText(line.substr(pos, text.size()), text, flags & kFindMatchCase))
        return false;
    // Tests the word boundary after the match only; findInLine tests the one before it. For "cat"
    // in "concat", position 3 passes here, but findInLine has skipped it because "n" and "c" are
    // both word characters.
    return !(flags & kFindWholeWord) || !wordChar(line, pos + text.size());
}

// The from argument bounds just the forward search and limit just the backward one, where a match
// has to end at or before limit.
std::size_t findInLine(std::string_view line, std::string_view text, std::uint32_t flags,
                       std::size_t from, std::size_t limit, bool forward)
{
    const std::vector<std::size_t> s = starts(line);
    const bool whole = flags & kFindWholeWord;
    if (forward) {
        for (std::size_t p : s) {
            if (p < from)
                continue;
            if (whole && p > 0 && wordChar(line, p - 1) && wordChar(line, p))
                continue;   // inside a word
            if (findMatchAt(line, p, text, flags))
                return p;
        }
        return std::string_view::npos;
    }
    // Character starts can only be found from the left, so the backward search walks the finished
    // list from its end.
    for (std::size_t k = s.size(); k-- > 0;) {
        const std::size_t p = s[k];
        if (p + text.size() > limit)
            continue;
        if (whole && p > 0 && wordChar(line, p - 1) && wordChar(line, p))
            continue;
        if (findMatchAt(line, p, text, flags))
            return p;
    }
    return std::string_view::npos;
}

namespace {

// A line of -1 means that nothing was found.
struct Found {
    int line = -1;
    std::size_t pos = 0;
};

// The search from the caret (one match or none).
Found searchFromCaret(EditEngine& en, FindState& st, std::uint32_t flags)
{
    const bool down = flags & kFindDown;
    const std::string& find = st.findText;
    const int n = en.lineCount();
    int i = en.caret.line;
    const std::string& t = en.line(i)->text;
    std::size_t pos;
    if (down) {
        std::size_t from = static_cast<std::size_t>(en.caretByte());
        // A caret inside a word moves on to the word's end: in "foobar baz", byte 3 becomes 6.
        if (flags & kFindWholeWord)
            while (from > 0 && wordChar(t, from - 1) && wordChar(t, from))
                ++from;
        pos = findInLine(t, find, flags, from, t.size(), true);
    } else {
        std::size_t limit = static_cast<std::size_t>(en.caretByte());
        // The match must begin before the selection, though it may overlap it. With the selection
        // at byte 8 and a text of 3 bytes, limit is 10, so the last possible start is 7.
        if (en.hasSelection() && en.anchor.line == en.caret.line) {
            kvx::EditPos s, e;
            en.selectionRange(s, e);
            limit = static_cast<std::size_t>(
                        byteAtColumn(t, s.column, en.tabWidth(), false)) + find.size() - 1;
        }
        pos = findInLine(t, find, flags, 0, limit, false);
    }
    for (int walked = 0; walked <= 2 * n + 1; ++walked) {
        if (pos != std::string_view::npos) {
            // After the wrap, the start line may be searched only up to the place of the first
            // replacement. Going down with startByte 10 and a text of 3 bytes, a match at 7 still
            // counts and one at 8 ends the search. A startByte of -1 sets no such bound.
            const bool beyond = st.wrapped && i == st.startLine && st.startByte >= 0 &&
                                (down ? pos + find.size() > static_cast<std::size_t>(st.startByte)
                                      : pos < static_cast<std::size_t>(st.startByte));
            if (beyond)
                return {};
            return {i, pos};
        }
        i += down ? 1 : -1;
        if (i >= n || i < 0) {
            // The wrapped flag is kept in the state between requests, so a repeated search goes
            // past the end of the document once until a new search clears it.
            if (st.wrapped)
                return {};
            st.wrapped = true;
            i = down ? 0 : n - 1;
        }
        // The start line itself is searched again after the wrap, because its part on the far side
        // of the caret has not been seen yet; the search ends one line further.
        if (st.wrapped && (down ? i > st.startLine : i < st.startLine))
            return {};
        const std::string& line = en.line(i)->text;
        pos = findInLine(line, find, flags, 0, line.size(), down);
    }
    return {};
}

void selectMatch(EditEngine& en, const Found& f, std::size_t length)
{
    const std::string& t = en.line(f.line)->text;
    // Positions are found in bytes but the selection is held in columns, which depend on the tab
    // width. The caret goes to the end of the match, so that a repeated downward search continues
    // behind it.
    en.anchor = {columnAtByte(t, static_cast<int>(f.pos), en.tabWidth()), f.line};
    en.caret = {columnAtByte(t, static_cast<int>(f.pos + length), en.tabWidth()), f.line};
    en.selectionOn = true;
    en.wholeLine = false;
    en.rememberedColumn = en.caret.column;
}

}  // namespace

// Handles one request: a changed text starts a new round, a selection that equals the find text is
// replaced first, then the next match is selected or, for Replace All, replaced until none is
// left. Returns true if a match was selected or something was replaced.
bool runFindRequest(EditEngine& en, FindState& st, std::uint32_t flags, const std::string& find,
                    const std::string& replace,
                    const std::function<void(const std::string&)>& message)
{
    const bool replacing = flags & (kFindReplace | kFindReplaceAll);
    if (replacing && replace != st.replaceText) {
        st.replaceText = replace;
        flags |= kFindNew;
    }
    if (find != st.findText) {
        st.findText = find;
        flags |= kFindNew;
    }
    if (find.empty())
        return false;
    if (flags & kFindNew) {
        // A new round ends at the caret's present line. No byte bound exists there until a
        // replacement on that line sets one.
        st.wrapped = false;
        st.startByte = -1;
        st.startLine = en.caret.line;
    }
    int firstRecord = -1;
    bool replaced = false;
    // Replaces the stretch [pos, pos + find length) of a line by the replacing text.
    auto replaceAt = [&](int lineIndex, std::size_t pos) {
        const std::string& t = en.line(lineIndex)->text;
        // A copy, since t refers to the line's own text, which the deletion below changes, while
        // the undo record needs the old text.
        const std::string matched = t.substr(pos, find.size());
        en.clearSelection();
        en.caret = {columnAtByte(t, static_cast<int>(pos), en.tabWidth()), lineIndex};
        // The first replacement creates the undo record and later ones are added to it, so one
        // request leaves one record. Its index is taken before record() and used to reach it
        // again.
        if (firstRecord < 0) {
            firstRecord = en.doc->undoCurrent;
            en.record(kUndoReplace, replace, matched);
            en.doc->undoRing[static_cast<std::size_t>(firstRecord)].replaced = {matched};
            flags &= ~kFindNew;
            if (lineIndex == st.startLine)
                st.startByte = static_cast<int>(pos);
        } else {
            UNDO_RECORD& r = en.doc->undoRing[static_cast<std::size_t>(firstRecord)];
            r.kind = kUndoReplaceAll;
            // Each further replacement adds a column and line pair, in that order, and one entry
            // in replaced; the two lists must stay in step.
            r.positions.push_back(static_cast<unsigned>(en.caret.column));
            r.positions.push_back(static_cast<unsigned>(lineIndex));
            r.replaced.push_back(matched);
            // A replacement ahead of the bound shifts it by the change in length: 3 bytes replaced
            // by 5 move a startByte of 10 to 12. The sizes are cast to int because the difference
            // can be negative.
            if (lineIndex == st.startLine && st.startByte >= 0 &&
                pos < static_cast<std::size_t>(st.startByte))
                st.startByte += static_cast<int>(replace.size()) - static_cast<int>(find.size());
        }
        en.deleteBlock(matched);
        en.insertBlock(replace);
        replaced = true;
    };
    if (replacing && en.hasSelection() && en.anchor.line == en.caret.line) {
        kvx::EditPos s, e;
        en.selectionRange(s, e);
        const std::string& t = en.line(s.line)->text;
        const std::size_t sb = static_cast<std::size_t>(byteAtColumn(t, s.column, en.tabWidth(), false));
        const std::size_t eb = static_cast<std::size_t>(byteAtColumn(t, e.column, en.tabWidth(), false));
        // A selection that differs from the find text is left alone, so a first Replace merely
        // selects a match and the next one replaces it.
        if (sameText(std::string_view(t).substr(sb, eb - sb), find, flags & kFindMatchCase))
            replaceAt(s.line, sb);
    }
    Found f = searchFromCaret(en, st, flags);
    if (f.line >= 0 && (flags & kFindReplaceAll)) {
        // Each search starts from the caret that the replacement left. The guard ends the loop
        // after ten million rounds, should matches keep appearing.
        for (long guard = 0; f.line >= 0 && guard < 10000000; ++guard) {
            replaceAt(f.line, f.pos);
            f = searchFromCaret(en, st, flags);
        }
        en.clearSelection();
        st.flags = flags;
        return true;
    }
    if (f.line >= 0) {
        selectMatch(en, f, find.size());
        st.flags = flags;
        return true;
    }
    // Also reached when the selection was replaced but no further match exists; the result is then
    // still true.
    if (message)
        message("Finished searching find '" + find + "'");
    st.flags = flags;
    return replaced;
}

// Counts lines, not matches. Bookmarks already set stay, and a line that had one is counted again
// if it matches. An empty text marks nothing, as findMatchAt rejects it.
int markAllLines(EditEngine& en, const std::string& text, std::uint32_t flags)
{
    int marked = 0;
    for (int i = 0; i < en.lineCount(); ++i) {
        EDIT_LINE* l = en.line(i);
        if (findInLine(l->text, text, flags, 0, l->text.size(), true) != std::string_view::npos) {
            l->state |= kLineBookmark;
            ++marked;
        }
    }
    return marked;
}

// A selection within one line takes precedence; a whole-line or multi-line one is passed over for
// the word at the caret, and without a word the result is empty.
std::string initialFindText(EditEngine& en)
{
    if (en.hasSelection() && !en.wholeLine && en.anchor.line == en.caret.line) {
        kvx::EditPos s, e;
        en.selectionRange(s, e);
        const std::string& t = en.line(s.line)->text;
        const int sb = byteAtColumn(t, s.column, en.tabWidth(), false);
        const int eb = byteAtColumn(t, e.column, en.tabWidth(), false);
        return t.substr(static_cast<std::size_t>(sb), static_cast<std::size_t>(eb - sb));
    }
    int s = 0, e = 0;
    std::string word;
    if (en.wordAt(en.caret.line, en.caret.column, s, e, word))
        return word;
    return {};
}

}  // namespace kvx
