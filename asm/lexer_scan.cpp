// The lexer's raw scanner for the directives, the string reader with its escapes, and the skip
// routines of the statement parsers and the error reporters.
#include <cstdio>
#include <cstring>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/lexer_internal.h"
#include "asm/procedures.h"
#include "asm/symbols.h"

namespace {

using namespace kvx;

// Report flags of the formatted reporter: the current position, output-ok cleared.
constexpr int kReportHere = kReportAtCurrent | kReportFails;

// Characters that end a file name (and, with "[", "]" and ":", the words of modes 14 and 15).
bool endsFileName(int c)
{
    return c == -1 || isLineEndChar(c) || isBlankChar(c) || c == ',' || c == ';' ||
           (Asm_Char_Class(c) & kCharBracket) != 0;
}

bool endsWord(int c)
{
    return c == -1 || isLineEndChar(c) || isBlankChar(c) || c == ',' || c == ';';
}

bool endsDelimitedWord(int c)
{
    return endsFileName(c) || (Asm_Char_Class(c) & kCharDelimiter) != 0;
}

// Copies characters into the token text until one that ends the word; a lead byte always takes
// its following byte with it, so a trail byte is never taken for a delimiter.
template <typename Stop>
void copyWord(Stop stop)
{
    int c = g_CurChar;
    while (!stop(c))
        c = textPutChar(c);
}

// The scan stopped at a line end, a comma or the end of input: that character becomes the
// current token.
int stopScan()
{
    const int c = g_CurChar;
    if (c == -1) {
        setCharToken(-1);
        return 0;
    }
    Asm_Next_Char();
    setCharToken(isLineEndChar(c) || c == ';' ? static_cast<int>(kTokenLineEnd) : c);
    return 0;
}

void replaceText(const char* text)
{
    textBegin();
    for (const char* p = text; *p != 0; ++p) {
        textPut(static_cast<unsigned char>(*p));
    }
}

// Mode 15: a symbol is written back as the number its kind implies.
void rewriteAsNumber(const SYMBOL_ENTRY* s)
{
    const std::uint32_t v = s->value;
    const unsigned addr = v & 0xFFFF;
    const unsigned first = (v >> 16) & 0xF;
    const unsigned last = first + ((v >> 20) & 0xF);
    char buf[48];
    switch (s->kind) {
    case 30: case 31: case 34: case 35:
        std::snprintf(buf, sizeof buf, "0X%04X", v);
        break;
    case 68: case 69: case 98:
        std::snprintf(buf, sizeof buf, "0X%04X", addr);
        break;
    case 32: case 33: case 37: case 38:
        if (first == last) {
            std::snprintf(buf, sizeof buf, "0x%4X.%d", addr, static_cast<int>(first));
        } else {
            std::snprintf(buf, sizeof buf, "0x%4X.%X-%X", addr, first, last);
        }
        break;
    case 64: case 65: case 66: case 67: case 70: case 71:
        std::snprintf(buf, sizeof buf, "0X%08X", v);
        break;
    case 80: case 81: case 100:
        std::snprintf(buf, sizeof buf, "0x%4X.%d", addr, static_cast<int>(first));
        break;
    case 82: case 83:
        std::snprintf(buf, sizeof buf, "#0X%02X", v);
        break;
    default:
        return;
    }
    replaceText(buf);
}

// Mode 4: a name about to be declared may be neither a keyword nor a parameter or variable of
// the current procedure.
void checkDeclaredName()
{
    if (findKeyword(g_TokenText) != nullptr) {
        Asm_Error_Name_Unwind(kErrVarKeyword, g_TokenText);
    }
    const int proc = currentProcedure();
    if (proc == kNoProcedure) {
        return;
    }
    for (std::uint32_t ref = g_SymbolHash[Asm_Name_Hash(g_TokenText)]; ref != 0;) {
        const SYMBOL_ENTRY* s = Asm_Symbol_At(ref);
        if (s == nullptr) {
            return;
        }
        ref = s->hashChain;
        if ((s->scope | (s->byte1 << 8)) != proc || !sameNameNoCase(s->Name(), g_TokenText)) {
            continue;
        }
        if (s->kind == 87) {
            Asm_Error_Name_Unwind(kErrProcParamRedefined, g_TokenText);
        }
        if (s->kind == 88 || s->kind == 90 || s->kind == 42) {
            Asm_Error_Name_Unwind(kErrVarRedefined, g_TokenText);
        }
    }
}

enum class RawResult { Read, Stopped, Rescan };

RawResult scanRawOnce(int mode, int& expansions)
{
    skipBlanksAndComments();
    const int c = g_CurChar;
    if (c == -1 || isLineEndChar(c) || c == ',' || c == ';') {
        stopScan();
        return RawResult::Stopped;
    }
    textBegin();
    switch (mode) {
    case kRawDeclaredName: case kRawName: case kRawNameSymbol:
        if (!isNameStart(c)) {
            Asm_Next_Char();
            setCharToken(c);
            return RawResult::Stopped;
        }
        readNameText();
        break;
    case kRawFileName:
        if ((Asm_Char_Class(c) & kCharBracket) != 0) {
            textPut(c);
            Asm_Next_Char();
        } else {
            copyWord(endsFileName);
        }
        break;
    case kRawWord:
        copyWord(endsWord);
        break;
    default:  // kRawDelimitedWord and kRawDelimitedValue
        if (endsDelimitedWord(c)) {
            textPut(c);
            Asm_Next_Char();
        } else {
            copyWord(endsDelimitedWord);
        }
        break;
    }
    if (mode == kRawDeclaredName) {
        checkDeclaredName();
        return RawResult::Read;
    }
    if (mode != kRawNameSymbol && mode != kRawFileName && mode != kRawDelimitedValue) {
        return RawResult::Read;
    }
    SYMBOL_ENTRY* anchor = nullptr;
    SYMBOL_ENTRY* s = findVisibleSymbol(g_TokenText, Asm_Name_Hash(g_TokenText), false, &anchor);
    if (s != nullptr && s->kind == kKindTextMacro && mode != kRawNameSymbol) {
        if (++expansions > kMaxTextExpansions) {
            Asm_Error_Abort(kErrOverTextEqu);
        }
        const char* text = Asm_Stored_Text(s->value);
        Asm_Push_Text(static_cast<int>(g_TokenEnd - g_TokenText) - 1, text != nullptr ? text : "");
        return RawResult::Rescan;
    }
    g_CurEntry = s;
    if (mode == kRawDelimitedValue && s != nullptr) {
        rewriteAsNumber(s);
    }
    return RawResult::Read;
}

int readOctalEscape(int c)
{
    int v = 0;
    for (int n = 0; n < 3 && c >= '0' && c <= '7'; ++n) {
        v = v * 8 + (c - '0');
        c = Asm_Next_Char();
    }
    if (v >= 256) {
        Asm_Report_Error_Fmt(kReportHere, kErrBadEscChr, v);
        v &= 0xFF;
    }
    return v;
}

// The character after a backslash inside a string; the current character is the one after it.
void readEscape()
{
    const int c = g_CurChar;
    switch (c) {
    case '\\': textPut('\\'); Asm_Next_Char(); return;
    case 't': textPut(9); Asm_Next_Char(); return;
    // Line breaks are carriage return and line feed in this order: "\n" is 13, "\r" is 10.
    case 'n': textPut(13); Asm_Next_Char(); return;
    case 'r': textPut(10); Asm_Next_Char(); return;
    default: break;
    }
    if (c >= '0' && c <= '7') {
        textPut(readOctalEscape(c));
        return;
    }
    if (c == -1 || isLineEndChar(c)) {
        Asm_Error(kErrBadString);
    }
    Asm_Report_Error_Fmt(kReportHere, kErrBadEscape, c & 0xFF);
    textPut(c);
    Asm_Next_Char();
}

}  // namespace

int Asm_Scan_Raw(int mode)
{
    int expansions = 0;
    for (;;) {
        const RawResult r = scanRawOnce(mode, expansions);
        if (r == RawResult::Read) {
            return 1;
        }
        if (r == RawResult::Stopped) {
            return 0;
        }
    }
}

int Asm_Scan_String_Items()
{
    textBegin();
    bool any = false;
    skipBlanksAndComments();
    for (;;) {
        if (g_CurChar == '"') {
            Asm_Next_Char();
            readQuotedString();
            any = true;
            skipBlanksAndComments();
            continue;
        }
        if (g_CurChar == '\\') {
            Asm_Next_Char();
            while (isBlankChar(g_CurChar)) {
                Asm_Next_Char();
            }
            if (!isLineEndChar(g_CurChar)) {
                Asm_Error(kErrBadEscLine);
            }
            Asm_Next_Char();
            skipBlanksAndComments();
            continue;
        }
        return any ? 1 : 0;
    }
}

void Asm_Skip_To_Line_End()
{
    while (g_CurChar != -1 && !isLineEndChar(g_CurChar)) {
        Asm_Skip_Plain_Chars();
        Asm_Next_Char();
    }
    const int c = g_CurChar;
    setCharToken(c == -1 ? -1 : static_cast<int>(kTokenLineEnd));
    Asm_Next_Char();
}

int Asm_Skip_To_Delimiter(const char* set)
{
    skipBlanksAndComments();
    const int c = g_CurChar;
    if (c == -1 || isLineEndChar(c)) {
        return 0;
    }
    if (c == 0 || set == nullptr) {
        return -1;
    }
    const char* hit = std::strchr(set, c);
    if (hit == nullptr) {
        return -1;
    }
    Asm_Next_Char();
    return static_cast<int>(hit - set) + 1;
}

int Asm_Skip_Operands(const char* stops)
{
    int depth = 0;
    for (;;) {
        if (Asm_Scan_Raw(kRawName) == 1) {
            continue;
        }
        const std::uint32_t v = g_Token.value;
        if (v == kTokenEof) {
            return 0;
        }
        if (v == kTokenLineEnd) {
            if (depth == 0) {
                return 0;
            }
            continue;
        }
        if (v == '{') {
            ++depth;
            continue;
        }
        if (v == '}' && depth > 0) {
            --depth;
            continue;
        }
        if ((v == ',' && depth == 0) || v == '}') {
            const char* hit = stops != nullptr ? std::strchr(stops, static_cast<int>(v)) : nullptr;
            if (hit != nullptr) {
                return static_cast<int>(hit - stops) + 1;
            }
        }
    }
}

void Asm_Source_Not_Found(const char* path)
{
    if (g_ErrDepth < 0) {
        Asm_Print_Error("Source File %s not found", path);
        Asm_Stop_Assembly();
        return;
    }
    // An include that cannot be opened: the including file goes on with output-ok cleared, so
    // the message names the file and says nothing of stopping.
    const std::string text = std::string("Source File ") + path + " not found";
    Asm_Error_Text(text.c_str());
}

namespace kvx {

void skipBlanksAndComments()
{
    for (;;) {
        const int c = g_CurChar;
        if (isBlankChar(c) || (g_BlockMode == kBlockCommands && isLineEndChar(c))) {
            g_SpaceBefore = 1;
            Asm_Next_Char();
            continue;
        }
        if (c == ';' && g_BlockMode != kBlockCommands) {
            while (g_CurChar != -1 && !isLineEndChar(g_CurChar)) {
                Asm_Next_Char();
            }
            return;
        }
        if (c != '/') {
            return;
        }
        const int after = Asm_Next_Char();
        if (after == '/') {
            Asm_Next_Char();
            skipLineComment();
            if (g_BlockMode == kBlockCommands) {
                continue;
            }
            return;
        }
        if (after == '*') {
            Asm_Next_Char();
            skipBlockComment();
            continue;
        }
        // A single "/" starts no comment: it becomes the current character again.
        Asm_Unread_Char('/');
        Asm_Next_Char();
        return;
    }
}

bool nextCharIs(int c)
{
    const char set[2] = {static_cast<char>(c), 0};
    return Asm_Skip_To_Delimiter(set) == 1;
}

void readQuotedString()
{
    for (;;) {
        const int c = g_CurChar;
        if (c == -1 || isLineEndChar(c)) {
            Asm_Error(kErrBadString);
        }
        if (c == '"') {
            Asm_Next_Char();
            return;
        }
        if (c == '\\') {
            Asm_Next_Char();
            readEscape();
            continue;
        }
        const bool lead = (Asm_Char_Class(c) & kCharDbcsLead) != 0;
        textPut(c);
        Asm_Next_Char();
        if (lead && g_CurChar != -1 && !isLineEndChar(g_CurChar)) {
            textPut(g_CurChar);
            Asm_Next_Char();
        }
    }
}

}  // namespace kvx
