// Shared helpers of the lexer files (token reading, raw scanning and name resolution).
#pragma once

#include <cstdint>

#include "asm/lexer.h"

struct SYMBOL_ENTRY;

namespace kvx {

inline bool isBlankChar(int c)
{
    return c != -1 && (Asm_Char_Class(c) & kCharBlank) != 0;
}

// Letters, digits and the lead byte of a double-byte character: what a name is made of.
inline bool isNameChar(int c)
{
    return c != -1 && (Asm_Char_Class(c) & (kCharDigit | kCharLetter | kCharDbcsLead)) != 0;
}

inline bool isNameStart(int c)
{
    return c != -1 && (Asm_Char_Class(c) & (kCharLetter | kCharDbcsLead)) != 0;
}

// Makes the current token a single character (class 2); -1 is the end of input.
void setCharToken(int c);

// The token text: built at the place of the next symbol's inline name. textPut reports error 63
// (stopping the assembly) when the text would reach the heap's top-down area.
void textBegin();
void textPut(int c);
// Puts c into the token text, with the byte that follows when c is a lead byte (never a line
// end or the end of input), and returns the character after them.
int textPutChar(int c);

// Copies the name at the current character (a lead byte takes its following byte with it) into
// the token text. The first character is copied whatever its class.
void readNameText();

// The first user symbol of the bucket with that name that source may see: hidden kinds are
// passed over (purged macros unless firstWord), procedure-local kinds only inside their
// procedure. Outside every procedure, the first procedure-local entry of that name is returned
// through anchor (a new global entry goes right behind it).
SYMBOL_ENTRY* findVisibleSymbol(const char* name, int bucket, bool firstWord,
                                SYMBOL_ENTRY** anchor);
// The same answer by a walk of the whole bucket chain (the name index's reference, for tests).
SYMBOL_ENTRY* findVisibleSymbolInChain(const char* name, int bucket, bool firstWord,
                                       SYMBOL_ENTRY** anchor);
// Whether one entry of the name is the one source may see (the entry itself), or is passed
// over (null; a procedure-local entry outside every procedure becomes the anchor if none is).
SYMBOL_ENTRY* visibleAs(SYMBOL_ENTRY* s, bool firstWord, SYMBOL_ENTRY** anchor);

// The symbol a name stands for: the LOCAL name of the running expansion while any is active,
// else the visible symbol of the bucket (anchor as for findVisibleSymbol); null when none.
SYMBOL_ENTRY* findNamedSymbol(const char* name, int bucket, bool firstWord,
                              SYMBOL_ENTRY** anchor);

// A name not found anywhere becomes a new undefined symbol, initialised in place at the heap's
// top; it is linked at once (behind anchor) unless read by a plain advance (operand kind 1),
// when it stays provisional.
SYMBOL_ENTRY* newUndefinedSymbol(SYMBOL_ENTRY* anchor);

// A provisional symbol delivered again is linked now, if it still lies at the heap's top.
void commitProvisional(SYMBOL_ENTRY* s);

// Whether the symbol's value is not final here: undefined, relocatable, fixed only at link or
// allocation time, or local to the procedure being assembled.
bool valueNotFinal(const SYMBOL_ENTRY* s);

// What the operand kind makes of a symbol whose value is not final: reported at once (0),
// taken as 0 (1 to 4), or taken as 0 with a forward reference recorded (5 and above).
void applyOperandRules(SYMBOL_ENTRY* s);

// Forgets a provisional symbol (the lexer's reset).
void resetNameLookup();

// Skips a line comment after "//" (the code-option markers are noticed here), leaving the line
// end or end of input as the current character.
void skipLineComment();

// Skips blanks and comments ("//", "/*", and ";" outside block mode) up to the next significant
// character, which stays current; line ends are significant outside block mode.
void skipBlanksAndComments();

// The longest text-macro chain a single token may expand through.
inline constexpr int kMaxTextExpansions = 20;

}  // namespace kvx
