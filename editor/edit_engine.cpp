// Editing without widgets: columns and bytes, primitives, typing, deletion, undo and redo.
#include "editor/edit_engine.h"

#include <algorithm>

#include "asm/lexer.h"
#include "platform/codepage.h"

// Carries out editing commands on a CMEditDoc without a widget. The caret and the selection are
// kept in columns and the text in bytes, and byteAtColumn and columnAtByte convert between them.
// Commands such as typeChar, backspace and paste store an undo record and change the text through
// a few primitives; undo and redo replay the records through the same primitives. A primitive
// works at the caret, so the caret must be set first, and those that remove text within a line
// leave it in scratch for the record. After a text change relex refreshes widths and lexer states,
// and edited reports it.
int g_OverwriteMode = 0;

namespace kvx {

namespace {

// Bytes and columns of the character at i.
int charBytes(std::string_view t, std::size_t i)
{
    // A lead byte at the very end of the line has no trail byte and counts as one, so a walk by
    // characters does not run past the text.
    return (isLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) ? 2 : 1;
}

int charColumns(std::string_view t, std::size_t i, int column, int tabWidth)
{
    // A tab reaches to the next multiple of tabWidth: with width 8 it takes 3 columns at column 5
    // and 8 at column 8.
    if (t[i] == '\t')
        return (column / tabWidth + 1) * tabWidth - column;
    return isLeadByte(static_cast<unsigned char>(t[i])) ? 2 : 1;
}

// Run classes of word movement: 0 blank, 1 word, 2 double-byte, 3 punctuation.
int runClass(std::string_view t, std::size_t i)
{
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || c == '\t')
        return 0;
    if (isLeadByte(c))
        return 2;
    return isEditWordChar(c) ? 1 : 3;
}

// Byte offsets of the character starts of a line, the line's end last.
std::vector<int> charStarts(std::string_view t)
{
    std::vector<int> starts;
    for (std::size_t i = 0; i < t.size(); i += static_cast<std::size_t>(charBytes(t, i)))
        starts.push_back(static_cast<int>(i));
    starts.push_back(static_cast<int>(t.size()));
    return starts;
}

// The pieces of a block text between its CR LF or CR breaks.
std::vector<std::string_view> pieces(std::string_view text)
{
    // A text with n breaks gives n + 1 pieces, so an empty text is one empty piece and a text that
    // ends in a break has an empty last piece. A line feed without a CR before it stays part of
    // its piece. The pieces are views, so the text must outlive them.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            continue;
        out.push_back(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

// The text that replacement k of a replace-all record removed.
const std::string& replacedText(const UNDO_RECORD& r, std::size_t k)
{
    return k < r.replaced.size() ? r.replaced[k] : r.text2;
}

}  // namespace

bool isEditWordChar(unsigned char c)
{
    return (g_CharClass[c] & (kCharDigit | kCharLetter | kCharStatementStart | kCharQuote)) != 0 &&
           !isLeadByte(c);
}

// A column inside a wide character snaps to its start, or to its end with endAligned: in a line
// that begins with a tab of width 8, column 3 gives byte 0 or byte 1. A column past the text gives
// the text's length.
int byteAtColumn(std::string_view text, int column, int tabWidth, bool endAligned)
{
    int col = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (col >= column)
            return static_cast<int>(i);
        const int w = charColumns(text, i, col, tabWidth);
        const int n = charBytes(text, i);
        if (col + w > column)
            return static_cast<int>(endAligned ? i + static_cast<std::size_t>(n) : i);
        col += w;
        i += static_cast<std::size_t>(n);
    }
    return static_cast<int>(text.size());
}

int columnAtByte(std::string_view text, int byte, int tabWidth)
{
    int col = 0;
    for (std::size_t i = 0; i < text.size() && static_cast<int>(i) < byte;) {
        col += charColumns(text, i, col, tabWidth);
        i += static_cast<std::size_t>(charBytes(text, i));
    }
    return col;
}

EditEngine::EditEngine(CMEditDoc* d) : doc(d) {}

EDIT_LINE* EditEngine::caretLine()
{
    // One line at most is added, so the caret must not stand further down than that.
    if (caret.line >= lineCount())
        doc->lines.append();   // a caret one past the last line
    return line(caret.line);
}

int EditEngine::caretByte() const
{
    if (caret.line >= lineCount())
        return 0;
    return byteAtColumn(line(caret.line)->text, caret.column, tabWidth(), false);
}

// Converts against the text of caret.line as it is now, so the line number and the new text must
// both be in place first.
void EditEngine::setCaretByte(int byte)
{
    caret.column = columnAtByte(line(caret.line)->text, byte, tabWidth());
}

void EditEngine::selectionRange(EditPos& start, EditPos& endPos) const
{
    start = std::min(anchor, caret);
    endPos = std::max(anchor, caret);
    if (wholeLine) {
        start.column = 0;
        endPos = {0, endPos.line + 1};
    }
}

bool EditEngine::hasSelection() const
{
    return selectionOn && (wholeLine || !(anchor == caret));
}

// Leaves width and lexer state as they were, so a relex has to follow.
void EditEngine::setLineText(EDIT_LINE* l, std::string text)
{
    l->text = std::move(text);
}

void EditEngine::relex(int from, int count)
{
    const int tab = tabWidth();
    std::uint32_t carried = 0;
    if (from > 0) {
        const EDIT_LINE* prev = line(from - 1);
        carried = prev->state & kLineLexerBits;
        Edit_Line_Width_And_State(prev->text, carried, tab);
    }
    for (int i = from; i < lineCount(); ++i) {
        EDIT_LINE* l = line(i);
        if (i >= from + count && (l->state & kLineLexerBits) == carried)
            break;
        l->state = (l->state & ~kLineLexerBits) | carried;
        l->width = Edit_Line_Width_And_State(l->text, carried, tab);
        carried &= kLineLexerBits;
    }
}

void EditEngine::edited(int firstLine, bool linesChanged)
{
    if (onEdited)
        onEdited(firstLine, linesChanged);
    rememberedColumn = caret.column;
}

// AdvanceUndo completes the record at undoCurrent, so the texts go in before it. A negative line
// in at means the caret, which must then stand where undo has to start.
void EditEngine::record(int kind, std::string text1, std::string text2, EditPos at)
{
    UNDO_RECORD& r = doc->undoRing[static_cast<std::size_t>(doc->undoCurrent)];
    r.text1 = std::move(text1);
    r.text2 = std::move(text2);
    const EditPos p = at.line < 0 ? caret : at;
    doc->AdvanceUndo(kind, p.column, p.line);
}

// overwrite is the number of bytes to remove behind the new text, -1 meaning one whole character.
// ABC with the caret at byte 1, X typed and -1 goes through AXBC to AXC; scratch holds B and the
// caret ends at byte 2.
void EditEngine::insertText(std::string_view text, int overwrite)
{
    EDIT_LINE* l = caretLine();
    const int b = caretByte();
    std::string s = l->text;
    s.insert(static_cast<std::size_t>(b), text);
    const std::size_t after = static_cast<std::size_t>(b) + text.size();
    scratch.clear();
    if (overwrite == -1)
        overwrite = after < s.size() ? charBytes(s, after) : 0;
    if (overwrite > 0 && after < s.size()) {
        const std::size_t n = std::min(static_cast<std::size_t>(overwrite), s.size() - after);
        scratch = s.substr(after, n);
        s.erase(after, n);
    }
    setLineText(l, std::move(s));
    relex(caret.line, 1);
    setCaretByte(static_cast<int>(after));
    edited(caret.line, false);
}

// A byteCount of 0 stands for the one character at the caret, and a count past the end of the line
// is cut short. The caret stays; the replacement serves undo, which puts overwritten text back in
// one step.
void EditEngine::deleteAt(int byteCount, std::string_view replacement)
{
    EDIT_LINE* l = caretLine();
    const int b = caretByte();
    std::string s = l->text;
    if (byteCount == 0)
        byteCount = static_cast<std::size_t>(b) < s.size() ? charBytes(s, static_cast<std::size_t>(b)) : 0;
    const std::size_t n = std::min(static_cast<std::size_t>(byteCount), s.size() - static_cast<std::size_t>(b));
    scratch = s.substr(static_cast<std::size_t>(b), n);
    s.replace(static_cast<std::size_t>(b), n, replacement);
    setLineText(l, std::move(s));
    relex(caret.line, 1);
    edited(caret.line, false);
}

void EditEngine::insertBlock(std::string_view text)
{
    const std::vector<std::string_view> parts = pieces(text);
    if (parts.size() == 1) {
        insertText(text, 0);
        return;
    }
    EDIT_LINE* l = caretLine();
    const int first = caret.line;
    const int k = static_cast<int>(parts.size()) - 1;
    const std::size_t b = static_cast<std::size_t>(caretByte());
    // With text before the caret, the old line object keeps the head; at the start of the line it
    // moves down with its whole text instead, so whatever else the object carries stays with that
    // text. abcd with the caret at byte 2 and X CR LF Y become abX and Ycd.
    if (b > 0) {
        const std::string tail = l->text.substr(b);
        setLineText(l, l->text.substr(0, b) + std::string(parts[0]));
        for (int i = 1; i < k; ++i)
            doc->lines.insert(first + i, std::string(parts[static_cast<std::size_t>(i)]));
        doc->lines.insert(first + k, std::string(parts.back()) + tail);
    } else {
        for (int i = 0; i < k; ++i)
            doc->lines.insert(first + i, std::string(parts[static_cast<std::size_t>(i)]));
        EDIT_LINE* kept = line(first + k);
        setLineText(kept, std::string(parts.back()) + kept->text);
    }
    relex(first, k + 1);
    caret.line = first + k;
    setCaretByte(static_cast<int>(parts.back().size()));
    edited(first, true);
}

// Uses the text for its shape alone: the number of breaks and the length of the last piece say
// what to remove from the caret on. Given abX and Ycd, the caret at byte 2 and X CR LF Y, one line
// goes, one byte is cut from Ycd and the head ab is put in front, giving abcd, the reverse of
// insertBlock.
void EditEngine::deleteBlock(std::string_view text)
{
    const std::vector<std::string_view> parts = pieces(text);
    if (parts.size() == 1) {
        deleteAt(static_cast<int>(text.size()));
        removedLines = 0;
        removedBytes = static_cast<int>(text.size());
        return;
    }
    const int k = static_cast<int>(parts.size()) - 1;
    const int first = caret.line;
    const std::size_t b = static_cast<std::size_t>(caretByte());
    const std::string head = line(first)->text.substr(0, b);
    // A block that ends with the break of the last line needs a line after it to survive.
    while (lineCount() <= first + k)
        doc->lines.append();
    for (int i = 0; i < k; ++i)
        doc->lines.remove(first);
    EDIT_LINE* survivor = line(first);
    const std::size_t cutFromEnd = std::min(parts.back().size(), survivor->text.size());
    setLineText(survivor, head + survivor->text.substr(cutFromEnd));
    removedLines = k;
    // A byte kept from the surviving line moves to its old offset minus removedBytes: the c of Ycd
    // goes from 1 to 1 - (1 - 2) = 2.
    removedBytes = static_cast<int>(cutFromEnd) - static_cast<int>(head.size());
    if (doc->lines.empty())
        doc->lines.append();
    relex(first, 1);
    caret.line = first;
    setCaretByte(static_cast<int>(b));
    edited(first, true);
}

bool EditEngine::selectionText(bool cut)
{
    if (!hasSelection())
        return false;
    EditPos s, e;
    selectionRange(s, e);
    const int tab = tabWidth();
    // Whole lines up to the end have no line to end on. A cut appends an empty one, which becomes
    // the survivor in deleteBlock; a copy sets column -1, so the text ends with a break and
    // nothing after it. Lines A and B give A CR LF B CR LF both ways.
    if (e.line >= lineCount()) {
        if (cut)
            doc->lines.append();
        else
            e = {-1, lineCount()};   // the last line with its break
    }
    const std::string& first = line(s.line)->text;
    const std::size_t sb = static_cast<std::size_t>(byteAtColumn(first, s.column, tab, false));
    std::string text;
    if (s.line == e.line) {
        const std::size_t eb = static_cast<std::size_t>(byteAtColumn(first, e.column, tab, false));
        text = first.substr(sb, eb - sb);
    } else {
        text = first.substr(sb);
        for (int i = s.line + 1; i < e.line; ++i)
            text += "\r\n" + line(i)->text;
        text += "\r\n";
        if (e.column >= 0 && e.line < lineCount()) {
            const std::string& last = line(e.line)->text;
            text += last.substr(0, static_cast<std::size_t>(byteAtColumn(last, e.column, tab, false)));
        }
    }
    scratch = text;
    if (cut) {
        caret = s;
        clearSelection();
        deleteBlock(text);
        scratch = text;
    }
    return true;
}

void EditEngine::splitLine()
{
    EDIT_LINE* l = caretLine();
    const std::size_t b = static_cast<std::size_t>(caretByte());
    const int at = caret.line;
    // At the start of a line an empty line goes in above, so the line object moves down with its
    // text; joinLine makes the matching choice and keeps the lower object.
    if (b > 0) {
        doc->lines.insert(at + 1, l->text.substr(b));
        setLineText(l, l->text.substr(0, b));
    } else {
        doc->lines.insert(at);
    }
    relex(at, 2);
    caret = {0, at + 1};
    edited(at, true);
}

void EditEngine::joinLine()
{
    const int at = caret.line;
    if (at + 1 >= lineCount())
        return;
    EDIT_LINE* l = line(at);
    EDIT_LINE* next = line(at + 1);
    if (caret.column > 0) {
        setLineText(l, l->text + next->text);
        doc->lines.remove(at + 1);
    } else {
        setLineText(next, l->text + next->text);
        doc->lines.remove(at);
    }
    relex(at, 1);
    edited(at, true);
}

bool EditEngine::typeChar(std::string_view ch, bool shift)
{
    if (!editable || ch.empty())
        return false;
    const auto c = static_cast<unsigned char>(ch[0]);
    int kind = kUndoType;
    if (ch.size() == 2) {
        kind = kUndoDoubleByte;
    } else if (c == ' ') {
        kind = kUndoSpaces;
    } else if (c == '\t') {
        // Shift with Tab just moves the caret to the tab stop before it: with width 8, column 10
        // goes to 8 and column 8 to 0. No undo step is stored.
        if (shift) {
            clearSelection();
            caret.column = caret.column > 0 ? (caret.column - 1) / tabWidth() * tabWidth() : 0;
            rememberedColumn = caret.column;
            edited(caret.line, false);
            return true;
        }
        kind = kUndoTabs;
    } else if (c == '\r') {
        // In overwrite mode Enter goes down to the first non-blank column, or to column 0 if the
        // caret is in that column already. On the last line it splits at the line's end instead,
        // which adds a line.
        if (g_OverwriteMode && caret.line + 1 < lineCount()) {
            clearSelection();
            const int target = firstNonBlankColumn(caret.line + 1);
            caret = {target == caret.column ? 0 : target, caret.line + 1};
            edited(caret.line, false);
            return true;
        }
        if (g_OverwriteMode)
            caret.column = line(caret.line)->width;
        kind = kUndoSplit;
    } else if (c < 0x20) {
        return false;
    } else if (isEditWordChar(c)) {
        kind = kUndoWord;
    }
    if (hasSelection()) {
        selectionText(true);
        const std::string cutText = scratch;
        record(kUndoReplace, std::string(c == '\r' ? "\r\n" : ch), cutText);
        if (c == '\r')
            splitLine();
        else
            insertBlock(ch);
        return true;
    }
    if (kind == kUndoSplit) {
        record(kUndoSplit, {});
        splitLine();
        return true;
    }
    // The merge test counts one column for each byte typed, which does not hold for a tab, so tabs
    // get a step of their own.
    const bool mayMerge = kind != kUndoTabs;
    const int prevIndex = (doc->undoCurrent + kUndoCapacity - 1) % kUndoCapacity;
    UNDO_RECORD& prev = doc->undoRing[static_cast<std::size_t>(prevIndex)];
    // A step stored before the saved point never takes more typing: the document must become
    // modified again.
    const bool merge = mayMerge && doc->undoCurrent != doc->undoOldest &&
                       doc->undoCurrent != doc->undoSaved && prev.kind == kind &&
                       prev.caretLine == caret.line &&
                       prev.caretColumn + static_cast<int>(prev.text1.size()) == caret.column;
    UNDO_RECORD* used = &prev;
    if (merge) {
        prev.text1 += ch;
    } else {
        record(kind, std::string(ch));
        used = &doc->undoRing[static_cast<std::size_t>(
            (doc->undoCurrent + kUndoCapacity - 1) % kUndoCapacity)];
    }
    const EDIT_LINE* l = caretLine();
    const bool atEnd = caretByte() >= static_cast<int>(l->text.size());
    insertText(ch, g_OverwriteMode && !atEnd ? -1 : 0);
    // Overwritten characters gather in step with the typed ones: xy typed over AB leaves text1 xy
    // and text2 AB, and undo swaps them back.
    used->text2 += scratch;
    return true;
}

void EditEngine::backspace(bool ctrl)
{
    if (!editable)
        return;
    if (hasSelection()) {
        cut();
        return;
    }
    if (caret.column > 0) {
        const std::string& t = caretLine()->text;
        const int b = caretByte();
        const std::vector<int> starts = charStarts(t);
        int from = 0;
        for (int s : starts)
            if (s < b)
                from = s;
        if (ctrl) {
            std::size_t i = static_cast<std::size_t>(b);
            while (i > 0 && runClass(t, i - 1) == 0)
                --i;
            if (i > 0) {
                const int cls = runClass(t, i - 1);
                while (i > 0 && runClass(t, i - 1) == cls)
                    --i;
            }
            from = static_cast<int>(i);
        }
        // deleteAt removes forwards, so the caret moves to the start of the range first; the
        // record follows because it takes its text from scratch.
        setCaretByte(from);
        deleteAt(b - from);
        record(kUndoDelete, scratch);
        return;
    }
    if (caret.line == 0)
        return;
    caret = {line(caret.line - 1)->width, caret.line - 1};
    record(kUndoJoin, {});
    joinLine();
}

void EditEngine::deleteKey(bool ctrl)
{
    if (!editable)
        return;
    if (hasSelection()) {
        cut();
        return;
    }
    const std::string& t = caretLine()->text;
    const int b = caretByte();
    if (b < static_cast<int>(t.size())) {
        // Stays 0 without Ctrl, which deleteAt takes as one character. With Ctrl the run and the
        // blanks after it go together.
        int n = 0;
        if (ctrl) {
            std::size_t i = static_cast<std::size_t>(b);
            const int cls = runClass(t, i);
            while (i < t.size() && runClass(t, i) == cls && cls != 0)
                ++i;
            while (i < t.size() && runClass(t, i) == 0)
                ++i;
            n = static_cast<int>(i) - b;
        }
        deleteAt(n);
        record(kUndoDelete, scratch);
        return;
    }
    if (caret.line + 1 < lineCount()) {
        record(kUndoJoin, {});
        joinLine();
    }
}

void EditEngine::cut()
{
    if (!editable || !selectionText(true))
        return;
    record(kUndoDeleteBlock, scratch);
}

bool EditEngine::copyText(std::string& out)
{
    if (!selectionText(false) || scratch.empty())
        return false;
    out = scratch;
    return true;
}

void EditEngine::paste(std::string_view text)
{
    if (!editable || text.empty())
        return;
    std::string replaced;
    if (hasSelection()) {
        selectionText(true);
        replaced = scratch;
    }
    record(kUndoReplace, std::string(text), replaced);
    insertBlock(text);
}

void EditEngine::selectAll()
{
    selectionOn = true;
    wholeLine = true;
    anchor = {0, lineCount() - 1};
    caret = {0, 0};
    rememberedColumn = 0;
}

void EditEngine::putTextAtLine(int lineNumber, std::string_view text, int mode)
{
    clearSelection();
    caret = {0, std::max(0, lineNumber - 1)};
    if (caret.line >= lineCount())
        caret.line = lineCount();
    caretLine();
    std::string inserted(text);
    std::string replaced;
    if (mode == 0)
        inserted += "\r\n";
    if (mode == 1)
        replaced = line(caret.line)->text;
    record(kUndoReplace, inserted, replaced);
    if (mode == 1)
        deleteBlock(replaced);
    insertBlock(inserted);
}

void EditEngine::moveTo(EditPos p)
{
    caret = p;
}

void EditEngine::applyUndo(const UNDO_RECORD& r)
{
    caret = {r.caretColumn, r.caretLine};
    switch (r.kind) {
    case kUndoType: case kUndoSpaces: case kUndoTabs: case kUndoWord: case kUndoDoubleByte:
        deleteAt(static_cast<int>(r.text1.size()), r.text2);
        break;
    case kUndoSplit: joinLine(); break;
    case kUndoJoin: splitLine(); break;
    case kUndoDelete: insertText(r.text1, 0); break;
    case kUndoDeleteBlock: insertBlock(r.text1); break;
    case kUndoReplace:
        deleteBlock(r.text1);
        insertBlock(r.text2);
        break;
    // The recorded caret is the target as counted after the source was cut, since redo cuts first;
    // undo therefore removes at the target before it inserts at the source.
    case kUndoMove:
        deleteBlock(r.text1);
        if (r.positions.size() >= 2) {
            caret = {static_cast<int>(r.positions[0]), static_cast<int>(r.positions[1])};
            insertBlock(r.text1);
        }
        break;
    case kUndoReplaceAll:
        // Positions hold as of the moment of their replacement, front to back, so undo goes from
        // the last pair to the first. Two pairs use replaced[2], then replaced[1], and the text at
        // the caret takes replaced[0].
        for (std::size_t i = r.positions.size(); i >= 2; i -= 2) {
            caret = {static_cast<int>(r.positions[i - 2]), static_cast<int>(r.positions[i - 1])};
            deleteBlock(r.text1);
            insertBlock(replacedText(r, i / 2));
        }
        caret = {r.caretColumn, r.caretLine};
        deleteBlock(r.text1);
        insertBlock(replacedText(r, 0));
        break;
    default: break;
    }
}

void EditEngine::applyRedo(const UNDO_RECORD& r)
{
    caret = {r.caretColumn, r.caretLine};
    switch (r.kind) {
    case kUndoType: case kUndoSpaces: case kUndoTabs: case kUndoWord: case kUndoDoubleByte:
        insertText(r.text1, static_cast<int>(r.text2.size()));
        break;
    case kUndoSplit: splitLine(); break;
    case kUndoJoin: joinLine(); break;
    case kUndoDelete: deleteAt(static_cast<int>(r.text1.size())); break;
    case kUndoDeleteBlock: deleteBlock(r.text1); break;
    case kUndoReplace:
        deleteBlock(r.text2);
        insertBlock(r.text1);
        break;
    case kUndoMove:
        if (r.positions.size() >= 2) {
            caret = {static_cast<int>(r.positions[0]), static_cast<int>(r.positions[1])};
            deleteBlock(r.text1);
        }
        caret = {r.caretColumn, r.caretLine};
        insertBlock(r.text1);
        break;
    case kUndoReplaceAll:
        deleteBlock(replacedText(r, 0));
        insertBlock(r.text1);
        for (std::size_t i = 0; i + 1 < r.positions.size(); i += 2) {
            caret = {static_cast<int>(r.positions[i]), static_cast<int>(r.positions[i + 1])};
            deleteBlock(replacedText(r, i / 2 + 1));
            insertBlock(r.text1);
        }
        break;
    default: break;
    }
}

// Runs before undoCurrent moves, as it asks whether the saved point is being left; arriveAtStep
// asks after the move whether it was reached.
void EditEngine::leaveStep()
{
    if (doc->undoCurrent == doc->undoSaved)
        doc->UpdateModified(1);
    clearSelection();
    if (g_ProjectOutOfDate == 0 && doc->isProjectFile())
        g_ProjectOutOfDate = 1;
}

void EditEngine::arriveAtStep()
{
    if (doc->undoCurrent == doc->undoSaved)
        doc->UpdateModified(2);
}

bool EditEngine::undo()
{
    if (!editable || !canUndo())
        return false;
    leaveStep();
    // undoCurrent is the record the next step will use, so undo steps back first and redo moves on
    // last: from 5, undo applies record 4 and stays at 4, and redo applies 4 and returns to 5.
    doc->undoCurrent = (doc->undoCurrent + kUndoCapacity - 1) % kUndoCapacity;
    applyUndo(doc->undoRing[static_cast<std::size_t>(doc->undoCurrent)]);
    arriveAtStep();
    return true;
}

bool EditEngine::redo()
{
    if (!editable || !canRedo())
        return false;
    leaveStep();
    applyRedo(doc->undoRing[static_cast<std::size_t>(doc->undoCurrent)]);
    doc->undoCurrent = (doc->undoCurrent + 1) % kUndoCapacity;
    arriveAtStep();
    return true;
}

int EditEngine::firstNonBlankColumn(int lineIndex) const
{
    const std::string& t = line(lineIndex)->text;
    const std::size_t i = t.find_first_not_of(" \t");
    // A blank line gives its width, which home and moveRight compare against to send the caret to
    // column 0.
    if (i == std::string::npos)
        return line(lineIndex)->width;
    return columnAtByte(t, static_cast<int>(i), tabWidth());
}

void EditEngine::moveLeft(bool ctrl)
{
    if (caret.column == 0) {
        if (caret.line == 0)
            return;
        caret = {line(caret.line - 1)->width, caret.line - 1};
        if (!ctrl)
            return;
    } else if (!ctrl) {
        const std::string& t = line(caret.line)->text;
        const int b = caretByte();
        int from = 0;
        for (int s : charStarts(t))
            if (s < b)
                from = s;
        if (columnAtByte(t, b, tabWidth()) < caret.column)
            from = b;   // the caret stood inside a character: to its start
        setCaretByte(from);
        return;
    }
    const std::string& t = line(caret.line)->text;
    std::size_t i = static_cast<std::size_t>(caretByte());
    while (i > 0 && runClass(t, i - 1) == 0)
        --i;
    if (i > 0) {
        const int cls = runClass(t, i - 1);
        while (i > 0 && runClass(t, i - 1) == cls)
            --i;
    }
    setCaretByte(static_cast<int>(i));
}

void EditEngine::moveRight(bool ctrl)
{
    const std::string& t = line(caret.line)->text;
    const int b = byteAtColumn(t, caret.column, tabWidth(), true);
    if (b >= static_cast<int>(t.size())) {
        if (caret.line + 1 >= lineCount())
            return;
        caret = {0, caret.line + 1};
        if (ctrl)
            caret.column = firstNonBlankColumn(caret.line) == line(caret.line)->width
                               ? 0
                               : firstNonBlankColumn(caret.line);
        return;
    }
    std::size_t i = static_cast<std::size_t>(b);
    if (!ctrl) {
        if (columnAtByte(t, b, tabWidth()) > caret.column)
            setCaretByte(b);   // from inside a character: to its end
        else
            setCaretByte(b + charBytes(t, i));
        return;
    }
    const int cls = runClass(t, i);
    while (i < t.size() && cls != 0 && runClass(t, i) == cls)
        ++i;
    while (i < t.size() && runClass(t, i) == 0)
        ++i;
    setCaretByte(static_cast<int>(i));
}

void EditEngine::moveVertical(int delta)
{
    const int target = std::clamp(caret.line + delta, 0, lineCount() - 1);
    caret.line = target;
    const std::string& t = line(target)->text;
    // rememberedColumn is not changed here, so from column 20 a line of width 5 gives 5 and a
    // longer line after it gives 20 again. Converting to a byte and back snaps to the start of a
    // character.
    const int col = std::min(rememberedColumn, line(target)->width);
    caret.column = columnAtByte(t, byteAtColumn(t, col, tabWidth(), false), tabWidth());
}

void EditEngine::home(bool ctrl)
{
    if (ctrl) {
        caret = {0, 0};
        return;
    }
    // Toggles between the indent and column 0: with an indent of 8, column 12 goes to 8, then 0,
    // then 8.
    const int first = firstNonBlankColumn(caret.line);
    const int target = first == line(caret.line)->width ? 0 : first;
    caret.column = caret.column == target ? 0 : target;
}

void EditEngine::end(bool ctrl)
{
    if (ctrl)
        caret.line = lineCount() - 1;
    caret.column = line(caret.line)->width;
}

bool EditEngine::wordAt(int lineIndex, int column, int& start, int& endColumn,
                        std::string& word) const
{
    if (lineIndex < 0 || lineIndex >= lineCount())
        return false;
    const std::string& t = line(lineIndex)->text;
    const int tab = tabWidth();
    auto cls = [&t](std::size_t i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c == ' ' || c == '\t')
            return 0;
        if (isLeadByte(c) || isEditWordChar(c) || c == '[' || c == ']' || c == ':')
            return 1;
        return 2;
    };
    const int mouse = byteAtColumn(t, column, tab, false);
    if (mouse >= static_cast<int>(t.size()))
        return false;
    std::size_t s = static_cast<std::size_t>(mouse);
    const int kind = cls(s);
    if (kind == 0)
        return false;
    const std::vector<int> starts = charStarts(t);
    // Back to the run's start (over character starts, so that trail bytes are skipped).
    auto at = std::lower_bound(starts.begin(), starts.end(), mouse);
    while (at != starts.begin() && cls(static_cast<std::size_t>(*(at - 1))) == kind)
        --at;
    s = static_cast<std::size_t>(*at);
    std::size_t e = static_cast<std::size_t>(mouse);
    while (e < t.size() && cls(e) == kind) {
        const auto c = static_cast<unsigned char>(t[e]);
        // Going forward, the word ends before a colon or a quote-class character unless the given
        // column is on it: in LOOP: a letter gives LOOP, while the colon gives LOOP with its
        // colon.
        if (kind == 1 && static_cast<int>(e) > mouse && (c == ':' || (g_CharClass[c] & kCharQuote)))
            break;
        e += static_cast<std::size_t>(charBytes(t, e));
    }
    start = columnAtByte(t, static_cast<int>(s), tab);
    endColumn = columnAtByte(t, static_cast<int>(e), tab);
    word = t.substr(s, e - s);
    return true;
}

}  // namespace kvx
