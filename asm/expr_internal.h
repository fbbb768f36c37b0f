// Shared parts of the expression evaluator and its entry points: token tests and
// the guarded level of one evaluation.
#pragma once

#include <cstdint>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/kinds.h"
#include "asm/lexer.h"

namespace kvx::exprdetail {

// Operator numbers the evaluator treats specially.
enum : int { kOpPlus = 6, kOpMinus = 7 };

// Operator keyword numbers (the value of their rows).
enum : int {
    kKwInt = 0, kKwBit = 1, kKwField = 2, kKwSys = 3, kKwFileSize = 4, kKwSinFF = 5,
    kKwSetGlobalInt = 6, kKwDefined = 7, kKwHigh = 11, kKwLow = 12,
};

constexpr std::uint8_t kClassBitContext = 0x02;

using kvx::kKindChar;
using kvx::kKindNumber;
using kvx::kKindOperator;
using kvx::kKindUndefined;

inline bool tokenIsChar(int c)
{
    return g_Token.cls == kKindChar && g_Token.value == static_cast<std::uint32_t>(c);
}

inline bool isUndefined(const TOKEN_VALUE& v)
{
    return v.cls == kKindUndefined || (v.flags & kvx::kSymRelocatable) != 0;
}

inline bool isBitClass(std::uint8_t cls) { return cls == kvx::kKindRamBits || cls == kvx::kKindBit; }

inline TOKEN_VALUE makeValue(std::uint8_t cls, std::uint32_t value)
{
    TOKEN_VALUE t;
    t.cls = cls;
    t.value = value;
    return t;
}

inline int bitLength(std::uint32_t v)
{
    int n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Runs one guarded evaluation: the value 0 and class 0 when an error unwound to its level
// (then *failed is set when given).
template <class Body>
TOKEN_VALUE guarded(int inExpression, Body&& body, bool* failed = nullptr)
{
    TOKEN_VALUE result;
    const int savedIn = g_InExpression;
    const int code = kvx::runAtLevel([&] {
        g_InExpression = inExpression;
        result = body();
    });
    g_InExpression = savedIn;
    if (failed != nullptr) {
        *failed = code != kvx::kLevelCompleted;
    }
    if (code != kvx::kLevelCompleted) {
        result = TOKEN_VALUE{};
        g_ExprHasUndefined = 0;
    }
    // A stop met inside passes on; an end of the file's loop noted before stays noted.
    if (g_StopAssembly != 0) {
        g_StopSeen = 1;
    }
    if (g_StopAssembly != 0 && g_ErrDepth >= 0) {
        Asm_Unwind();
    }
    return result;
}


}  // namespace kvx::exprdetail
