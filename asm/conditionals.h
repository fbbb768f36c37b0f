// Conditional assembly and forced errors: the IF, ELSEIF, ELSE, ENDIF and .ERR forms.
#pragma once

struct KEYWORD_ENTRY;

// IF, IFE, IFB, IFNB, IFDEF, IFNDEF, IFIDN, IFIDNI, IFDIF, IFDIFI (the row names
// the form): opens a conditional block.
void Asm_If_Directive(const KEYWORD_ENTRY& row);

namespace kvx {

// The ELSEIF forms (the row names the form): an alternative branch.
void elseifDirective(const KEYWORD_ENTRY& row);

// ELSE: the last branch.
void elseDirective();

// ENDIF: closes the block.
void endifDirective();

// The .ERR forms (the row names the form): forced errors.
void forcedErrorDirective(const KEYWORD_ENTRY& row);

}  // namespace kvx
