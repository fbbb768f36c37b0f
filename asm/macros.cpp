// Macro definitions: MACRO and EXPAND with their parameter lists, PURGE, EXITM and the
// continued-line skips (the body collector is in macro_body.cpp, the LOCAL names in
// local_names.cpp).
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

// Reads macro definitions from the input, stores each as one block of text tied to its symbol, and
// handles the statements that purge a macro or leave an expansion early. Asm_Define_Macro is the
// centre: readParams writes the parameter block into a sink, collectBody appends the body to the
// same sink, and the result is stored with the symbol. The readers share g_CurChar, so each one
// starts on the current character and leaves the next one there for its successor. Expansions read
// the stored text in place, which is why redefinition and purge both ask definitionInUse first.
unsigned g_MacroDefs = 0;

using namespace kvx::macro;

namespace {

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
    // The upper bound is inclusive: bodyEnd returns the position just past the two closing zero
    // bytes, where a finished reader may still stand.
    auto inside = [&](const char* p) { return p >= text && p <= end; };
    if (g_InputKind == kvx::kFrameMacro && inside(g_InputSource.text))
        return true;
    // Only the running source is in the globals; a macro suspended by a nested expansion is found
    // through the frame records.
    for (INPUT_FRAME* rec = g_FrameParent; rec != nullptr; rec = kvx::frameBelow(rec))
        if (rec->kind == kvx::kFrameMacro && inside(rec->source.text))
            return true;
    return false;
}

// link addresses the field that holds the current reference, so the head and an inner entry are
// removed the same way. The guard ends the walk if the chain ever loops, and a symbol not on the
// list changes nothing.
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
    // The word must end here: REQX matches all of REQ and is still refused.
    if (isWordChar(c))
        Asm_Error_Abort(kErrMacro);
}

// Appends the text, a zero and a length word that counts the zero: <ab> gives a, b, 0, 3, 0. The
// length comes last because readMacroParams finds the text by stepping back from the record's end.
void readDefaultText(TextSink& def)
{
    int c = skipBlanks();
    const std::size_t start = def.size();
    if (c == '<') {
        readBracketed(def, kErrMacro);
    } else if (isWordStart(c) || c == '"' || c == '\'') {
        // Quotes are copied like other characters, so a blank or comma ends the text even between
        // them; such a text needs the bracketed form.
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

// "=" must follow the colon directly, while blanks may precede REQ and VARARG. Only a default adds
// bytes to the record.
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

// Layout: a count byte, then per parameter a length word, a kind byte, the zero-ended name and any
// default. Count, length and kind are written as zeros and patched once known. The length includes
// its own two bytes: a plain "a" takes 5, and "x:=<ab>" takes 10.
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
        // VARARG must be last: a comma after it fails the line-end test below.
        if (kind == kParamVararg)
            break;
        // Blanks alone also separate parameters, but a comma must be followed by another name.
        if (c == ',') {
            Asm_Next_Char();
            c = skipBlanks();
            if (!isParamStart(c))
                Asm_Error_Abort(kErrMacro);
        }
    }
    def.set(0, static_cast<char>(count));
    // With a single "/", c keeps the slash and the test below aborts.
    if (c == ';' || (c == '/' && Asm_Next_Char() == '/')) {
        skipToLineEnd();
        c = g_CurChar;
    }
    if (c != '\n' && c != -1)
        Asm_Error_Abort(kErrMacro);
    // Steps onto the first character of the body, where collectBody starts.
    Asm_Next_Char();
}

}  // namespace

// Accepts only an undefined name with no value, so the redefinition branch of Asm_Define_Macro is
// not reached from here.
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
    // The views point into names, which must stay unchanged until collectBody returns.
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
    // Without counted lines a traced definition falls back to the plain macro kind.
    const bool traced = (mode == 1 || mode == 3) && firstBodyLine != 0;
    symbol->kind = traced ? kvx::kKindMacroExpand : kvx::kKindMacro;
    return symbol->kind;
}

// Stops on the line end without consuming it and returns the lines covered: 1 plus each line end
// inside a block comment. Only mode 1 treats ";" as a comment start.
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
                // Leaves the end of input to the outer loop, which reports it or returns.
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
    // Keyword rows are excluded before the cast because they are not symbol entries.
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
    // Kind and frame are noted before the line end is read, since that read can change both.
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
    // suspWord holds only the second four bytes of a position, which supply the file; the line
    // comes from suspLine. Both are read before the frame is popped.
    std::memcpy(reinterpret_cast<unsigned char*>(&saved) + 4, &frame->suspWord, 4);
    if (g_LineStartPending || g_CurChar == -1)
        Asm_Flush_Listing_Line();
    Asm_Pop_Frame();
    if (Asm_Frame_Counts_Lines()) {
        // Input resumes after the suspended line: 20 gives 21.
        g_NextPos.line = savedLine + 1;
        g_NextPos.file = saved.file;
        g_CurPos.line = savedLine + 1;
        if (kind == kFrameMacro)
            g_CurPos.file = saved.file;
    }
    if (g_ListingState == kListCapturing)
        Asm_List_Restart(g_CurChar);
    // Presents the EXITM statement as ended, or the input as ended when nothing follows.
    Asm_Token_Set_Char(&g_Token, g_CurChar == -1 ? -1 : static_cast<int>(kTokenLineEnd));
}

// Forgets the lists without freeing the records or stored texts they lead to.
void resetMacroState()
{
    Asm_Free_Local_Names();
    g_MacroDefs = 0;
    resetBodyCollector();
}

}  // namespace kvx
