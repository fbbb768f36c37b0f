// The lexer: tokens, character classes, numbers, operators, comments, names with their keyword
// and symbol lookup, raw scanning for the directives, string escapes and the skip routines.
#pragma once

#include <cstdint>

#include "asm/kinds.h"

struct KEYWORD_ENTRY;
struct SYMBOL_ENTRY;

// The token and typed value every parser sees. The head has the layout of a keyword row's or a
// symbol's head, so an entry found by the lexer is copied in unchanged.
struct TOKEN_VALUE {
    std::uint8_t scope = 0;
    std::uint8_t byte1 = 0;
    std::uint8_t flags = 0;
    std::uint8_t cls = 0;  // token class: 0 number, 1 operator, 2 character, else a kind
    // number; operator: bits 0-7 number, 8-15 precedence, 16-31 code; character: its code
    // (10 line end, 0xFFFFFFFF end of input); keyword or symbol: the entry's value word
    std::uint32_t value = 0;
    // third word: keyword tokens the row number of the row (its handler), operators the
    // operator number (which indexes the evaluator's routines), symbols the definition position
    std::uint32_t routine = 0;
};

// Token value of the end of input.
inline constexpr std::uint32_t kTokenEof = 0xFFFFFFFFu;
// Token value of a line end.
inline constexpr std::uint32_t kTokenLineEnd = 10;

// Character classes of the 256 byte values.
inline constexpr std::uint32_t kCharDigit = 0x0001;
inline constexpr std::uint32_t kCharLetter = 0x0002;      // G-Z, g-z, @, _, 0x7F (and A-F)
inline constexpr std::uint32_t kCharStatementStart = 0x0004;  // # ` $ .
inline constexpr std::uint32_t kCharHexLetter = 0x0008;
inline constexpr std::uint32_t kCharQuote = 0x0010;
inline constexpr std::uint32_t kCharLineEnd = 0x0020;     // 0x0A to 0x0D
inline constexpr std::uint32_t kCharBlank = 0x0040;       // TAB and space
inline constexpr std::uint32_t kCharCommaSemi = 0x0080;
inline constexpr std::uint32_t kCharSemicolon = 0x0100;
inline constexpr std::uint32_t kCharEofByte = 0x0200;     // 0xFF
inline constexpr std::uint32_t kCharBracket = 0x0400;     // ( ) < > { } [ ]
inline constexpr std::uint32_t kCharBackslash = 0x0800;
inline constexpr std::uint32_t kCharPercentEtc = 0x1000;  // % & - $ .
inline constexpr std::uint32_t kCharSlashEqual = 0x2000;  // / =
inline constexpr std::uint32_t kCharDelimiter = 0x4000;   // [ ] :
inline constexpr std::uint32_t kCharDbcsLead = 0x8000;    // lead byte of the system code page

// The class table, indexed by the byte value. Static except for the lead-byte bits, which the
// input layer sets once at start-up.
extern std::uint32_t g_CharClass[256];

// Class word of a character as the lexer holds it (an int that may be negative, -1 at the end
// of input): always indexes the table by the character's low byte.
inline std::uint32_t Asm_Char_Class(int c)
{
    return g_CharClass[static_cast<std::uint8_t>(c)];
}

// Lexer state.
extern TOKEN_VALUE g_Token;       // the current token
extern ENTRY_HEAD* g_CurEntry;    // keyword row or symbol of the current token, or null
extern char* g_TokenText;         // start of the current token's text (in the symbol heap)
extern char* g_TokenEnd;          // end of that text (its NUL)
extern int g_OperandKind;         // how a symbol is read: a reading mode or the operand
                                  // kind of its reference (codegen/operand_kinds.h)
extern int g_TokenPushedBack;     // the next Asm_Lex re-delivers the current token
extern int g_BlockMode;           // a block mode: how line ends and ";" read
extern int g_SpaceBefore;         // blanks were skipped before the current token
extern int g_InStatement;         // cleared while a statement's first word is read

// Block modes (g_BlockMode).
inline constexpr int kBlockNone = 0;      // line ends are tokens, ";" begins a comment
inline constexpr int kBlockCommands = 2;  // a bracketed command block: line ends are blanks,
                                          // ";" separates commands

// Reads the next token into g_Token and g_CurEntry under the current g_OperandKind.
void Asm_Lex();
// g_OperandKind := 1, then Asm_Lex.
void Asm_Next_Token();
// g_OperandKind := 0, then Asm_Lex.
void Asm_Next_Token_Mode0();

// Raw-scan modes: what one raw token is and what is done with it.
inline constexpr int kRawDeclaredName = 4;     // a name being declared: refused when it is a
                                               // keyword or already a variable of the procedure
inline constexpr int kRawName = 9;             // a name, as written
inline constexpr int kRawNameSymbol = 11;      // a name, its visible symbol in g_CurEntry
inline constexpr int kRawFileName = 12;        // a bracket, or a word up to a blank, comma, ";"
                                               // or bracket; a text macro expanded, else its
                                               // visible symbol in g_CurEntry
inline constexpr int kRawWord = 13;            // a word up to a blank, comma or ";"
inline constexpr int kRawDelimitedWord = 14;   // a bracket or delimiter, or a word up to one
inline constexpr int kRawDelimitedValue = 15;  // as kRawDelimitedWord, a text macro expanded and
                                               // a symbol rewritten as its number

// Raw scan for the directives in one of the modes above. Returns 1 when a raw token was
// read into the token text, 0 when the scan stopped at a line end, comma, comment or the end
// of input (that character is then the current token, class 2).
int Asm_Scan_Raw(int mode);

// Reads one or more adjacent double-quoted strings (with escapes) into the token text; stops at
// a comma, a line end or the end of input. Returns 1 when a string was read.
int Asm_Scan_String_Items();

// Skips to the line end or end of input, makes that character the current token (class 2) and
// reads the next character.
void Asm_Skip_To_Line_End();

// Small token operations of the operand parsers.
void Asm_Token_Set_Char(TOKEN_VALUE* token, int c);
bool Asm_Token_Is_Eof(const TOKEN_VALUE* token);
void Asm_Token_Set_Kind15(TOKEN_VALUE* token);

// Skips blanks and comments; returns the 1-based position of the current character in the set
// (and consumes it), -1 when another character stands there, 0 at a line end or end of input.
int Asm_Skip_To_Delimiter(const char* set);

// Skips an operand list for the error reporters (names raw, braces counted). Returns 0 at the
// end of input or a line end outside braces, or the 1-based position in stops of a "," or of a
// "}" that closes no brace of its own when that character is in stops (null: no stops).
int Asm_Skip_Operands(const char* stops);

// A source file that cannot be opened: reports it (main file: without position; include file:
// at the including line) and stops the assembly.
void Asm_Source_Not_Found(const char* path);

namespace kvx {

// Skips a block comment; the opening "/*" has been read. Reports error 9 at the end of input.
void skipBlockComment();

// Whether the next non-blank character (comments skipped) is c; consumes it when it is.
bool nextCharIs(int c);

// Reads a double-quoted string whose opening quote has been read, decoding its escapes and
// appending the bytes to the token text; the closing quote is consumed. A line end or the end of
// input before the closing quote reports error 32 "Bad_String".
void readQuotedString();

// Restores every lexer global (token, entry, modes, flags) to its start value.
void resetLexer();

// Whether c (a character as the lexer holds it, -1 at the end of input) ends a line.
inline bool isLineEndChar(int c)
{
    return c != -1 && (Asm_Char_Class(c) & kCharLineEnd) != 0;
}

// Whether the current token is the single character c.
inline bool tokenIsChar(std::uint32_t c)
{
    return g_Token.cls == kKindChar && g_Token.value == c;
}

// Whether the current token ends the statement: a line end or the end of input.
inline bool statementEnded()
{
    return tokenIsChar(kTokenLineEnd) || tokenIsChar(kTokenEof);
}

}  // namespace kvx
