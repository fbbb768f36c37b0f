// The one numbering of kinds shared by keyword rows, symbol entries and token classes, and the
// four-byte head that keyword rows, symbols and tokens have in common.
#pragma once

#include <cstdint>

// Head and value word of a keyword row or a symbol entry. The lexer copies these two words of
// the entry it finds into the token unchanged, so both kinds of entry begin with them.
struct ENTRY_HEAD {
    std::uint8_t scope = 0;  // local-symbol scope id (0 in every keyword row)
    std::uint8_t byte1 = 0;  // second byte of a procedure number (0 in every keyword row)
    std::uint8_t flags = 0;  // symbol flags (0 in every keyword row)
    std::uint8_t kind = 0;   // row kind, symbol kind, or token class
    std::uint32_t value = 0;
};

namespace kvx {

// Kind numbers. A token's class is one of the first three, or the (normalised) kind of the
// keyword row or symbol the lexer found.
enum Kind : std::uint8_t {
    kKindNumber = 0,          // token class: number or character constant
    kKindOperator = 1,        // token class: operator (value: number, precedence, code)
    kKindChar = 2,            // token class: single character (10 line end, -1 end of input)
    kKindInstruction = 5,     // instruction mnemonic
    kKindNameDirective = 6,   // directive written after the name it defines (EQU, MACRO, ...)
    kKindDirective = 7,       // directive that begins a statement
    kKindDataDirective = 8,   // DW, DB, DC, DD, DR, DS, INCLUDEBIN
    kKindAnonLabel = 12,      // "@@"
    kKindTableHeader = 13,    // family header rows and end rows: never installed
    kKindPurgedMacro = 14,    // a macro removed by PURGE
    kKindOperandToken = 15,   // operand parser's marker class
    kKindAnonRef = 17,        // "@B" and "@F"
    kKindOperatorKeyword = 18,
    kKindMacro = 20,
    kKindMacroExpand = 21,
    kKindTextMacro = 22,
    kKindAccumulator = 29,
    kKindRamAddr = 30,
    kKindRamAddrSet = 31,
    kKindRamBits = 32,
    kKindRamBitsSet = 33,
    kKindRamPublic = 34,
    kKindRamReloc = 35,
    kKindRamInternal = 36,
    kKindRamBitsPublic = 37,
    kKindRamBitsReloc = 38,
    kKindRamBitsInternal = 39,
    kKindUndefined = 40,
    kKindSegment = 41,
    kKindProcLabel = 42,
    kKindRelocCode = 43,
    kKindInternalCode = 44,
    kKindRelocData = 45,
    kKindInternalData = 46,
    kKindProcPublic = 47,
    kKindProcExternal = 48,
    kKindProcDeclared = 49,
    kKindCallEntry = 50,
    kKindCallEntry2 = 51,
    kKindCode = 64,
    kKindCodeSet = 65,
    kKindValue = 66,
    kKindValueSet = 67,
    kKindRomData = 68,
    kKindRomDataSet = 69,
    kKindDataLabel = 70,
    kKindDataLabelSet = 71,
    kKindBit = 80,
    kKindBitSet = 81,
    kKindImmediate = 82,
    kKindImmediateSet = 83,
    kKindPassValue = 84,
    kKindPassValueSet = 85,
    kKindProcParam = 87,
    kKindProcLocal = 88,
    kKindProcVarPublic = 89,
    kKindProcLocal2 = 90,
    kKindProcVarExternal = 91,
    kKindProcVarInternal = 97,    // a variable record private to a linked module
    kKindRomDataReloc = 98,
    kKindRomDataInternal = 99,
    kKindBitReloc = 100,
    kKindBitInternal = 101,
};

// Symbol flags (the flags byte of a symbol entry's head).
inline constexpr std::uint8_t kSymUsed = 0x01;
inline constexpr std::uint8_t kSymExternal = 0x02;
inline constexpr std::uint8_t kSymRelocatable = 0x04;
inline constexpr std::uint8_t kSymReported = 0x08;

}  // namespace kvx
