// Conditional assembly and forced errors: the IF, ELSEIF, ELSE, ENDIF and .ERR forms, the four
// condition tests and the loop that skips the lines of branches not taken.
#include "asm/conditionals.h"

#include <cstring>
#include <string>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/symbols.h"
#include "asm/text_macros.h"
#include "platform/paths.h"

int g_IfSkipping = 0;

namespace {

using namespace kvx;

constexpr std::uint32_t kRowOpen = 2;
constexpr std::uint32_t kRowElseif = 3;
constexpr std::uint32_t kRowElse = 4;
constexpr std::uint32_t kRowEndif = 5;

// Operator numbers of "<" and ">" in the evaluator's operator table.
constexpr std::uint32_t kOpLess = 10;
constexpr std::uint32_t kOpGreater = 11;

enum class Test { None, Value, Blank, Defined, Identity, IdentityNoCase };

// What a directive's name ending asks: the test, and whether its result is inverted.
struct Form {
    Test test = Test::None;
    bool negate = false;
    bool known = false;
};

struct FormSuffix {
    const char* suffix;
    Test test;
    bool negate;
};

// The endings after "IF" and "ELSEIF".
constexpr FormSuffix kIfForms[] = {
    {"", Test::Value, false},         {"E", Test::Value, true},
    {"B", Test::Blank, false},        {"NB", Test::Blank, true},
    {"DEF", Test::Defined, false},    {"NDEF", Test::Defined, true},
    {"IDN", Test::Identity, false},   {"IDNI", Test::IdentityNoCase, false},
    {"DIF", Test::Identity, true},    {"DIFI", Test::IdentityNoCase, true},
};

// The endings after ".ERR" with the error each reports when its condition holds.
struct ForcedForm {
    const char* suffix;
    Test test;
    bool reportWhen;  // the test result that reports
    int error;
};

constexpr ForcedForm kForcedForms[] = {
    {"", Test::None, true, kErrForce},
    {"E", Test::Value, false, kErrFalse},
    {"NZ", Test::Value, true, kErrTrue},
    {"B", Test::Blank, true, kErrBlank},
    {"NB", Test::Blank, false, kErrNBlank},
    {"DEF", Test::Defined, true, kErrDefine},
    {"NDEF", Test::Defined, false, kErrNDefine},
    {"IDN", Test::Identity, true, kErrIdn},
    {"IDNI", Test::IdentityNoCase, true, kErrIdn},
    {"DIF", Test::Identity, false, kErrDif},
    {"DIFI", Test::IdentityNoCase, false, kErrDif},
};

bool isChar(const TOKEN_VALUE& t, std::uint32_t c)
{
    return t.cls == kKindChar && t.value == c;
}

bool statementEnded()
{
    return isChar(g_Token, kTokenLineEnd) || isChar(g_Token, kTokenEof);
}

bool isOperator(const TOKEN_VALUE& t, std::uint32_t number)
{
    return t.cls == kKindOperator && (t.value & 0xFF) == number;
}

bool sameUpper(const char* a, const char* b)
{
    return sameNameNoCase(a, b);
}

// The row's name without the back quote of converted files and without the given prefix, or
// null when it does not start with the prefix.
const char* suffixAfter(const KEYWORD_ENTRY& row, const char* prefix)
{
    const char* name = row.name != nullptr ? row.name : "";
    if (*name == '`')
        ++name;
    const std::size_t n = std::strlen(prefix);
    for (std::size_t i = 0; i < n; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i])
            return nullptr;
    }
    return name + n;
}

Form ifForm(const KEYWORD_ENTRY& row)
{
    const char* suffix = suffixAfter(row, row.value == kRowElseif ? "ELSEIF" : "IF");
    Form form;
    if (suffix == nullptr)
        return form;
    for (const FormSuffix& f : kIfForms) {
        if (sameUpper(suffix, f.suffix)) {
            form.test = f.test;
            form.negate = f.negate;
            form.known = true;
            break;
        }
    }
    return form;
}

void markConditionalLine()
{
    if (g_ListingState == kListCapturing)
        g_FalseLine = 1;
}

// ---------------------------------------------------------------------------------------------
// The four tests; each reads the rest of the statement up to and including its line end.

bool valueTest()
{
    // An error inside the expression was reported at its own level and leaves the rest of the
    // expression unread: that rest is passed over, not reported again as extra text that would
    // stop the assembly for the one fault already shown.
    const int reportedBefore = g_ErrorReported;
    g_ErrorReported = 0;
    const TOKEN_VALUE v = Asm_Eval_Expr();
    const bool failed = g_ErrorReported != 0;
    g_ErrorReported |= reportedBefore;
    if (!statementEnded()) {
        if (!failed)
            Asm_Error_Abort(kErrDetropChar);
        Asm_Skip_To_Line_End();
    }
    return v.value != 0;
}

bool blankTest()
{
    Asm_Next_Token();
    if (!isOperator(g_Token, kOpLess)) {
        Asm_Error_Finish_Line(kErrCondiction);
        return false;
    }
    bool blank = true;
    for (;;) {
        Asm_Next_Token();
        if (statementEnded()) {
            Asm_Error_Continue(kErrCondiction);
            return false;
        }
        if (isOperator(g_Token, kOpGreater))
            break;
        blank = false;
    }
    Asm_Next_Token();
    if (!statementEnded())
        Asm_Error_Finish_Line(kErrDetropChar);
    return blank;
}

bool definedTest()
{
    // The name is read as the first word of a line would be, so a text macro is not expanded.
    Asm_Token_Set_Char(&g_Token, static_cast<int>(kTokenLineEnd));
    g_CurEntry = nullptr;
    Asm_Next_Token();
    if (statementEnded())
        return false;
    const bool defined = g_Token.cls != kKindUndefined;
    Asm_Next_Token();
    if (!statementEnded())
        Asm_Error_Finish_Line(kErrDetropChar);
    return defined;
}

// One "<...>" text of the identity test; a text macro's name stands for its text.
std::string identityText()
{
    skipBlankChars();
    if (g_CurChar != '<')
        Asm_Error_Abort(kErrCondiction);
    std::string text = readBracketedString(kErrCondiction);
    if (!text.empty()) {
        if (SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind(text.c_str(), kKindTextMacro)) {
            const char* stored = Asm_Stored_Text(s->value);
            text = stored != nullptr ? stored : "";
        }
    }
    return text;
}

bool equalTexts(const std::string& a, const std::string& b, bool ignoreCase)
{
    return ignoreCase ? kvx::equalsNoCase(a, b) : a == b;
}

bool identityTest(bool ignoreCase)
{
    const std::string first = identityText();
    skipBlankChars();
    if (g_CurChar != ',')
        Asm_Error_Abort(kErrCondiction);
    Asm_Next_Char();
    const std::string second = identityText();
    Asm_Next_Token();
    if (!statementEnded())
        Asm_Error_Abort(kErrDetropChar);
    return equalTexts(first, second, ignoreCase);
}

bool runTest(Test test)
{
    switch (test) {
    case Test::Value:
        return valueTest();
    case Test::Blank:
        return blankTest();
    case Test::Defined:
        return definedTest();
    case Test::Identity:
        return identityTest(false);
    case Test::IdentityNoCase:
        return identityTest(true);
    case Test::None:
        break;
    }
    Asm_Next_Token();
    return true;
}

// Whether the condition of an IF or ELSEIF row holds (its test read through the line end).
bool condition(const KEYWORD_ENTRY& row)
{
    const Form form = ifForm(row);
    const bool result = runTest(form.known ? form.test : Test::Value);
    return form.negate ? !result : result;
}

// ---------------------------------------------------------------------------------------------
// The skipping loop

// Sets the skipping flag and keeps skipped lines marked for the listing while the loop runs;
// both are restored however the loop ends.
struct SkippingScope {
    int savedSkipping = g_IfSkipping;
    int savedKeep = g_KeepFalseLine;
    SkippingScope()
    {
        g_IfSkipping = 1;
        if (g_ListingState == kListCapturing) {
            g_FalseLine = 1;
            g_KeepFalseLine = 1;
        }
    }
    ~SkippingScope()
    {
        g_IfSkipping = savedSkipping;
        g_KeepFalseLine = savedKeep;
    }
};

const KEYWORD_ENTRY* conditionalRow()
{
    if (g_Token.cls != kKindDirective || g_CurEntry == nullptr || !isKeywordRow(g_CurEntry))
        return nullptr;
    const auto* row = static_cast<const KEYWORD_ENTRY*>(g_CurEntry);
    if (row->value < kRowOpen || row->value > kRowEndif)
        return nullptr;
    return row;
}

enum class Step { SkipLine, ReadNext, Examine, Done };

// A conditional directive met while skipping, by the directive and the top state.
Step skippedDirective(const KEYWORD_ENTRY& row)
{
    const std::uint32_t t = topBlockEntry();
    switch (row.value) {
    case kRowOpen:
        pushBlockEntry(kIfNested);
        return Step::SkipLine;
    case kRowElseif:
        if (t == kIfSearching) {
            if (condition(row)) {
                setTopBlockEntry(kIfTaken);
                return Step::Done;
            }
            return Step::ReadNext;
        }
        if (t == kIfSkipElse || t == kIfNestedElse) {
            Asm_Error_Stop(kErrDetropElseif);
            return Step::Done;
        }
        if (t == kIfNested)
            setTopBlockEntry(kIfNestedElseif);
        return Step::SkipLine;
    case kRowElse:
        if (t == kIfSearching) {
            setTopBlockEntry(kIfElseTaken);
            Asm_Next_Token();
            return Step::Done;
        }
        if (t == kIfSkipElse || t == kIfNestedElse) {
            Asm_Error_Stop(kErrDetropElse);
            return Step::Done;
        }
        setTopBlockEntry(t == kIfSkipRest ? kIfSkipElse : kIfNestedElse);
        return Step::SkipLine;
    default:  // ENDIF
        popBlockEntry();
        if (t == kIfSearching || t == kIfSkipRest || t == kIfSkipElse) {
            Asm_Next_Token();
            return Step::Done;
        }
        return Step::SkipLine;
    }
}

// The statement's first token decides; a label in front of a directive is passed over.
Step skippedStatement()
{
    if (isChar(g_Token, kTokenLineEnd))
        return Step::ReadNext;
    if (isChar(g_Token, kTokenEof)) {
        Asm_Close_Open_Blocks();
        return Step::Done;
    }
    if (const KEYWORD_ENTRY* row = conditionalRow()) {
        markConditionalLine();
        return skippedDirective(*row);
    }
    if (g_Token.cls == kKindAnonLabel || g_Token.cls == kKindUndefined) {
        Asm_Next_Token();
        if (isChar(g_Token, ':')) {
            Asm_Next_Token();
            return Step::Examine;
        }
        if (isChar(g_Token, kTokenLineEnd))
            return Step::ReadNext;
        return Step::SkipLine;
    }
    return Step::SkipLine;
}

// Skips lines until a branch is taken, the block ends, or the assembly stops. Returns false
// when skipping is over.
bool skipSomeLines()
{
    Step step = Step::ReadNext;
    for (;;) {
        if (g_StopAssembly)
            return false;
        if (step == Step::SkipLine) {
            Asm_Skip_To_Line_End();
            step = Step::ReadNext;
            continue;
        }
        if (step == Step::ReadNext)
            Asm_Next_Token();
        step = skippedStatement();
        if (step == Step::Done)
            return false;
    }
}

// Runs the skipping loop; the top state is 3, 4 or 5 and the current token ends the line of
// the directive that began it.
void skipBranch()
{
    if (g_StopAssembly)
        return;
    {
        SkippingScope scope;
        bool skipping = true;
        while (skipping) {
            const int code = runAtLevel([&] { skipping = skipSomeLines(); });
            if (code != kLevelCompleted) {
                // An error inside (an ELSEIF's test, say) ends only its own line.
                skipping = !g_StopAssembly && topBlockEntry() >= kIfSearching;
            }
        }
    }
    if (g_StopAssembly)
        Asm_Unwind();
}

// A forced error's test: whether its error is to be reported.
bool forcedCondition(const KEYWORD_ENTRY& row, int* error)
{
    const char* suffix = suffixAfter(row, ".ERR");
    for (const ForcedForm& f : kForcedForms) {
        if (suffix != nullptr && sameUpper(suffix, f.suffix)) {
            *error = f.error;
            const bool result = runTest(f.test);
            return result == f.reportWhen;
        }
    }
    *error = kErrForce;
    Asm_Next_Token();
    return true;
}

}  // namespace

void Asm_If_Directive(const KEYWORD_ENTRY& row)
{
    markConditionalLine();
    if (condition(row)) {
        pushBlockEntry(kIfTaken);
        return;
    }
    pushBlockEntry(kIfSearching);
    skipBranch();
}

namespace kvx {

void elseifDirective(const KEYWORD_ENTRY& row)
{
    markConditionalLine();
    if (g_IfSkipping != 0 && topBlockEntry() == kIfSearching) {
        // Met by the skipping loop with no branch taken yet: this test decides.
        if (condition(row))
            setTopBlockEntry(kIfTaken);
        return;
    }
    if (topBlockEntry() != kIfTaken)
        Asm_Error_Abort(kErrDetropElseif);
    // A branch was taken: the rest is skipped and this test is never evaluated.
    setTopBlockEntry(kIfSkipRest);
    Asm_Skip_To_Line_End();
    skipBranch();
}

void elseDirective()
{
    markConditionalLine();
    if (topBlockEntry() != kIfTaken)
        Asm_Error_Abort(kErrDetropElse);
    setTopBlockEntry(kIfSkipElse);
    Asm_Skip_To_Line_End();
    skipBranch();
}

void endifDirective()
{
    markConditionalLine();
    const std::uint32_t t = topBlockEntry();
    if (t != kIfTaken && t != kIfElseTaken)
        Asm_Error_Abort(kErrDetropEndif);
    popBlockEntry();
    Asm_Next_Token();
}

void forcedErrorDirective(const KEYWORD_ENTRY& row)
{
    int error = kErrForce;
    if (forcedCondition(row, &error))
        Asm_Error_Continue(error);
}

void resetConditionals()
{
    g_IfSkipping = 0;
}

}  // namespace kvx
