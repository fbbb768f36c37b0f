// The lexer proper: tokens from the input frames (blanks, line ends, comments, numbers,
// character constants, operators, names with their keyword, text-macro expansion and the "$"
// suffixes; which symbol a name stands for is decided in name_lookup.cpp).
#include "asm/lexer.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer_internal.h"
#include "asm/macros.h"
#include "asm/procedures.h"
#include "asm/symbols.h"
#include "codegen/code_options.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"

// Character classes by byte value (the lead-byte bit is added at start-up).
std::uint32_t g_CharClass[256] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x00
    0x0000, 0x0040, 0x0020, 0x0020, 0x0020, 0x0020, 0x0000, 0x0000,  // 0x08
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x10
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x18
    0x0040, 0x0000, 0x0010, 0x0004, 0x1004, 0x1000, 0x1000, 0x0010,  // 0x20
    0x0400, 0x0400, 0x0000, 0x0000, 0x0080, 0x1000, 0x1004, 0x2000,  // 0x28
    0x0001, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001,  // 0x30
    0x0001, 0x0001, 0x4000, 0x0180, 0x0400, 0x2000, 0x0400, 0x0000,  // 0x38
    0x0002, 0x000A, 0x000A, 0x000A, 0x000A, 0x000A, 0x000A, 0x0002,  // 0x40
    0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002,  // 0x48
    0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002,  // 0x50
    0x0002, 0x0002, 0x0002, 0x4400, 0x0800, 0x4400, 0x0000, 0x0002,  // 0x58
    0x0004, 0x000A, 0x000A, 0x000A, 0x000A, 0x000A, 0x000A, 0x0002,  // 0x60
    0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002,  // 0x68
    0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002,  // 0x70
    0x0002, 0x0002, 0x0002, 0x0400, 0x0000, 0x0400, 0x0000, 0x0002,  // 0x78
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x80
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x88
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x90
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x98
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xA0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xA8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xB0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xB8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xC0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xC8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xD0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xD8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xE0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xE8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0xF0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0200,  // 0xF8
};

TOKEN_VALUE g_Token;
ENTRY_HEAD* g_CurEntry = nullptr;
char* g_TokenText = nullptr;
char* g_TokenEnd = nullptr;
int g_OperandKind = kOperandReport;
int g_TokenPushedBack = 0;
int g_BlockMode = kBlockNone;
int g_SpaceBefore = 0;
int g_InStatement = 0;

namespace {

using namespace kvx;

// Error numbers the lexer reports.

// Set when the number just read was refused (its value is then 0 and no suffix applies).
bool g_NumberRefused = false;

// The operator tokens are the evaluator's operator table (asm/expr.h), by number; a smaller
// precedence binds tighter.
using Operator = EXPR_OPERATOR;
const auto& kOperators = g_ExprOperators;

constexpr int kOpDivide = 4;
constexpr int kOpDivideAssign = 27;

bool isOperatorChar(int c)
{
    return c != -1 && c < 128 && std::strchr("!%&*+-<=>^|", c) != nullptr && c != 0;
}

const Operator* findOperator(std::string_view text)
{
    for (const Operator& op : kOperators) {
        if (std::string_view(op.text) == text) {
            return &op;
        }
    }
    return nullptr;
}

bool isOperatorPrefix(std::string_view text)
{
    for (const Operator& op : kOperators) {
        if (std::string_view(op.text).substr(0, text.size()) == text) {
            return true;
        }
    }
    return false;
}

void setOperatorToken(const Operator& op)
{
    g_Token = TOKEN_VALUE{};
    g_Token.cls = kKindOperator;
    g_Token.value = static_cast<std::uint32_t>(op.number) |
                    (static_cast<std::uint32_t>(op.precedence) << 8) |
                    (static_cast<std::uint32_t>(op.code) << 16);
    g_Token.routine = op.number;
}

void setNumberToken(std::uint32_t value)
{
    g_Token = TOKEN_VALUE{};
    g_Token.cls = kKindNumber;
    g_Token.value = value;
}

bool tokenIsLineEnd(const TOKEN_VALUE& t)
{
    return t.cls == kKindChar && t.value == kTokenLineEnd;
}

// --- Numbers --------------------------------------------------------------------------------

// A character that ends a number: the end of input, or one below 128 that is neither digit nor
// letter (a character of 128 or above counts as a letter).
bool isTerminator(int c)
{
    if (c == -1) {
        return true;
    }
    if (c < 0 || c >= 128) {
        return false;
    }
    return (g_CharClass[c] & (kCharDigit | kCharLetter)) == 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The value 0 after a malformed number: under a plain advance the statement goes on (the rest
// of the bad number is passed over first), otherwise the rest of the line is skipped.
// The rest of the line is passed over up to (not including) its line end, which stays the next
// token so that the statement still ends where it should.
void skipToLineEndChar()
{
    while (g_CurChar != -1 && !isLineEndChar(g_CurChar)) {
        Asm_Next_Char();
    }
}

void badNumber()
{
    if (g_OperandKind == kOperandPlain) {
        while (!isTerminator(g_CurChar)) {
            Asm_Next_Char();
        }
    } else {
        skipToLineEndChar();
    }
    setNumberToken(0);
    g_NumberRefused = true;
    Asm_Error_Continue(kErrBadValue);
}

void hexNumber(const std::string& digits)
{
    std::uint32_t v = 0;
    for (char ch : digits) {
        const int d = hexDigit(ch);
        if (d < 0) {
            badNumber();
            return;
        }
        if (v > 0x0FFFFFFF) {
            skipToLineEndChar();
            setNumberToken(0);
            g_NumberRefused = true;
            Asm_Error_Continue(kErrOverRange);
            return;
        }
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    setNumberToken(v);
}

void binaryNumber(std::string_view digits)
{
    std::uint32_t v = 0;
    for (char ch : digits) {
        if ((ch != '0' && ch != '1') || (v & 0x80000000u) != 0) {
            badNumber();
            return;
        }
        v = (v << 1) | static_cast<std::uint32_t>(ch - '0');
    }
    setNumberToken(v);
}

// Decimal with the "D" suffix: range-checked so that the largest value is 4294967289.
void checkedDecimal(std::string_view digits)
{
    std::uint32_t v = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9' || v > 429496728u) {
            badNumber();
            return;
        }
        v = v * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    setNumberToken(v);
}

// Plain decimal: accumulated modulo 2 to the 32nd.
void wrappingDecimal(std::string_view digits)
{
    std::uint32_t v = 0;
    for (char ch : digits) {
        v = v * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    setNumberToken(v);
}

void readHexPrefixed()
{
    std::string digits;
    int c = Asm_Next_Char();
    while (c != -1 && c < 128 && c >= 0 && hexDigit(static_cast<char>(c)) >= 0) {
        digits += static_cast<char>(c);
        c = Asm_Next_Char();
    }
    if (digits.empty() || !isTerminator(c)) {
        badNumber();
        return;
    }
    hexNumber(digits);
}

void readNumber()
{
    g_NumberRefused = false;
    std::string digits;
    int c = g_CurChar;
    if (c == '0') {
        c = Asm_Next_Char();
        if (c == 'x' || c == 'X') {
            readHexPrefixed();
            return;
        }
        digits.push_back('0');
    }
    while (c != -1 && (Asm_Char_Class(c) & (kCharDigit | kCharHexLetter)) != 0) {
        digits += static_cast<char>(c);
        c = Asm_Next_Char();
    }
    if (c == 'H' || c == 'h') {
        if (!isTerminator(Asm_Next_Char())) {
            badNumber();
            return;
        }
        hexNumber(digits);
        return;
    }
    if (!isTerminator(c)) {
        badNumber();
        return;
    }
    if (digits.find_first_not_of("0123456789") == std::string::npos) {
        wrappingDecimal(digits);
        return;
    }
    const char last = digits.back();
    const std::string_view body(digits.data(), digits.size() - 1);
    if (last == 'B' || last == 'b') {
        binaryNumber(body);
    } else if (last == 'D' || last == 'd') {
        checkedDecimal(body);
    } else {
        badNumber();
    }
}

// --- Characters, operators, comments --------------------------------------------------------

void readCharConstant()
{
    const int c = Asm_Next_Char();
    if (c == -1 || isLineEndChar(c)) {
        Asm_Error(kErrBadChar);
    }
    const std::uint32_t value = static_cast<std::uint8_t>(c);
    if (Asm_Next_Char() != '\'') {
        Asm_Error(kErrBadChar);
    }
    Asm_Next_Char();
    setNumberToken(value);
}

void readOperator()
{
    std::string text(1, static_cast<char>(g_CurChar));
    int c = Asm_Next_Char();
    while (c != -1 && c > 0 && c < 128 && isOperatorPrefix(text + static_cast<char>(c))) {
        text += static_cast<char>(c);
        c = Asm_Next_Char();
    }
    if (text == "*" && c == '/') {
        Asm_Error(kErrDetropMarkEnd);
    }
    const Operator* op = findOperator(text);
    if (op == nullptr) {
        // "!" alone: the unary operator is a plain character.
        setCharToken(text[0]);
        return;
    }
    setOperatorToken(*op);
}

// The code-option markers: "//{{TARVO_CODE_OPTION" and "//}}TARVO_CODE_OPTION" on a line
// whose first word is being read. The current character is the one after "//".
void noticeCodeOptionMarker()
{
    if (g_InStatement || (g_CurChar != '{' && g_CurChar != '}')) {
        return;
    }
    std::string word;
    for (int c = g_CurChar; c != -1 && !isLineEndChar(c) && !isBlankChar(c);
         c = Asm_Next_Char()) {
        if (word.size() < 64) {
            word += static_cast<char>(c);
        }
    }
    if (sameNameNoCase(word.c_str(), "{{TARVO_CODE_OPTION")) {
        g_CodeOptionBlockState = 2;
        if (g_CodeOptionBlockStart.line == 0) {
            g_CodeOptionBlockStart = SRC_POS{};
            g_CodeOptionBlockStart.line = g_CurPos.line;
            g_CodeOptionBlockStart.file = g_CurPos.file;
        }
    } else if (sameNameNoCase(word.c_str(), "}}TARVO_CODE_OPTION")) {
        g_CodeOptionBlockState = 3;
        if (g_CodeOptionBlockStart.line != 0 && g_CodeOptionBlockStart.file == g_CurPos.file &&
            g_CodeOptionBlockEnd == 0) {
            g_CodeOptionBlockEnd = g_CurPos.line;
        }
    }
}

// --- Names ----------------------------------------------------------------------------------

std::uint8_t normalisedClass(std::uint8_t kind)
{
    switch (kind) {
    case 31: case 34: case 35: return 30;
    case 33: case 37: case 38: return 32;
    case 65: return 64;
    case 67: return 66;
    case 69: case 98: return 68;
    case 71: return 70;
    case 81: case 100: return 80;
    case 83: return 82;
    case 85: return 84;
    default: return kind;
    }
}

ENTRY_HEAD* asEntry(SYMBOL_ENTRY* s)
{
    return s;
}

void setKeywordToken(KEYWORD_ENTRY* row)
{
    if (sameNameNoCase(row->name, "@USED_SIZE")) {
        row->value = g_HighestUsed;
    }
    g_Token = TOKEN_VALUE{};
    g_Token.scope = row->scope;
    g_Token.byte1 = row->byte1;
    g_Token.flags = row->flags;
    g_Token.cls = row->kind;
    g_Token.value = row->value;
    g_Token.routine = row->kind == kKindValue ? 0 : keywordRowNumber(row);
    g_CurEntry = row;
}

void setSymbolToken(SYMBOL_ENTRY* s)
{
    g_Token = TOKEN_VALUE{};
    g_Token.scope = s->scope;
    g_Token.byte1 = s->byte1;
    g_Token.flags = s->flags;
    g_Token.cls = normalisedClass(s->kind);
    g_Token.value = s->value;
    g_Token.routine = s->defPos;
    g_CurEntry = asEntry(s);
}

// "$" directly after a name selects a part of its value.
void applyDollarSuffix()
{
    if (g_CurChar != '$') {
        return;
    }
    // A name not defined yet, read ahead by a plain advance (a data directive's item), gets its
    // part when the token is delivered again under the item's operand kind: the suffix is left
    // for the forward reference that records it.
    if (g_Token.cls == kKindUndefined && g_OperandKind == kOperandPlain) {
        return;
    }
    Asm_Next_Char();
    const std::uint8_t cls = g_Token.cls;
    if (cls != 0 && cls != 64 && cls != 66 && cls != 68 && cls != 70) {
        Asm_Error(kErrBadHmlj);
    }
    const bool dataLabel = cls == 68 || cls == 70;
    const std::uint32_t v = g_Token.value;
    const int c = g_CurChar;
    switch (c) {
    case 'L': case 'l': g_Token.value = v & 0xFF; break;
    case 'M': case 'm': g_Token.value = (v >> 8) & 0xFF; break;
    case 'H': case 'h':
        if (dataLabel) {
            Asm_Error(kErrBadHmlj);
        }
        g_Token.value = (v >> 16) & 0xFF;
        break;
    case 'J': case 'j':
        if (dataLabel) {
            Asm_Error(kErrBadHmlj);
        }
        g_Token.value = (v >> 10) & 0xF0;
        break;
    default:
        if (c == -1 || Gen_Apply_Value_Conversion(&g_Token) == 0) {
            Asm_Error(kErrBadHmlj);
        }
        break;
    }
    Asm_Next_Char();
}

enum class NameResult { Done, Rescan };

NameResult readName(bool afterLineEnd, int& expansions)
{
    readNameText();
    const int bucket = Asm_Name_Hash(g_TokenText);
    if (KEYWORD_ENTRY* row = findKeyword(g_TokenText, bucket)) {
        setKeywordToken(row);
        applyDollarSuffix();
        return NameResult::Done;
    }
    SYMBOL_ENTRY* anchor = nullptr;
    SYMBOL_ENTRY* symbol = findNamedSymbol(g_TokenText, bucket, g_InStatement == 0, &anchor);
    if (symbol == nullptr) {
        symbol = newUndefinedSymbol(anchor);
        setSymbolToken(symbol);
        applyOperandRules(symbol);
        applyDollarSuffix();
        return NameResult::Done;
    }
    if (symbol->kind == kKindTextMacro && !afterLineEnd) {
        if (++expansions > kMaxTextExpansions) {
            Asm_Error_Abort(kErrOverTextEqu);
        }
        const char* text = Asm_Stored_Text(symbol->value);
        const int length = static_cast<int>(g_TokenEnd - g_TokenText);
        Asm_Push_Text(length - 1, text != nullptr ? text : "");
        return NameResult::Rescan;
    }
    setSymbolToken(symbol);
    applyOperandRules(symbol);
    applyDollarSuffix();
    return NameResult::Done;
}

// A pushed-back token is delivered again; under another operand kind than a plain advance its
// symbol gets the rules of that kind, and a provisional symbol is committed first.
void redeliverToken()
{
    if (g_OperandKind == kOperandPlain || g_CurEntry == nullptr || isKeywordRow(g_CurEntry)) {
        return;
    }
    auto* s = static_cast<SYMBOL_ENTRY*>(g_CurEntry);
    commitProvisional(s);
    if (valueNotFinal(s)) {
        applyOperandRules(s);
    }
}

// "/" has been read; the current character decides between the comments, "/=" and "/".
// Returns true when a token was made.
bool readSlash()
{
    const int c = Asm_Next_Char();
    if (c == '/') {
        Asm_Next_Char();
        skipLineComment();
        if (g_BlockMode == kBlockCommands) {
            return false;
        }
        setCharToken(g_CurChar == -1 ? -1 : static_cast<int>(kTokenLineEnd));
        if (g_CurChar != -1) {
            Asm_Next_Char();
        }
        return true;
    }
    if (c == '*') {
        Asm_Next_Char();
        skipBlockComment();
        return false;
    }
    if (c == '=') {
        Asm_Next_Char();
        setOperatorToken(kOperators[kOpDivideAssign]);
        return true;
    }
    setOperatorToken(kOperators[kOpDivide]);
    return true;
}

void readSemicolon()
{
    if (g_BlockMode == kBlockCommands) {
        Asm_Next_Char();
        setCharToken(static_cast<int>(kTokenLineEnd));
        return;
    }
    Asm_Skip_To_Line_End();
    g_Token.value = kTokenLineEnd;
}

}  // namespace

void Asm_Lex()
{
    if (g_TokenPushedBack) {
        g_TokenPushedBack = 0;
        redeliverToken();
        return;
    }
    const bool afterLineEnd = tokenIsLineEnd(g_Token);
    g_CurEntry = nullptr;
    g_SpaceBefore = 0;
    int expansions = 0;
    for (;;) {
        const int c = g_CurChar;
        if (isBlankChar(c)) {
            g_SpaceBefore = 1;
            Asm_Next_Char();
            continue;
        }
        if (c == -1) {
            setCharToken(-1);
            return;
        }
        if (isLineEndChar(c)) {
            Asm_Next_Char();
            if (g_BlockMode == kBlockCommands) {
                g_SpaceBefore = 1;
                continue;
            }
            setCharToken(static_cast<int>(kTokenLineEnd));
            return;
        }
        const std::uint32_t cls = Asm_Char_Class(c);
        if ((cls & kCharDigit) != 0) {
            readNumber();
            // A value part or a conversion may follow a number as it follows a name.
            if (!g_NumberRefused) {
                applyDollarSuffix();
            }
            return;
        }
        if ((cls & (kCharLetter | kCharDbcsLead)) != 0 ||
            ((cls & kCharStatementStart) != 0 && afterLineEnd)) {
            if (readName(afterLineEnd, expansions) == NameResult::Rescan) {
                continue;
            }
            return;
        }
        if (c == '/') {
            if (readSlash()) {
                return;
            }
            continue;
        }
        if (c == ';') {
            readSemicolon();
            return;
        }
        if (c == '\'') {
            readCharConstant();
            return;
        }
        if (isOperatorChar(c)) {
            readOperator();
            return;
        }
        Asm_Next_Char();
        setCharToken(c);
        return;
    }
}

void Asm_Next_Token()
{
    g_OperandKind = kOperandPlain;
    Asm_Lex();
}

void Asm_Next_Token_Mode0()
{
    g_OperandKind = kOperandReport;
    Asm_Lex();
}

void Asm_Token_Set_Char(TOKEN_VALUE* token, int c)
{
    *token = TOKEN_VALUE{};
    token->cls = kvx::kKindChar;
    token->value = static_cast<std::uint32_t>(c);
}

bool Asm_Token_Is_Eof(const TOKEN_VALUE* token)
{
    return token->value == kTokenEof;
}

void Asm_Token_Set_Kind15(TOKEN_VALUE* token)
{
    token->cls = kvx::kKindOperandToken;
}

namespace kvx {

void setCharToken(int c)
{
    // A byte read as a negative character keeps its byte value; only -1 is the end of input.
    Asm_Token_Set_Char(&g_Token, c == -1 ? -1 : (c & 0xFF));
}

void textBegin()
{
    if (g_SymbolHeapTop == nullptr) {
        Asm_Reset_Symbols();
    }
    g_TokenText = g_SymbolHeapTop + kSymbolHeadSize;
    g_TokenEnd = g_TokenText;
    if (g_TokenEnd >= g_SymbolHeapLow) {
        Asm_Error_Abort(kErrBufferOver);
    }
    *g_TokenEnd = 0;
}

void textPut(int c)
{
    if (g_TokenEnd + 1 >= g_SymbolHeapLow) {
        Asm_Error_Abort(kErrBufferOver);
    }
    *g_TokenEnd++ = static_cast<char>(c);
    *g_TokenEnd = 0;
}

int textPutChar(int c)
{
    const bool lead = (Asm_Char_Class(c) & kCharDbcsLead) != 0;
    textPut(c);
    c = Asm_Next_Char();
    if (lead && c != -1 && !isLineEndChar(c)) {
        textPut(c);
        c = Asm_Next_Char();
    }
    return c;
}

void readNameText()
{
    textBegin();
    int c = textPutChar(g_CurChar);
    while (isNameChar(c))
        c = textPutChar(c);
}

void skipLineComment()
{
    noticeCodeOptionMarker();
    while (g_CurChar != -1 && !isLineEndChar(g_CurChar)) {
        Asm_Next_Char();
    }
}

void skipBlockComment()
{
    int c = g_CurChar;
    for (;;) {
        if (c == -1) {
            Asm_Error(kErrMissMarkEnd);
        }
        if (c == '*') {
            c = Asm_Next_Char();
            if (c == '/') {
                Asm_Next_Char();
                return;
            }
            continue;
        }
        c = Asm_Next_Char();
    }
}

void resetLexer()
{
    g_Token = TOKEN_VALUE{};
    g_CurEntry = nullptr;
    g_TokenText = nullptr;
    g_TokenEnd = nullptr;
    g_OperandKind = kOperandReport;
    g_TokenPushedBack = 0;
    g_BlockMode = kBlockNone;
    g_SpaceBefore = 0;
    g_InStatement = 0;
    resetNameLookup();
}

}  // namespace kvx
