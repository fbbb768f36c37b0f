// Conditional assembly and forced errors: the IF, ELSEIF, ELSE, ENDIF and .ERR forms, the four
// condition tests and the loop that skips the lines of branches not taken.
#pragma once

#include <cstdint>

struct KEYWORD_ENTRY;

// Set while the skipping loop runs; the ELSEIF forms tell by it who called them.
extern int g_IfSkipping;

// IF, IFE, IFB, IFNB, IFDEF, IFNDEF, IFIDN, IFIDNI, IFDIF, IFDIFI (the row names
// the form): opens a conditional block.
void Asm_If_Directive(const KEYWORD_ENTRY& row);

namespace kvx {

// States of an open conditional block, one 32-bit block entry each (0 is a frame's bottom mark).
enum IfState : std::uint32_t {
    kIfTaken = 1,         // in the branch taken by IF or ELSEIF
    kIfElseTaken = 2,     // in the ELSE branch, no earlier branch taken
    kIfSearching = 3,     // skipping, no branch taken yet
    kIfSkipRest = 4,      // skipping after a taken branch (ELSEIF met in state 1)
    kIfSkipElse = 5,      // skipping the ELSE branch after a taken branch
    kIfNested = 6,        // nested block inside skipped lines, before its ELSE
    kIfNestedElse = 7,    // nested block inside skipped lines, after its ELSE
    kIfNestedElseif = 8,  // nested block inside skipped lines, after one of its ELSEIFs
};

// The ELSEIF forms (the row names the form): an alternative branch.
void elseifDirective(const KEYWORD_ENTRY& row);

// ELSE: the last branch.
void elseDirective();

// ENDIF: closes the block.
void endifDirective();

// The .ERR forms (the row names the form): forced errors.
void forcedErrorDirective(const KEYWORD_ENTRY& row);

// Clears the skipping flag (tests and the pass reset; the loop clears it itself on every exit).
void resetConditionals();

}  // namespace kvx
