// Expressions: the operator-precedence evaluator with its unary transforms, class rules, "?:"
// and operator keywords.
#include "asm/expr.h"

#include "asm/expr_internal.h"

#include <cmath>
#include <cstdio>

#include "asm/diagnostics.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/symbols.h"
#include "asm/text_macros.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "platform/file_io.h"
#include "platform/paths.h"

// Turns the tokens of an assembler expression into one value with a class. Asm_Evaluate starts
// level 0, where run() alternates between reading an operand and looking at the token after it,
// reducing an operand stack and an operator stack by precedence. Parentheses, keyword arguments
// and "?:" branches run a new Evaluator with stacks of its own, while the lexer state and these
// globals are shared. A level stops at a token it cannot use and leaves it in g_Token, where the
// caller looks for its ")" or ":". Symbols without a final value count as 0, and a second one in
// the same level is an error.
std::uint32_t g_UndefinedTerms = 0;
// Written when a level finishes: 1 if its value still waits for a symbol. Code that calls nested()
// must read it before another evaluation overwrites it.
int g_ExprHasUndefined = 0;
// The last operand pushed, after its prefixes and the operand check; not the result of the whole
// expression.
std::uint32_t g_LastValue = 0;

// number, text, precedence, code
const EXPR_OPERATOR g_ExprOperators[kExprOperatorCount] = {
    {"++", 0, 1, 65},   {"--", 1, 1, 66},   {"**", 2, 2, 77},   {"*", 3, 3, 42},
    {"/", 4, 3, 47},    {"%", 5, 3, 37},    {"+", 6, 4, 43},    {"-", 7, 4, 45},
    {">>", 8, 5, 78},   {"<<", 9, 5, 79},   {"<", 10, 6, 60},   {">", 11, 6, 62},
    {"<=", 12, 6, 80},  {">=", 13, 6, 81},  {"==", 14, 7, 82},  {"!=", 15, 7, 83},
    {"&", 16, 8, 38},   {"^", 17, 9, 94},   {"|", 18, 10, 124}, {"&&", 19, 11, 84},
    {"||", 20, 12, 85}, {"->", 21, 0, 86},  {"->*", 22, 0, 87}, {"=", 23, 13, 61},
    {"+=", 24, 13, 67}, {"-=", 25, 13, 68}, {"*=", 26, 13, 69}, {"/=", 27, 13, 70},
    {"%=", 28, 13, 71}, {">>=", 29, 13, 72}, {"<<=", 30, 13, 73}, {"&=", 31, 13, 74},
    {"|=", 32, 13, 75}, {"^=", 33, 13, 76},
};

namespace {

using namespace kvx::exprdetail;

// The arithmetic checks abandon what is left of the statement.
[[noreturn]] void overRange() { Asm_Error_Skip_Statement(kErrOverRange); }

// The pending unary prefixes of one operand, composed into s * v + c or, once a logical "!"
// took part, (v == t ? a : b).
struct UnaryTransform {
    bool pending = false;
    bool mask8 = false;     // the first prefix was "~" or "!"
    bool logical = false;
    // Starts as the identity 1 * v + 0. The fields are unsigned, so negation wraps modulo 2^32 as
    // two's complement needs.
    std::uint32_t s = 1, c = 0;
    std::uint32_t t = 0, a = 0, b = 0;

    // Adds a prefix read after the ones already pending: it applies to the value first.
    void add(int prefix)
    {
        // Only the first prefix read, which is the outermost one, decides whether the result is
        // cut to 8 bits.
        if (!pending) {
            pending = true;
            mask8 = prefix != '-';
        }
        if (!logical) {
            if (prefix == '-') {
                s = 0u - s;
            } else if (prefix == '~') {
                // ~v equals -v - 1, so s * ~v + c becomes -s * v + (c - s). c must change first
                // because it needs the old s. For "-~5" the "-" gives s = -1, then "~" gives c = 1
                // and s = 1, so the result is 6.
                c = c - s;
                s = 0u - s;
            } else {
                // The inner "!" yields only 1 or 0, so the linear form collapses to two results: s
                // + c when the value is 0 and c otherwise. For "-!0" this gives a = -1 and b = 0,
                // and the value 0 selects -1.
                logical = true;
                t = 0;
                a = s + c;
                b = c;
            }
            return;
        }
        // In logical form a new inner prefix moves to the other side of the comparison: -v == t is
        // the same as v == -t, and ~v == t the same as v == ~t.
        if (prefix == '-') {
            t = 0u - t;
        } else if (prefix == '~') {
            t = 0u - t - 1;
        } else {
            // An inner "!" feeds 1 or 0 into the old comparison, so each old outcome is worked out
            // for both inputs before t, a and b are overwritten. "!!7" first gives t = 0, a = 1, b
            // = 0, then a = 0, b = 1, so the result is 1.
            const std::uint32_t whenZero = (t == 1) ? a : b;
            const std::uint32_t whenOther = (t == 0) ? a : b;
            t = 0;
            a = whenZero;
            b = whenOther;
        }
    }

    std::uint32_t apply(std::uint32_t v) const
    {
        if (!pending) {
            return v;
        }
        std::uint32_t r = logical ? (v == t ? a : b) : s * v + c;
        // "~5" is 0xFFFFFFFA in 32 bits and becomes 0xFA here, whereas "-5" keeps all 32 bits.
        return mask8 ? (r & 0xFF) : r;
    }
};

// One evaluation level: a parenthesised sub-expression, an argument or a "?:" branch.
class Evaluator {
public:
    explicit Evaluator(int depth) : m_depth(depth) {}
    TOKEN_VALUE run();

private:
    void readOperand();
    void pushOperand(TOKEN_VALUE v, bool undefinedTerm);
    void pushOperator(std::uint32_t op);
    void reduceWhile(int precedence);
    void reduceAll() { reduceWhile(100); }
    void applyTop();
    TOKEN_VALUE nested();
    TOKEN_VALUE parenthesised();
    TOKEN_VALUE operatorKeyword(int number);
    std::uint32_t bitReference();
    void undefinedTerm(bool reportable);
    bool conditional();

    int m_depth;
    // Before an operator is applied the stack holds one operand more than there are pending
    // operators; applyTop() relies on this.
    TOKEN_VALUE m_operands[kExprStackDepth];
    int m_operandCount = 0;
    // Packed operator tokens: the number in bits 0 to 7 and the precedence in bits 8 to 15, as
    // Asm_Operator_Token_Value builds them.
    std::uint32_t m_operators[kExprStackDepth] = {};
    int m_operatorCount = 0;
    UnaryTransform m_unary;
    // Describes the operand pushed last; run() uses it to restrict which operator may follow.
    bool m_lastUndefined = false;
    bool m_ended = false;       // a bit operand or an omitted argument ended the expression
    bool m_isBit = false;
    bool m_argumentUndefined = false;  // the last operator keyword's argument was undefined       // the expression is a register bit or RAM bit field
    // Meaningful only while m_isBit is set. The address is in the low 16 bits and the bit number
    // in the 4 bits above.
    TOKEN_VALUE m_bitResult;
};

// Closes an operand: the collected prefixes are applied and then cleared, so that they cannot leak
// into the next operand. A full stack ends in an internal error instead of writing past the array.
void Evaluator::pushOperand(TOKEN_VALUE v, bool undefinedTerm)
{
    v.value = m_unary.apply(v.value);
    m_unary = UnaryTransform{};
    kvx::checkOperand(5, &v.value);
    g_LastValue = v.value;
    if (m_operandCount >= kExprStackDepth) {
        Asm_Error_Abort(kErrInterError);
    }
    m_operands[m_operandCount++] = v;
    m_lastUndefined = undefinedTerm;
}

void Evaluator::pushOperator(std::uint32_t op)
{
    if (m_operatorCount >= kExprStackDepth) {
        Asm_Error_Abort(kErrInterError);
    }
    m_operators[m_operatorCount++] = op;
}

// A lower number binds tighter. Equal precedence is reduced as well, which makes all binary
// operators group from the left: "10 - 3 - 2" is 5, and "2 ** 3 ** 2" is 64. reduceAll() passes
// 100, above every precedence in the table.
void Evaluator::reduceWhile(int precedence)
{
    while (m_operatorCount > 0 &&
           static_cast<int>((m_operators[m_operatorCount - 1] >> 8) & 0xFF) <= precedence) {
        applyTop();
    }
}

// An undefined or relocatable term: it contributes 0 now and leaves a forward reference.
void Evaluator::undefinedTerm(bool reportable)
{
    // A forward reference can only be added to, so a pending prefix or a preceding operator other
    // than "+" is a problem. The caller chooses the diagnostic through reportable.
    const bool operatorBefore =
        m_unary.pending ||
        (m_operatorCount > 0 && (m_operators[m_operatorCount - 1] & 0xFF) != kOpPlus);
    if (reportable && (operatorBefore || g_OperandKind == kOperandReport)) {
        Asm_Report_Undefined();
    }
    if (!reportable && operatorBefore) {
        Asm_Error(kErrUndefSymbol);
    }
    if (++g_UndefinedTerms >= 2) {
        Asm_Error(kErrTwoUndef);
    }
}

TOKEN_VALUE Evaluator::nested()
{
    if (m_depth + 1 >= kExprMaxNesting) {
        // A runaway nesting is refused before it can exhaust the stack.
        Asm_Error_Skip_Line(kErrBadExpress);
    }
    // run() sets the shared count to 0, so the outer level's count is put back afterwards.
    // Undefined terms inside are therefore not added here; the caller must look at
    // g_ExprHasUndefined and count the sub-expression as one term.
    const std::uint32_t outerTerms = g_UndefinedTerms;
    Evaluator inner(m_depth + 1);
    TOKEN_VALUE v = inner.run();
    g_UndefinedTerms = outerTerms;
    return v;
}

TOKEN_VALUE Evaluator::parenthesised()
{
    TOKEN_VALUE v = nested();
    // A bit returns without the ")" check; readOperand() skips the ")" itself in that case.
    if (isBitClass(v.cls)) {
        return v;
    }
    if (!tokenIsChar(')')) {
        Asm_Error(kErrMissSEnd);
    }
    return v;
}

// An address "." bit (address below 256) or a register bit / RAM bit field, inside "(...)".
std::uint32_t Evaluator::bitReference()
{
    // Bit operands are accepted only while this flag is set. It is restored before the bit number
    // after "." is read, so the flag set here does not reach that second expression.
    const int savedIn = g_InExpression;
    g_InExpression |= kClassBitContext;
    TOKEN_VALUE v = nested();
    g_InExpression = savedIn;
    if (isBitClass(v.cls)) {
        return v.value & 0xFFFFF;
    }
    if (!tokenIsChar('.')) {
        Asm_Error(kErrNeedBit);
    }
    if (v.value >= 0x100) {
        Asm_Error(kErrOver0x100);
    }
    // Reads one token ahead only to learn whether a space follows the "."; pushing it back lets
    // nested() read the same token again.
    Asm_Lex();
    if (g_SpaceBefore != 0) {
        Asm_Error(kErrDetropSpace);
    }
    g_TokenPushedBack = 1;
    const TOKEN_VALUE bit = nested();
    if (bit.value >= 8) {
        Asm_Error(kErrOverBit2Range);
    }
    // Same layout as a bit operand: address 0x20 with bit 3 gives 0x30020. The caller splits it
    // into the address 0x20, the bit number 3 or the mask 1 << 3 = 8.
    return v.value | (bit.value << 16);
}

TOKEN_VALUE Evaluator::operatorKeyword(int number)
{
    // These keywords are left entirely to Asm_Builtin_Function, so the "(" and ")" checks below do
    // not apply to them.
    if (number == kKwSys || number == kKwSinFF || number == kKwSetGlobalInt ||
        number == kKwDefined) {
        return makeValue(kKindNumber, Asm_Builtin_Function(number));
    }
    if (number != kKwInt && number != kKwBit && number != kKwField && number != kKwFileSize &&
        number != kKwHigh && number != kKwLow) {
        Asm_Error(kErrCmdXHere);
    }
    Asm_Lex();
    if (!tokenIsChar('(')) {
        Asm_Error(kErrMissSStart);
    }
    std::uint32_t result = 0;
    if (number == kKwFileSize) {
        if (Asm_Scan_Raw(kRawFileName) == 0) {
            Asm_Error_Abort(kErrSourceError);
        }
        const std::string path = kvx::resolvePath(g_TokenText != nullptr ? g_TokenText : "");
        std::FILE* f = kvx::openRegularFile(path);
        if (f == nullptr) {
            Asm_Error_Abort(kErrFileNull);
        }
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fclose(f);
        // ftell returns a negative value on failure, which counts as size 0 here, like an empty
        // file.
        result = size > 0 ? static_cast<std::uint32_t>(size) : 0;
        Asm_Lex();
    } else if (number == kKwHigh || number == kKwLow) {
        const int kind = number == kKwHigh ? 21 : 20;
        // The argument is evaluated under its own operand kind, because the kind affects the class
        // rules of "+" and "-" and the reporting of undefined symbols. The outer kind must be back
        // before the rest of the expression is read.
        const int savedKind = g_OperandKind;
        g_OperandKind = kind;
        TOKEN_VALUE v = nested();
        g_OperandKind = savedKind;
        m_argumentUndefined = g_ExprHasUndefined != 0;
        result = v.value;
        kvx::checkOperand(kind, &result);
    } else {
        const std::uint32_t ref = bitReference();
        if (number == kKwInt) {
            result = ref & 0xFFFF;
        } else if (number == kKwBit) {
            result = (ref >> 16) & 0xF;
        } else {
            result = 1u << ((ref >> 16) & 0xF);
        }
    }
    if (!tokenIsChar(')')) {
        Asm_Error(kErrMissSEnd);
    }
    return makeValue(kKindNumber, result);
}

// Reads one operand (with its unary prefixes) and pushes it.
void Evaluator::readOperand()
{
    // Collects prefixes until something else appears. A "+" has no effect, and any other operator
    // in operand position is an error, including "--" when it arrives as one token.
    for (;;) {
        Asm_Lex();
        if (g_Token.cls == kKindOperator) {
            const int op = static_cast<int>(g_Token.value & 0xFF);
            if (op == kOpPlus) {
                continue;
            }
            if (op == kOpMinus) {
                m_unary.add('-');
                continue;
            }
            Asm_Error_Skip_Line(kErrBadValue);
        }
        if (tokenIsChar('~') || tokenIsChar('!')) {
            m_unary.add(static_cast<int>(g_Token.value));
            continue;
        }
        break;
    }
    // Copied because the calls below may read further tokens and overwrite g_Token.
    const TOKEN_VALUE t = g_Token;
    const bool relocatable = (t.flags & kvx::kSymRelocatable) != 0;
    switch (t.cls) {
    case kKindNumber:
        pushOperand(makeValue(kKindNumber, t.value), false);
        return;
    case kvx::kKindRamAddr:
    case kvx::kKindCode:
    case kvx::kKindProcLabel:
    case kvx::kKindRelocCode:
    case kvx::kKindProcPublic:
    case kvx::kKindProcExternal:
    case kvx::kKindDataLabel:
    case kvx::kKindRelocData:
    case kvx::kKindValue:
    case kvx::kKindRomData:
    case kvx::kKindProcParam:
    case kvx::kKindProcLocal:
    case kvx::kKindProcVarPublic:
    case kvx::kKindProcLocal2:
    case kvx::kKindProcVarExternal: {
        // Reduces the many symbol kinds to the few classes that applyTop() compares, so that two
        // kinds of code label count as the same class.
        std::uint8_t cls = t.cls;
        std::uint32_t value = t.value;
        if (cls == kvx::kKindProcLabel || cls == kvx::kKindRelocCode ||
            cls == kvx::kKindProcPublic || cls == kvx::kKindProcExternal) {
            cls = kvx::kKindCode;
        } else if (cls == kvx::kKindRelocData) {
            cls = kvx::kKindDataLabel;
        } else if (cls == kvx::kKindValue) {
            cls = kKindNumber;
        } else if (cls == kvx::kKindRomData) {
            // This range test depends on the numeric order of the kind constants; renumbering them
            // can change which symbols land here.
            value &= 0xFFFF;
        } else if (cls >= kvx::kKindProcParam && cls <= kvx::kKindProcVarExternal) {
            cls = kvx::kKindRomData;
        }
        TOKEN_VALUE v = makeValue(cls, value);
        // The term contributes 0, so "label + 4" leaves 4 as the offset. The flag lets run() keep
        // the class instead of marking the result undefined.
        if (relocatable) {
            undefinedTerm(true);
            v.value = 0;
            v.flags = kvx::kSymRelocatable;
        }
        pushOperand(v, relocatable);
        return;
    }
    case kKindUndefined:
    case kvx::kKindSegment:
        undefinedTerm(true);
        pushOperand(makeValue(kKindUndefined, 0), true);
        return;
    case kvx::kKindAnonRef: {
        // A forward reference always counts as an undefined term, a backward one only when the
        // lookup finds no value.
        const bool forward = t.value != 0;
        if (forward) {
            undefinedTerm(false);
        }
        TOKEN_VALUE v = Asm_Anon_Reference(forward);
        const bool undefined = isUndefined(v);
        if (!forward && undefined) {
            undefinedTerm(false);
        }
        pushOperand(v, undefined);
        return;
    }
    case kvx::kKindRamBits:
    case kvx::kKindBit:
        if ((g_InExpression & kClassBitContext) == 0) {
            Asm_Error(kErrNoBit);
        }
        // A bit cannot take part in arithmetic, so it must be the first thing in its level.
        if (m_operandCount > 0 || m_operatorCount > 0 || m_unary.pending) {
            Asm_Error(kErrNoOperator);
        }
        m_bitResult = makeValue(t.cls, t.value & 0xFFFFF);
        m_ended = true;
        m_isBit = true;
        // run() skips its own look-ahead once m_ended is set, so the token after the bit is read
        // here.
        Asm_Lex();
        return;
    case kvx::kKindOperatorKeyword: {
        m_argumentUndefined = false;
        const TOKEN_VALUE v = operatorKeyword(static_cast<int>(t.value));
        // nested() restored the term count, so an undefined argument is counted here as one term
        // of this level.
        if (m_argumentUndefined && ++g_UndefinedTerms >= 2) {
            Asm_Error(kErrTwoUndef);
        }
        pushOperand(v, m_argumentUndefined);
        return;
    }
    default:
        break;
    }
    if (tokenIsChar('$')) {
        // When modules are optimized the current address is not final, so "$" becomes a relocation
        // entry plus a 0 marked relocatable. Otherwise it is simply the location counter.
        if (g_OptimizeModules != 0) {
            undefinedTerm(false);
            FIXUP_REF reloc{};
            Asm_Ref_Set_Here(reloc);
            Asm_Add_Relocation(reloc, g_LocationCounter);
            TOKEN_VALUE v = makeValue(kvx::kKindCode, 0);
            v.flags = kvx::kSymRelocatable;
            pushOperand(v, true);
        } else {
            pushOperand(makeValue(kvx::kKindCode, g_LocationCounter), false);
        }
        return;
    }
    if (tokenIsChar('(')) {
        const bool unaryPending = m_unary.pending;
        TOKEN_VALUE v = parenthesised();
        if (isBitClass(v.cls)) {
            if (m_operandCount > 0 || m_operatorCount > 0 || unaryPending) {
                Asm_Error(kErrNoOperator);
            }
            m_bitResult = v;
            m_ended = true;
            m_isBit = true;
            // The inner level stopped at ")". Since m_ended keeps run() from reading on, the ")"
            // is passed here.
            if (tokenIsChar(')')) {
                Asm_Lex();
            }
            return;
        }
        const bool undefined = g_ExprHasUndefined != 0;
        // The inner level's undefined term becomes one term of this level. A prefix cannot be
        // applied to it because its value is not known yet.
        if (undefined) {
            if (unaryPending) {
                Asm_Error(kErrUndefSymbol);
            }
            if (++g_UndefinedTerms >= 2) {
                Asm_Error(kErrTwoUndef);
            }
        }
        pushOperand(v, undefined);
        return;
    }
    if (tokenIsChar(',') && m_operandCount == 0 && m_operatorCount == 0 && !m_unary.pending) {
        // An omitted argument: the "," stays for the caller.
        m_operands[m_operandCount++] = makeValue(kKindNumber, 0);
        m_ended = true;
        return;
    }
    Asm_Error(kErrNeedValue);
}

// Pops the right operand and overwrites the left one with the result. Results are plain numbers
// unless "+" or "-" passes on a class and its flags.
void Evaluator::applyTop()
{
    const int op = static_cast<int>(m_operators[--m_operatorCount] & 0xFF);
    TOKEN_VALUE r = m_operands[--m_operandCount];
    TOKEN_VALUE& l = m_operands[m_operandCount - 1];
    const bool lu = isUndefined(l);
    const bool ru = isUndefined(r);
    const bool lc = l.cls != kKindNumber;
    const bool rc = r.cls != kKindNumber;
    const bool wideKinds = g_OperandKind >= kOperandClassedFirst;
    std::uint8_t cls = kKindNumber;
    std::uint8_t flags = 0;
    std::uint32_t v = 0;
    switch (op) {
    case 2: {  // "**"
        if (lc || rc) {
            Asm_Error(kErrOpNeedInt);
        }
        // Operands are taken as signed, and the result is cut to an integer and wrapped to 32
        // bits. -2 ** 3 with a left operand of -2 gives -8, stored as 0xFFFFFFF8; 2 to the power
        // -1 is 0.5 and gives 0. Infinite or invalid results become 0, since converting them to an
        // integer would be undefined.
        double d = std::pow(static_cast<double>(static_cast<std::int32_t>(l.value)),
                            static_cast<double>(static_cast<std::int32_t>(r.value)));
        if (!std::isfinite(d)) {
            d = 0;
        }
        d = std::fmod(std::trunc(d), 4294967296.0);
        if (d < 0) {
            d += 4294967296.0;
        }
        v = static_cast<std::uint32_t>(d);
        break;
    }
    case 3:  // "*"
        if (lu || ru || (lc && rc)) {
            Asm_Error(kErrBadExpress);
        }
        // Operands of length 0 or 1 skip the sum, because multiplying by 0 or 1 cannot overflow;
        // otherwise 1 * 0xFFFFFFFF would count 1 + 32 = 33 bits and be refused.
        if (bitLength(l.value) > 1 && bitLength(r.value) > 1 &&
            bitLength(l.value) + bitLength(r.value) > 32) {
            overRange();
        }
        v = l.value * r.value;
        break;
    case 4:  // "/"
    case 5:  // "%"
        // The divisor must be a plain number or of the dividend's class. The quotient or remainder
        // is a plain number either way.
        if (lu || ru || (rc && r.cls != l.cls)) {
            Asm_Error(kErrBadExpress);
        }
        if (r.value == 0) {
            overRange();
        }
        v = op == 4 ? l.value / r.value : l.value % r.value;
        break;
    case 6:  // "+"
        // With the wide kinds at most one side may have a class, and the sum takes it from
        // whichever side that is. With the other kinds the left side alone decides, so number +
        // address is a number.
        if (wideKinds) {
            if (lc && rc) {
                Asm_Error(kErrBadExpress);
            }
            cls = lc ? l.cls : r.cls;
            flags = lc ? l.flags : r.flags;
        } else {
            cls = l.cls;
            flags = l.flags;
        }
        // Compares against the room left so that the test itself cannot wrap: 0xFFFFFFFF + 1 is
        // refused because 1 leaves room only up to 0xFFFFFFFE.
        if (l.value > 0xFFFFFFFFu - r.value) {
            overRange();
        }
        v = l.value + r.value;
        break;
    case 7:  // "-"
        // Two operands of the same class give a plain number, such as the distance between two
        // code labels. With different classes the result keeps the left one.
        if (l.cls == r.cls) {
            if (lu || ru) {
                Asm_Error(kErrBadExpress);
            }
        } else {
            if (ru) {
                Asm_Error(kErrBadExpress);
            }
            if (wideKinds && lc && rc) {
                Asm_Error(kErrOpSameType);
            }
            cls = l.cls;
            flags = l.flags;
        }
        // Values are unsigned here, so 3 - 5 abandons the statement instead of wrapping.
        if (r.value > l.value) {
            overRange();
        }
        v = l.value - r.value;
        break;
    case 8:  // ">>"
    case 9:  // "<<"
        if (lu) {
            Asm_Error(kErrBadExpress);
        }
        if (rc) {
            Asm_Error(kErrOpNeedInt);
        }
        // The count is taken modulo 32, so shifting by 33 shifts by 1. C++ leaves shifts of 32 or
        // more undefined.
        v = op == 8 ? l.value >> (r.value & 31) : l.value << (r.value & 31);
        break;
    case 10: case 11: case 12: case 13: case 14: case 15:
        if (lu || ru) {
            Asm_Error(kErrBadExpress);
        }
        if (lc && rc && l.cls != r.cls) {
            Asm_Error(kErrOpSameType);
        }
        switch (op) {
        case 10: v = l.value < r.value; break;
        case 11: v = l.value > r.value; break;
        case 12: v = l.value <= r.value; break;
        case 13: v = l.value >= r.value; break;
        case 14: v = l.value == r.value; break;
        default: v = l.value != r.value; break;
        }
        break;
    case 16: case 17: case 18: case 19: case 20:
        if (lu || ru) {
            Asm_Error(kErrBadExpress);
        }
        switch (op) {
        case 16: v = l.value & r.value; break;
        case 17: v = l.value ^ r.value; break;
        case 18: v = l.value | r.value; break;
        // Both sides are already evaluated, so nothing is short-circuited: "0 && (1 / 0)" still
        // fails on the division.
        case 19: v = (l.value != 0 && r.value != 0) ? 1 : 0; break;
        default: v = (l.value != 0 || r.value != 0) ? 1 : 0; break;
        }
        break;
    default:  // "++", "--", "->", "->*" have no meaning in an assembler expression
        Asm_Error(kErrBadExpress);
    }
    l.value = v;
    l.cls = cls;
    l.flags = flags;
    l.routine = 0;
}

// "?": every pending operator is applied to the condition, then "then" ":" "else". Returns
// whether the expression goes on (false when the chosen value is a bit).
bool Evaluator::conditional()
{
    reduceAll();
    const bool condition = m_operands[m_operandCount - 1].value != 0;
    // Both branches are read and evaluated whichever is chosen, so "1 ? 2 : 5 / 0" still ends in
    // the range error. The else branch is a full expression and takes in any later "?:", which
    // groups them from the right.
    const TOKEN_VALUE thenValue = nested();
    if (!tokenIsChar(':')) {
        Asm_Error(kErrMissColon);
    }
    const TOKEN_VALUE elseValue = nested();
    const TOKEN_VALUE chosen = condition ? thenValue : elseValue;
    switch (chosen.cls) {
    case kKindNumber: case kvx::kKindRamAddr: case kKindUndefined: case kvx::kKindCode:
    case kvx::kKindRomData: case kvx::kKindDataLabel:
        m_operands[m_operandCount - 1] = chosen;
        return true;
    case kvx::kKindRamBits: case kvx::kKindBit:
        m_bitResult = chosen;
        m_ended = true;
        m_isBit = true;
        return false;
    default:
        Asm_Error_Abort(kErrInterError);
    }
}

TOKEN_VALUE Evaluator::run()
{
    g_UndefinedTerms = 0;
    for (;;) {
        readOperand();
        if (m_ended) {
            break;
        }
        Asm_Lex();
        bool more = false;
        for (;;) {
            if (g_Token.cls == kKindOperator) {
                const std::uint32_t op = g_Token.value;
                const int precedence = static_cast<int>((op >> 8) & 0xFF);
                // Assignment operators end the expression and stay in g_Token for the caller.
                if (precedence >= 13) {
                    break;
                }
                // Whatever binds at least as tightly must be applied before the new operator goes
                // on the stack. In "1 + 2 * 3" the "*" (3) leaves the "+" (4) waiting, giving 7;
                // in "2 * 3 + 1" the "+" applies the "*" first.
                reduceWhile(precedence);
                const int number = static_cast<int>(op & 0xFF);
                if (m_lastUndefined && number != kOpPlus && number != kOpMinus) {
                    Asm_Error(kErrNeedValue);
                }
                pushOperator(op);
                more = true;
                break;
            }
            if (tokenIsChar('?')) {
                if (!conditional()) {
                    break;
                }
                // Looks again at the token that ended the else branch, without reading a new one.
                continue;
            }
            break;
        }
        if (!more) {
            break;
        }
    }
    if (m_isBit) {
        // A bit operand is the whole expression; with a prefix or an operator pending it is
        // refused.
        if (m_operatorCount > 0 || m_unary.pending) {
            Asm_Error(kErrNoOperator);
        }
        g_ExprHasUndefined = 0;
        m_bitResult.value &= 0xFFFFF;
        return m_bitResult;
    }
    reduceAll();
    g_ExprHasUndefined = g_UndefinedTerms > 0 ? 1 : 0;
    TOKEN_VALUE result = m_operands[0];
    // The class alone does not show this: for kinds where "+" keeps the left class, "4 + symbol"
    // comes out as a plain number 4 although the symbol is unknown.
    if (g_ExprHasUndefined != 0 && (result.flags & kvx::kSymRelocatable) == 0) {
        // A value that still waits for a symbol is not final, whatever its class.
        result.cls = kKindUndefined;
    }
    return result;
}

}  // namespace

// Packs number, precedence and code into one token value; "+" gives 6, 4 and 43, that is 0x2B0406.
// The number is also the row index, so the table must stay in number order. 0 means no such
// operator and matches no row.
std::uint32_t Asm_Operator_Token_Value(int number)
{
    if (number < 0 || number >= kExprOperatorCount) {
        return 0;
    }
    const EXPR_OPERATOR& op = g_ExprOperators[number];
    return op.number | (static_cast<std::uint32_t>(op.precedence) << 8) |
           (static_cast<std::uint32_t>(op.code) << 16);
}

// Begins by reading a token, so a caller that has already read the first one must push it back. On
// return g_Token holds the token that ended the expression.
TOKEN_VALUE Asm_Evaluate()
{
    Evaluator evaluator(0);
    return evaluator.run();
}

namespace kvx {

// run() clears only the term count when it starts; the other two keep their last values until an
// operand or a finished level overwrites them, or until this call.
void resetExprState()
{
    g_UndefinedTerms = 0;
    g_ExprHasUndefined = 0;
    g_LastValue = 0;
}

}  // namespace kvx
