// The macro body collector shared with the repeat blocks: the bounded text sink, the character
// tests of the macro language, bodies up to their ENDM, bracketed texts and the layout of a
// stored definition.
#include <cctype>
#include <cstring>
#include <string>

#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/macros.h"
#include "asm/macros_internal.h"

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

bool putEscaped(TextSink& out, int& c)
{
    c = Asm_Next_Char();
    if (!isEscapable(c))
        return false;
    out.put(static_cast<char>(c));
    c = Asm_Next_Char();
    return true;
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

void skipToLineEnd()
{
    while (g_CurChar != -1 && g_CurChar != '\n')
        Asm_Next_Char();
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
            if (putEscaped(out, c)) {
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
            putEscaped(out, c);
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

void resetBodyCollector()
{
    s_captureHeld = false;
}

}  // namespace kvx::macro

using namespace kvx::macro;

namespace kvx {

std::uint32_t readBracketedText(char* out, std::uint32_t room, int lineEndError)
{
    TextSink sink(out, room, kErrOverBuf2);
    readBracketed(sink, lineEndError);
    return static_cast<std::uint32_t>(sink.size());
}

}  // namespace kvx
