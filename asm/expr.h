// Expressions: the one evaluator of operands, directive arguments and conditions, with its
// operator table, class rules and the guarded level that turns an error into the value 0.
#pragma once

#include <cstdint>

#include "asm/lexer.h"

// One binary operator as the lexer hands it over (token class 1): the token value is
// number | precedence << 8 | code << 16. A smaller precedence binds tighter; precedence 13
// ends an expression.
struct EXPR_OPERATOR {
    const char* text;
    std::uint8_t number;
    std::uint8_t precedence;
    std::uint16_t code;
};

inline constexpr int kExprOperatorCount = 34;
extern const EXPR_OPERATOR g_ExprOperators[kExprOperatorCount];

// Depth of the evaluator's two stacks.
inline constexpr int kExprStackDepth = 16;

// Deepest nesting of parenthesised sub-expressions (and operator-keyword arguments) accepted
// before the expression is refused.
inline constexpr int kExprMaxNesting = 64;

// Number of undefined or relocatable terms met at the innermost level.
extern std::uint32_t g_UndefinedTerms;
// Whether the last finished evaluation contained such a term.
extern int g_ExprHasUndefined;
// Value of the last evaluated operand (read by the operand kinds' checks).
extern std::uint32_t g_LastValue;

// The token value of operator n (0 to 33) as the lexer builds it.
std::uint32_t Asm_Operator_Token_Value(int number);

// Evaluates an expression at its own error level; an error gives the value 0 and class 0.
// A ")" left over reports error 3 outside block mode.
TOKEN_VALUE Asm_Eval_Expr();

// Evaluates an operand of the given operand kind: reset routine, evaluation, g_FixupKind,
// then the kind's check on the value.
TOKEN_VALUE Asm_Eval_Operand(int operandKind);

// Evaluates a byte-and-bit operand (address "." bit, a register bit or a RAM bit field).
TOKEN_VALUE Asm_Eval_Bit_Operand(int operandKind);

// The right-hand side of EQU, "=" and the register-attribute directives, as a typed value.
TOKEN_VALUE Asm_Read_Typed_Value();

// "(" expression ")" or a single number / plain value; for the text-macro functions.
std::uint32_t Asm_Eval_Simple_Value();

// The core evaluator shared by the entry points; reads from the current token on.
TOKEN_VALUE Asm_Evaluate();

namespace kvx {

// Restores the evaluator's globals (tests and the pass reset).
void resetExprState();

}  // namespace kvx
