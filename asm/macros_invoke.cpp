// Macro calls and repeat blocks: the argument reader, the expansion frame of a call, and the
// REPEAT, FOR and FORC statements with their bodies and item lists.
#include <cstdio>
#include <cstring>
#include <string>

#include "asm/diagnostics.h"
#include "asm/expr.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/macros.h"
#include "asm/macros_internal.h"
#include "asm/symbols.h"
#include "asm/text_macros.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"

using namespace kvx::macro;

namespace {

// Texts are gathered here first and copied into the input stack once the statement has been
// read whole: reading its last line end may end the frame that holds the statement, which
// moves the place where the new frame goes. The area is no larger than the input stack itself.
char s_scratch[kvx::kInputStackSize];
std::uint32_t s_argStart[kMaxParams];

bool isListEnd(int c)
{
    return c == -1 || c == '\n' || c == ';';
}

// Reads "%" and what follows it: "%$" the location counter, else an optional value format and
// one token whose value is written as text.
void readValueArgument(TextSink& out)
{
    int c = Asm_Next_Char();   // past "%"
    char text[48];
    if (c == '$') {
        Asm_Next_Char();
        std::snprintf(text, sizeof text, "0x%X", g_LocationCounter);
        out.putText(text);
        return;
    }
    // An optional value format (%04X:, %5d:, %0X:); without one the value is written as 0x%X.
    std::string format;
    if (Asm_Parse_Value_Format(format) == 0)
        Asm_Error_Abort(kErrTranParamVal);
    // One token, read as at the start of a line so that a text macro is not expanded first.
    Asm_Token_Set_Char(&g_Token, static_cast<int>(kTokenLineEnd));
    g_OperandKind = kOperandPlain;
    Asm_Lex();
    std::uint32_t value = g_Token.value;
    switch (g_Token.cls) {
    case 0: case 30: case 42: case 64: case 66: case 70:
        break;
    case 68:
        value &= 0xFFFF;
        break;
    case kvx::kKindTextMacro: {
        const char* stored = Asm_Stored_Text(g_Token.value);
        out.putText(stored != nullptr ? stored : "");
        return;
    }
    default:
        Asm_Error_Abort(kErrTranParamVal);
    }
    std::snprintf(text, sizeof text, format.c_str(), value);
    out.putText(text);
}

// A word argument: up to a blank, a line end, the end of input, "," or ";", or a "//" or "/*"
// (left for the caller); "!" escapes and "\" continues on the next line. In a FOR list ">"
// also ends it.
void readWordArgument(TextSink& out, bool forList)
{
    int c = g_CurChar;
    for (;;) {
        if (c == -1 || c == '\n' || c == ',' || c == ';' || isBlank(c) || (forList && c == '>'))
            return;
        if (c == '/') {
            const int after = Asm_Next_Char();
            if (after == '/' || after == '*') {
                Asm_Unread_Char('/');
                return;
            }
            out.put('/');
            c = after;
            continue;
        }
        if (c == '!') {
            putEscaped(out, c);
            continue;
        }
        if (c == '\\') {
            Asm_Skip_Continued_Line(kErrMacro, 1);
            c = Asm_Next_Char();
            continue;
        }
        out.put(static_cast<char>(c));
        const bool lead = isLeadByte(c);
        c = Asm_Next_Char();
        if (lead && c != -1 && c != '\n') {
            out.put(static_cast<char>(c));
            c = Asm_Next_Char();
        }
    }
}

// One argument at the current character (not a separator). keepBrackets: a bracketed text
// keeps its "<" and ">" (an item of a variable list).
void readArgument(TextSink& out, bool keepBrackets, bool forList)
{
    const int c = g_CurChar;
    if (c == '%') {
        readValueArgument(out);
    } else if (c == '<') {
        if (keepBrackets)
            out.put('<');
        readBracketed(out, kErrMacro);
        if (keepBrackets)
            out.put('>');
    } else {
        readWordArgument(out, forList);
    }
}

enum class Step { Ended, Continue, Comma, Argument };

// What stands at the current character between arguments (blanks skipped): the end of the
// list, something skipped (a continuation or a block comment), a comma, or an argument.
Step nextStep(bool forList)
{
    const int c = skipBlanks();
    if (isListEnd(c))
        return Step::Ended;
    if (forList && c == '>')
        return Step::Ended;
    if (c == '\\') {
        Asm_Skip_Continued_Line(kErrMacro, 1);
        Asm_Next_Char();
        return Step::Continue;
    }
    if (c == ',') {
        Asm_Next_Char();
        return Step::Comma;
    }
    if (c == '/') {
        const int after = Asm_Next_Char();
        if (after == '*') {
            Asm_Next_Char();
            kvx::skipBlockComment();
            return Step::Continue;
        }
        Asm_Unread_Char('/');
        Asm_Next_Char();
        if (after == '/')
            return Step::Ended;   // a "//" comment ends the list as ";" does
    }
    return Step::Argument;
}

bool isDefiningWord(std::string_view text, int* mode)
{
    if (equalsNoCase(text, "MACRO")) {
        *mode = 2;
        return true;
    }
    if (equalsNoCase(text, "EXPAND")) {
        *mode = 3;
        return true;
    }
    return false;
}

// The text of an argument that was left out, by the kind of its parameter.
void emptyArgument(TextSink& out, const MacroParam& param)
{
    if (param.kind == kParamRequired)
        Asm_Error_Abort(kErrLossParam);
    if (param.kind == kParamDefault && param.defaultText != nullptr)
        out.putText(param.defaultText);
}

// Reads the arguments into the sink (each slot's text NUL-terminated, its start in s_argStart).
// Returns false when the first argument made the statement a redefinition (mode in *redefine).
bool readArguments(TextSink& out, const MacroParam* params, int n, int* redefine)
{
    int slot = 0;
    bool pending = false;   // an argument was read and no comma has followed it yet
    bool first = true;
    int items = 0;          // items of the variable list so far
    auto inVararg = [&] { return slot < n && params[slot].kind == kParamVararg; };
    auto beginItem = [&] {
        if (!inVararg()) {
            s_argStart[slot] = static_cast<std::uint32_t>(out.size());
            return;
        }
        if (items == 0)
            s_argStart[slot] = static_cast<std::uint32_t>(out.size());
        else
            out.put(',');
        ++items;
    };
    auto endItem = [&] {
        if (!inVararg()) {
            out.put(0);
            ++slot;
        }
    };
    while (slot < n) {
        const Step step = nextStep(false);
        if (step == Step::Ended)
            break;
        if (step == Step::Continue)
            continue;
        if (step == Step::Comma) {
            if (!pending) {
                beginItem();
                emptyArgument(out, params[slot]);
                endItem();
            }
            pending = false;
            continue;
        }
        beginItem();
        const std::size_t start = out.size();
        const bool bracketed = g_CurChar == '<';
        const bool converted = g_CurChar == '%';
        readArgument(out, inVararg(), false);
        if (first) {
            first = false;
            std::string_view text(out.data() + start, out.size() - start);
            if (inVararg() && bracketed && text.size() >= 2)
                text = text.substr(1, text.size() - 2);
            if (!converted && isDefiningWord(text, redefine))
                return false;
        }
        endItem();
        pending = true;
    }
    // The parameters left are filled as for empty arguments; a variable list ends its text.
    for (; slot < n; ++slot) {
        if (params[slot].kind == kParamVararg) {
            if (items == 0)
                s_argStart[slot] = static_cast<std::uint32_t>(out.size());
        } else {
            s_argStart[slot] = static_cast<std::uint32_t>(out.size());
            emptyArgument(out, params[slot]);
        }
        out.put(0);
    }
    return true;
}

// Where the data of the next frame goes, checked to hold size bytes and the frame's bottom
// mark before anything is written there.
unsigned char* frameArea(std::size_t size, int error)
{
    unsigned char* data = Asm_Frame_Data(Asm_Next_Frame_Record());
    if (data > g_InputLimit || static_cast<std::size_t>(g_InputLimit - data) < size + 4)
        Asm_Error_Abort(error);
    return data;
}

SYMBOL_ENTRY* currentMacro()
{
    if (g_CurEntry == nullptr || kvx::isKeywordRow(g_CurEntry))
        return nullptr;
    return static_cast<SYMBOL_ENTRY*>(g_CurEntry);
}

// Line numbering of a repeat block read from a numbered frame: its body starts on the line after
// the statement.
void numberFromNextLine(bool counted, std::uint32_t line, std::int16_t file)
{
    g_FileFirstLine = counted ? line + 1 : 0;
    g_FileIndex = file;
}

// The parameter name of FOR and FORC, then the "," after it.
std::string readLoopName()
{
    std::string name;
    int c = skipBlanks();
    while (isWordChar(c)) {
        name.push_back(static_cast<char>(c));
        c = Asm_Next_Char();
    }
    if (name.empty())
        Asm_Error_Abort(kErrMacro);
    if (skipBlanks() != ',')
        Asm_Error_Abort(kErrMacro);
    Asm_Next_Char();
    if (skipBlanks() != '<')
        Asm_Error_Abort(kErrMacro);
    return name;
}

// FOR items as nodes {offset of the next node's text + 1 (0 in the last), text}; returns the
// number of items.
int readForItems(TextSink& out, std::size_t* firstText)
{
    Asm_Next_Char();   // past "<"
    int items = 0;
    bool pending = false;
    std::size_t lastLink = 0;
    auto newNode = [&] {
        const std::size_t link = out.size();
        for (std::size_t i = 0; i < sizeof(const char*); ++i)
            out.put(0);
        const std::size_t text = out.size();
        if (items == 0) {
            *firstText = text;
        } else {
            const std::uintptr_t next = text + 1;
            char bytes[sizeof next];
            std::memcpy(bytes, &next, sizeof next);
            for (std::size_t i = 0; i < sizeof next; ++i)
                out.set(lastLink + i, bytes[i]);
        }
        lastLink = link;
        ++items;
    };
    for (;;) {
        if (isListEnd(skipBlanks()))
            Asm_Error_Abort(kErrMacro);
        const Step step = nextStep(true);
        if (step == Step::Ended) {
            if (g_CurChar != '>')
                Asm_Error_Abort(kErrMacro);
            Asm_Next_Char();
            return items;
        }
        if (step == Step::Continue)
            continue;
        if (step == Step::Comma) {
            if (!pending) {
                newNode();
                out.put(0);
            }
            pending = false;
            continue;
        }
        newNode();
        readArgument(out, false, true);
        out.put(0);
        pending = true;
    }
}

}  // namespace

void Asm_Invoke_Macro()
{
    SYMBOL_ENTRY* macro = currentMacro();
    const char* def = macro != nullptr ? Asm_Stored_Text(macro->value) : nullptr;
    if (def == nullptr) {
        Asm_Skip_To_Line_End();
        return;
    }
    MacroParam params[kMaxParams];
    const char* body = nullptr;
    const int n = readMacroParams(def, params, &body);

    // A traced macro called from a numbered frame numbers its expansion with its body's lines.
    std::uint32_t firstLine = 0;
    std::int16_t file = 0;
    if (macro->kind == kvx::kKindMacroExpand && Asm_Frame_Counts_Lines() && macro->defPos != 0) {
        const std::uint16_t offset = static_cast<std::uint16_t>(macro->scope | macro->byte1 << 8);
        firstLine = (macro->defPos & 0xFFFFF) + offset;
        file = static_cast<std::int16_t>(macro->defPos >> 20);
    }

    TextSink out(s_scratch, sizeof s_scratch, kErrOverBuf2);
    int redefine = 0;
    if (n == 0) {
        // Without parameters only a defining word may follow the name.
        if (isWordChar(skipBlanks())) {
            readWordArgument(out, false);
            if (isDefiningWord(std::string_view(out.data(), out.size()), &redefine)) {
                Asm_Define_Macro(macro, redefine);
                return;
            }
            Asm_Error_Skip_Line(kErrDetropChar);
        }
    } else if (!readArguments(out, params, n, &redefine)) {
        Asm_Define_Macro(macro, redefine);
        return;
    }
    requireLineEnd(kErrDetropChar);

    const std::size_t vector = static_cast<std::size_t>(n) * sizeof(const char*);
    unsigned char* data = frameArea(vector + out.size(), kErrOverBuf2);
    char* texts = reinterpret_cast<char*>(data + vector);
    if (out.size() != 0)
        std::memcpy(texts, s_scratch, out.size());
    const char** slots = reinterpret_cast<const char**>(data);
    for (int i = 0; i < n; ++i)
        slots[i] = texts + s_argStart[i];
    g_FrameDataEnd = data + vector + out.size();
    g_FileFirstLine = firstLine;
    g_FileIndex = file;
    Asm_Push_Frame(kvx::kFrameMacro, INPUT_CURSOR(body), INPUT_CURSOR());
}

namespace kvx {

void repeatDirective()
{
    const SRC_POS at = g_CurPos;
    const bool counted = Asm_Frame_Counts_Lines();
    const std::uint32_t count = Asm_Eval_Expr().value;
    if (!(g_Token.cls == kKindChar &&
          (g_Token.value == kTokenLineEnd || g_Token.value == kTokenEof)))
        Asm_Error_Skip_Statement(kErrDetropChar);
    TextSink out(s_scratch, sizeof s_scratch, kErrBufferOver);
    collectBody(out, nullptr, 0);
    if (count == 0)
        return;
    // A count from a negative value would run the body some four thousand million times.
    if ((count & 0x80000000u) != 0) {
        Asm_Error_At(kErrOverRange, at);
        return;
    }
    unsigned char* data = frameArea(out.size(), kErrBufferOver);
    std::memcpy(data, s_scratch, out.size());
    g_FrameDataEnd = data + out.size();
    numberFromNextLine(counted, at.line, at.file);
    Asm_Push_Frame(kFrameRepeat, INPUT_CURSOR(reinterpret_cast<const char*>(data)),
                   INPUT_CURSOR::Count(count));
}

void forDirective()
{
    const SRC_POS at = g_CurPos;
    const bool counted = Asm_Frame_Counts_Lines();
    const std::string name = readLoopName();
    TextSink out(s_scratch, sizeof s_scratch, kErrOverBuf2);
    std::size_t firstText = 0;
    const int items = readForItems(out, &firstText);
    requireLineEnd(kErrMacro);
    out.setError(kErrBufferOver);
    const std::size_t bodyStart = out.size();
    const std::string_view param(name);
    collectBody(out, &param, 1);
    if (items == 0)
        return;

    const std::size_t words = 2 * sizeof(const char*);
    unsigned char* data = frameArea(words + out.size(), kErrBufferOver);
    char* base = reinterpret_cast<char*>(data + words);
    std::memcpy(base, s_scratch, out.size());
    // Each node's link becomes the address of the next item's text.
    for (std::size_t text = firstText;;) {
        char* link = base + text - sizeof(const char*);
        std::uintptr_t next = 0;
        std::memcpy(&next, link, sizeof next);
        const char* address = next != 0 ? base + (next - 1) : nullptr;
        std::memcpy(link, &address, sizeof address);
        if (next == 0)
            break;
        text = next - 1;
    }
    const char** frame = reinterpret_cast<const char**>(data);
    frame[0] = base + firstText;
    frame[1] = base + bodyStart;
    g_FrameDataEnd = data + words + out.size();
    numberFromNextLine(counted, at.line, at.file);
    Asm_Push_Frame(kFrameFor, INPUT_CURSOR(base + bodyStart), INPUT_CURSOR());
}

void forcDirective()
{
    const SRC_POS at = g_CurPos;
    const bool counted = Asm_Frame_Counts_Lines();
    const std::string name = readLoopName();
    TextSink out(s_scratch, sizeof s_scratch, kErrOverBuf2);
    readBracketed(out, kErrMacro);
    out.put(0);
    requireLineEnd(kErrMacro);
    out.setError(kErrBufferOver);
    const std::size_t bodyStart = out.size();
    const std::string_view param(name);
    collectBody(out, &param, 1);
    if (s_scratch[0] == 0)
        return;

    const std::size_t words = sizeof(const char*);
    unsigned char* data = frameArea(words + out.size(), kErrBufferOver);
    char* base = reinterpret_cast<char*>(data + words);
    std::memcpy(base, s_scratch, out.size());
    reinterpret_cast<const char**>(data)[0] = base + bodyStart;
    g_FrameDataEnd = data + words + out.size();
    numberFromNextLine(counted, at.line, at.file);
    Asm_Push_Frame(kFrameForc, INPUT_CURSOR(base + bodyStart), INPUT_CURSOR(base));
}

}  // namespace kvx
