// Include files and protected sources: the INCLUDE, INCLUDESTD, .EnCode and .NoEnCode
// statements.
#pragma once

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
