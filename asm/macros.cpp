// Macro definitions: MACRO and EXPAND with their parameter lists, the body collector shared with
// the repeat blocks, PURGE, EXITM, the LOCAL names and the continued-line skips.
#include "asm/macros.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/macros_internal.h"
#include "asm/symbols.h"

LOCAL_NAME* g_LocalNames = nullptr;
LOCAL_NAME* g_LocalExpansionMark = nullptr;
LOCAL_NAME* g_LocalFileMark = nullptr;
int g_LocalNamesActive = 0;
unsigned g_MacroDefs = 0;

namespace kvx::macro {

void TextSink::put(char c)
{
    if (size_ >= limit_)
        Asm_Error_Abort(error_);
    if (grow_)
        grow_->push_back(c);
    else
        fixed_[size_] = c;
    ++size_;
}

void TextSink::putText(std::string_view text)
{
    for (char c : text)
        put(c);
}

void TextSink::set(std::size_t i, char c)
{
    if (grow_)
        (*grow_)[i] = c;
    else
        fixed_[i] = c;
}

void TextSink::truncate(std::size_t n)
{
    if (n >= size_)
        return;
    size_ = n;
    if (grow_)
        grow_->resize(n);
}

bool isNamePrefix(int c)
{
    return c == '#' || c == '$' || c == '.' || c == '`';
}

bool isWordChar(int c)
{
    return c != -1 && (Asm_Char_Class(c) & (kCharLetter | kCharHexLetter | kCharDigit)) != 0;
}

bool isWordStart(int c)
{
    return isWordChar(c) || isNamePrefix(c);
}

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

bool isEscapable(int c)
{
    return c != 0 && c != -1 && std::strchr("!\\&\"',/;<>", c) != nullptr;
}

bool isLeadByte(int c)
{
    return c != -1 && (Asm_Char_Class(c) & kCharDbcsLead) != 0;
}

int skipBlanks()
{
    while (isBlank(g_CurChar))
        Asm_Next_Char();
    return g_CurChar;
}

namespace {

// Copies the current character and, for a lead byte, its trail byte, so that a trail byte is
// never taken for a character of the macro language. Returns the next character.
int copyChar(TextSink& out, int c)
{
    // A NUL byte of the source would read as a parameter marker: it is kept as a blank.
    out.put(c == 0 ? ' ' : static_cast<char>(c));
    const bool lead = isLeadByte(c);
    c = Asm_Next_Char();
    if (lead && c != -1 && c != '\n') {
        out.put(static_cast<char>(c));
        c = Asm_Next_Char();
    }
    return c;
}

void skipToLineEnd()
{
    while (g_CurChar != -1 && g_CurChar != '\n')
        Asm_Next_Char();
}

// The listing capture is held while a body section between .ENCODE and .NOENCODE is collected.
bool s_captureHeld = false;

void holdCapture(bool hold)
{
    if (hold && g_ListingState == kListCapturing) {
        g_ListingState = kListSuspended;
        s_captureHeld = true;
    } else if (!hold && s_captureHeld) {
        s_captureHeld = false;
        if (g_ListingState == kListSuspended)
            g_ListingState = kListCapturing;
    }
}

// State of the body collector on the current line.
struct BodyLine {
    bool inQuotes = false;
    int words = 0;           // words begun on the line (joined words not counted)
    bool blanksOnly = true;  // nothing but blanks so far
    bool afterWord = false;  // a word or marker ended and only "&" followed it
};

void copyLineComment(TextSink& out, int c)
{
    while (c != -1 && c != '\n')
        c = copyChar(out, c);
}

// "/*" has been copied; copies up to and including "*/".
int copyBlockComment(TextSink& out)
{
    int c = g_CurChar;
    for (;;) {
        if (c == -1)
            Asm_Error_Abort(kErrMacro);
        if (c == '*') {
            out.put('*');
            c = Asm_Next_Char();
            if (c == '/') {
                out.put('/');
                return Asm_Next_Char();
            }
            continue;
        }
        c = copyChar(out, c);
    }
}

// Ends the body at the copied ENDM that starts at start: the word and the blanks before it go,
// a blank follows a line end left last, then the end marker.
void endBody(TextSink& out, std::size_t start)
{
    out.truncate(start);
    while (out.size() > 0 && isBlank(out.at(out.size() - 1)))
        out.truncate(out.size() - 1);
    if (out.size() > 0 && out.at(out.size() - 1) == '\n')
        out.put(' ');
    out.put(0);
    out.put(0);
}

}  // namespace

void requireLineEnd(int error)
{
    for (;;) {
        int c = skipBlanks();
        if (c == ';') {
            skipToLineEnd();
            c = g_CurChar;
        } else if (c == '/') {
            c = Asm_Next_Char();
            if (c == '/') {
                skipToLineEnd();
                c = g_CurChar;
            } else if (c == '*') {
                Asm_Next_Char();
                skipBlockComment();
                continue;
            } else {
                c = '/';
            }
        }
        if (c == -1) {
            Asm_Token_Set_Char(&g_Token, -1);
            g_CurEntry = nullptr;
            return;
        }
        if (c != '\n') {
            if (error == kErrDetropChar)
                Asm_Error_Skip_Line(error);
            Asm_Error_Abort(error);
        }
        g_CurEntry = nullptr;
        Asm_Skip_To_Line_End();
        return;
    }
}

void collectBody(TextSink& out, const std::string_view* params, int count)
{
    // A capture held by .ENCODE is given back however the collection ends.
    struct CaptureGuard {
        ~CaptureGuard() { holdCapture(false); }
    } guard;
    int nest = 0;
    BodyLine line;
    int c = g_CurChar;
    for (;;) {
        if (c == -1)
            Asm_Error_Abort(kErrMacro);
        if (c == ';') {
            copyLineComment(out, c);
            c = g_CurChar;
            continue;
        }
        if (c == '/') {
            out.put('/');
            c = Asm_Next_Char();
            line.blanksOnly = false;
            line.afterWord = false;
            if (c == '/') {
                copyLineComment(out, c);
                c = g_CurChar;
            } else if (c == '*') {
                out.put('*');
                Asm_Next_Char();
                c = copyBlockComment(out);
            }
            continue;
        }
        if (c == '!') {
            c = Asm_Next_Char();
            if (isEscapable(c)) {
                out.put(static_cast<char>(c));
                c = Asm_Next_Char();
                line.blanksOnly = false;
                line.afterWord = false;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            out.put(static_cast<char>(c));
            line.inQuotes = !line.inQuotes;
            line.blanksOnly = false;
            line.afterWord = false;
            c = Asm_Next_Char();
            continue;
        }
        if (c == '\n') {
            out.put('\n');
            line = BodyLine{};
            c = Asm_Next_Char();
            continue;
        }
        bool word = false;
        if (c == '&') {
            c = Asm_Next_Char();
            if (!isWordStart(c))
                continue;
            word = true;
        } else {
            word = !line.inQuotes && isWordStart(c);
        }
        if (!word) {
            if (!isBlank(c))
                line.blanksOnly = false;
            line.afterWord = false;
            c = copyChar(out, c);
            continue;
        }

        // A word: copied first, then looked at.
        const std::size_t start = out.size();
        const bool joined = line.afterWord;
        const bool first = !joined && line.words == 0 && line.blanksOnly;
        const bool second = !joined && line.words == 1;
        out.put(static_cast<char>(c));
        c = Asm_Next_Char();
        while (isWordChar(c)) {
            out.put(static_cast<char>(c));
            c = Asm_Next_Char();
        }
        if (!joined)
            ++line.words;
        line.blanksOnly = false;
        line.afterWord = true;
        const std::string text(out.data() + start, out.size() - start);
        if (first) {
            if (equalsNoCase(text, "ENDM")) {
                if (nest == 0) {
                    endBody(out, start);
                    holdCapture(false);   // the line after ENDM is listed again
                    requireLineEnd(kErrMacro);
                    return;
                }
                --nest;
            } else if (equalsNoCase(text, "REPEAT") || equalsNoCase(text, "FOR") ||
                       equalsNoCase(text, "FORC")) {
                ++nest;
            }
        } else if (second && (equalsNoCase(text, "MACRO") || equalsNoCase(text, "EXPAND"))) {
            ++nest;
        }
        if (equalsNoCase(text, ".ENCODE"))
            holdCapture(true);
        else if (equalsNoCase(text, ".NOENCODE"))
            holdCapture(false);
        const std::size_t keyStart = isNamePrefix(static_cast<unsigned char>(text[0])) ? 1 : 0;
        const std::string_view key = std::string_view(text).substr(keyStart);
        for (int i = 0; i < count; ++i) {
            if (equalsNoCase(key, params[i])) {
                out.truncate(start + keyStart);
                out.put(0);
                out.put(static_cast<char>(i + 1));
                break;
            }
        }
    }
}

void readBracketed(TextSink& out, int lineEndError)
{
    int depth = 0;
    int c = Asm_Next_Char();
    for (;;) {
        if (c == -1 || c == '\n')
            Asm_Error_Abort(lineEndError);
        if (c == '!') {
            c = Asm_Next_Char();
            if (isEscapable(c)) {
                out.put(static_cast<char>(c));
                c = Asm_Next_Char();
            }
            continue;
        }
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            if (depth == 0) {
                Asm_Next_Char();
                return;
            }
            --depth;
        }
        c = copyChar(out, c);
    }
}

int readMacroParams(const char* def, MacroParam* params, const char** body)
{
    const auto* p = reinterpret_cast<const unsigned char*>(def);
    const int count = *p++;
    for (int i = 0; i < count; ++i) {
        const unsigned char* rec = p;
        const std::uint16_t length = static_cast<std::uint16_t>(rec[0] | rec[1] << 8);
        params[i].kind = rec[2];
        params[i].name = reinterpret_cast<const char*>(rec + 3);
        params[i].defaultText = nullptr;
        if (params[i].kind == kParamDefault) {
            const unsigned char* end = rec + length;
            const std::uint16_t textLen = static_cast<std::uint16_t>(end[-2] | end[-1] << 8);
            params[i].defaultText = reinterpret_cast<const char*>(end - 2 - textLen);
        }
        p = rec + length;
    }
    *body = reinterpret_cast<const char*>(p);
    return count;
}

const char* bodyEnd(const char* body)
{
    for (;;) {
        if (*body++ != 0)
            continue;
        if (*body++ == 0)
            return body;
    }
}

}  // namespace kvx::macro

using namespace kvx::macro;

namespace {

// LOCAL names in declaration order (the newest last). The list is kept here rather than
// through the records' list links, which the label statements also use.
std::vector<LOCAL_NAME*> s_locals;
// Records released and free for the next LOCAL statement, with the room of their names.
struct FreeLocal {
    LOCAL_NAME* record;
    std::size_t room;
};
std::vector<FreeLocal> s_freeLocals;
std::vector<std::size_t> s_localRoom;   // name room of each record of s_locals

LOCAL_NAME* localHead()
{
    return s_locals.empty() ? nullptr : s_locals.back();
}

// Index just above the mark in s_locals (the mark is the record that was newest when it was
// taken; null is the bottom of the list).
std::size_t indexAbove(const LOCAL_NAME* mark)
{
    if (mark == nullptr)
        return 0;
    for (std::size_t i = s_locals.size(); i > 0; --i)
        if (s_locals[i - 1] == mark)
            return i;
    return 0;
}

void refreshLocalFlag()
{
    g_LocalNames = localHead();
    g_LocalNamesActive = g_LocalNames != g_LocalFileMark;
}

LOCAL_NAME* newLocalRecord(const std::string& name, std::size_t* room)
{
    for (std::size_t i = 0; i < s_freeLocals.size(); ++i) {
        if (s_freeLocals[i].room > name.size()) {
            const FreeLocal found = s_freeLocals[i];
            s_freeLocals.erase(s_freeLocals.begin() + static_cast<std::ptrdiff_t>(i));
            *room = found.room;
            return found.record;
        }
    }
    *room = (name.size() + 4) & ~std::size_t{3};
    return static_cast<LOCAL_NAME*>(
        Asm_Heap_Alloc(static_cast<std::uint32_t>(kSymbolHeadSize + *room)));
}

void declareLocal(const std::string& name)
{
    for (std::size_t i = s_locals.size(); i > indexAbove(g_LocalExpansionMark); --i) {
        if (kvx::sameName(s_locals[i - 1]->Name(), name.c_str())) {
            Asm_Symbol_Error(kErrLocalRedefined, s_locals[i - 1]);
            return;
        }
    }
    std::size_t room = 0;
    LOCAL_NAME* record = newLocalRecord(name, &room);
    Asm_Symbol_Clear(record);
    std::memcpy(record->Name(), name.c_str(), name.size() + 1);
    Asm_Stamp_Position(record);
    s_locals.push_back(record);
    s_localRoom.push_back(room);
    refreshLocalFlag();
}

// The checks of a released LOCAL name; none of them unwinds.
void checkReleased(LOCAL_NAME* record, bool* reusable)
{
    *reusable = true;
    try {
        switch (record->kind) {
        case kvx::kKindUndefined:
            if (record->HasRefChain() && record->value != 0) {
                Asm_Symbol_Error(kErrLocalUndef, record);
                record->Resolve(kvx::kKindCode, 0);
            }
            break;
        case kvx::kKindCode:
            break;
        case kvx::kKindRelocCode:
            // A relocatable label keeps its reference chain for the module's relocations: the
            // record stays as it is until the pass ends.
            *reusable = false;
            break;
        default:
            // Such a record may have joined the label lists: it is never handed out again.
            *reusable = false;
            Asm_Symbol_Error(kErrLocalNotSupport, record);
            break;
        }
    } catch (const kvx::AsmUnwind&) {
        // A patch that failed has made its own report.
    }
}

// Whether a stored definition is being read by an expansion now running or suspended.
bool definitionInUse(std::uint32_t value)
{
    const char* text = Asm_Stored_Text(value);
    if (text == nullptr)
        return false;
    MacroParam params[kMaxParams];
    const char* body = nullptr;
    readMacroParams(text, params, &body);
    const char* end = bodyEnd(body);
    auto inside = [&](const char* p) { return p >= text && p <= end; };
    if (g_InputKind == kvx::kFrameMacro && inside(g_InputSource.text))
        return true;
    for (INPUT_FRAME* rec = g_FrameParent; rec != nullptr; rec = kvx::frameBelow(rec))
        if (rec->kind == kvx::kFrameMacro && inside(rec->source.text))
            return true;
    return false;
}

void unlinkDefinition(SYMBOL_ENTRY* symbol)
{
    const std::uint32_t ref = Asm_Symbol_Ref(symbol);
    std::uint32_t* link = &g_MacroDefs;
    for (int guard = 0; *link != 0 && guard < 1000000; ++guard) {
        SYMBOL_ENTRY* entry = Asm_Symbol_At(*link);
        if (entry == nullptr)
            return;
        if (*link == ref) {
            *link = entry->listLink;
            entry->listLink = 0;
            return;
        }
        link = &entry->listLink;
    }
}

// Drops a macro's definition; a definition an expansion still reads stays until the pass ends.
void dropDefinition(SYMBOL_ENTRY* symbol)
{
    if (!definitionInUse(symbol->value))
        Asm_Free_Stored_Text(symbol->value);
    symbol->value = 0;
}

// The parameter list of a definition, written into def; the names go to names.
void readParamName(TextSink& def, std::string& name)
{
    int c = g_CurChar;
    while (isWordChar(c)) {
        name.push_back(static_cast<char>(c));
        def.put(static_cast<char>(c));
        c = Asm_Next_Char();
    }
    def.put(0);
}

// The word REQ or VARARG after ":" (first letter current).
void readParamWord(const char* word)
{
    int c = g_CurChar;
    for (const char* w = word; *w != 0; ++w) {
        if (c == -1 || std::toupper(static_cast<unsigned char>(c)) != *w)
            Asm_Error_Skip_Line(kErrMacro);
        c = Asm_Next_Char();
    }
    if (isWordChar(c))
        Asm_Error_Abort(kErrMacro);
}

void readDefaultText(TextSink& def)
{
    int c = skipBlanks();
    const std::size_t start = def.size();
    if (c == '<') {
        readBracketed(def, kErrMacro);
    } else if (isWordStart(c) || c == '"' || c == '\'') {
        while (isWordStart(c) || c == '"' || c == '\'') {
            def.put(static_cast<char>(c));
            c = Asm_Next_Char();
        }
    } else {
        Asm_Error_Abort(kErrMacro);
    }
    def.put(0);
    const std::size_t length = def.size() - start;
    def.put(static_cast<char>(length & 0xFF));
    def.put(static_cast<char>(length >> 8));
}

std::uint8_t readParamKind(TextSink& def)
{
    int c = Asm_Next_Char();   // past ":"
    if (c == '=') {
        Asm_Next_Char();
        readDefaultText(def);
        return kParamDefault;
    }
    c = skipBlanks();
    const int u = c == -1 ? -1 : std::toupper(static_cast<unsigned char>(c));
    if (u == 'R') {
        readParamWord("REQ");
        return kParamRequired;
    }
    if (u == 'V') {
        readParamWord("VARARG");
        return kParamVararg;
    }
    Asm_Error_Abort(kErrMacro);
}

bool isParamStart(int c)
{
    return isWordChar(c);
}

void readParams(TextSink& def, std::vector<std::string>& names)
{
    def.put(0);
    int count = 0;
    int c = skipBlanks();
    while (isParamStart(c)) {
        // The parameter number must fit in one byte and never be 0.
        if (count == kMaxParams)
            Asm_Error_Abort(kErrMacro);
        ++count;
        const std::size_t rec = def.size();
        def.put(0);
        def.put(0);
        def.put(0);
        names.emplace_back();
        readParamName(def, names.back());
        std::uint8_t kind = kParamPlain;
        if (skipBlanks() == ':')
            kind = readParamKind(def);
        const std::size_t length = def.size() - rec;
        // The record's length word must reach the next record.
        if (length > 0xFFFF)
            Asm_Error_Abort(kErrMacro);
        def.set(rec, static_cast<char>(length & 0xFF));
        def.set(rec + 1, static_cast<char>(length >> 8));
        def.set(rec + 2, static_cast<char>(kind));
        c = skipBlanks();
        if (kind == kParamVararg)
            break;
        if (c == ',') {
            Asm_Next_Char();
            c = skipBlanks();
            if (!isParamStart(c))
                Asm_Error_Abort(kErrMacro);
        }
    }
    def.set(0, static_cast<char>(count));
    if (c == ';' || (c == '/' && Asm_Next_Char() == '/')) {
        skipToLineEnd();
        c = g_CurChar;
    }
    if (c != '\n' && c != -1)
        Asm_Error_Abort(kErrMacro);
    Asm_Next_Char();
}

}  // namespace

void Asm_Macro_Directive(SYMBOL_ENTRY* name)
{
    if (name == nullptr || name->kind != kvx::kKindUndefined || name->value != 0)
        Asm_Error_Abort(kErrMacroName);
    Asm_Define_Macro(name, 0);
}

void Asm_Expand_Directive(SYMBOL_ENTRY* name)
{
    if (name == nullptr || name->kind != kvx::kKindUndefined || name->value != 0)
        Asm_Error_Abort(kErrMacroName);
    Asm_Define_Macro(name, 1);
}

int Asm_Define_Macro(SYMBOL_ENTRY* symbol, int mode)
{
    Asm_Stamp_Position(symbol);
    const std::uint32_t defLine = g_CurPos.line;
    const bool counted = Asm_Frame_Counts_Lines();

    // The parameter block and the body are bounded by the free part of the symbol heap.
    const std::size_t room = g_SymbolHeapLow > g_SymbolHeapTop
                                 ? static_cast<std::size_t>(g_SymbolHeapLow - g_SymbolHeapTop)
                                 : 0;
    std::string def;
    TextSink sink(def, room, kErrBufferOver);
    std::vector<std::string> names;
    readParams(sink, names);
    std::vector<std::string_view> views(names.begin(), names.end());
    collectBody(sink, views.data(), static_cast<int>(views.size()));

    const std::uint32_t firstBodyLine = counted ? defLine + 1 : 0;
    const std::uint16_t offset = static_cast<std::uint16_t>(firstBodyLine - defLine);
    symbol->scope = static_cast<std::uint8_t>(offset & 0xFF);
    symbol->byte1 = static_cast<std::uint8_t>(offset >> 8);

    const bool redefined = symbol->kind == kvx::kKindMacro || symbol->kind == kvx::kKindMacroExpand;
    if (redefined && definitionInUse(symbol->value))
        symbol->value = 0;   // the running expansion keeps reading the old text
    Asm_Store_Text(symbol, def.data(), static_cast<std::uint32_t>(def.size()));
    const bool traced = (mode == 1 || mode == 3) && firstBodyLine != 0;
    symbol->kind = traced ? kvx::kKindMacroExpand : kvx::kKindMacro;
    return symbol->kind;
}

SYMBOL_ENTRY* Asm_Find_Local(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (std::size_t i = s_locals.size(); i > indexAbove(g_LocalFileMark); --i)
        if (kvx::sameName(s_locals[i - 1]->Name(), name))
            return s_locals[i - 1];
    return nullptr;
}

void Asm_Release_Locals(LOCAL_NAME* mark)
{
    const std::size_t keep = indexAbove(mark);
    while (s_locals.size() > keep) {
        LOCAL_NAME* record = s_locals.back();
        const std::size_t room = s_localRoom.back();
        s_locals.pop_back();
        s_localRoom.pop_back();
        refreshLocalFlag();
        bool reusable = true;
        checkReleased(record, &reusable);
        if (reusable)
            s_freeLocals.push_back({record, room});
    }
    refreshLocalFlag();
}

void Asm_Free_Local_Names()
{
    s_locals.clear();
    s_localRoom.clear();
    s_freeLocals.clear();
    g_LocalNames = g_LocalExpansionMark = g_LocalFileMark = nullptr;
    g_LocalNamesActive = 0;
}

bool Asm_Is_Local_Name(const SYMBOL_ENTRY* symbol)
{
    for (const LOCAL_NAME* record : s_locals)
        if (record == symbol)
            return true;
    return false;
}

int Asm_Skip_Continued_Line(int error, int mode)
{
    int lines = 1;
    int c = g_CurChar;
    for (;;) {
        if (c == -1) {
            if (error != kNoReport)
                Asm_Error_Abort(error);
            return lines;
        }
        if (c == '\n')
            return lines;
        if (c == ';' && mode == 1) {
            skipToLineEnd();
            c = g_CurChar;
            continue;
        }
        if (c != '/') {
            c = Asm_Next_Char();
            continue;
        }
        c = Asm_Next_Char();
        if (c == '/') {
            skipToLineEnd();
            c = g_CurChar;
        } else if (c == '*') {
            c = Asm_Next_Char();
            for (;;) {
                if (c == -1)
                    break;
                if (c == '*') {
                    c = Asm_Next_Char();
                    if (c == '/') {
                        c = Asm_Next_Char();
                        break;
                    }
                    continue;
                }
                if (c == '\n')
                    ++lines;
                c = Asm_Next_Char();
            }
        }
    }
}

void Asm_Skip_Line_Rest()
{
    if (g_CurChar != -1 && g_CurChar != '\n')
        Asm_Skip_Continued_Line(kNoReport, 1);
    Asm_Next_Char();
}

namespace kvx {

void purgeDirective()
{
    Asm_Next_Token();
    if (g_Token.cls == kKindChar && (g_Token.value == kTokenLineEnd || g_Token.value == kTokenEof))
        Asm_Error_Abort(kErrMacroName);
    SYMBOL_ENTRY* symbol =
        g_CurEntry != nullptr && !isKeywordRow(g_CurEntry) ? static_cast<SYMBOL_ENTRY*>(g_CurEntry)
                                                           : nullptr;
    if (symbol != nullptr && (symbol->kind == kKindMacro || symbol->kind == kKindMacroExpand)) {
        unlinkDefinition(symbol);
        dropDefinition(symbol);
        symbol->kind = kKindPurgedMacro;
    }
    Asm_Next_Token();
}

void exitmDirective()
{
    const int kind = g_InputKind;
    INPUT_FRAME* const frame = g_FrameParent;
    requireLineEnd(kErrMacro);
    const bool expansion = kind == kFrameMacro || kind == kFrameRepeat || kind == kFrameFor ||
                           kind == kFrameForc;
    if (!expansion)
        Asm_Error_Skip_Statement(kErrExitmFail);
    // Reading the line end may already have ended the frame with its last line.
    if (g_FrameParent != frame || g_InputKind != kind)
        return;
    dropBlockEntries();
    const std::uint32_t savedLine = frame->suspLine;
    SRC_POS saved{};
    std::memcpy(reinterpret_cast<unsigned char*>(&saved) + 4, &frame->suspWord, 4);
    if (g_LineStartPending || g_CurChar == -1)
        Asm_Flush_Listing_Line();
    Asm_Pop_Frame();
    if (Asm_Frame_Counts_Lines()) {
        g_NextPos.line = savedLine + 1;
        g_NextPos.file = saved.file;
        g_CurPos.line = savedLine + 1;
        if (kind == kFrameMacro)
            g_CurPos.file = saved.file;
    }
    if (g_ListingState == kListCapturing)
        Asm_List_Restart(g_CurChar);
    Asm_Token_Set_Char(&g_Token, g_CurChar == -1 ? -1 : static_cast<int>(kTokenLineEnd));
}

void localDirective()
{
    const int kind = g_InputKind;
    if (kind != kFrameMacro && kind != kFrameRepeat && kind != kFrameFor && kind != kFrameForc)
        Asm_Error_Skip_Statement(kErrLocalError);
    bool wantName = true;
    for (;;) {
        if (Asm_Scan_Raw(4) == 1) {
            declareLocal(std::string(g_TokenText));
            wantName = false;
            continue;
        }
        const std::uint32_t v = g_Token.value;
        if (v == kTokenLineEnd || v == kTokenEof) {
            if (wantName)
                Asm_Error_Skip_Statement(kErrLocalSyntax);
            return;
        }
        if (v == ',' && !wantName) {
            wantName = true;
            continue;
        }
        Asm_Error_Skip_Statement(wantName ? kErrLocalSyntax : kErrDetropChar);
    }
}

void resetMacroState()
{
    Asm_Free_Local_Names();
    g_MacroDefs = 0;
    s_captureHeld = false;
}

std::uint32_t readBracketedText(char* out, std::uint32_t room, int lineEndError)
{
    TextSink sink(out, room, kErrOverBuf2);
    readBracketed(sink, lineEndError);
    return static_cast<std::uint32_t>(sink.size());
}

}  // namespace kvx
