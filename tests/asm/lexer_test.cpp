// The lexer on source texts: numbers, character constants, operators, comments, names and their
// lookup, the "$" suffixes, text macros, code-option markers, strings and the skip routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <iterator>
#include <string>
#include <string_view>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/expr.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/code_options.h"
#include "driver/engine_reset.h"

namespace {

// A fresh pass: arena, diagnostics, input, symbols, the pass's keyword tables and the base
// instruction family, with the source text given as the only input file.
class Lexer : public ::testing::Test {
protected:
    // Puts every global the lexer works with into a known state. The error table has to be there
    // before reported() can look up a message, and the instruction family is installed on top of
    // the directives so that both kinds of words are found.
    void SetUp() override
    {
        Asm_Create_Arena();
        Asm_Build_Error_Table();
        kvx::resetEngines();
        Asm_Reset_Symbols();
        kvx::resetLexer();
        kvx::installPassTables();
        Asm_Install_Family(kFamilyKvx8Base, KeywordInstall::Assembler);
        g_CodeOptionBlockStart = SRC_POS{};
        g_CodeOptionBlockEnd = 0;
        // State 3 is also what the closing marker leaves behind, so it means that no block is
        // open.
        g_CodeOptionBlockState = 3;
    }
    // Closing the stream also deletes the file, since it came from tmpfile.
    void TearDown() override
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    // Call it once per test: file_ holds a single stream, and a second call would lose the first.
    // tmpfile opens in binary mode, so a "\r\n" in the text reaches the lexer unchanged.
    void feed(const std::string& text)
    {
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
        std::fwrite(text.data(), 1, text.size(), file_);
        // C requires a repositioning call between writing and reading the same stream; this one
        // also puts the reader at the first byte.
        std::rewind(file_);
        Asm_Begin_Input(file_, 1);
    }

    // One token under the operand kind; the code of a report that unwound, or -1.
    int lex(int operandKind = 1)
    {
        // This is a global that keeps its value, so a test that calls the scan routines directly
        // after lex() still runs under the last kind given here.
        g_OperandKind = operandKind;
        return kvx::runAtLevel([] { Asm_Lex(); });
    }

    // Whether error n was reported (its message up to the first format field).
    static bool reported(int n)
    {
        std::string message = Asm_Error_Message(n);
        // The reported text has its fields filled in, so only the part of the table's message
        // before the first '%' can be compared.
        message = message.substr(0, message.find('%'));
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kMessageError && e.text.compare(0, message.size(), message) == 0) {
                return true;
            }
        }
        return false;
    }

    static bool anyError()
    {
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            if (g_MessageList.GetAt(i).type == kMessageError) {
                return true;
            }
        }
        return false;
    }

    // Class 2 covers single characters as well as the line end and the end of input, so the value
    // has to be checked too.
    static bool atLineEnd() { return g_Token.cls == 2 && g_Token.value == kTokenLineEnd; }
    static bool atEof() { return g_Token.cls == 2 && g_Token.value == kTokenEof; }

    // Built from the two pointers rather than from a terminated string, so a token holding a NUL
    // byte keeps its full length.
    static std::string tokenText() { return std::string(g_TokenText, g_TokenEnd); }

    // Enters the symbol directly, without running a defining statement. For a text macro, pass
    // kind 40 first, store the text and then set kind 22.
    SYMBOL_ENTRY* defineSymbol(const char* name, std::uint8_t kind, std::uint32_t value)
    {
        SYMBOL_ENTRY* s = Asm_New_Symbol(name);
        s->kind = kind;
        s->value = value;
        return s;
    }

private:
    std::FILE* file_ = nullptr;
};

// --- Numbers ----------------------------------------------------------------------------------

struct NumberCase {
    const char* text;
    // Checked for refused numbers as well: they must still deliver a number token, with value 0.
    std::uint32_t value;
    int error;  // 0: none
};

// The last character decides the base. In "0D5H" the H makes D a digit, giving 0xD5, while in "0D"
// the D is itself the suffix and leaves 0. Plain decimal is the only form that wraps: 4294967306 -
// 4294967296 = 10. With a suffix or a 0x prefix, a value that is too large is refused.
const NumberCase kNumbers[] = {
    {"0", 0, 0},
    {"0DH", 13, 0},
    {"0D5H", 0xD5, 0},
    {"0D", 0, 0},
    {"0H", 0, 0},
    {"0B", 0, 0},
    {"0x1F", 31, 0},
    {"0X1f", 31, 0},
    {"0FFH", 255, 0},
    {"0ffh", 255, 0},
    {"1010B", 10, 0},
    {"1010b", 10, 0},
    {"99D", 99, 0},
    {"123", 123, 0},
    {"4294967295", 0xFFFFFFFF, 0},
    {"4294967296", 0, 0},            // plain decimal wraps modulo 2^32
    {"4294967306", 10, 0},
    {"4294967289D", 4294967289u, 0}, // the largest value the D suffix accepts
    {"4294967290D", 0, kErrBadValue},
    {"4294967296D", 0, kErrBadValue},
    {"11111111111111111111111111111111B", 0xFFFFFFFF, 0},
    {"111111111111111111111111111111111B", 0, kErrBadValue},  // a digit arrives with bit 31 set
    {"0FFFFFFFFH", 0xFFFFFFFF, 0},
    {"01FFFFFFFFH", 0, kErrOverRange},  // hexadecimal over 32 bits
    {"0x123456789", 0, kErrOverRange},
    {"12AB", 0, kErrBadValue},  // the last B makes it base 2, and 2 is no base-2 digit
    {"0x1FH", 0, kErrBadValue},
    {"0x", 0, kErrBadValue},
    {"12G", 0, kErrBadValue},
    {"1A", 0, kErrBadValue},
    {"1E5", 0, kErrBadValue},
};

class Numbers : public Lexer, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(Numbers, ValueOrError)
{
    const NumberCase& c = GetParam();
    // The blank and comma end the number, so it is not cut off by the end of the input.
    feed(std::string(c.text) + " ,");
    // A bad number is reported without unwinding, so -1 is right for the refused rows too.
    EXPECT_EQ(lex(), -1);
    EXPECT_EQ(g_Token.cls, 0);
    EXPECT_EQ(g_Token.value, c.value);
    if (c.error != 0) {
        EXPECT_TRUE(reported(c.error));
        EXPECT_EQ(g_OutputOk, 0);
    } else {
        EXPECT_FALSE(anyError());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Numbers, ::testing::ValuesIn(kNumbers));

// Under kind 1 only the bad number itself is passed over, and the comma behind it is still
// delivered. The next test shows the other behaviour.
TEST_F(Lexer, BadNumberUnderPlainAdvanceContinuesTheStatement)
{
    feed("12G , 5");
    lex(1);
    EXPECT_TRUE(reported(kErrBadValue));
    lex(1);
    EXPECT_EQ(g_Token.cls, 2);
    EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>(','));
}

TEST_F(Lexer, BadNumberUnderOtherOperandKindsSkipsTheLine)
{
    feed("12AB , 5\n7");
    lex(5);
    EXPECT_TRUE(reported(kErrBadValue));
    EXPECT_EQ(g_Token.value, 0u);
    // The comma and the 5 never arrive: the next token is already the line end, and reading
    // resumes with the 7 on the following line.
    lex(5);
    EXPECT_TRUE(atLineEnd());
    lex(5);
    EXPECT_EQ(g_Token.value, 7u);
}

// A hexadecimal number needs a leading digit, so FFH is a name where 0FFH would be 255.
TEST_F(Lexer, NameMustNotStartLikeANumber)
{
    feed("FFH");
    lex();
    EXPECT_EQ(g_Token.cls, 40);  // a name: a new undefined symbol
    EXPECT_EQ(tokenText(), "FFH");
}

// --- Character constants ----------------------------------------------------------------------

TEST_F(Lexer, CharacterConstantIsANumber)
{
    // The second constant is a quote between two quotes, so the middle one has to be taken as the
    // character and not as the end.
    feed("'A' '''");
    lex();
    EXPECT_EQ(g_Token.cls, 0);
    EXPECT_EQ(g_Token.value, 65u);
    lex();
    EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>('\''));
    EXPECT_FALSE(anyError());
}

// Unlike a bad number, a bad character constant unwinds, so lex() returns something other than -1.
TEST_F(Lexer, CharacterConstantWithoutClosingQuote)
{
    feed("'AB'");
    EXPECT_NE(lex(), -1);
    EXPECT_TRUE(reported(kErrBadChar));
}

// The line end is not accepted as the quoted character.
TEST_F(Lexer, CharacterConstantAtLineEnd)
{
    feed("'\n");
    EXPECT_NE(lex(), -1);
    EXPECT_TRUE(reported(kErrBadChar));
}

// --- Operators --------------------------------------------------------------------------------

class Operators : public Lexer, public ::testing::WithParamInterface<EXPR_OPERATOR> {};

// Runs over every row of g_ExprOperators. The token value packs three fields: the operator number
// in bits 0 to 7, the precedence in bits 8 to 15 and the code from bit 16 up. The number is
// repeated in routine.
TEST_P(Operators, LongestMatch)
{
    const EXPR_OPERATOR& c = GetParam();
    // The digit follows without a blank, so the operator has to end by its own length and leave
    // the 1 unread.
    feed(std::string(c.text) + "1");
    lex();
    EXPECT_EQ(g_Token.cls, 1);
    EXPECT_EQ(g_Token.value & 0xFF, static_cast<std::uint32_t>(c.number));
    EXPECT_EQ((g_Token.value >> 8) & 0xFF, static_cast<std::uint32_t>(c.precedence));
    EXPECT_EQ(g_Token.value >> 16, static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(g_Token.routine, static_cast<std::uint32_t>(c.number));
    lex();
    EXPECT_EQ(g_Token.cls, 0);
    EXPECT_EQ(g_Token.value, 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, Operators, ::testing::ValuesIn(g_ExprOperators));

// What the operator table promises its readers: each row's number is its position, the codes
// are distinct, and the precedences order the operators as C does.
TEST(OperatorTable, NumbersArePositionsAndPrecedencesFollowC)
{
    std::set<int> codes;
    for (int i = 0; i < kExprOperatorCount; ++i) {
        EXPECT_EQ(g_ExprOperators[i].number, i);
        // insert() reports false in second when the code is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(codes.insert(g_ExprOperators[i].code).second) << g_ExprOperators[i].text;
    }
    const auto precedence = [](std::string_view text) {
        for (const EXPR_OPERATOR& op : g_ExprOperators) {
            if (text == op.text)
                return static_cast<int>(op.precedence);
        }
        return -1;
    };
    // One operator per level, tightest binding first. A tighter operator has the smaller
    // precedence number, so the numbers must rise strictly along this list.
    const char* const tighterFirst[] = {"**", "*", "+", "<<", "<", "==", "&", "^", "|", "&&",
                                        "||", "="};
    for (std::size_t i = 1; i < std::size(tighterFirst); ++i)
        EXPECT_LT(precedence(tighterFirst[i - 1]), precedence(tighterFirst[i])) << tighterFirst[i];
    EXPECT_EQ(precedence("<<="), precedence("="));
    EXPECT_EQ(precedence("/"), precedence("*"));
}

TEST_F(Lexer, LongestMatchSplitsRunsOfOperatorCharacters)
{
    // No operator is as long as either run, so each splits in two; the blank keeps the runs from
    // joining each other.
    feed(">>== <<<");
    lex();
    EXPECT_EQ(g_Token.value & 0xFF, 29u);  // ">>=" then "="
    lex();
    EXPECT_EQ(g_Token.value & 0xFF, 23u);
    lex();
    EXPECT_EQ(g_Token.value & 0xFF, 9u);  // "<<" then "<"
    lex();
    EXPECT_EQ(g_Token.value & 0xFF, 10u);
}

TEST_F(Lexer, UnaryNotAndComplementAreCharacters)
{
    // The blanks keep each character from forming a longer operator with its neighbour.
    feed("! ~ ( ) # .");
    for (char expected : {'!', '~', '(', ')', '#', '.'}) {
        lex();
        EXPECT_EQ(g_Token.cls, 2);
        EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>(expected));
    }
}

// Outside a comment the two characters could pass for the operators * and /, so the pair has to be
// caught as a whole.
TEST_F(Lexer, StrayCommentEndIsRefused)
{
    feed("5 */");
    lex();
    EXPECT_NE(lex(), -1);
    EXPECT_TRUE(reported(kErrDetropMarkEnd));
}

// --- Blanks, line ends and comments -----------------------------------------------------------

TEST_F(Lexer, SpaceBeforeIsNoted)
{
    feed("1 2,3");
    lex();
    lex();
    // The 2 has a blank in front of it, the comma read next has none. The flag therefore describes
    // the token just delivered and is set anew for each one.
    EXPECT_EQ(g_SpaceBefore, 1);
    lex();
    EXPECT_EQ(g_SpaceBefore, 0);
}

struct CommentCase {
    const char* text;
    const char* description;
};

// Each text reads as: the number 1, a line end, the number 2.
const CommentCase kComments[] = {
    {"1 ; rest of the line\n2", "semicolon comment"},
    {"1 // rest of the line\n2", "line comment"},
    {"1 /* block */\n2", "block comment before the line end"},
    {"1\n/* a\nb */ 2", "block comment across lines"},
    {"1 ;\n2", "empty semicolon comment"},
    {"1\r\n2", "carriage return and line feed"},
};

class Comments : public Lexer, public ::testing::WithParamInterface<CommentCase> {};

// The same five checks fit all forms because a comment never yields a token of its own. A line end
// inside a block comment is swallowed with it, and "\r\n" counts as one line end.
TEST_P(Comments, ReadAsBlanksOrLineEnds)
{
    feed(GetParam().text);
    lex();
    EXPECT_EQ(g_Token.value, 1u);
    lex();
    EXPECT_TRUE(atLineEnd()) << GetParam().description;
    lex();
    EXPECT_EQ(g_Token.cls, 0);
    EXPECT_EQ(g_Token.value, 2u) << GetParam().description;
    // None of the texts ends with a newline, so the end of input must follow the last number
    // directly.
    lex();
    EXPECT_TRUE(atEof());
    EXPECT_FALSE(anyError());
}

INSTANTIATE_TEST_SUITE_P(Forms, Comments, ::testing::ValuesIn(kComments));

// The 1 before the comment is still delivered; the error comes only when the search for the end
// mark meets the end of the input.
TEST_F(Lexer, UnterminatedBlockComment)
{
    feed("1 /* never closed\n");
    lex();
    EXPECT_NE(lex(), -1);
    EXPECT_TRUE(reported(kErrMissMarkEnd));
}

TEST_F(Lexer, BlockModeReadsLineEndsAsBlanksAndSemicolonAsStatementEnd)
{
    feed("1\n2 ; 3 // x\n4");
    // In this mode the newline after 1 is skipped, and the semicolon gives a line-end token
    // instead of starting a comment. That is why the 3 behind it is read, while "//" still hides
    // the rest of its line.
    g_BlockMode = 2;
    lex();
    lex();
    EXPECT_EQ(g_Token.value, 2u);
    lex();
    EXPECT_TRUE(atLineEnd());
    lex();
    EXPECT_EQ(g_Token.value, 3u);
    lex();
    EXPECT_EQ(g_Token.value, 4u);
}

// --- Names ------------------------------------------------------------------------------------

TEST_F(Lexer, KeywordsAreFoundWithoutRegardToCase)
{
    feed("mov Mov MOV");
    for (int i = 0; i < 3; ++i) {
        lex();
        EXPECT_EQ(g_Token.cls, 5);
        ASSERT_NE(g_CurEntry, nullptr);
        // The cast on the next line is valid only for an entry that really is a keyword row, so
        // this has to be an ASSERT.
        ASSERT_TRUE(kvx::isKeywordRow(g_CurEntry));
        EXPECT_STREQ(static_cast<KEYWORD_ENTRY*>(g_CurEntry)->name, "MOV");
        // routine carries the row number and g_CurEntry the row itself; both must lead to the same
        // place.
        EXPECT_EQ(kvx::keywordRow(g_Token.routine), g_CurEntry);
    }
}

// At the start of a statement ".code" is looked up as one word. Anywhere else the dot is a token
// by itself and the rest is an ordinary name, so the first line gives three tokens before its line
// end.
TEST_F(Lexer, StatementWordsStartOnlyAfterALineEnd)
{
    feed(".code .code\n.CODE");
    lex();
    EXPECT_EQ(g_Token.cls, 7);  // first word after the input begins
    lex();
    EXPECT_EQ(g_Token.cls, 2);  // "." inside the statement is a character
    EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>('.'));
    lex();
    EXPECT_EQ(g_Token.cls, 5 + 35);  // "code" is a new name (class 40)
    lex();
    EXPECT_TRUE(atLineEnd());
    lex();
    EXPECT_EQ(g_Token.cls, 7);
}

TEST_F(Lexer, SymbolsAreFoundWithoutRegardToCaseAndKindsNormalised)
{
    defineSymbol("Loop1", 65, 0x123);
    feed("LOOP1 loop1");
    lex(2);
    EXPECT_EQ(g_Token.cls, 64);  // kind 65 is handed over as 64
    EXPECT_EQ(g_Token.value, 0x123u);
    lex(2);
    EXPECT_EQ(g_Token.cls, 64);
}

TEST_F(Lexer, PlainAdvanceLeavesNoSymbolBehind)
{
    feed("NEWNAME , NEWNAME");
    // The heap top shows whether a symbol was kept: a read under kind 1 must leave it where it
    // was.
    char* top = g_SymbolHeapTop;
    lex(1);
    EXPECT_EQ(g_Token.cls, 40);
    EXPECT_EQ(g_SymbolHeapTop, top);
    EXPECT_EQ(Asm_Find_Symbol_Kind("NEWNAME", 40), nullptr);
    // Pushed back and read again under another operand kind, the symbol is committed.
    g_TokenPushedBack = 1;
    // The token delivered again is the same name, yet kind 2 still takes effect and enters the
    // symbol that the first read left out.
    lex(2);
    EXPECT_GT(g_SymbolHeapTop, top);
    EXPECT_NE(Asm_Find_Symbol_Kind("newname", 40), nullptr);
}

TEST_F(Lexer, QuietReadCommitsTheNewSymbolAtOnce)
{
    feed("OTHER");
    lex(2);
    EXPECT_EQ(g_Token.cls, 40);
    EXPECT_EQ(g_Token.value, 0u);
    SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind("OTHER", 40);
    ASSERT_NE(s, nullptr);
    // g_CurEntry points to the common entry head, so the symbol is converted to that base before
    // the addresses are compared.
    EXPECT_EQ(static_cast<ENTRY_HEAD*>(s), g_CurEntry);
}

TEST_F(Lexer, UndefinedUnderOperandKind0IsReportedOnce)
{
    feed("MISSING\nMISSING");
    EXPECT_NE(lex(0), -1);
    EXPECT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_NE(g_MessageList.GetAt(0).text.find("\"MISSING\" is Undefine"), std::string::npos);
    // The statement still has to be given up, so the unwinding happens each time; only the message
    // is held back for a name already reported.
    EXPECT_NE(lex(0), -1);  // unwinds again without a second message
    EXPECT_EQ(g_MessageList.GetCount(), 1);
}

TEST_F(Lexer, DefinedSymbolIsMarkedUsedByReferencingKinds)
{
    SYMBOL_ENTRY* s = defineSymbol("VAR1", 30, 0x40);
    feed("VAR1 VAR1");
    lex(2);
    // Reading under kind 2 does not count as a use. Only the read under kind 0 sets bit 0x01.
    EXPECT_EQ(s->flags & 0x01, 0);
    lex(0);
    EXPECT_EQ(s->flags & 0x01, 0x01);
}

// The lookup must behave as if the library's label did not exist, so the program can have an INNER
// of its own.
TEST_F(Lexer, HiddenKindsArePassedOver)
{
    defineSymbol("INNER", 44, 5);  // library-internal code label
    feed("INNER");
    lex(2);
    EXPECT_EQ(g_Token.cls, 40);  // not found: a new undefined symbol
}

TEST_F(Lexer, DoubleByteNameKeepsItsTrailByte)
{
    // With the lead bit set, the byte after 0xB0 belongs to the name whatever its value is.
    g_CharClass[0xB0] |= kCharDbcsLead;
    feed("N\xB0\x2C\x41 ,");  // the trail byte 0x2C would otherwise end the name as a comma
    lex(2);
    // g_CharClass is global. If the bit stayed set, HighBytesNeverIndexOutsideTheClassTable would
    // see 0xB0 join up with the blank behind it.
    g_CharClass[0xB0] &= ~kCharDbcsLead;
    EXPECT_EQ(g_Token.cls, 40);
    EXPECT_EQ(tokenText(), "N\xB0\x2C\x41");
}

TEST_F(Lexer, HighBytesNeverIndexOutsideTheClassTable)
{
    // Bytes 0x80 to 0xFE arrive as negative characters; each is a single-character token.
    std::string text;
    // 0xFF is left out of the loop: as a signed character it is -1, the value C libraries commonly
    // use for EOF.
    for (int b = 0x80; b <= 0xFE; ++b) {
        text += static_cast<char>(b);
        text += ' ';
    }
    feed(text);
    for (int b = 0x80; b <= 0xFE; ++b) {
        lex();
        ASSERT_EQ(g_Token.cls, 2) << b;
        EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>(b));
    }
    lex();
    EXPECT_TRUE(atEof());
    // The class lookup has to bring a negative character into the range 0 to 255 first: -1 becomes
    // 0xFF and -128 becomes 0x80.
    EXPECT_EQ(Asm_Char_Class(-1), g_CharClass[0xFF]);
    EXPECT_EQ(Asm_Char_Class(-128), g_CharClass[0x80]);
}

// --- "$" suffixes -----------------------------------------------------------------------------

struct SuffixCase {
    const char* text;
    std::uint8_t kind;
    std::uint32_t value;  // expected; ignored when error is set
    int error;
};

// All rows read a symbol whose value is 0x123456, so L gives 0x56, M gives 0x34 and H gives 0x12,
// with the letter in either case. Which letters are allowed depends on the kind: 64 takes all
// four, 70 takes L but refuses H, 68 refuses J, and 30 refuses even L.
const SuffixCase kSuffixes[] = {
    {"LBL$L", 64, 0x56, 0},  {"LBL$l", 64, 0x56, 0},   {"LBL$M", 64, 0x34, 0},
    {"LBL$H", 64, 0x12, 0},  {"LBL$J", 64, 0x80, 0},   {"LBL$L", 66, 0x56, 0},
    {"LBL$L", 70, 0x56, 0},  {"LBL$H", 70, 0, kErrBadHmlj},     {"LBL$J", 68, 0, kErrBadHmlj},
    {"LBL$Q", 64, 0, kErrBadHmlj},    {"LBL$L", 30, 0, kErrBadHmlj},
};

class Suffixes : public Lexer, public ::testing::WithParamInterface<SuffixCase> {};

TEST_P(Suffixes, SelectAPartOfTheValue)
{
    const SuffixCase& c = GetParam();
    defineSymbol("LBL", c.kind, 0x123456);
    feed(std::string(c.text) + " ,");
    const int code = lex(2);
    if (c.error != 0) {
        // A bad suffix unwinds, so there is no token to check and the test ends here.
        EXPECT_NE(code, -1);
        EXPECT_TRUE(reported(c.error));
        return;
    }
    EXPECT_EQ(code, -1);
    EXPECT_EQ(g_Token.value, c.value);
    // The comma coming next shows that the "$" and its letter were consumed together with the
    // name.
    lex(2);
    EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>(','));
}

INSTANTIATE_TEST_SUITE_P(Letters, Suffixes, ::testing::ValuesIn(kSuffixes));

struct NumberSuffixCase {
    const char* text;
    std::uint32_t value;  // expected; ignored when error is set
    int error;
};

// A number takes the value parts and the conversions as a name does.
const NumberSuffixCase kNumberSuffixes[] = {
    {"123456H$L", 0x56, 0},  {"123456H$M", 0x34, 0}, {"0x123456$H", 0x12, 0},
    {"0x123456$J", 0x80, 0}, {"10$C8", 10, 0},       {"300$C8", 0, kErrOverRange},
    {"5$Q", 0, kErrBadHmlj},
};

class NumberSuffixes : public Lexer, public ::testing::WithParamInterface<NumberSuffixCase> {};

TEST_P(NumberSuffixes, SelectAPartOfTheNumber)
{
    const NumberSuffixCase& c = GetParam();
    feed(std::string(c.text) + " ,");
    const int code = lex(2);
    // Only the report is checked for refused rows; unlike Suffixes, this test does not settle
    // whether the error unwinds.
    if (c.error != 0) {
        EXPECT_TRUE(reported(c.error));
        return;
    }
    EXPECT_EQ(code, -1);
    EXPECT_EQ(g_Token.cls, 0);
    EXPECT_EQ(g_Token.value, c.value);
    EXPECT_FALSE(anyError());
    lex(2);
    EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>(','));
}

INSTANTIATE_TEST_SUITE_P(Letters, NumberSuffixes, ::testing::ValuesIn(kNumberSuffixes));

TEST_F(Lexer, RefusedNumberTakesNoSuffix)
{
    // The bad number is passed over up to its terminator; the "$" then stands alone.
    feed("12G$L");
    lex(1);
    EXPECT_TRUE(reported(kErrBadValue));
    EXPECT_EQ(g_Token.value, 0u);
    lex(1);
    EXPECT_EQ(g_Token.cls, 2);
    EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>('$'));
}

// --- Text macros ------------------------------------------------------------------------------

TEST_F(Lexer, TextMacroIsReadInPlaceOfItsName)
{
    SYMBOL_ENTRY* s = defineSymbol("FIVE", 40, 0);
    Asm_Store_Text(s, "2 + 3", 5);
    // The symbol becomes a text macro only after its text is stored, so it is never a macro
    // without one.
    s->kind = 22;
    feed("1 FIVE , 9");
    // Reads the 1, which puts FIVE in the middle of the statement. At the start of a line it would
    // not be expanded, as the next test shows.
    lex(2);
    lex(2);
    EXPECT_EQ(g_Token.value, 2u);
    lex(2);
    EXPECT_EQ(g_Token.cls, 1);
    lex(2);
    EXPECT_EQ(g_Token.value, 3u);
    lex(2);
    EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>(','));
    lex(2);
    EXPECT_EQ(g_Token.value, 9u);
}

// A macro name that opens a statement is delivered as class 22 and its text is not read, so the
// statement can refer to the macro itself.
TEST_F(Lexer, TextMacroAtTheStartOfALineIsItsOwnName)
{
    SYMBOL_ENTRY* s = defineSymbol("TM", 40, 0);
    Asm_Store_Text(s, "7", 1);
    s->kind = 22;
    feed("TM");
    lex(4);
    EXPECT_EQ(g_Token.cls, 22);
}

TEST_F(Lexer, SelfExpandingTextMacroStopsTheAssembly)
{
    SYMBOL_ENTRY* s = defineSymbol("LOOPY", 40, 0);
    Asm_Store_Text(s, "LOOPY", 5);
    s->kind = 22;
    feed("1 LOOPY");
    lex(2);
    // The expansion would never end, so the limit has to be reached inside this single call. The
    // error also sets g_StopAssembly instead of letting the next line go on.
    EXPECT_NE(lex(2), -1);
    EXPECT_TRUE(reported(kErrOverTextEqu));
    EXPECT_EQ(g_StopAssembly, 1);
}

// --- Code-option markers ----------------------------------------------------------------------

TEST_F(Lexer, CodeOptionMarkersOpenAndCloseTheBlock)
{
    // The opening marker is in capitals and the closing one in small letters; both must be
    // recognised.
    feed("//{{TARVO_CODE_OPTION\n.CODE\n//}}tarvo_code_option\n");
    lex(4);
    EXPECT_TRUE(atLineEnd());
    EXPECT_EQ(g_CodeOptionBlockState, 2);
    EXPECT_EQ(g_CodeOptionBlockStart.line, 1u);
    lex(4);
    lex(4);
    lex(4);
    EXPECT_EQ(g_CodeOptionBlockState, 3);
    EXPECT_EQ(g_CodeOptionBlockEnd, 3u);
}

TEST_F(Lexer, MarkerInsideAStatementIsAPlainComment)
{
    feed("NOP //{{TARVO_CODE_OPTION\n");
    lex(4);
    // Set by hand because no statement parser runs here; it tells the lexer that the marker does
    // not stand on a line of its own.
    g_InStatement = 1;
    lex(1);
    EXPECT_TRUE(atLineEnd());
    EXPECT_EQ(g_CodeOptionBlockState, 3);
    EXPECT_EQ(g_CodeOptionBlockStart.line, 0u);
}

// --- Strings ----------------------------------------------------------------------------------

struct StringCase {
    const char* source;
    std::string bytes;
    int error;
};

// Octal escapes are worked out digit by digit: \101 is 65, the letter A, and \60 is 48, the digit
// 0. In \1011 the fourth digit is left as an ordinary 1. \401 is 4 * 64 + 1 = 257, which is
// reported and leaves 257 - 256 = 1.
const StringCase kStrings[] = {
    {"\"abc\"", "abc", 0},
    {"\"a\\tb\"", "a\tb", 0},
    {"\"\\n\"", "\x0D", 0},           // "\n" is carriage return
    {"\"\\r\"", "\x0A", 0},           // "\r" is line feed
    {"\"\\\\\"", "\\", 0},
    {"\"\\101\\60\"", "A0", 0},        // octal, one to three digits
    {"\"\\1011\"", "A1", 0},           // at most three octal digits
    {"\"\\401\"", std::string(1, '\x01'), kErrBadEscChr},  // 257 taken modulo 256
    {"\"\\q\"", "q", kErrBadEscape},              // unknown escape stands for itself
    {"\"ab\" \"cd\"", "abcd", 0},      // adjacent strings are joined
    {"\"ab\" /* c */ \"cd\"", "abcd", 0},
    {"\"ab\" \\\n   \"cd\"", "abcd", 0},  // backslash continues the list on the next line
};

class Strings : public Lexer, public ::testing::WithParamInterface<StringCase> {};

TEST_P(Strings, EscapesAndJoining)
{
    const StringCase& c = GetParam();
    feed(std::string(c.source) + " , x");
    int read = 0;
    // A bad escape is reported without unwinding and the string is still delivered, so the refused
    // rows expect the same result here.
    EXPECT_EQ(kvx::runAtLevel([&] { read = Asm_Scan_String_Items(); }), -1);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(tokenText(), c.bytes);
    if (c.error != 0) {
        EXPECT_TRUE(reported(c.error));
    } else {
        EXPECT_FALSE(anyError());
    }
    // Looking for another string to join has already skipped the blanks, so the comma must be left
    // as the current character for the caller.
    EXPECT_EQ(g_CurChar, ',');
}

INSTANTIATE_TEST_SUITE_P(Items, Strings, ::testing::ValuesIn(kStrings));

// A backslash after a string may only be followed by the line end; here an x follows.
TEST_F(Lexer, StringFailures)
{
    feed("\"ab\" \\ x");
    EXPECT_NE(kvx::runAtLevel([] { Asm_Scan_String_Items(); }), -1);
    EXPECT_TRUE(reported(kErrBadEscLine));
}

// A string has to close on its own line. The text on the next line is never drawn into it.
TEST_F(Lexer, UnterminatedStringIsRefused)
{
    feed("\"abc\nnext");
    EXPECT_NE(kvx::runAtLevel([] { Asm_Scan_String_Items(); }), -1);
    EXPECT_TRUE(reported(kErrBadString));
}

TEST_F(Lexer, NoStringBeforeTheComma)
{
    feed(" , \"x\"");
    // Starts as 1 so that the 0 checked below can only come from the call.
    int read = 1;
    kvx::runAtLevel([&] { read = Asm_Scan_String_Items(); });
    EXPECT_EQ(read, 0);
}

// --- Raw scanning -----------------------------------------------------------------------------

struct RawCase {
    int mode;
    const char* source;
    int result;
    const char* text;  // token text when result is 1
};

// The modes differ in what ends a word. Mode 12 keeps the path characters, 13 keeps brackets and
// the colon, 14 stops at both but keeps the dot, and 15 stops at the closing bracket. A word that
// begins with a stopping character is that single character. Result 0 means that a comma or a
// comment came before any word.
const RawCase kRaw[] = {
    {9, "  name1 rest", 1, "name1"},
    {9, "  , x", 0, nullptr},
    {9, " ; comment", 0, nullptr},
    {12, " dir\\file.inc , x", 1, "dir\\file.inc"},
    {12, " $:inc/std.inc", 1, "$:inc/std.inc"},
    {12, " (x)", 1, "("},
    {13, " abc[1]:2 x", 1, "abc[1]:2"},
    {14, " abc[1]", 1, "abc"},
    {14, " [1]", 1, "["},
    {14, " a.b:c", 1, "a.b"},
    {15, " 0x12]", 1, "0x12"},
};

class RawScan : public Lexer, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawScan, Words)
{
    const RawCase& c = GetParam();
    feed(c.source);
    // Starts as -1, which no row expects, so a scan that unwound cannot pass for a result.
    int result = -1;
    EXPECT_EQ(kvx::runAtLevel([&] { result = Asm_Scan_Raw(c.mode); }), -1);
    EXPECT_EQ(result, c.result);
    if (c.result == 1) {
        EXPECT_EQ(tokenText(), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RawScan, ::testing::ValuesIn(kRaw));

struct RewriteCase {
    std::uint8_t kind;
    std::uint32_t value;
    const char* text;
};

// The kind decides the form: 30 gives four digits, 66 gives eight, and 82 puts "#" in front. For a
// bit field the address is in the low 16 bits, the first bit from bit 16 and the number of further
// bits from bit 20. So 0x85 with 2 and 3 runs from bit 2 to bit 2 + 3 = 5 and reads "85.2-5".
const RewriteCase kRewrites[] = {
    {30, 0x45, "0X0045"},
    {68, 0x20123, "0X0123"},              // the word count stays out
    {32, 0x85 | (3u << 16), "0x  85.3"},  // one-bit field
    {32, 0x85 | (2u << 16) | (3u << 20), "0x  85.2-5"},
    {66, 0x1234, "0X00001234"},
    {64, 0x10, "0X00000010"},
    {80, 0x86 | (2u << 16), "0x  86.2"},
    {82, 0x7F, "#0X7F"},
};

class RawRewrite : public Lexer, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RawRewrite, SymbolBecomesTheNumberOfItsKind)
{
    defineSymbol("SYM", GetParam().kind, GetParam().value);
    // The name is written in small letters although the symbol was defined in capitals. The
    // bracket ends it and does not become part of the result.
    feed(" sym]");
    ASSERT_EQ(Asm_Scan_Raw(kRawDelimitedValue), 1);
    EXPECT_EQ(tokenText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RawRewrite, ::testing::ValuesIn(kRewrites));

TEST_F(Lexer, RawFileNameExpandsTextMacros)
{
    SYMBOL_ENTRY* s = defineSymbol("INCNAME", 40, 0);
    Asm_Store_Text(s, "real.inc", 8);
    s->kind = 22;
    feed(" INCNAME");
    // The macro is the first word of the input and is expanded all the same. The rule that a
    // leading macro name stays itself belongs to Asm_Lex and not to the raw scan.
    ASSERT_EQ(Asm_Scan_Raw(kRawFileName), 1);
    EXPECT_EQ(tokenText(), "real.inc");
}

// "org" matches the directive ORG whatever its case, so it cannot be declared as a name.
TEST_F(Lexer, DeclaredNameMustNotBeAKeyword)
{
    feed(" org");
    EXPECT_NE(kvx::runAtLevel([] { Asm_Scan_Raw(kRawDeclaredName); }), -1);
    EXPECT_TRUE(reported(kErrVarKeyword));
}

// --- Skip routines ----------------------------------------------------------------------------

struct DelimiterCase {
    const char* source;
    int result;
};

// The result is the position in the set ",:]" counted from 1, so the comma gives 1 and the bracket
// 3. A comment, a line end or the end of the input gives 0, and any other character gives -1.
const DelimiterCase kDelimiters[] = {
    {"  , x", 1},  {" ; comment", 0}, {" ]", 3},  {" x", -1},
    {"\n", 0},     {" /* c */ ]", 3}, {"", 0},    {" / x", -1},
};

class Delimiters : public Lexer, public ::testing::WithParamInterface<DelimiterCase> {};

TEST_P(Delimiters, PositionInTheSet)
{
    feed(GetParam().source);
    EXPECT_EQ(Asm_Skip_To_Delimiter(",:]"), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Sets, Delimiters, ::testing::ValuesIn(kDelimiters));

// To tell a comment from a plain slash the routine has to look at the character behind it. That
// character must be given back, or the x would be lost.
TEST_F(Lexer, SingleSlashStaysTheCurrentCharacter)
{
    feed(" /x");
    EXPECT_EQ(Asm_Skip_To_Delimiter(","), -1);
    EXPECT_EQ(g_CurChar, '/');
    EXPECT_EQ(Asm_Next_Char(), 'x');
}

struct OperandSkipCase {
    const char* source;
    const char* stops;
    int result;
};

// Results count positions in stops from 1, and 0 means that the line ended first. Braces nest: a
// closing brace counts as a stop only when no brace opened within the skipped text is still
// waiting for it. With null for stops nothing can end the skip but the line end.
const OperandSkipCase kOperandSkips[] = {
    {"a, b", ",", 1},
    {"{a, b}, c", ",", 1},   // the comma inside braces is passed over
    {"a b } c", ",}", 2},    // a brace that closes none of its own
    {"{ x } y", "}", 0},     // its own closing brace is passed over; the line ends
    {"a, b", nullptr, 0},
    {"", ",", 0},
};

class OperandSkips : public Lexer, public ::testing::WithParamInterface<OperandSkipCase> {};

TEST_P(OperandSkips, StopsAtTheListEnd)
{
    feed(GetParam().source);
    EXPECT_EQ(Asm_Skip_Operands(GetParam().stops), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Lists, OperandSkips, ::testing::ValuesIn(kOperandSkips));

TEST_F(Lexer, SkipToLineEndLeavesTheLineEndAsToken)
{
    feed("garbage here\nNEXT");
    Asm_Skip_To_Line_End();
    EXPECT_TRUE(atLineEnd());
    // The newline itself has been consumed, so the next read starts with the first character of
    // the following line.
    EXPECT_EQ(g_CurChar, 'N');
}

TEST_F(Lexer, PushedBackTokenIsDeliveredAgain)
{
    feed("5 6");
    lex();
    // The flag works once: the next read gives the 5 again, and the one after it goes on to the 6.
    g_TokenPushedBack = 1;
    lex();
    EXPECT_EQ(g_Token.value, 5u);
    lex();
    EXPECT_EQ(g_Token.value, 6u);
}

}  // namespace

namespace {

TEST_F(Lexer, MissingMainFileIsReportedWithoutPositionAndStops)
{
    // Depth -1 means that no error level is open, so nothing could catch an unwinding. The routine
    // has to report the error and return.
    ASSERT_EQ(g_ErrDepth, -1);
    Asm_Source_Not_Found("/nowhere/MAIN.ASM");
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    const CMessageEntry& e = g_MessageList.GetAt(0);
    EXPECT_EQ(e.text, "Source File /nowhere/MAIN.ASM not found");
    EXPECT_EQ(e.type, kMessageError);
    EXPECT_EQ(e.line, 0);
    EXPECT_EQ(g_StopAssembly, 1);
}

TEST_F(Lexer, MissingIncludeFileIsReportedAtTheIncludingLineAndGoesOn)
{
    feed("INCLUDE x\n");
    // Runs inside an error level with one token already read, so there is a source line to report.
    // That makes the difference from the test before: the output is marked bad, but assembly goes
    // on.
    kvx::runAtLevel([] {
        Asm_Lex();
        Asm_Source_Not_Found("x");
    });
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, "Source File x not found");
    EXPECT_EQ(g_MessageList.GetAt(0).type, kMessageError);
    EXPECT_EQ(g_MessageList.GetAt(0).line, 1);
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(g_StopAssembly, 0);
}

}  // namespace
