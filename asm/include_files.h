// Include files and protected sources: the INCLUDE, INCLUDESTD, .EnCode and .NoEnCode
// statements.
#pragma once

#include <string_view>

namespace kvx {

// INCLUDE file: assembles the named file in place.
void includeDirective();

// INCLUDESTD file: a standard include file of the program folder, never listed.
void includeStdDirective();

// .EnCode: suspends the listing.
void encodeDirective();

// .NoEnCode: resumes the listing.
void noEncodeDirective();

}  // namespace kvx

// Writes the decoded copy of a source with encoded regions (the path with "_NoEnC" before its
// last four characters); 1 when a copy was written for this assembly, which the per-file loop
// then reads and deletes. Decoding is not built yet: no copy is written and 0 is returned.
int Asm_Decode_Encoded_Regions(std::string_view path);

// Reads a file-name operand into the token text and expands a leading "$:"; then the statement
// must end. A missing name or text after it: error n with stop.
void Asm_Read_File_Name_Or(int n);

// Reads a file-name operand into the token text (error 67 with stop when there is none) and
// expands a leading "$:", without the end check.
void Asm_Read_Include_Name();

// Replaces a leading "$:" of the token text by the base folder (the program folder).
void Asm_Expand_Base_Prefix();
