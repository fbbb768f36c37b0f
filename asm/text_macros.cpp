// Text macros and value texts: TEXTEQU, CATSTR, SUBSTR, SIZESTR, INSTR, the text operand, the
// value-to-text conversion, the ECHO/ERROR message expansion and the built-in functions.
#include "asm/text_macros.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/macros.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "platform/paths.h"

std::int32_t g_GlobalIntValue = 0;
int g_SysFunctionMet = 0;

namespace {

// A text is read into the token area, the free part of the symbol heap between its entries and
// its top-down part; a text that would not fit there (a text macro that keeps doubling itself)
// stops the assembly with the buffer error.
void requireTokenAreaRoom(std::size_t length)
{
    const char* const area = g_SymbolHeapTop + kSymbolHeadSize;
    if (g_SymbolHeapLow == nullptr || g_SymbolHeapLow <= area ||
        length + 1 > static_cast<std::size_t>(g_SymbolHeapLow - area))
        Asm_Error_Abort(kErrBufferOver);
}

// Nesting of built-in functions inside each other's arguments: bounded like the evaluator's own
// parenthesised nesting, so a runaway argument cannot exhaust the stack.
int s_builtinDepth = 0;

bool isChar(const TOKEN_VALUE& t, std::uint32_t c)
{
    return t.cls == kvx::kKindChar && t.value == c;
}

using kvx::isLineEndChar;

// Reads the next token as the first word of a line would be read: a text macro's name is then
// delivered as itself, not expanded.
void lexAsLineStart()
{
    Asm_Token_Set_Char(&g_Token, static_cast<int>(kTokenLineEnd));
    g_CurEntry = nullptr;
    Asm_Next_Token();
}

// The stored text of a text macro of exactly that name, or null.
const char* textMacroText(const std::string& name)
{
    if (name.empty())
        return nullptr;
    SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind(name.c_str(), kvx::kKindTextMacro);
    if (s == nullptr)
        return nullptr;
    const char* text = Asm_Stored_Text(s->value);
    return text != nullptr ? text : "";
}

// The value printed with a format made by Asm_Parse_Value_Format: only "%", an optional "0",
// one width digit and one of X, x, d ever reach it.
std::string formatValue(const std::string& format, std::uint32_t value)
{
    char buffer[32];
    const char letter = format.empty() ? 'X' : format.back();
    int n;
    if (letter == 'd')
        n = std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<int>(value));
    else
        n = std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<unsigned>(value));
    if (n < 0)
        return std::string();
    return std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer
                                   ? static_cast<std::size_t>(n)
                                   : sizeof buffer - 1);
}

// A 1-based start position written as an expression: 0 reports error 83 and counts as 1, and
// so does (silently) a negative one.
std::uint32_t startPosition(std::uint32_t value)
{
    if (value == 0) {
        Asm_Error_Continue(kErrInstrFormat);
        return 1;
    }
    if (static_cast<std::int32_t>(value) < 0)
        return 1;
    return value;
}

// Skips blanks and one optional "," between two text operands.
void skipOptionalComma()
{
    kvx::skipBlankChars();
    if (g_CurChar == ',')
        Asm_Next_Char();
}

// "(" must be the next token of a built-in function.
void openArgument()
{
    Asm_Next_Token();
    if (!isChar(g_Token, '('))
        Asm_Error(kErrMissSStart);
}

// The argument expression of @SIN_FF and @SET_GLOBAL_INT, evaluated as a nested operand; the
// ")" after it stays the current token.
std::uint32_t argumentValue()
{
    openArgument();
    if (s_builtinDepth >= kExprMaxNesting)
        Asm_Error_Skip_Line(kErrBadExpress);
    struct DepthGuard {
        DepthGuard() { ++s_builtinDepth; }
        ~DepthGuard() { --s_builtinDepth; }
    } guard;
    const std::uint32_t outerTerms = g_UndefinedTerms;
    const TOKEN_VALUE v = Asm_Evaluate();
    g_UndefinedTerms = outerTerms;
    if (!isChar(g_Token, ')'))
        Asm_Error_Skip_Statement(kErrMissSEnd);
    return v.value;
}

}  // namespace

namespace kvx {

void skipBlankChars()
{
    while (g_CurChar == ' ' || g_CurChar == '\t')
        Asm_Next_Char();
}

std::string readBracketedString(int lineEndError)
{
    // A bracketed text lies on one source line; this bounds it well beyond any real one.
    static constexpr std::uint32_t kRoom = 0x10000;
    std::string text(kRoom, '\0');
    text.resize(readBracketedText(text.data(), kRoom, lineEndError));
    return text;
}

}  // namespace kvx

void Asm_Set_Text_Symbol(SYMBOL_ENTRY* symbol, const char* text)
{
    if (symbol == nullptr)
        return;
    const char* t = text != nullptr ? text : "";
    requireTokenAreaRoom(std::strlen(t));
    if (symbol->kind == kvx::kKindUndefined && symbol->value != 0)
        Asm_Error_Skip_Statement(kErrTextEquBeUsed);
    if (kvx::equalsNoCase(t, symbol->Name()))
        Asm_Error(kErrTextEquRepeat);
    Asm_Store_Text(symbol, t, static_cast<std::uint32_t>(std::strlen(t)));
    symbol->kind = kvx::kKindTextMacro;
    Asm_Stamp_Position(symbol);
}

int Asm_Parse_Value_Format(std::string& format)
{
    if ((Asm_Char_Class(g_CurChar) & kCharDigit) == 0 || g_CurChar == -1) {
        format = "0x%X";
        return 1;
    }
    format = "%";
    if (g_CurChar == '0') {
        Asm_Next_Char();
        if (g_CurChar >= '1' && g_CurChar <= '9') {
            format.push_back('0');
            format.push_back(static_cast<char>(g_CurChar));
            Asm_Next_Char();
        }
    } else {
        format.push_back(static_cast<char>(g_CurChar));
        Asm_Next_Char();
    }
    if (g_CurChar != 'X' && g_CurChar != 'd' && g_CurChar != 'x')
        return 0;
    format.push_back(static_cast<char>(g_CurChar));
    Asm_Next_Char();
    if (g_CurChar != ':')
        return 0;
    Asm_Next_Char();
    return 1;
}

std::string Asm_Value_To_Text(const char* format)
{
    lexAsLineStart();
    const std::string fmt = format != nullptr ? format : "0x%X";
    switch (g_Token.cls) {
    case kvx::kKindNumber:
    case kvx::kKindRamAddr:
    case kvx::kKindProcLabel:
    case kvx::kKindCode:
    case kvx::kKindValue:
    case kvx::kKindDataLabel:
        return formatValue(fmt, g_Token.value);
    case kvx::kKindRomData:
        return formatValue(fmt, g_Token.value & 0xFFFF);
    case kvx::kKindTextMacro: {
        const char* text = Asm_Stored_Text(g_Token.value);
        return text != nullptr ? text : "";
    }
    default:
        Asm_Error_Abort(kErrTranParamVal);
    }
}

std::string Asm_Read_Text_Operand()
{
    kvx::skipBlankChars();
    std::string text;
    if (g_CurChar == '<') {
        text = kvx::readBracketedString(kErrTextEquError);
        if (const char* stored = textMacroText(text))
            text = stored;
        return text;
    }
    if (g_CurChar == '%') {
        Asm_Next_Char();
        std::string format;
        if (Asm_Parse_Value_Format(format) == 0)
            Asm_Error_Skip_Statement(kErrTextEquError);
        if (g_CurChar == '<') {
            Asm_Next_Char();
            text = Asm_Value_To_Text(format.c_str());
            kvx::skipBlankChars();
            if (g_CurChar != '>')
                Asm_Error_Skip_Statement(kErrTextEquError);
            Asm_Next_Char();
            return text;
        }
        return formatValue(format, Asm_Eval_Simple_Value());
    }
    lexAsLineStart();
    if (g_Token.cls != kvx::kKindTextMacro)
        Asm_Error_Skip_Statement(kErrNeedTextStr);
    const char* stored = Asm_Stored_Text(g_Token.value);
    return stored != nullptr ? stored : "";
}

void Asm_Expand_Message_Text()
{
    // The lexer builds its token texts where the caller's text lies, so that text is kept aside
    // while the message is read and written back, with the expansion behind it, at the end.
    char* const scratch = g_SymbolHeapTop + kSymbolHeadSize;
    char* const start = g_TokenText != nullptr ? g_TokenText : scratch;
    char* const end = g_TokenEnd != nullptr && g_TokenEnd >= start ? g_TokenEnd : start;
    char* const keepFrom = start >= scratch ? scratch : start;
    const std::string kept(keepFrom, end);

    std::string out;
    kvx::skipBlankChars();
    while (g_CurChar != -1 && !isLineEndChar(g_CurChar) && g_CurChar != ';') {
        if (g_CurChar != '%') {
            out.push_back(static_cast<char>(g_CurChar));
            Asm_Next_Char();
            continue;
        }
        Asm_Next_Char();
        if (g_CurChar == '$') {
            Asm_Next_Char();
            out += formatValue("0x%X", g_LocationCounter);
        } else if (g_CurChar == '%') {
            Asm_Next_Char();
            out.push_back('%');
        } else {
            std::string format;
            if (Asm_Parse_Value_Format(format) != 0)
                out += Asm_Value_To_Text(format.c_str());
            else
                out += format;
        }
    }
    Asm_Next_Token();

    std::memcpy(keepFrom, kept.data(), kept.size());
    *end = '\0';
    g_TokenText = start;
    g_TokenEnd = end;
    const std::size_t total = kept.size() + out.size() + 1;
    if (g_SymbolHeapLow == nullptr || keepFrom + total > g_SymbolHeapLow) {
        // The caller's text stays as it was; nothing of the expansion is cut off and shown.
        Asm_Error_Stop(kErrBufferOver);
        return;
    }
    std::memcpy(end, out.data(), out.size());
    end[out.size()] = '\0';
    g_TokenText = start;
    g_TokenEnd = end + out.size();
}

int Asm_Is_Text_Directive(const char* word)
{
    if (word == nullptr)
        return 0;
    const std::string w(word);
    if (!kvx::equalsNoCase(w, "TEXTEQU") && !kvx::equalsNoCase(w, "CATSTR") &&
        !kvx::equalsNoCase(w, "SUBSTR"))
        return 0;
    if (KEYWORD_ENTRY* row = kvx::findKeyword(word))
        g_Token.routine = kvx::keywordRowNumber(row);
    return 1;
}

void Asm_Textequ_Directive(SYMBOL_ENTRY* name)
{
    const std::string text = Asm_Read_Text_Operand();
    Asm_Next_Token();
    Asm_Set_Text_Symbol(name, text.c_str());
}

void Asm_Catstr_Directive(SYMBOL_ENTRY* name)
{
    std::string text = Asm_Read_Text_Operand();
    skipOptionalComma();
    const std::string second = Asm_Read_Text_Operand();
    requireTokenAreaRoom(text.size() + second.size());
    text += second;
    Asm_Next_Token();
    Asm_Set_Text_Symbol(name, text.c_str());
}

void Asm_Substr_Directive(SYMBOL_ENTRY* name)
{
    const std::string text = Asm_Read_Text_Operand();
    Asm_Next_Token_Mode0();
    if (!isChar(g_Token, ','))
        g_TokenPushedBack = 1;
    const std::uint32_t start = startPosition(Asm_Eval_Expr().value);
    std::string result;
    if (start <= text.size())
        result = text.substr(start - 1);
    if (!isChar(g_Token, kTokenLineEnd) && !isChar(g_Token, kTokenEof)) {
        if (!isChar(g_Token, ','))
            g_TokenPushedBack = 1;
        const std::int32_t length = static_cast<std::int32_t>(Asm_Eval_Expr().value);
        if (length < 0)
            result.clear();
        else if (static_cast<std::uint32_t>(length) < result.size())
            result.resize(static_cast<std::size_t>(length));
    }
    Asm_Set_Text_Symbol(name, result.c_str());
}

void Asm_Sizestr_Directive(SYMBOL_ENTRY* name)
{
    const std::string text = Asm_Read_Text_Operand();
    Asm_Next_Token();
    if (name != nullptr)
        Asm_Define_Count_Value(name, static_cast<std::uint32_t>(text.size()));
}

void Asm_Instr_Directive(SYMBOL_ENTRY* name)
{
    const std::uint32_t start = startPosition(Asm_Eval_Expr().value);
    if (!isChar(g_Token, ','))
        Asm_Error_Skip_Statement(kErrMissDot);
    const std::string text1 = Asm_Read_Text_Operand();
    skipOptionalComma();
    const std::string text2 = Asm_Read_Text_Operand();
    Asm_Next_Token();
    std::uint32_t value = 0;
    const std::string kept = start <= text1.size() ? text1.substr(start - 1) : std::string();
    const std::size_t at = kept.find(text2);
    if (at != std::string::npos)
        value = start + static_cast<std::uint32_t>(at);
    if (name != nullptr)
        Asm_Define_Count_Value(name, value);
}

std::uint32_t Asm_Sys_Function()
{
    openArgument();
    // A refused name is passed over first: the report then reads the ")" after it, as any error
    // inside an expression reads the token that follows it, and no extra text is left behind.
    if (Asm_Scan_Raw(kRawName) == 0 || g_TokenText == nullptr)
        Asm_Error(kErrSyntax);
    if (!kvx::equalsNoCase(g_TokenText, "RAM_SIZE")) {
        Asm_Next_Token();
        Asm_Error(kErrSyntax);
    }
    const std::uint32_t value = static_cast<std::uint32_t>(g_RamSizeDeclared);
    g_SysFunctionMet = 1;
    Asm_Next_Token();
    if (!isChar(g_Token, ')'))
        Asm_Error(kErrMissSEnd);
    return value;
}

std::uint32_t Asm_Sin_Ff_Function()
{
    const std::uint32_t v = argumentValue();
    // The constants are the ones the generated tables have always been made with, the short pi
    // included, so that existing sources keep their values.
    double r = std::sin(static_cast<double>(v) * 3.1415926535 * 0.005555555555555556) * 128.0 +
               127.0;
    if (r < 0.0)
        r = 0.0;
    return static_cast<std::uint32_t>(r);
}

std::uint32_t Asm_Set_Global_Int_Function()
{
    const std::uint32_t v = argumentValue();
    const std::int32_t old = g_GlobalIntValue;
    g_GlobalIntValue = static_cast<std::int32_t>(v);
    return static_cast<std::uint32_t>(old);
}

std::uint32_t Asm_Defined_Operator()
{
    Asm_Next_Token();
    if (!isChar(g_Token, '('))
        Asm_Error_Abort(kErrMissSStart);
    lexAsLineStart();
    if (isChar(g_Token, kTokenLineEnd) || isChar(g_Token, kTokenEof))
        Asm_Error_Abort(kErrMissSEnd);
    const std::uint32_t value = g_Token.cls == kvx::kKindUndefined ? 0 : 1;
    Asm_Next_Token();
    if (!isChar(g_Token, ')'))
        Asm_Error_Abort(kErrMissSEnd);
    return value;
}

std::uint32_t Asm_Builtin_Function(int number)
{
    switch (number) {
    case 3:
        return Asm_Sys_Function();
    case 5:
        return Asm_Sin_Ff_Function();
    case 6:
        return Asm_Set_Global_Int_Function();
    case 7:
        return Asm_Defined_Operator();
    default:
        return 0;
    }
}
