// The data tip of a structured variable: a typed variable of a linked module, whose type record
// lies before its symbol entry.
#pragma once

#include <string>

struct SYMBOL_ENTRY;

// The tip of the variable with the path typed after its name: ".member" for a member (also of an
// anonymous part or, quietly, of an embedded base), "::member" after an embedded base, "[i]" for
// an element, ".n" for a bit of a base-typed place. The text names the place with its address and
// its value; a whole array or structure shows its offset; empty when the path does not fit the
// type.
std::string Dbg_Tip_Struct_Text(const SYMBOL_ENTRY* entry, const std::string& suffix);
